/*
 * Copies a small game folder into the bottle's games folder and checks the result, the refusals
 * and the clean-up. copyDestination picks a free name; copyFolder then has a copy program fill a
 * working folder beside it and puts that in place under the final name. The tests swap in shell
 * scripts as the copy program to force failures, races and cancels at a known point, then look for
 * working folders left behind. The last tests cover the size estimate, the access check and the
 * length of working names.
 */
#include "library/adding/game_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/mount_space.h"
#include "support/string_table.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDataRoot;
using testing::writeFile;

class GameCopyTest : public ::testing::Test {
 protected:
  // The source holds a file, a nested file and a relative link, and its name has a space and an
  // exclamation mark that the slug has to drop. The games folder is not made here.
  GameCopyTest() : bottle_(BottleID::games()) {
    fs::create_directories(source());
    writeFile(source() / "game.exe", "MZ game");
    fs::create_directories(source() / "data");
    writeFile(source() / "data" / "level.pak", "level");
    fs::create_symlink("data/level.pak", source() / "link");
  }

  fs::path source() const { return root_ / "My Game!"; }
  fs::path games() const { return bottle_.prefix() / "drive_c" / "Games"; }

  // A stand-in for the copy program: a shell script with this body.
  fs::path script(const std::string& body) const {
    const fs::path path = root_ / "fake-cp";
    // The body runs under /bin/sh and gets the copy program's arguments; the fifth, $5, is the
    // working folder to fill.
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Lists what begins with the copy prefix in the games folder. A missing games folder gives an
  // empty list and no error, since the error code ends the loop before its first pass.
  std::vector<std::string> workingFolders() const {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(games(), error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.rfind(AddGame::copyPrefix, 0) == 0) names.push_back(name);
    }
    return names;
  }

  TempDataRoot root_;
  Bottle bottle_;
};

TEST_F(GameCopyTest, DestinationsAreUniqueSlugsInTheGamesFolder) {
  EXPECT_EQ(AddGame::copyDestination("My Game!", bottle_), games() / "my-game");
  fs::create_directories(games() / "My-Game");  // taken whatever its letter case
  // My-Game takes my-game although Linux would allow both, so the next free name is my-game-2.
  EXPECT_EQ(AddGame::copyDestination("My Game!", bottle_), games() / "my-game-2");
  // Nothing of "!!!" is left in a slug, so the fallback name is used.
  EXPECT_EQ(AddGame::copyDestination("!!!", bottle_).filename(), "game");
  // Choosing a name only reads the folder; it doesn't reserve or create anything.
  EXPECT_FALSE(fs::exists(games() / "my-game"));
}

TEST_F(GameCopyTest, CopiesTheTreeIntoPlaceWithTheRealCopyProgram) {
  const fs::path destination = AddGame::copyDestination("My Game!", bottle_);
  ASSERT_EQ(AddGame::copyFolder(source(), destination), destination);
  EXPECT_EQ(readFile(destination / "game.exe"), "MZ game");
  EXPECT_EQ(readFile(destination / "data" / "level.pak"), "level");
  // The link is copied as a link, not as the file it points to.
  EXPECT_TRUE(fs::is_symlink(destination / "link"));
  EXPECT_TRUE(workingFolders().empty());
  const auto events = testing::loggedEvents("addgame", "copy.done");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["folder"], "my-game");
}

// A foreign folder's set-user-ID and set-group-ID bits never reach the bottle.
TEST_F(GameCopyTest, TheCopyDropsSetUserAndGroupIDBits) {
  // 06755 is set-user-ID (04000) and set-group-ID (02000) on top of 0755. The folder below gets
  // only the group bit, so both kinds of entry are covered.
  ASSERT_EQ(::chmod((source() / "game.exe").c_str(), 06755), 0);
  ASSERT_EQ(::chmod((source() / "data").c_str(), 02755), 0);
  // Named by hand, with the games folder not there yet, so copyFolder has to make the parent
  // itself.
  const fs::path destination = games() / "my-game";
  ASSERT_EQ(AddGame::copyFolder(source(), destination), destination);
  struct stat info {};
  ASSERT_EQ(::stat((destination / "game.exe").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & (S_ISUID | S_ISGID), 0u);
  ASSERT_EQ(::stat((destination / "data").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & (S_ISUID | S_ISGID), 0u);
}

TEST_F(GameCopyTest, ASourceThatIsALinkCopiesTheFolderItPointsTo) {
  // If the link itself were copied, the bottle would hold only a pointer to a folder outside it.
  fs::create_directory_symlink(source(), root_ / "shortcut");
  const fs::path destination = games() / "linked";
  AddGame::copyFolder(root_ / "shortcut", destination);
  EXPECT_FALSE(fs::is_symlink(destination));
  EXPECT_EQ(readFile(destination / "game.exe"), "MZ game");
}

TEST_F(GameCopyTest, AnythingAtTheDestinationRefusesTheCopyByItsName) {
  fs::create_directories(games());
  // A file is enough to block the copy, though the message speaks of a folder.
  writeFile(games() / "taken", "a file");
  try {
    AddGame::copyFolder(source(), games() / "taken");
    FAIL() << "copied over a file";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "A folder named taken is already there.");
    // This refusal carries no issue code; only its message tells it apart.
    EXPECT_FALSE(error.code());
  }
  EXPECT_EQ(readFile(games() / "taken"), "a file");
  EXPECT_TRUE(workingFolders().empty());
}

// Each refusal is a sentence the player reads, so each comes through the localiser whole.
TEST_F(GameCopyTest, TheCopysRefusalsComeInThePlayersLanguage) {
  // Puts brackets around each localised string. A sentence put together outside the localiser
  // would show brackets in the wrong place or none.
  const auto bracketed = testing::bracketed();
  fs::create_directories(games());
  writeFile(games() / "taken", "a file");
  // A copy program that copies, while another makes the destination meanwhile.
  const fs::path racing = root_ / "racing-cp";
  // The real cp succeeds first, and only then does the destination appear, so the refusal has to
  // come from the step that puts the copy in place.
  writeFile(racing, "#!/bin/sh\n/bin/cp \"$@\" && mkdir '" + (games() / "raced").string() + "'\n");
  ::chmod(racing.c_str(), 0755);
  struct Case {
    const char* name;
    fs::path destination;
    fs::path program;
    std::string said;
  };
  const std::vector<Case> cases{
      {"taken", games() / "taken", FolderCopy::copyProgram,
       "[A folder named taken is already there.]"},
      {"failed", games() / "failed", script("exit 1"),
       "[Couldn’t copy My Game!. Check free space and try again.]"},
      {"raced", games() / "raced", racing, "[A folder named raced is already there.]"},
  };
  for (const Case& c : cases) {
    try {
      AddGame::copyFolder(source(), c.destination, {}, c.program);
      ADD_FAILURE() << c.name << ": copied";
    } catch (const OmbrelError& error) {
      EXPECT_EQ(error.message(), c.said) << c.name;
    }
  }
}

TEST_F(GameCopyTest, AFailedCopyProgramLeavesNothingBehind) {
  // Leaves a half-made working folder before it fails, so there is something to clean up.
  const fs::path failing = script("mkdir -p \"$5\"; echo partial > \"$5/x\"; exit 1");
  try {
    AddGame::copyFolder(source(), games() / "my-game", {}, failing);
    FAIL() << "no error";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "Couldn’t copy My Game!. Check free space and try again.");
  }
  EXPECT_FALSE(fs::exists(games() / "my-game"));
  EXPECT_TRUE(workingFolders().empty());
  EXPECT_TRUE(testing::loggedEvents("addgame", "copy.done").empty());
}

TEST_F(GameCopyTest, AFailedCopyLeavesThePlayersFolderBoundInsideItWhole) {
  // The copy program binds the player's folder inside its working folder, then fails.
  const testing::PlayersFolder players;
  // Exits with 1 once the folder is bound and with 2 if the bind fails. Both make the copy fail,
  // so the check of what is left has to show that the bind was there.
  const fs::path failing = script("mkdir -p \"$5/bound\" && mount --bind '" +
                                  players.path().string() + "' \"$5/bound\" && exit 1\nexit 2");
  // The body runs in its own mount namespace and answers with text: empty when it went well,
  // otherwise what went wrong. No answer at all means that no namespace could be made.
  const std::optional<std::string> answer = testing::inMountSpace({}, [&]() -> std::string {
    try {
      AddGame::copyFolder(source(), games() / "my-game", {}, failing);
      return "copied";
    } catch (const OmbrelError& error) {
      if (error.message() != "Couldn’t copy My Game!. Check free space and try again.")
        return "said: " + error.message();
    }
    // One working folder must remain here: removing it whole would mean deleting through the bind
    // into the player's files.
    const std::vector<std::string> left = workingFolders();
    if (left.size() != 1) return std::to_string(left.size()) + " working folders left";
    if (fs::exists(games() / "my-game")) return "placed the copy";
    // What the copy did is there only in the copy of the test it ran in.
    if (const std::string changed = players.changes(); !changed.empty()) return changed;
    return testing::leftOnlyAt(games() / left[0] / "bound");
  });
  if (!answer) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*answer, "");
}

TEST_F(GameCopyTest, ADestinationThatAppearsDuringTheCopyIsNeverReplaced) {
  const fs::path destination = games() / "my-game";
  // The script makes the destination after the copy is done, when a check made before the start
  // has long passed.
  const fs::path racing =
      script("/bin/cp \"$@\" && mkdir '" + destination.string() + "' && echo theirs > '" +
             (destination / "mine.txt").string() + "'");
  EXPECT_THROW(AddGame::copyFolder(source(), destination, {}, racing), OmbrelError);
  // The folder that came first keeps its file, and nothing of the game is mixed into it.
  EXPECT_EQ(readFile(destination / "mine.txt"), "theirs\n");
  EXPECT_FALSE(fs::exists(destination / "game.exe"));
  EXPECT_TRUE(workingFolders().empty());
}

TEST_F(GameCopyTest, ACancelledCopyRemovesItsWorkingFolder) {
  // With exec the sleep takes the shell's place, so ending the started process ends the sleep as
  // well and leaves no child running.
  const fs::path slow = script("mkdir -p \"$5\"; exec sleep 30");
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(AddGame::copyFolder(source(), games() / "my-game", stop.get_token(), slow),
               CancellationError);
  EXPECT_TRUE(workingFolders().empty());
  EXPECT_FALSE(fs::exists(games() / "my-game"));
}

TEST_F(GameCopyTest, TheCostIsTheAllocatedSizeUnlessTheCopyClones) {
  // Real bytes rather than a sparse file, whose allocated size would be close to 0. 1 << 20 is
  // 1,048,576 bytes.
  writeFile(source() / "big.bin", std::string(1 << 20, 'x'));
  DiskSpace::Probe probe;
  // The same number for each path puts source and destination on one volume, so only the clone
  // answer decides.
  probe.volume = [](const fs::path&) { return std::optional<std::uint64_t>(7); };
  probe.clones = [](const fs::path&) { return true; };
  const DiskSpace cloning(probe);
  EXPECT_EQ(AddGame::bytesToCopy(source(), games() / "x", cloning), 0);
  // The destination may lie several folders below anything that exists.
  EXPECT_TRUE(AddGame::canClone(source(), games() / "not" / "yet" / "made", cloning));

  probe.clones = [](const fs::path&) { return false; };
  const DiskSpace copying(probe);
  EXPECT_GE(AddGame::bytesToCopy(source(), games() / "x", copying), 1 << 20);
  // Without a destination the size is never 0 for a folder with data.
  EXPECT_GE(AddGame::bytesToCopy(source(), std::nullopt, cloning), 1 << 20);
}

TEST_F(GameCopyTest, WritableIsTheSystemsAccessTest) {
  EXPECT_TRUE(AddGame::isWritable(root_.path()));
  // The root is writable, but a missing path below it doesn't count as writable on that account.
  EXPECT_FALSE(AddGame::isWritable(root_ / "missing" / "deeper"));
}

TEST(StagingName, LongNamesAreCutWithAHashAndStayDistinct) {
  EXPECT_EQ(AddGame::stagingName(".ombrel-import-", "steam-620"), ".ombrel-import-steam-620");
  // Prefix and deep name take 15 + 407 bytes before the two names differ, far past the limit of
  // 255. Cut alone they would be equal; only the hash keeps them apart.
  const std::string deep = "folder-" + std::string(400, 'a');
  const std::string one = AddGame::stagingName(".ombrel-import-", deep + "-steam-620");
  const std::string two = AddGame::stagingName(".ombrel-import-", deep + "-steam-440");
  EXPECT_EQ(one.size(), 255u);
  EXPECT_NE(one, two);
  EXPECT_TRUE(one.starts_with(".ombrel-import-folder-aaa"));
  // Cut at a character boundary.
  const std::string wide = AddGame::stagingName(".x-", std::string(300, 'a') + "\xc3\xa9", 20);
  EXPECT_LE(wide.size(), 20u);
  // A name of that length can be made.
  testing::TempDir temp;
  fs::create_directory(temp / one);
  EXPECT_TRUE(fs::is_directory(temp / one));
}

}  // namespace
}  // namespace ombrel
