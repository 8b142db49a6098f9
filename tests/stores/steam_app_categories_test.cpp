/*
 * Checks how SteamAppCategories turns Steam's category data into sets of numbers, by three routes:
 * a parsed key-value tree, a fixed table, and an appinfo.vdf written below a temporary data root.
 * The flag passed to categories() decides whether the file may be read; without it the answer
 * comes from memory, and needsLoading() tells whether a load is still due. Three outcomes are kept
 * apart throughout: a filled set, an empty set for an app without categories, and nullopt for an
 * app that can't be answered. The fixture sets the file's modification time itself, so a test
 * decides when the file looks changed.
 */
#include "stores/steam_app_categories.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "bottles/steam_categories_lookup.h"
#include "core/game.h"
#include "core/paths.h"
#include "formats/kv.h"
#include "support/appinfo_writer.h"
#include "support/data_root.h"
#include "support/game_builder.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::AppInfoWriter;
using Categories = SteamAppCategories::Categories;

Game steamGame(std::int64_t appID, Store store = Store::steam) {
  return testing::gameWith({.id = GameID::steam(appID),
                            .title = "Game",
                            .bottle = BottleID::steam(),
                            .launch = LaunchMethod::steam(appID),
                            .store = store,
                            .steamAppID = appID,
                            .origin = Origin::steam});
}

// The text must parse, since the tree is dereferenced right after the check.
Categories fromTree(const char* text) {
  auto tree = KeyValues::parse(std::string_view(text));
  EXPECT_TRUE(tree);
  return SteamAppCategories::categories(*tree);
}

TEST(SteamAppCategoriesParse, CategoryChildrenWhoseValueIsNotZero) {
  // A zero padded with spaces, as in category_22, still counts as zero, while "yes" counts as set.
  // Names with no number, with letters after it or with another prefix are skipped, which leaves
  // 2, 8 and 36.
  EXPECT_EQ(fromTree("\"common\" { \"category\" { \"category_2\" \"1\" \"Category_8\" \"1\" "
                     "\"category_20\" \"0\" \"category_22\" \" 0 \" \"category_36\" \"yes\" "
                     "\"category_\" \"1\" \"category_4x\" \"1\" \"other_5\" \"1\" } }"),
            (Categories{2, 8, 36}));
  EXPECT_EQ(fromTree("\"common\" { \"name\" \"x\" }"), Categories{});
  // Here "category" is a plain value and has no children to read.
  EXPECT_EQ(fromTree("\"common\" { \"category\" \"2\" }"), Categories{});
  // Keys match in any case, and a child that is a block instead of a value counts as not zero.
  EXPECT_EQ(fromTree("\"COMMON\" { \"CATEGORY\" { \"category_49\" { } } }"), Categories{49});
}

TEST(SteamAppCategoriesConstants, KnownSets) {
  EXPECT_EQ(SteamAppCategories::antiCheat, 8);
  EXPECT_EQ(SteamAppCategories::online(), (Categories{20, 27, 36, 38, 49}));
  EXPECT_EQ(SteamAppCategories::competitive(), (Categories{8, 36, 49}));
}

TEST(SteamAppCategoriesFixed, AnswersFromTheTableAlone) {
  SteamAppCategories fixed(std::map<std::int64_t, Categories>{{620, {1, 8}}});
  EXPECT_EQ(fixed.categories(steamGame(620), true), (Categories{1, 8}));
  // An app missing from the table gives none even with loading allowed, and nothing is left to
  // load for it.
  EXPECT_EQ(fixed.categories(steamGame(440), true), std::nullopt);
  EXPECT_FALSE(fixed.needsLoading(steamGame(440)));
  SteamAppCategories empty(std::map<std::int64_t, Categories>{});
  EXPECT_EQ(empty.categories(steamGame(620), true), std::nullopt);
}

TEST(SteamAppCategoriesInstall, BottlesAskThePreloadedTableFirstThenTheLiveCategories) {
  // Both overrides are held in variables so that they last to the end of the test, and the live
  // table is in place before the installed lookup is asked.
  auto lookupScope = SteamCategoriesLookup::sharedHolder().override(nullptr);
  auto liveScope = SteamAppCategories::sharedHolder().override(
      std::make_shared<SteamAppCategories>(std::map<std::int64_t, Categories>{{620, {1, 8}}}));
  SteamAppCategories::install();
  auto lookup = SteamCategoriesLookup::shared();
  EXPECT_EQ(lookup->categories(steamGame(620), nullptr, true), (Categories{1, 8}));
  const SteamCategoriesLookup::Table preloaded{{620, {36}}};
  // App 620 is in both places with different sets, so {36} shows that the preloaded table won over
  // the live {1, 8}.
  EXPECT_EQ(lookup->categories(steamGame(620), &preloaded, true), (Categories{36}));
  EXPECT_EQ(lookup->categories(steamGame(440), &preloaded, true), std::nullopt);
  EXPECT_FALSE(lookup->isPending(steamGame(620)));
}

class SteamAppCategoriesFile : public ::testing::Test {
 protected:
  fs::path file() const {
    return Paths::bottle(BottleID::steam()) /
           "drive_c/Program Files (x86)/Steam/appcache/appinfo.vdf";
  }
  // An app with an empty set is written with no "category" block at all, not with an empty one.
  // The time is in whole seconds.
  void writeApps(std::initializer_list<std::pair<std::uint32_t, Categories>> apps,
                 std::int64_t modified) {
    AppInfoWriter writer;
    for (const auto& [id, categories] : apps) {
      writer.app(id, [&](auto& tree) {
        tree.open("common").text("name", "x");
        if (!categories.empty()) {
          tree.open("category");
          for (auto category : categories) tree.text("category_" + std::to_string(category), "1");
          tree.close();
        }
        tree.close();
      });
    }
    testing::writeFile(file(), writer.text());
    // The access time is left alone. Setting the modification time by hand makes two writes differ
    // for certain, where the clock could give quick writes the same time.
    timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(modified), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file().c_str(), times, 0), 0);
  }

  // Declared before categories_, so the temporary root exists first and is removed last.
  testing::TempDataRoot root_;
  SteamAppCategories categories_;
};

TEST_F(SteamAppCategoriesFile, ReadsOnceAndRemembersPerVersion) {
  writeApps({{620, {2, 8}}, {440, {}}}, 1000);
  const Game portal = steamGame(620);
  EXPECT_TRUE(categories_.needsLoading(portal));
  EXPECT_EQ(categories_.categories(portal, false), std::nullopt) << "memory only";
  EXPECT_EQ(categories_.categories(portal, true), (Categories{2, 8}));
  EXPECT_FALSE(categories_.needsLoading(portal));
  EXPECT_EQ(categories_.categories(portal, false), (Categories{2, 8}));

  // An app without categories gives the empty set, remembered; an app not in the file none.
  EXPECT_EQ(categories_.categories(steamGame(440), true), Categories{});
  EXPECT_FALSE(categories_.needsLoading(steamGame(440)));
  EXPECT_EQ(categories_.categories(steamGame(999), true), std::nullopt);
  EXPECT_FALSE(categories_.needsLoading(steamGame(999)));

  // Steam rewrote the file: the next load reads it again, even for an app answered before.
  writeApps({{620, {49}}}, 2000);
  // Memory still gives the answer of the file dated 1000. Only the call that may load notices the
  // date 2000 and replaces it.
  EXPECT_EQ(categories_.categories(portal, false), (Categories{2, 8}));
  EXPECT_EQ(categories_.categories(portal, true), Categories{49});
}

TEST_F(SteamAppCategoriesFile, MissingFileIsRememberedUntilItReturns) {
  writeApps({{620, {2}}}, 1000);
  const Game portal = steamGame(620);
  EXPECT_EQ(categories_.categories(portal, true), Categories{2});
  fs::remove(file());
  // The set remembered from the first load must not outlive the file: a load that finds no file
  // drops it.
  EXPECT_EQ(categories_.categories(portal, true), std::nullopt);
  EXPECT_EQ(categories_.categories(portal, false), std::nullopt) << "the entry is dropped";
  EXPECT_FALSE(categories_.needsLoading(portal));
  writeApps({{620, {2}}}, 3000);
  EXPECT_FALSE(categories_.needsLoading(portal)) << "known missing until a load finds it";
  EXPECT_EQ(categories_.categories(portal, true), Categories{2});
}

TEST_F(SteamAppCategoriesFile, DamagedFileAndOtherGamesGiveNone) {
  testing::writeFile(file(), "not an app cache");
  EXPECT_EQ(categories_.categories(steamGame(620), true), std::nullopt);
  // A failed read is remembered like a good one, so a damaged file isn't tried again and again.
  EXPECT_FALSE(categories_.needsLoading(steamGame(620)));
  // The game still carries a Steam app id and origin; its store alone makes the difference here.
  EXPECT_EQ(categories_.categories(steamGame(620, Store::epic), true), std::nullopt);
  EXPECT_FALSE(categories_.needsLoading(steamGame(620, Store::epic)));
}

TEST_F(SteamAppCategoriesFile, SteamsFolderNamesInAnyCase) {
  writeApps({{620, {2}}}, 1000);
  // file() keeps spelling the folder "appcache", so a match by exact name would miss it where case
  // matters.
  fs::rename(file().parent_path(), file().parent_path().parent_path() / "AppCache");
  EXPECT_EQ(categories_.categories(steamGame(620), true), Categories{2});
}

TEST_F(SteamAppCategoriesFile, ConcurrentAnswersAreAllKept) {
  // Each app's only category equals its own id, so a mixed-up answer would show as well as a lost
  // one.
  writeApps({{1, {1}}, {2, {2}}, {3, {3}}, {4, {4}}}, 1000);
  std::vector<std::thread> threads;
  for (std::int64_t id = 1; id <= 4; ++id) {
    // The id is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, id] { categories_.categories(steamGame(id), true); });
  }
  for (auto& thread : threads) thread.join();
  for (std::int64_t id = 1; id <= 4; ++id) {
    // Loading is off, so an answer that one thread overwrote for another would come back as none.
    EXPECT_EQ(categories_.categories(steamGame(id), false), Categories{id});
  }
}

TEST_F(SteamAppCategoriesFile, RealAppCache) {
  const auto fixtures = testing::sharedFixturesDir();
  if (!fixtures) GTEST_SKIP() << "shared sample files are absent";
  fs::create_directories(file().parent_path());
  fs::create_symlink(*fixtures / "steam/mexus_appinfo_10.vdf", file());
  EXPECT_EQ(categories_.categories(steamGame(70), true),
            (Categories{1,  2,  8,  23, 28, 36, 41, 42, 45, 46, 49, 55,
                        56, 57, 58, 62, 66, 68, 69, 74, 75, 78, 79}));
  EXPECT_EQ(categories_.categories(steamGame(219), true), (Categories{2, 10}));
  EXPECT_EQ(categories_.categories(steamGame(90), true), Categories{});
  // The sample has no app 620, unlike app 90 above, which is there without categories.
  EXPECT_EQ(categories_.categories(steamGame(620), true), std::nullopt);
}

}  // namespace
}  // namespace ombrel
