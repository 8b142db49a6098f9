/*
 * Checks how the profiles in force come about: from the feed's pack or, without one, from the
 * app's profiles.json, then fitted to the engine version and changed by the safety entries of the
 * compatibility database in force. The fixture's tests run this whole path over a fake feed, a
 * temporary folder and a database of their own. The CatalogStoreAdjusted tests call the fitting
 * step alone with handmade profiles. Cache counters are compared with an earlier reading, because
 * the cache is shared between tests, and the tests at the end replace process-wide providers that
 * have to be put back.
 */
#include "compat/catalog_store.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/app_language.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using nlohmann::json;

// The title repeats the id and the executable is named after it, so game("fed", 1) matches
// fed.exe. The two notes let a test see which language was read; engine ranges and defaults are
// left for tests to add.
json game(const std::string& id, std::int64_t number, std::vector<std::int64_t> steam = {}) {
  return {
      {"id", id},
      {"title", id},
      {"support", "tuned"},
      {"home", "steam"},
      {"match",
       {{"steamAppIDs", steam}, {"battlenetCodes", json::array()}, {"exeNames", {id + ".exe"}}}},
      {"note", {{"en", "English note."}, {"de", "Deutsche Notiz."}}},
      {"number", number}};
}

// Gives text, not a value, so that the pack reader does its part in each test. Safety entries are
// compared with this revision, so an entry written for a pack of the default revision carries
// 2026010500 as well.
std::string pack(json games, std::int64_t revision = 2026010500) {
  return json{{"schema", 1}, {"revision", revision}, {"minimumApp", 0}, {"games", games}}.dump();
}

// A feed that holds the pack and databases it is given.
class FakeFeed final : public CatalogFeed {
 public:
  std::optional<std::string> packData;
  std::optional<CompatDB> db;
  // Part of both keys below: a test that changes the feed's data after a first read has to change
  // this too, or the keys stay equal to the earlier ones.
  std::string stampText = "1";

  // Parses anew on each call. The key holds the language too, so "en" and "de" get different keys
  // for the same text, and a key comes back even when there is no pack.
  Pack pack(std::string_view language) const override {
    std::optional<ProfilePack> read;
    if (packData) read = ProfilePack::fromData(*packData, language, 100);
    return {read, PackKey{{{"pack-" + stampText, std::nullopt}}, std::string(language)}};
  }
  Compat compat(std::shared_ptr<const CompatDB> fallback) const override {
    std::int64_t revision = fallback->revision;
    // Strictly newer wins: over a fallback of revision 5 a database of 6 is chosen, one of 5 is
    // not, and then the fallback pointer itself goes back uncopied.
    std::shared_ptr<const CompatDB> chosen =
        db && db->revision > revision ? std::make_shared<const CompatDB>(*db) : fallback;
    return {chosen, CompatKey{{{"compat-" + stampText, std::nullopt}}, revision}};
  }
};

class CatalogStoreTest : public ::testing::Test {
 protected:
  // Built from the fields at each call, so a changed language_ counts from the next call on. The
  // database goes in as a pointer to bundled_, which must outlive the result.
  CatalogStore::Inputs inputs(std::optional<std::string> engine = std::nullopt) {
    return CatalogStore::Inputs{.feed = feed_,
                                .language = language_,
                                .engine = std::move(engine),
                                .resourceFile = folder_ / "profiles.json",
                                .bundled = &bundled_};
  }
  void writeCatalog(const std::string& data) {
    testing::writeFile(folder_ / "profiles.json", data);
  }

  testing::TempDir folder_;
  std::shared_ptr<FakeFeed> feed_ = std::make_shared<FakeFeed>();
  std::string language_ = "en";
  CompatDB bundled_;
};

TEST_F(CatalogStoreTest, NothingAtAllGivesNoProfiles) {
  // The result is followed without a null check: having no profiles must mean an empty list, not a
  // null pointer.
  EXPECT_TRUE(CatalogStore::currentProfiles(inputs())->empty());
  EXPECT_EQ(CatalogStore::support(620, inputs()), std::nullopt);
  EXPECT_EQ(CatalogStore::currentPack(inputs()), std::nullopt);
  // A file the reader refuses counts as none.
  writeCatalog("{not json");
  EXPECT_TRUE(CatalogStore::currentProfiles(inputs())->empty());
  EXPECT_EQ(CatalogStore::currentPack(inputs()), std::nullopt);
}

TEST_F(CatalogStoreTest, TheFeedsPackWins) {
  writeCatalog(pack({game("own", 1)}));
  feed_->packData = pack({game("fed", 1, {620})}, 2026020100);
  auto before = CatalogStore::resourceCache().stats();
  Catalog::Profiles profiles = CatalogStore::currentProfiles(inputs());
  ASSERT_EQ(profiles->size(), 1u);
  EXPECT_EQ(profiles->front().id, "fed");
  EXPECT_EQ(CatalogStore::currentPack(inputs())->revision, 2026020100);
  EXPECT_EQ(CatalogStore::support(620, inputs()), Support::tuned);
  // The app's own file was never parsed for it.
  EXPECT_EQ(CatalogStore::resourceCache().stats().misses, before.misses);
}

TEST_F(CatalogStoreTest, TheAppsFileIsReadAgainOnlyWhenItChanges) {
  writeCatalog(pack({game("one", 1)}));
  auto before = CatalogStore::resourceCache().stats();
  EXPECT_EQ(CatalogStore::currentProfiles(inputs())->size(), 1u);
  EXPECT_EQ(CatalogStore::currentProfiles(inputs())->size(), 1u);
  // Two reads, one miss: the second was served from the cache.
  EXPECT_EQ(CatalogStore::resourceCache().stats().misses, before.misses + 1);

  // Replaced by a rename: a new inode, whatever the time and size.
  testing::writeFile(folder_ / "next.json", pack({game("one", 1), game("two", 2)}));
  std::filesystem::rename(folder_ / "next.json", folder_ / "profiles.json");
  EXPECT_EQ(CatalogStore::currentProfiles(inputs())->size(), 2u);
  EXPECT_EQ(CatalogStore::resourceCache().stats().misses, before.misses + 2);

  // The cached pack must not outlive its file.
  std::filesystem::remove(folder_ / "profiles.json");
  EXPECT_TRUE(CatalogStore::currentProfiles(inputs())->empty());
}

TEST_F(CatalogStoreTest, AnotherLanguageGivesItsTexts) {
  writeCatalog(pack({game("one", 1)}));
  EXPECT_EQ(CatalogStore::currentProfiles(inputs())->front().note, "English note.");
  // The file stays the same, so what was read for English must not be served for German.
  language_ = "de";
  EXPECT_EQ(CatalogStore::currentProfiles(inputs())->front().note, "Deutsche Notiz.");
  EXPECT_EQ(CatalogStore::resourcePack(inputs())->games.front().note, "Deutsche Notiz.");
}

TEST_F(CatalogStoreTest, TheAppsOwnFileIsNeverTooNew) {
  json document = json::parse(pack({game("one", 1)}));
  document["minimumApp"] = 999999999;
  writeCatalog(document.dump());
  EXPECT_EQ(CatalogStore::currentProfiles(inputs())->size(), 1u);
}

TEST_F(CatalogStoreTest, SupportTableFollowsTheProfilesInForce) {
  json a = game("a", 1, {10, 11});
  a["support"] = "preview";
  json b = game("b", 2, {12});
  // The engine asked about below is 10.0, so this minimum of 20 shuts b out and takes its tuning,
  // but app 12 must still be listed as tuned.
  b["engines"] = {{"min", "ombrel-20"}};
  writeCatalog(pack({a, b}));
  // Out of range for this engine, b keeps its level.
  CatalogStore::Inputs in = inputs("ombrel-10.0");
  EXPECT_EQ(CatalogStore::support(10, in), Support::preview);
  EXPECT_EQ(CatalogStore::support(11, in), Support::preview);
  EXPECT_EQ(CatalogStore::support(12, in), Support::tuned);
  EXPECT_EQ(CatalogStore::support(13, in), std::nullopt);
}

TEST(CatalogStoreAdjusted, EngineRanges) {
  struct Case {
    std::optional<std::string> min;
    std::optional<std::string> max;
    std::optional<std::string> engine;
    // Whether defaults and environment survive; the note, launch arguments and range stay in
    // either case.
    bool keepsTuning;
  };
  // Both bounds are inclusive, and parts compare as numbers: 9.9 lies below 10.2, though as text
  // it would sort after it. A suffix counts upward, so 10.0-r2 passes a minimum of 10.0 and fails
  // a maximum of 10.0. Without a known engine the tuning stays.
  const std::vector<Case> cases = {
      {"ombrel-10.2", std::nullopt, "ombrel-10.1", false},
      {"ombrel-10.2", std::nullopt, "ombrel-10.2", true},
      {"ombrel-10.2", std::nullopt, "ombrel-10.3", true},
      {std::nullopt, "ombrel-10.2", "ombrel-10.3", false},
      {std::nullopt, "ombrel-10.2", "ombrel-10.2", true},
      {std::nullopt, "ombrel-10.2", "ombrel-9.9", true},
      {"ombrel-10.0", "ombrel-11.0", "ombrel-12.0", false},
      {"ombrel-10.0", "ombrel-11.0", "ombrel-10.5", true},
      {"ombrel-10.0", "ombrel-11.0", std::nullopt, true},
      {"ombrel-10.0", std::nullopt, "ombrel-10.0-r2", true},
      {std::nullopt, "ombrel-10.0", "ombrel-10.0-r2", false},
      {std::nullopt, std::nullopt, "ombrel-1.0", true},
  };
  for (const Case& c : cases) {
    TuningProfile profile;
    profile.id = "p";
    profile.defaults.rawMouse = true;
    profile.environment = {{"DXMT_X", "1"}};
    profile.note = "kept";
    profile.launchArguments = {"-kept"};
    StringMap engines;
    if (c.min) engines["min"] = *c.min;
    if (c.max) engines["max"] = *c.max;
    engines["note"] = "other keys don't count";
    profile.engines = engines;
    TuningProfile result = CatalogStore::adjusted({profile}, 1, c.engine, {}).front();
    // Set before the checks, since the rows have no name: the first one shows as "ombrel-10.2 -
    // ombrel-10.1".
    SCOPED_TRACE(c.min.value_or("-") + " " + c.max.value_or("-") + " " + c.engine.value_or("-"));
    if (c.keepsTuning) {
      EXPECT_EQ(result, profile);
    } else {
      EXPECT_EQ(result.defaults, GameSettings::Defaults());
      EXPECT_TRUE(result.environment.empty());
      EXPECT_EQ(result.note, "kept");
      EXPECT_EQ(result.launchArguments, profile.launchArguments);
      EXPECT_EQ(result.engines, profile.engines);
    }
  }
}

TEST(CatalogStoreAdjusted, SafetyEntries) {
  TuningProfile base;
  // The fields that the rows below take away start filled, so removing one shows as well as
  // replacing it.
  base.id = "p";
  base.online = OnlinePlay::works;
  base.antiCheat = "EQU8";
  base.onlineLine = "old line";
  base.installNotice = TuningProfile::Notice{"T", "M", "C"};
  struct Case {
    const char* what;
    std::string entries;
    std::function<void(TuningProfile&)> expected;
  };
  // The pack's revision is 10, and an entry applies from an equal revision up. A value of the
  // wrong kind isn't treated alike in all fields: onlineLine 3 clears the line, but a notice that
  // is neither null nor three plain texts leaves the old one. An unknown online word or a watch
  // flag that is no boolean changes nothing either.
  const std::vector<Case> cases = {
      {"a lower revision changes nothing", R"([{"id":"p","revision":9,"online":"mayBreak"}])", {}},
      {"an equal revision applies", R"([{"id":"p","revision":10,"online":"mayBreak"}])",
       [](TuningProfile& p) { p.online = OnlinePlay::mayBreak; }},
      {"a missing revision counts as 0", R"([{"id":"p","online":"mayBreak"}])", {}},
      {"a revision that is no integer counts as 0",
       R"([{"id":"p","revision":10.0,"online":"mayBreak"}])",
       {}},
      {"another id", R"([{"id":"q","revision":10,"online":"mayBreak"}])", {}},
      {"an id that is no text", R"([{"id":5,"revision":10,"online":"mayBreak"}])", {}},
      {"anti-cheat watch", R"([{"id":"p","revision":11,"watchedByAntiCheat":true}])",
       [](TuningProfile& p) { p.watchedByAntiCheat = true; }},
      {"anti-cheat watch that is no flag",
       R"([{"id":"p","revision":11,"watchedByAntiCheat":"yes"}])",
       {}},
      {"an unknown online value", R"([{"id":"p","revision":11,"online":"never"}])", {}},
      {"anti-cheat set to null", R"([{"id":"p","revision":11,"antiCheat":null}])",
       [](TuningProfile& p) { p.antiCheat.reset(); }},
      {"anti-cheat renamed", R"([{"id":"p","revision":11,"antiCheat":"BattlEye"}])",
       [](TuningProfile& p) { p.antiCheat = "BattlEye"; }},
      {"online line of another kind", R"([{"id":"p","revision":11,"onlineLine":3}])",
       [](TuningProfile& p) { p.onlineLine.reset(); }},
      {"notice removed", R"([{"id":"p","revision":11,"installNotice":null}])",
       [](TuningProfile& p) { p.installNotice.reset(); }},
      {"notice replaced",
       R"([{"id":"p","revision":11,"installNotice":{"title":"a","message":"b","confirm":"c"}}])",
       [](TuningProfile& p) {
         p.installNotice = TuningProfile::Notice{"a", "b", "c"};
       }},
      {"notice without confirm",
       R"([{"id":"p","revision":11,"installNotice":{"title":"a","message":"b"}}])",
       {}},
      {"notice with a language object",
       R"([{"id":"p","revision":11,"installNotice":{"title":{"en":"a"},"message":"b","confirm":"c"}}])",
       {}},
      {"notice of another kind", R"([{"id":"p","revision":11,"installNotice":"x"}])", {}},
      {"the later entry wins",
       R"([{"id":"p","revision":11,"online":"mayBreak"},{"id":"p","revision":11,"online":"unknown"}])",
       [](TuningProfile& p) { p.online = OnlinePlay::unknown; }},
  };
  for (const Case& c : cases) {
    std::optional<StrictJSON> parsed = StrictJSON::parse(c.entries);
    ASSERT_TRUE(parsed) << c.what;
    std::vector<StrictJSON> safety = *parsed->arrayValue();
    TuningProfile expected = base;
    // Calling an empty std::function throws, and an empty one here stands for "nothing changes".
    if (c.expected) c.expected(expected);
    EXPECT_EQ(CatalogStore::adjusted({base}, 10, std::nullopt, safety).front(), expected) << c.what;
  }
}

TEST(CatalogStoreAdjusted, SafetyActsAfterTheEngineRange) {
  TuningProfile profile;
  profile.id = "p";
  // Engine 2 lies above this maximum, so rawMouse must go, while the safety entry must still reach
  // the profile that was just stripped.
  profile.engines = StringMap{{"max", "ombrel-1"}};
  profile.defaults.rawMouse = true;
  std::vector<StrictJSON> safety = {
      *StrictJSON::parse(R"({"id":"p","revision":1,"watchedByAntiCheat":true})")};
  TuningProfile result = CatalogStore::adjusted({profile}, 1, "ombrel-2", safety).front();
  EXPECT_TRUE(result.watchedByAntiCheat);
  EXPECT_FALSE(result.defaults.rawMouse);
}

TEST_F(CatalogStoreTest, SafetyOfTheDatabaseInForce) {
  writeCatalog(pack({game("one", 1)}));
  // The entry's revision equals the helper's default for the pack, so it just applies.
  bundled_ = *CompatDB::fromData(
      R"({"revision":5,"games":[],"safety":[{"id":"one","revision":2026010500,"antiCheat":"FACEIT"}]})");
  EXPECT_EQ(CatalogStore::currentProfiles(inputs())->front().antiCheat, "FACEIT");
  // A newer copy from the feed takes over, without that entry.
  feed_->db = *CompatDB::fromData(R"({"revision":6,"games":[],"safety":[]})");
  feed_->stampText = "2";
  EXPECT_EQ(CatalogStore::currentProfiles(inputs())->front().antiCheat, std::nullopt);
}

TEST_F(CatalogStoreTest, AChangedEngineFitsTheProfilesAgain) {
  json one = game("one", 1);
  one["engines"] = {{"min", "ombrel-10.0"}};
  one["defaults"] = {{"rawMouse", true}};
  writeCatalog(pack({one}));
  EXPECT_TRUE(CatalogStore::currentProfiles(inputs("ombrel-10.0"))->front().defaults.rawMouse);
  EXPECT_FALSE(CatalogStore::currentProfiles(inputs("ombrel-9.0"))->front().defaults.rawMouse);
  // Tuning comes back after 9.0 had lost it, so fitting must not change the pack that was read.
  EXPECT_TRUE(CatalogStore::currentProfiles(inputs())->front().defaults.rawMouse);
}

TEST(CatalogStoreInstall, CatalogProfilesComeFromTheStore) {
  testing::TempDataRoot root;
  CatalogStore::install();
  Catalog::Profiles profiles = Catalog::profiles();
  EXPECT_FALSE(profiles->empty());
  EXPECT_EQ(*profiles, *CatalogStore::currentProfiles());
  // The provider is process-wide: left in place, it would serve later tests too.
  Catalog::setProvider(nullptr);
}

TEST(AppLanguage, FirstPreferredLocalisationUnlessBase) {
  EXPECT_EQ(RegionLanguage::appLanguageCode(), "en");
  struct Case {
    std::vector<std::string> preferred;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{{{"de", "en"}, "de"}, {{"Base"}, "en"}, {{}, "en"}}) {
    auto scope = AppLocalizations::sharedHolder().override(
        std::make_shared<FixedAppLocalizations>(c.preferred));
    EXPECT_EQ(RegionLanguage::appLanguageCode(), c.expected);
  }
}

}  // namespace
}  // namespace ombrel
