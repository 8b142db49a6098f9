/*
 * Exercises the table of folders below the data root and the functions that resolve, open, list
 * and write through it. A path is first matched to a row, and the folder is then opened, or made
 * with mode 0700, without following a symbolic link or entering a mount on the way. The tests
 * therefore put links and mounts in a folder's place and check two things: the error that comes
 * back, and that the folder behind the link or mount is unchanged.
 */
#include "base/data_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "base/own_folders.h"
#include "base/paths.h"
#include "support/data_root.h"
#include "support/mount_space.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// A parent has to be in the set before its child is reached, so "logs" must stand above
// "logs/perf". A new row goes below its parent's row.
TEST(DataFolders, EveryRowLiesBelowTheRowsAboveIt) {
  std::set<std::string> places;
  for (const DataFolders::Row& row : DataFolders::table()) {
    SCOPED_TRACE(std::string(row.place));
    EXPECT_TRUE(places.insert(std::string(row.place)).second) << "listed twice";
    const fs::path place(row.place);
    EXPECT_TRUE(place.is_relative());
    if (place.has_parent_path()) {
      EXPECT_TRUE(places.contains(place.parent_path().string()));
    }
    // Addresses are compared, so row() has to return the table's own entry and not a copy.
    EXPECT_EQ(&DataFolders::row(row.folder), &row);
  }
}

TEST(DataFolders, PerBottleFoldersTakeOnlyOnePlainComponent) {
  testing::TempDataRoot root;
  EXPECT_EQ(DataFolders::path(DataFolder::storeCache, "steam"), root / "stores/steam/cache");
  // Each of these would name no folder, the parent or more than one level. As a bottle, "../logs"
  // would lead from bottles to the root's logs folder.
  for (const char* bad : {"", ".", "..", "a/b", "../logs"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(DataFolders::path(DataFolder::storeCache, bad), std::nullopt);
    std::error_code error;
    EXPECT_FALSE(DataFolders::open(DataFolder::bottle, bad, OwnFile::Create::yes, error));
    EXPECT_EQ(error, std::errc::invalid_argument);
  }
  // A per-bottle row opened without its bottle, or a fixed one with a bottle, is a mistake.
  std::error_code error;
  EXPECT_FALSE(DataFolders::open(DataFolder::bottle, OwnFile::Create::yes, error));
  EXPECT_EQ(error, std::errc::invalid_argument);
  EXPECT_FALSE(DataFolders::open(DataFolder::logs, "steam", OwnFile::Create::yes, error));
  // The refused calls asked for creation, so an empty root shows that the arguments are checked
  // before anything is made.
  EXPECT_EQ(testing::folderNames(root.path()), std::vector<std::string>{});
}

TEST(DataFolders, OpensItsFoldersAsTheAppsOwnAndRefusesALinkOnTheWay) {
  testing::TempDataRoot root;
  std::error_code error;
  const auto made = DataFolders::open(DataFolder::storeCache, "steam", OwnFile::Create::yes, error);
  ASSERT_TRUE(made) << error.message();
  EXPECT_TRUE(fs::is_directory(root / "stores/steam/cache"));
  EXPECT_EQ(fs::status(root / "stores/steam/cache").permissions() & fs::perms::all,
            fs::perms::owner_all);

  testing::TempDir players;
  // The link stands in turn at the top, in the middle and at the end of the path, so checking the
  // last component alone would not pass.
  for (const char* linked : {"stores", "stores/steam", "stores/steam/cache"}) {
    SCOPED_TRACE(linked);
    // remove_all deletes the link of the previous round itself and does not follow it, so the
    // folder it led to stays for the next round.
    fs::remove_all(root / "stores");
    fs::create_directories((root / linked).parent_path());
    fs::create_directory_symlink(players.path(), root / linked);
    EXPECT_FALSE(DataFolders::open(DataFolder::storeCache, "steam", OwnFile::Create::yes, error));
    // This is ELOOP, the error the system gives when a path is opened without following links and
    // meets one.
    EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(testing::folderNames(players.path()), std::vector<std::string>{});
  }
}

TEST(DataFolders, ListsAFolderOnlyWhenItIsTheAppsOwn) {
  testing::TempDataRoot root;
  EXPECT_TRUE(DataFolders::entries(DataFolder::bottles).empty()) << "missing: nothing";
  fs::create_directories(root / "bottles" / "games");
  std::vector<std::string> names;
  for (const OwnFile::FolderEntry& entry : DataFolders::entries(DataFolder::bottles))
    names.push_back(entry.name);
  EXPECT_EQ(names, std::vector<std::string>{"games"});

  // The player's folder of that name, linked in the folder's place, is never listed as bottles.
  testing::TempDir players;
  fs::create_directories(players.path() / "games");
  fs::remove_all(root / "bottles");
  fs::create_directory_symlink(players.path(), root / "bottles");
  EXPECT_TRUE(DataFolders::entries(DataFolder::bottles).empty());
}

TEST(DataFolders, FindsTheDeepestRowAPathLiesIn) {
  testing::TempDataRoot root;
  struct Case {
    fs::path path;
    std::optional<DataFolder> folder;
    fs::path below;
  };
  // The deepest row wins: the first path also lies in logs and logs/perf, yet the HUD folder is
  // found and only "a.csv" is left below. For a bottle, its name belongs to the row and not to the
  // rest. Dots are resolved before the lookup, so "logs/../tmp/a" lies in tmp. The test makes none
  // of these files, so the lookup cannot depend on their being there.
  const std::vector<Case> cases = {
      {root / "logs/perf/.mangohud/a.csv", DataFolder::hudLogs, "a.csv"},
      {root / "logs/perf/game-1/summary.json", DataFolder::performance, "game-1/summary.json"},
      {root / "bottles/steam/drive_c/x", DataFolder::bottle, "drive_c/x"},
      {root / "stores/steam/cache", DataFolder::storeCache, ""},
      {root / "logs/../tmp/a", DataFolder::tmp, "a"},
      {root / "settings.json", std::nullopt, ""},
      {root / "games/a", DataFolder::games, "a"},
      {root / "incoming-runtime/a", std::nullopt, ""},
      {"/elsewhere/logs/input", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto found = DataFolders::find(c.path);
    // Must hold before both values are read below; a missing row ends the case at the next line.
    ASSERT_EQ(found.has_value(), c.folder.has_value());
    if (!found) continue;
    EXPECT_EQ(found->row->folder, *c.folder);
    EXPECT_EQ(found->below, c.below);
  }
}

TEST(DataFolders, OpensAPathOnlyInAFolderOfTheTable) {
  testing::TempDataRoot root;
  // The data root itself and places no row names are refused, and nothing is made there.
  for (const fs::path& refused : {root.path(), root / "incoming-runtime", root / "no-such-row/x"}) {
    SCOPED_TRACE(refused.string());
    std::error_code error;
    EXPECT_FALSE(DataFolders::openPath(refused, OwnFile::Create::yes, error));
    EXPECT_EQ(error, std::errc::invalid_argument);
    // Paths::ownFolder differs from openPath here: it accepts the root, as the block further down
    // checks.
    if (refused == root.path()) continue;
    EXPECT_FALSE(Paths::ownFolder(refused, OwnFile::Create::yes, error));
    EXPECT_EQ(error, std::errc::invalid_argument);
  }
  EXPECT_EQ(testing::folderNames(root.path()), std::vector<std::string>{});
  // The data root itself is a folder of the app's own: held whole, so what lies in it (the
  // bottles a removal looks for) can be read through it.
  {
    std::error_code error;
    EXPECT_TRUE(Paths::ownFolder(root.path(), OwnFile::Create::no, error)) << error.message();
  }

  // A row's folder and one below it are made 0700 through the row.
  std::error_code error;
  // The root is still empty, so logs and logs/perf are made on the way as well.
  ASSERT_TRUE(DataFolders::openPath(root / "logs/perf/game-1", OwnFile::Create::yes, error))
      << error.message();
  ASSERT_TRUE(DataFolders::openPath(root / "stores/steam", OwnFile::Create::yes, error))
      << error.message();
  EXPECT_EQ(fs::status(root / "logs/perf/game-1").permissions() & fs::perms::all,
            fs::perms::owner_all);

  // A link below a row's folder is refused too.
  testing::TempDir players;
  fs::create_directory_symlink(players.path(), root / "logs/perf/game-2");
  // The link is the parent of the requested folder, so components below the row have to be checked
  // too, and "inner" must not appear behind it.
  EXPECT_FALSE(DataFolders::openPath(root / "logs/perf/game-2/inner", OwnFile::Create::yes, error));
  EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels);
  EXPECT_EQ(testing::folderNames(players.path()), std::vector<std::string>{});

  // A folder elsewhere is opened as given.
  testing::TempDir elsewhere;
  // This path lies outside the data root, so the table does not apply and the missing folder is
  // simply made.
  EXPECT_TRUE(DataFolders::openPath(elsewhere / "store", OwnFile::Create::yes, error))
      << error.message();
}

TEST(DataFolders, WriteOwnerOnlyMakesTheCacheFolderPrivateWhateverItWas) {
  const std::pair<const char*, std::optional<fs::perms>> cases[] = {
      {"missing", std::nullopt},
      {"open to all", static_cast<fs::perms>(0755)},
      {"shared with the group", static_cast<fs::perms>(0770)},
  };
  for (const auto& [what, was] : cases) {
    SCOPED_TRACE(what);
    testing::TempDataRoot root;
    const fs::path cache = root / "stores/steam/cache";
    // Without a value the folder is left missing, and the write has to make it. With one, the
    // existing mode has to be narrowed to 0700, as a mode given at creation does nothing for a
    // folder already there.
    if (was) {
      fs::create_directories(cache);
      fs::permissions(cache, *was);
    }
    DataFolders::writeOwnerOnly(cache, "appinfo.json", "{}");
    EXPECT_EQ(testing::readFile(cache / "appinfo.json"), "{}");
    EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  // A link in the folder's place is refused, and what it leads to is left as it was.
  testing::TempDataRoot root;
  testing::TempDir players;
  // Set to something other than 0700, so a change of mode made through the link would show at the
  // end.
  fs::permissions(players.path(), static_cast<fs::perms>(0755));
  fs::create_directories(root / "stores/steam");
  fs::create_directory_symlink(players.path(), root / "stores/steam/cache");
  EXPECT_THROW(DataFolders::writeOwnerOnly(root / "stores/steam/cache", "appinfo.json", "{}"),
               fs::filesystem_error);
  EXPECT_EQ(testing::folderNames(players.path()), std::vector<std::string>{});
  EXPECT_EQ(fs::status(players.path()).permissions() & fs::perms::all,
            static_cast<fs::perms>(0755));
}

// A mount is not a symbolic link, so refusing links does not catch it; the open has to notice that
// it crosses into another mount and fail with EXDEV. Each place is tried with openat2 working and
// with it failing with ENOSYS or EPERM, and the answer must be the same without that call.
TEST(DataFolders, RefusesAFolderMountedInARowsPlaceOrBelowOne) {
  struct Case {
    const char* place;
    // openat2's errno: 0 where the kernel has it.
    int openat2Error;
  };
  std::vector<Case> cases;
  // Three places with three errors give nine cases: a folder at the top of the root, a nested one,
  // and one below a row's folder.
  for (const char* place : {"dxmt", "logs/tuning", "logs/perf/game-1"}) {
    for (const int error : {0, ENOSYS, EPERM}) cases.push_back({place, error});
  }
  for (const Case& each : cases) {
    SCOPED_TRACE(std::string(each.place) + " openat2 errno " + std::to_string(each.openat2Error));
    testing::TempDataRoot root;
    const fs::path place = root / each.place;
    std::error_code error;
    // Made before the mount is set up, since a mount needs an existing folder to go onto.
    ASSERT_TRUE(DataFolders::openPath(place, OwnFile::Create::yes, error)) << error.message();
    testing::TempDir players;
    testing::writeFile(players / "mine.conf", "the player's");
    // The function runs with the player's folder mounted over the place. Its text names the first
    // step that went wrong, and an empty text means that each one behaved.
    const std::optional<std::string> answer = testing::inMountSpace(
        {.mounts = {{.from = players.path(), .onto = place}},
         .openat2Error = each.openat2Error},
        [&]() -> std::string {
          std::error_code refused;
          if (DataFolders::openPath(place, OwnFile::Create::yes, refused)) return "opened";
          if (refused != std::errc::cross_device_link) return "refused with " + refused.message();
          // The write is expected to throw, so the empty handler is the good path and the checks
          // go on after it.
          try {
            DataFolders::writeOwnerOnly(place, "mine.conf", "the app's");
            return "written";
          } catch (const fs::filesystem_error&) {
          }
          // The rows beside it still open.
          if (!DataFolders::open(DataFolder::logs, OwnFile::Create::yes, refused))
            return "logs refused";
          // What the writes did is there only in the copy of the test they ran in.
          EXPECT_EQ(testing::folderNames(players.path()), std::vector<std::string>{"mine.conf"});
          EXPECT_EQ(testing::readFile(players / "mine.conf"), "the player's");
          return "";
        });
    if (!answer) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*answer, "");
  }
}

}  // namespace
}  // namespace ombrel
