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
  ~FreshDataRoot() {
    UserFolders::setShared(nullptr);
    Paths::resetDataRootForTesting();
  }
};

TEST(PathsDataRoot, DefaultIsTheProductFolderInTheDataHomeWithSavesBeside) {
  FreshDataRoot fresh;
  for (std::optional<std::string> value :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    ScopedEnv root("OMBREL_DATA_ROOT", value);
    UserFolders::setShared(
        std::make_shared<FixedUserFolders>("/home/p", "/home/p/.local/share", "/home/p/Videos"));
    Paths::resetDataRootForTesting();
    EXPECT_EQ(Paths::dataRoot(), fs::path("/home/p/.local/share/Ombrel"));
    EXPECT_EQ(Paths::savesFolder(), fs::path("/home/p/.local/share/Ombrel Saves"));
  }
}

TEST(PathsDataRoot, AbsoluteValueIsStandardisedWithoutResolvingLinks) {
  FreshDataRoot fresh;
  struct Case {
    const char* value;
    const char* root;
  };
  for (const Case& c : {Case{"/tmp/x/../y", "/tmp/y"}, Case{"/tmp/y/", "/tmp/y"},
                        Case{"/tmp//a/./b", "/tmp/a/b"}}) {
    SCOPED_TRACE(c.value);
    ScopedEnv root("OMBREL_DATA_ROOT", c.value);
    Paths::resetDataRootForTesting();
    EXPECT_EQ(Paths::dataRoot(), fs::path(c.root));
  }
}

TEST(PathsDataRoot, WorkedOutOnceUntilReset) {
  TempDataRoot root;
  fs::path first = Paths::dataRoot();
  ScopedEnv other("OMBREL_DATA_ROOT", "/elsewhere");
  EXPECT_EQ(Paths::dataRoot(), first);
  EXPECT_EQ(Paths::resolveDataRoot(), fs::path("/elsewhere"));
}

TEST(PathsDataRootDeathTest, RelativeValueOrTheRootFolderStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* value : {"data", "~/games", "./x", "/", "//", "/tmp/..", "/./"}) {
    SCOPED_TRACE(value);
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

TEST(PathsGetters, NameTheirEntriesUnderTheDataRoot) {
  TempDataRoot root;
  struct Case {
    const char* name;
    std::function<fs::path()> getter;
    const char* relative;
  };
  std::vector<Case> cases = {
      {"runtimes", Paths::runtimes, "runtimes"},
      {"runtime", [] { return Paths::runtime("11.0-2"); }, "runtimes/11.0-2"},
      {"bottles", Paths::bottles, "bottles"},
      {"bottle", [] { return Paths::bottle(BottleID::games()); }, "bottles/games"},
      {"launcher bottle", [] { return Paths::bottle(BottleID::launcher("ubi")); },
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
      {"storeCache", [] { return Paths::storeCache("steam"); }, "stores/steam/cache"},
      {"dxmt", Paths::dxmt, "dxmt"},
      {"dxmtConfig", [] { return Paths::dxmtConfig("steam"); }, "dxmt/steam.conf"},
      {"dxmtSharedConfig", Paths::dxmtSharedConfig, "dxmt.conf"},
      {"settingsFile", Paths::settingsFile, "settings.json"},
      {"libraryFile", Paths::libraryFile, "library.json"},
      {"playtimeFile", Paths::playtimeFile, "playtime.json"},
      {"savesFile", Paths::savesFile, "saves.json"},
      {"playedPrograms", Paths::playedPrograms, "played-programs.json"},
      {"firstRunMarker", Paths::firstRunMarker, ".first-run-done"},
      {"item", [] { return Paths::item("x", "bottles"); }, "bottles/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.getter(), root.path() / c.relative);
  }
  EXPECT_FALSE(fs::exists(root / "runtimes")) << "getters never create anything";
}

TEST(PathsGetters, NamesThatWouldLeaveTheirFolderAreRefused) {
  TempDataRoot root;
  std::vector<std::function<void()>> calls = {
      [] { Paths::runtime(".."); },     [] { Paths::runtime("../../etc"); },
      [] { Paths::runtime(""); },       [] { Paths::storeCache("/abs"); },
      [] { Paths::dxmtConfig("a/b"); }, [] { Paths::item(std::string("a\0b", 3), "bottles"); },
      [] { Paths::item("x", ".."); },   [] { Paths::folder("."); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THROW(calls[i](), OmbrelError);
  }
  // Dots inside a name are ordinary.
  EXPECT_EQ(Paths::runtime("..11"), root / "runtimes/..11");
}

TEST(PathsGetters, GameFolderSlug) {
  TempDataRoot root;
  struct Case {
    const char* title;
    const char* slug;
  };
  for (const Case& c :
       {Case{"Half-Life 2", "half-life-2"}, Case{"A  B", "a--b"}, Case{"!!!", "---"},
        Case{"", "game"},
        Case{"\xC3\x89"
             "clair",
             "-clair"},
        Case{"\xC3\x85ngstr\xC3\xB6m", "-ngstr-m"}, Case{"-", "-"}, Case{"\xE2\x84\xAA", "k"},
        Case{"a\xFF"
             "b",
             "a-b"}}) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(Paths::game(c.title), root / "games" / c.slug);
  }
}

TEST(PathsGetters, SavesFolderBesideAnyFolder) {
  EXPECT_EQ(Paths::savesFolder(fs::path("/a/b/../c/")), fs::path("/a/c Saves"));
  EXPECT_EQ(Paths::savesFolder(fs::path("/data/Ombrel")), fs::path("/data/Ombrel Saves"));
}

TEST(PathsRuntimesPrefix, UnresolvedUntilTheFolderExistsThenThroughLinks) {
  TempDir outer;
  fs::create_directories(outer / "real");
  fs::create_directory_symlink(outer / "real", outer / "link");
  ScopedEnv env("OMBREL_DATA_ROOT", (outer / "link").string());
  FreshDataRoot fresh;

  EXPECT_EQ(Paths::runtimesPrefix(), (outer / "link" / "runtimes").string() + "/");
  fs::create_directory(outer / "real" / "runtimes");
  EXPECT_EQ(Paths::runtimesPrefix(), (outer / "real" / "runtimes").string() + "/");
  EXPECT_EQ(Paths::runtimes(), outer / "link" / "runtimes");
}

TEST(PathsCreateFolders, MakesTheStandingFoldersOwnerOnlyAndCanRunAgain) {
  TempDir outer;
  // The data root and a missing folder above it are made too.
  ScopedEnv env("OMBREL_DATA_ROOT", (outer / "above" / "root").string());
  FreshDataRoot fresh;

  Paths::createFolders();
  Paths::createFolders();
  EXPECT_EQ(permissionsOf(outer / "above"), 0700u);
  EXPECT_EQ(permissionsOf(outer / "above" / "root"), 0700u);
  for (const char* name : {"runtimes", "bottles", "logs", "downloads", "art", "home", "tmp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(permissionsOf(outer / "above" / "root" / name), 0700u);
  }
  EXPECT_FALSE(fs::exists(outer / "above" / "root" / "games"));
}

TEST(PathsCreateFolders, LeavesExistingFoldersAlone) {
  TempDataRoot root;
  fs::create_directory(root / "bottles");
  fs::permissions(root / "bottles", fs::perms(0750));
  Paths::createFolders();
  EXPECT_EQ(permissionsOf(root / "bottles"), 0750u);
}

TEST(PathsCreateFolders, StopsAtTheFirstFailureAndKeepsWhatItMade) {
  TempDataRoot root;
  testing::writeFile(root / "logs", "a file where a folder belongs");
  try {
    Paths::createFolders();
    FAIL() << "expected a file-system error";
  } catch (const fs::filesystem_error& error) {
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
  EXPECT_TRUE(BackupExclusion::shared().excludeFolders(root.path()).empty());
}

}  // namespace
}  // namespace ombrel
