/*
 * Checks how Paths works out the data root from OMBREL_DATA_ROOT or the user's data home, and how
 * the other paths are built on it. The root is worked out once and then kept for the process, so a
 * test that changes the environment has to reset it before asking and again afterwards, or a
 * neighbouring test would see the wrong folder. The getters are compared as plain paths, while the
 * tests of createFolders and runtimesPrefix look at real temporary folders. A refused root ends
 * the process, so those cases are death tests.
 */
#include "core/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/backup_exclusion.h"
#include "base/error.h"
#include "core/identifiers.h"
#include "core/store.h"
#include "platform/user_folders.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDataRoot;
using testing::TempDir;

// Gives 0 when stat fails, so a missing folder can't pass a comparison with 0700. The mask 07777
// keeps the set-id and sticky bits beside the ordinary nine, so a stray one of those shows up too.
unsigned permissionsOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Puts the worked-out data root back to "not yet worked out" around a test that sets the
// environment itself.
class FreshDataRoot {
 public:
  FreshDataRoot() { Paths::resetDataRootForTesting(); }
  ~FreshDataRoot() { Paths::resetDataRootForTesting(); }
};

TEST(PathsDataRoot, DefaultIsTheProductFolderInTheDataHomeWithSavesBeside) {
  // Declared first and so destroyed last: the kept root is dropped after the scoped changes below
  // have ended.
  FreshDataRoot fresh;
  // Path arithmetic over a made-up home only, so the test run's guard is lifted.
  ScopedEnv unguarded("OMBREL_TEST_SCRATCH", std::nullopt);
  // An empty variable has to count the same as an unset one.
  for (std::optional<std::string> value :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    ScopedEnv root("OMBREL_DATA_ROOT", value);
    auto folders = UserFolders::sharedHolder().override(
        std::make_shared<FixedUserFolders>("/home/p", "/home/p/.local/share", "/home/p/Videos"));
    // Without this the second pass would be answered with the root kept from the first and prove
    // nothing about the empty value.
    Paths::resetDataRootForTesting();
    EXPECT_EQ(Paths::dataRoot(), fs::path("/home/p/.local/share/Ombrel"));
    // The saves folder is a sibling of the data root, not a child, so removing the data root
    // leaves the saves in place.
    EXPECT_EQ(Paths::savesFolder(), fs::path("/home/p/.local/share/Ombrel Saves"));
  }
}

TEST(PathsDataRoot, AbsoluteValueIsStandardisedWithoutResolvingLinks) {
  FreshDataRoot fresh;
  struct Case {
    const char* value;
    const char* root;
  };
  // The clean-up works on the text alone: "/tmp/x/../y" loses "x/.." whether or not /tmp/x exists
  // or is a link, and a trailing or doubled slash goes too.
  for (const Case& c : {Case{"/tmp/x/../y", "/tmp/y"}, Case{"/tmp/y/", "/tmp/y"},
                        Case{"/tmp//a/./b", "/tmp/a/b"}}) {
    SCOPED_TRACE(c.value);
    ScopedEnv root("OMBREL_DATA_ROOT", c.value);
    // Each value needs its own reset, since only the first call to dataRoot() after one reads the
    // variable.
    Paths::resetDataRootForTesting();
    EXPECT_EQ(Paths::dataRoot(), fs::path(c.root));
  }
}

TEST(PathsDataRoot, WorkedOutOnceUntilReset) {
  TempDataRoot root;
  fs::path first = Paths::dataRoot();
  ScopedEnv other("OMBREL_DATA_ROOT", "/elsewhere");
  EXPECT_EQ(Paths::dataRoot(), first);
  // resolveDataRoot() reads the environment afresh on each call, while dataRoot() stays with its
  // first answer; the two differ here because nothing was reset in between.
  EXPECT_EQ(Paths::resolveDataRoot(), fs::path("/elsewhere"));
}

TEST(PathsDataRootDeathTest, RelativeValueOrTheRootFolderStopsTheProcess) {
  // In this style the child starts the program again and runs the test up to the death statement,
  // instead of only forking, which is unreliable once there are threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The first three are relative; "~" is not expanded, so "~/games" is one of them. The others are
  // absolute as written but standardise to "/", which is refused as well: "/tmp/.." goes up to it
  // and "/./" collapses to it.
  for (const char* value : {"data", "~/games", "./x", "/", "//", "/tmp/..", "/./"}) {
    SCOPED_TRACE(value);
    // The message quotes the value as it was given, not its standardised form. The value goes into
    // the pattern unescaped, so its dots match any character. The changed variable stays in the
    // child process.
    EXPECT_EXIT(
        {
          setenv("OMBREL_DATA_ROOT", value, 1);
          Paths::resetDataRootForTesting();
          Paths::dataRoot();
        },
        ::testing::ExitedWithCode(1),
        std::string("^OMBREL_DATA_ROOT must be an absolute path: ") + value + "\n$");
  }
}

TEST(PathsDataRootDeathTest, UnderATestRunADefaultOutsideItsScratchFolderStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The run's own scratch folder, which the death tests' fresh start of the program keeps.
  const fs::path scratch = testing::ScratchHome::enter().path();
  struct Case {
    fs::path dataHome;
    bool stops;
  };
  // The guard has to compare whole path components: the "-sibling" folder begins with the same
  // text as the scratch folder but lies beside it. Only the last case is truly inside and may go
  // on.
  for (const Case& c : {Case{"/home/p/.local/share", true},
                        Case{scratch.parent_path() / "elsewhere", true},
                        Case{scratch.string() + "-sibling", true},
                        Case{scratch / "home/.local/share", false}}) {
    SCOPED_TRACE(c.dataHome);
    const fs::path root = c.dataHome / "Ombrel";
    // Runs in the child. With the variable unset, the root comes from the made-up data home, which
    // is what the guard judges.
    auto work = [&] {
      unsetenv("OMBREL_DATA_ROOT");
      auto folders = UserFolders::sharedHolder().override(
          std::make_shared<FixedUserFolders>("/home/p", c.dataHome, "/home/p/Videos"));
      Paths::resetDataRootForTesting();
      const bool same = Paths::dataRoot() == root;
      // Exit code 3 tells a wrong root from a right one. Where a stop is expected, getting this
      // far fails the test either way, because the guard's message was not printed. std::_Exit
      // skips the exit handlers and static destructors.
      std::_Exit(same ? 0 : 3);
    };
    if (c.stops) {
      // EXPECT_DEATH accepts any ending other than exit code 0, so the full message is what ties
      // the stop to the guard.
      EXPECT_DEATH(work(), "^A test worked out the default data root " + root.string() +
                               ", outside the test run's scratch folder " +
                               scratch.string() + ": give the test a data root of its " +
                               "own \\(OMBREL_DATA_ROOT\\)\\.\n$");
    } else {
      EXPECT_EXIT(work(), ::testing::ExitedWithCode(0), "");
    }
  }
}

TEST(PathsGetters, NameTheirEntriesUnderTheDataRoot) {
  TempDataRoot root;
  struct Case {
    const char* name;
    // A std::function holds both the getters without arguments and the lambdas that supply one.
    // Getters that take outside text return an optional, and value() throws there if the name was
    // refused; those taking a BottleID or Store return a path directly.
    std::function<fs::path()> getter;
    const char* relative;
  };
  std::vector<Case> cases = {
      {"runtimes", Paths::runtimes, "runtimes"},
      {"runtime", [] { return Paths::runtime("11.0-2").value(); }, "runtimes/11.0-2"},
      {"bottles", Paths::bottles, "bottles"},
      {"bottle", [] { return Paths::bottle(BottleID::games()); }, "bottles/games"},
      {"launcher bottle", [] { return Paths::bottle(*BottleID::launcher("ubi")); },
       "bottles/launcher-ubi"},
      {"storeBottle", [] { return Paths::storeBottle(Store::battlenetCN); },
       "bottles/battlenet-cn"},
      {"store", [] { return Paths::store(Store::epic); }, "stores/epic"},
      {"logs", Paths::logs, "logs"},
      {"sessionLogs", Paths::sessionLogs, "logs/sessions"},
      {"downloads", Paths::downloads, "downloads"},
      {"art", Paths::art, "art"},
      {"home", Paths::home, "home"},
      {"tmp", Paths::tmp, "tmp"},
      {"metadata", Paths::metadata, "metadata"},
      {"games", Paths::games, "games"},
      {"storeCache", [] { return Paths::storeCache("steam").value(); }, "stores/steam/cache"},
      {"bottle's storeCache", [] { return Paths::storeCache(BottleID::steam()); },
       "stores/steam/cache"},
      {"dxmt", Paths::dxmt, "dxmt"},
      {"dxmtConfig", [] { return Paths::dxmtConfig("steam").value(); }, "dxmt/steam.conf"},
      {"bottle's dxmtConfig", [] { return Paths::dxmtConfig(BottleID::games()); },
       "dxmt/games.conf"},
      {"dxmtSharedConfig", Paths::dxmtSharedConfig, "dxmt.conf"},
      {"settingsFile", Paths::settingsFile, "settings.json"},
      {"libraryFile", Paths::libraryFile, "library.json"},
      {"playtimeFile", Paths::playtimeFile, "playtime.json"},
      {"savesFile", Paths::savesFile, "saves.json"},
      {"playedPrograms", Paths::playedPrograms, "played-programs.json"},
      {"firstRunMarker", Paths::firstRunMarker, ".first-run-done"},
      {"item", [] { return Paths::item("x", "bottles").value(); }, "bottles/x"},
      {"bottle's item", [] { return Paths::item(BottleID::games(), "game-env"); },
       "game-env/games"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.getter(), root.path() / c.relative);
  }
  EXPECT_FALSE(fs::exists(root / "runtimes")) << "getters never create anything";
}

// Names from outside data that would leave their folder give no path at all (the general
// forms for the app's own names are checked when compiled).
TEST(PathsGetters, NamesThatWouldLeaveTheirFolderGiveNoPath) {
  TempDataRoot root;
  // The NUL case gives its length, 3, because a plain literal would end at the NUL and arrive as
  // the harmless name "a".
  std::vector<std::function<std::optional<fs::path>()>> calls = {
      [] { return Paths::runtime(".."); },
      [] { return Paths::runtime("../../etc"); },
      [] { return Paths::runtime(""); },
      [] { return Paths::runtime("."); },
      [] { return Paths::storeCache("/abs"); },
      [] { return Paths::storeCache(".."); },
      [] { return Paths::dxmtConfig("a/b"); },
      [] { return Paths::dxmtConfig(""); },
      [] { return Paths::item(std::string("a\0b", 3), "bottles"); },
      [] { return Paths::item("..", "bottles"); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // The calls carry no names, so a failure is found by its index, counted from 0.
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i](), std::nullopt);
  }
  // Dots inside a name are ordinary.
  EXPECT_EQ(Paths::runtime("..11"), root / "runtimes/..11");
  // Only a whole name of one or two dots is special, so "..." and "a.b" pass. Being checked by the
  // compiler, a change of this rule stops the build rather than a test run.
  static_assert(!Paths::isComponent(".") && !Paths::isComponent("a/b") &&
                Paths::isComponent("...") && Paths::isComponent("a.b"));
}

// Ids the slug keeps apart stay as the slug; the rest get a digest of the id, so that no two
// names share a folder and the folders of the plain ids are where they always were.
TEST(PathsGetters, GameFolderSlug) {
  TempDataRoot root;
  // Literals such as "\xC3\x89" "clair" are split in two because a hex escape takes in every hex
  // digit that follows, and "c" is one.
  struct Case {
    const char* name;
    const char* folder;
  };
  // "epic:abc_def" and "epic:abc-def" both reduce to "epic-abc-def"; the first lost its "_", so it
  // gets "--" and eight digest digits. A whole character becomes one "-", not each of its bytes,
  // hence "user--mile". An id that already holds "--" is given a digest too, or it could pass for
  // a digested name. "bnet:cn-abc" gets one because its slug is also that of "bnet-cn:abc".
  for (const Case& c : {
           Case{"steam:620", "steam-620"},
           Case{"bnet:wow", "bnet-wow"},
           Case{"bnet-cn:wow", "bnet-cn-wow"},
           Case{"battlenet-cn:wow", "battlenet-cn-wow"},
           Case{"epic:fortnite", "epic-fortnite"},
           Case{"user:0b7c64d4-1a1b-4e4f-8c12-30b1a0f0e001",
                "user-0b7c64d4-1a1b-4e4f-8c12-30b1a0f0e001"},
           Case{"overwatch-2", "overwatch-2"},
           Case{"game", "game"},
           // Lost case or which character became "-".
           Case{"epic:abc_def", "epic-abc-def--d33cf4f7"},
           Case{"epic:abc-def", "epic-abc-def"},
           Case{"epic:ABC.DEF", "epic-abc-def--863e697e"},
           Case{"user:\xC3\x89mile", "user--mile--43d7c507"},
           Case{"user:\xC3\x9Cmile", "user--mile--7ec30dc2"},
           Case{"Half-Life 2", "half-life-2--738b62ba"},
           Case{"\xC3\x89"
                "clair",
                "-clair--c1b9327b"},
           Case{"\xE2\x84\xAA", "k--2bc4fb87"},  // the Kelvin sign lower-cases to k
           Case{"a\xFF"
                "b",
                "a-b--01ce0241"},
           // The slug would read back as another name.
           Case{"bnet:cn-abc", "bnet-cn-abc--47e5b07e"},
           Case{"a--b", "a--b--90827a2e"},
           Case{"A  B", "a--b--a70bb07d"},
           Case{"!!!", "-----e84c538e"},
           Case{"", "game--e3b0c442"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Paths::game(c.name), root / "games" / c.folder);
  }
}

TEST(PathsGetters, SavesFolderBesideAnyFolder) {
  // The trailing slash has to go before " Saves" is added; otherwise the result would be a folder
  // called " Saves" inside /a/c.
  EXPECT_EQ(Paths::savesFolder(fs::path("/a/b/../c/")), fs::path("/a/c Saves"));
  EXPECT_EQ(Paths::savesFolder(fs::path("/data/Ombrel")), fs::path("/data/Ombrel Saves"));
}

TEST(PathsRuntimesPrefix, UnresolvedUntilTheFolderExistsThenThroughLinks) {
  TempDir outer;
  fs::create_directories(outer / "real");
  fs::create_directory_symlink(outer / "real", outer / "link");
  ScopedEnv env("OMBREL_DATA_ROOT", (outer / "link").string());
  FreshDataRoot fresh;

  // The folder can't be resolved while it is missing, so the prefix keeps the link. The final "/"
  // stops it from matching a neighbour such as "runtimes-old".
  EXPECT_EQ(Paths::runtimesPrefix(), (outer / "link" / "runtimes").string() + "/");
  fs::create_directory(outer / "real" / "runtimes");
  // No reset comes before this, so the unresolved answer must not have been kept from the first
  // call.
  EXPECT_EQ(Paths::runtimesPrefix(), (outer / "real" / "runtimes").string() + "/");
  // The getter goes on giving the path through the link, so it must not be compared as text with
  // the resolved prefix.
  EXPECT_EQ(Paths::runtimes(), outer / "link" / "runtimes");
}

TEST(PathsCreateFolders, MakesTheStandingFoldersOwnerOnlyAndCanRunAgain) {
  TempDir outer;
  // The data root and a missing folder above it are made too.
  ScopedEnv env("OMBREL_DATA_ROOT", (outer / "above" / "root").string());
  FreshDataRoot fresh;

  Paths::createFolders();
  // The second run meets its own folders and must treat them as done.
  Paths::createFolders();
  EXPECT_EQ(permissionsOf(outer / "above"), 0700u);
  EXPECT_EQ(permissionsOf(outer / "above" / "root"), 0700u);
  for (const char* name : {"runtimes", "bottles", "logs", "downloads", "art", "home", "tmp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(permissionsOf(outer / "above" / "root" / name), 0700u);
  }
  // The games folder is not among the standing ones.
  EXPECT_FALSE(fs::exists(outer / "above" / "root" / "games"));
}

TEST(PathsCreateFolders, LeavesExistingFoldersAlone) {
  TempDataRoot root;
  fs::create_directory(root / "bottles");
  // 0750 differs from the 0700 given to new folders, so it shows whether an existing folder's mode
  // was touched.
  fs::permissions(root / "bottles", fs::perms(0750));
  Paths::createFolders();
  EXPECT_EQ(permissionsOf(root / "bottles"), 0750u);
}

TEST(PathsCreateFolders, StopsAtTheFirstFailureAndKeepsWhatItMade) {
  TempDataRoot root;
  // The order of creation matters here: runtimes and bottles come before logs and are kept,
  // downloads comes after it and is never reached.
  testing::writeFile(root / "logs", "a file where a folder belongs");
  try {
    Paths::createFolders();
    FAIL() << "expected a file-system error";
  } catch (const fs::filesystem_error& error) {
    // The error names the entry in the way, not the data root.
    EXPECT_EQ(error.path1(), root / "logs");
    EXPECT_EQ(error.code(), std::errc::not_a_directory);
  }
  EXPECT_TRUE(fs::is_directory(root / "runtimes"));
  EXPECT_TRUE(fs::is_directory(root / "bottles"));
  EXPECT_FALSE(fs::exists(root / "downloads"));
}

TEST(BackupExclusionShared, CreateFoldersHandsTheDataRootToTheSharedInstance) {
  TempDataRoot root;
  Paths::createFolders();
  // Already handled by createFolders(), so nothing is new.
  EXPECT_TRUE(BackupExclusion::shared()->excludeFolders(root.path()).empty());
}

}  // namespace
}  // namespace ombrel
