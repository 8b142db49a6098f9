#include "library/adding/import_folder_scan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "compat/compat_db.h"
#include "compat/exe_finder.h"
#include "library/adding/import_destinations.h"
#include "library/adding/import_fixtures.h"
#include "library/adding/import_probes.h"
#include "support/mount_space.h"
#include "support/test_support.h"

namespace ombrel::ImportSources {
namespace {

namespace fs = std::filesystem;

// Runs `body` in a child process with a mount namespace of its own, in which `from` is
// bound onto `onto`; gives body's answer ("" for success), or nullopt when the child can't
// make the mount.
std::optional<std::string> withBindMount(const fs::path& from, const fs::path& onto,
                                         const std::function<std::string()>& body) {
  return testing::inMountSpace({.mounts = {{.from = from, .onto = onto}}}, body);
}

// Each test gets a root of its own with an existing bottles folder. The chosen folder is just a
// path at first; it comes into being when a test puts a prefix or a mount point below it.
class ChosenFolderScan : public ::testing::Test {
 protected:
  // Canonical because expected ids and folders are compared as text with the real paths the scan
  // reports. A temp folder reached through a link would make correct results look different.
  ChosenFolderScan() : root_(fs::canonical(dir_.path())) {
    // The finder's cache outlives a single test, so it is emptied before new folders are laid out.
    ExeFinder::clearCache();
    dataRoot_ = root_ / "data";
    bottles_ = dataRoot_ / "bottles";
    fs::create_directories(bottles_);
    chosen_ = root_ / "Games";
  }

  // Returns the prefix so that a caller can build the expected id from the same path, for example
  // "folder:" + prefix + ":steam:10".
  fs::path prefixWithSteamGame(const fs::path& prefix, std::int64_t appID,
                               const std::string& folder) {
    testing::makePrefix(prefix);
    testing::steamGame(prefix, {appID, "Game " + std::to_string(appID), folder});
    return prefix;
  }
  // The defaults stand for a plain scan: no app name, standard limits, an empty cancel function
  // and the real disk. Tests pass a limit, a cancel or a disk probe where that is what they check.
  FolderScan scan(const fs::path& folder, const std::optional<std::string>& app = std::nullopt,
                  const WinePrefixFinder::Limits& limits = WinePrefixFinder::Limits::standard,
                  const std::function<bool()>& cancelled = {},
                  const DiskSpace& disk = DiskSpace()) const {
    return scanFolder(folder, app, bottles_, dataRoot_, CompatDB(), limits, cancelled, disk);
  }
  // Turns a refusal into its text, and checks on the way that the error carries no code. When
  // nothing is thrown the fixed answer can't match an expected message, so the comparison fails
  // and shows why.
  static std::string messageOf(const std::function<void()>& run) {
    try {
      run();
    } catch (const OmbrelError& error) {
      EXPECT_EQ(error.code(), std::nullopt);
      return error.message();
    }
    return "nothing thrown";
  }

  // Must stay declared before root_: members are initialised in declaration order, and root_ is
  // computed from this folder's path.
  testing::TempDir dir_;
  fs::path root_;
  fs::path dataRoot_;
  fs::path bottles_;
  fs::path chosen_;
  // An empty catalogue, so games keep ids made from their app id, such as "steam:10", and don't
  // take a profile's id.
  testing::ScopedProfiles profiles_{{}};
};

TEST_F(ChosenFolderScan, AFolderThatIsGoneCantBeScanned) {
  EXPECT_EQ(messageOf([&] { scan(root_ / "gone"); }),
            "Ombrel can\u2019t find that folder any more. Choose it again.");
}

TEST_F(ChosenFolderScan, TheAppsOwnFoldersAreRefused) {
  // These folders have to exist, or the scan would stop at the message for a missing folder and
  // the refusal would go untested.
  fs::create_directories(bottles_ / "steam/drive_c");
  fs::create_directories(dataRoot_ / "logs");
  for (const fs::path& folder :
       {dataRoot_, bottles_, bottles_ / "steam/drive_c", dataRoot_ / "logs"}) {
    SCOPED_TRACE(folder.string());
    EXPECT_EQ(messageOf([&] { scan(folder); }), ownDataRefusal());
  }
  // A sibling whose name only begins like the data root's is not part of it.
  fs::create_directories(root_ / "data-old");
  // Comparing the two paths as plain text would refuse this one, since "data-old" begins with
  // "data". An empty folder scans to the default result: no prefixes, no games, not partial.
  EXPECT_EQ(scan(root_ / "data-old"), FolderScan{});
}

TEST_F(ChosenFolderScan, AFolderHoldingTheDataRootIsWalkedAroundIt) {
  // One prefix inside the bottles and one elsewhere in the data root. A count of 1 below shows
  // that the walk leaves out the whole data root, and that game 20 isn't reported as already here
  // either.
  prefixWithSteamGame(bottles_ / "steam", 20, "Own");
  prefixWithSteamGame(dataRoot_ / "other-prefix", 30, "Other");
  const fs::path outside = prefixWithSteamGame(chosen_ / "pfx", 10, "Game");
  const FolderScan found = scan(root_);
  EXPECT_EQ(found.prefixes, 1);
  ASSERT_EQ(found.candidates.size(), 1u);
  EXPECT_EQ(found.candidates[0].id, "folder:" + outside.string() + ":steam:10");
  EXPECT_TRUE(found.alreadyHere.empty());
  EXPECT_FALSE(found.partial);
}

// A bind mount isn't a link, so resolving the path leaves ".../Mirror" as it is. The data root has
// to be recognised by something other than its path.
TEST_F(ChosenFolderScan, TheAppsOwnFoldersAreKnownThroughABindMount) {
  prefixWithSteamGame(bottles_ / "steam", 20, "Own");
  const fs::path outside = prefixWithSteamGame(chosen_ / "pfx", 10, "Game");
  struct Case {
    const char* name;
    fs::path bound;
    // What is chosen, relative to the mount.
    fs::path chosen;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {"the data root itself", dataRoot_, "", "refused"},
           {"the bottles folder itself", bottles_, "", "refused"},
           {"a bottle inside the mounted data root", dataRoot_, "bottles/steam", "refused"},
           {"a folder holding the mounted bottles", bottles_, "..", "only the outside game"},
       }) {
    SCOPED_TRACE(c.name);
    // The mount point lies inside the chosen folder, next to the outside prefix. So ".." in the
    // last case leads to a folder that holds both the mounted bottles and the game that may be
    // offered.
    const fs::path mount = chosen_ / "Mirror";
    fs::create_directories(mount);
    // The body runs in the child process, where a failed EXPECT wouldn't count for this test. It
    // therefore puts the outcome into words, and the parent compares them.
    const auto answer = withBindMount(c.bound, mount, [&]() -> std::string {
      try {
        const FolderScan found = scan(mount / c.chosen);
        if (found.prefixes == 1 && found.candidates.size() == 1 &&
            found.candidates[0].id == "folder:" + outside.string() + ":steam:10") {
          return "only the outside game";
        }
        return std::to_string(found.prefixes) + " prefixes, " +
               std::to_string(found.candidates.size()) + " candidates";
      } catch (const OmbrelError& error) {
        return error.message() == ownDataRefusal() ? "refused" : error.message();
      }
    });
    // The mount existed in the child's namespace, so here the folder is still empty and can be
    // removed. The next case makes it afresh.
    fs::remove(mount);
    if (!answer) GTEST_SKIP() << "a bind mount can't be made here";
    EXPECT_EQ(*answer, c.expected);
  }
}

TEST_F(ChosenFolderScan, ALinkedFolderIsScannedAtItsRealPlace) {
  const fs::path prefix = prefixWithSteamGame(chosen_ / "pfx", 10, "Game");
  fs::create_symlink(chosen_, root_ / "link");
  const FolderScan found = scan(root_ / "link", "Whisky");
  ASSERT_EQ(found.candidates.size(), 1u);
  const ImportCandidate& game = found.candidates[0];
  EXPECT_EQ(game.id, "folder:" + prefix.string() + ":steam:10");
  // The place is told with the real folder's name, "Games", although the player chose "link". The
  // app name is passed through as given.
  EXPECT_EQ(game.source, ImportCandidate::Source::folder("Whisky", {"Games", "pfx"}, prefix));
  EXPECT_EQ(game.folder(), prefix / "drive_c/Program Files (x86)/Steam/steamapps/common/Game");
}

TEST_F(ChosenFolderScan, ReadsStayInsideTheChosenFolder) {
  // The prefix's Steam library lies on a drive that leads out of the chosen folder.
  const fs::path prefix = chosen_ / "pfx";
  testing::makePrefix(prefix);
  testing::steamGame(root_ / "disk", {10, "Outside", "Outside"});
  // Drive D: of the prefix leads to the other disk's drive_c. Followed from the library list
  // below, it would reach game 10, which lies outside the chosen folder.
  fs::create_symlink(root_ / "disk/drive_c", prefix / "dosdevices/d:");
  testing::writeFile(testing::steamapps(prefix) / "libraryfolders.vdf",
                     "\"libraryfolders\" { \"1\" { \"path\" \"D:\\\\Program Files "
                     "(x86)\\\\Steam\" } }");
  const FolderScan found = scan(chosen_);
  // The prefix itself still counts; just the library beyond the chosen folder is left unread.
  EXPECT_EQ(found.prefixes, 1);
  EXPECT_TRUE(found.candidates.empty());
}

TEST_F(ChosenFolderScan, AGameToBringIsNotAlsoListedAsHere) {
  prefixWithSteamGame(chosen_ / "p1", 10, "GameA");
  prefixWithSteamGame(chosen_ / "p2", 10, "GameB");
  prefixWithSteamGame(chosen_ / "p3", 40, "Had");
  // The second copy's folder name is taken in the own Steam bottle already.
  const auto destinationOf = [&](const std::string& name) {
    return bottles_ / "steam/drive_c/Program Files (x86)/Steam/steamapps/common" / name;
  };
  // Game 10 is thus had by p2's folder name but not by p1's, while game 40 is had outright. Since
  // p1's copy can be brought, game 10 appears as a candidate and is dropped from the games already
  // here.
  fs::create_directories(destinationOf("GameB"));
  fs::create_directories(destinationOf("Had"));
  const FolderScan found = scan(chosen_);
  EXPECT_EQ(found.prefixes, 3);
  ASSERT_EQ(found.candidates.size(), 1u);
  EXPECT_EQ(found.candidates[0].gameID, GameID{"steam:10"});
  ASSERT_EQ(found.alreadyHere.size(), 1u);
  EXPECT_EQ(found.alreadyHere[0].gameID, GameID{"steam:40"});
}

TEST_F(ChosenFolderScan, OneCandidatePerGamePreferringTheCopyThatClones) {
  const fs::path heroic = chosen_ / "Heroic/Prefixes";
  prefixWithSteamGame(heroic / "a", 10, "Game");
  const fs::path second = prefixWithSteamGame(heroic / "b", 10, "Game");
  prefixWithSteamGame(heroic / "c", 10, "Game");
  // Only the second prefix shares a cloning volume with the bottles.
  DiskSpace::Probe probe;
  // Paths in prefix b and in the bottles answer 1, the others 2. With cloning allowed everywhere,
  // the volume alone sets b apart from a and c.
  probe.volume = [&](const fs::path& path) -> std::optional<std::uint64_t> {
    const std::string text = path.string();
    return text.starts_with(second.string()) || text.starts_with(bottles_.string()) ? 1 : 2;
  };
  probe.clones = [](const fs::path&) { return true; };
  const FolderScan found =
      scan(heroic, "Heroic", WinePrefixFinder::Limits::standard, {}, DiskSpace(probe));
  EXPECT_EQ(found.prefixes, 3);
  ASSERT_EQ(found.candidates.size(), 1u);
  EXPECT_TRUE(found.candidates[0].id.starts_with("folder:" + second.string() + ":"));
  EXPECT_TRUE(found.candidates[0].sameVolume);
  EXPECT_EQ(found.candidates[0].source.appName(), "Heroic");
  EXPECT_EQ(found.candidates[0].foundIn(), "Prefixes \u203A b");

  // Without any clone the first one found stays.
  const FolderScan plain = scan(heroic, "Heroic");
  // All three copies now lie on the temp folder's volume, so none is better than another and the
  // walk's first, a, is kept.
  ASSERT_EQ(plain.candidates.size(), 1u);
  EXPECT_TRUE(plain.candidates[0].id.starts_with("folder:" + (heroic / "a").string() + ":"));
}

TEST_F(ChosenFolderScan, ACancelDuringTheOffersOfAPrefixThrows) {
  prefixWithSteamGame(chosen_ / "p1", 10, "GameA");
  prefixWithSteamGame(chosen_ / "p2", 20, "GameB");
  std::atomic<bool> cancelled = false;
  // The first prefix's offer asks about volumes: the player cancels right then.
  DiskSpace::Probe probe;
  // Setting the flag from inside the volume question places the cancel in the middle of an offer,
  // after the scan has begun and before it can return a result.
  probe.volume = [&](const fs::path&) -> std::optional<std::uint64_t> {
    cancelled = true;
    return std::nullopt;
  };
  probe.clones = [](const fs::path&) { return false; };
  EXPECT_THROW(scan(
                   chosen_, std::nullopt, WinePrefixFinder::Limits::standard,
                   [&] { return cancelled.load(); }, DiskSpace(probe)),
               CancellationError);

  // A cancel after the last prefix throws as well.
  fs::remove_all(chosen_ / "p2");
  // The first scan left the flag set. Without this reset the second would be cancelled from its
  // start and wouldn't show that the flag is looked at again after the last prefix.
  cancelled = false;
  EXPECT_THROW(scan(
                   chosen_, std::nullopt, WinePrefixFinder::Limits::standard,
                   [&] { return cancelled.load(); }, DiskSpace(probe)),
               CancellationError);
}

TEST_F(ChosenFolderScan, AWalkCutShortIsPartial) {
  prefixWithSteamGame(chosen_ / "a/p", 10, "GameA");
  prefixWithSteamGame(chosen_ / "b/p", 20, "GameB");
  WinePrefixFinder::Limits limits;
  // Low enough to end the walk between the two prefixes. What was found until then is returned and
  // marked partial, instead of being thrown away.
  limits.folders = 4;
  const FolderScan found = scan(chosen_, std::nullopt, limits);
  EXPECT_TRUE(found.partial);
  EXPECT_EQ(found.prefixes, 1);
  EXPECT_EQ(found.candidates.size(), 1u);
}

TEST(ImportPaths, RealPathsAndFolders) {
  // The root's real path is the empty string, so adding "/name" gives no double slash; folderURL
  // turns it back into "/". A missing folder gives nullopt and can't be confused with the root.
  EXPECT_EQ(realPath("/"), "");
  EXPECT_EQ(realPath("/nonexistent-folder-for-a-test"), std::nullopt);
  EXPECT_EQ(folderURL(""), "/");
  EXPECT_EQ(folderURL("/a/b"), "/a/b");
}

}  // namespace
}  // namespace ombrel::ImportSources
