/*
 * Runs folder copies on real files in a temporary folder and judges them by the errno value they
 * return, 0 for success, and by what is left on disk. In most tests a source tree is built, then
 * copied to a target that does not exist yet, under a stop switch. An optional callback receives
 * the destination path of an entry before that entry is made, and the tests use this moment to
 * stop the copy or to put something in its way. Separate tests cover the final move from a staging
 * folder and the arguments for an external cp.
 */
#include "platform/folder_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/process_end.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Looks at the entry itself, so a link is described by its own mode, times and owner and a
// dangling one can still be examined. A failed call is recorded against the test, and the zeroed
// struct is returned so that the remaining checks still run.
struct stat lstatOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

class FolderCopyTest : public ::testing::Test {
 protected:
  fs::path source() const { return temp_ / "source"; }
  fs::path target() const { return temp_ / "target"; }

  // A game folder with nested files, a relative and an absolute link, odd modes and an old
  // modification time.
  void makeTree() {
    fs::create_directories(source() / "data" / "deep");
    writeFile(source() / "game.exe", "MZ program");
    writeFile(source() / "data" / "level.pak", std::string(3 << 20, 'x'));
    writeFile(source() / "data" / "deep" / "empty.bin", "");
    fs::create_symlink("data/level.pak", source() / "relative-link");
    // The destination does not exist, so a copy that followed links instead of recreating them
    // would fail here.
    fs::create_symlink("/nowhere/at/all", source() / "dangling-link");
    ::chmod((source() / "game.exe").c_str(), 0751);
    ::chmod((source() / "data" / "deep").c_str(), 0711);
    // The first value is the access time and the second the modification time, whose odd
    // nanoseconds expose a copy that keeps whole seconds only. The times are set after everything
    // in the tree exists, because adding an entry to data later would renew its modification time.
    // The link needs AT_SYMLINK_NOFOLLOW, or its time would land on level.pak.
    const timespec old[2] = {{1'000'000'000, 5}, {1'100'000'000, 123'456'789}};
    ::utimensat(AT_FDCWD, (source() / "game.exe").c_str(), old, 0);
    ::utimensat(AT_FDCWD, (source() / "data").c_str(), old, 0);
    ::utimensat(AT_FDCWD, (source() / "relative-link").c_str(), old, AT_SYMLINK_NOFOLLOW);
  }

  TempDir temp_;
  // Once stopped it stays stopped, so a test that cancels several copies needs a new switch for
  // each.
  FolderCopy::Stop stop_;
};

TEST_F(FolderCopyTest, CopiesFilesLinksModesAndTimesExactly) {
  makeTree();
  ASSERT_EQ(FolderCopy::copy(source(), target(), stop_), 0);

  EXPECT_EQ(readFile(target() / "game.exe"), "MZ program");
  EXPECT_EQ(readFile(target() / "data" / "level.pak"), std::string(3 << 20, 'x'));
  EXPECT_TRUE(fs::is_regular_file(target() / "data" / "deep" / "empty.bin"));
  ASSERT_TRUE(fs::is_symlink(target() / "relative-link"));
  EXPECT_EQ(fs::read_symlink(target() / "relative-link"), "data/level.pak");
  ASSERT_TRUE(fs::is_symlink(target() / "dangling-link"));
  EXPECT_EQ(fs::read_symlink(target() / "dangling-link"), "/nowhere/at/all");

  // The empty name stands for the root of the tree. The folders are in the list because making
  // entries in a folder changes its modification time: the copy can only match if it sets a
  // folder's time after filling it.
  for (const fs::path relative : {"game.exe", "data", "data/deep", "relative-link", ""}) {
    const struct stat from = lstatOf(source() / relative);
    const struct stat to = lstatOf(target() / relative);
    EXPECT_EQ(from.st_mode, to.st_mode) << relative;
    EXPECT_EQ(from.st_mtim.tv_sec, to.st_mtim.tv_sec) << relative;
    EXPECT_EQ(from.st_mtim.tv_nsec, to.st_mtim.tv_nsec) << relative;
  }
  // Copies, not hard links to the source.
  EXPECT_NE(lstatOf(source() / "game.exe").st_ino, lstatOf(target() / "game.exe").st_ino);
}

TEST_F(FolderCopyTest, DropsSetUserAndGroupIDBitsAndKeepsTheRest) {
  fs::create_directories(source() / "shared");
  writeFile(source() / "tool", "MZ");
  writeFile(source() / "shared" / "lib", "x");
  struct Case {
    fs::path relative;
    mode_t from;
    mode_t to;
  };
  // Only the set-user-ID bit 04000 and the set-group-ID bit 02000 go. For the folder, 03775 is
  // 02000 + 01000 + 0775, so the sticky bit 01000 survives and 01775 remains.
  const std::vector<Case> cases = {
      {"tool", 06755, 0755},
      {"shared/lib", 04711, 0711},
      {"shared", 03775, 01775},
  };
  // An explicit chmod gives the exact bits, whatever the umask made of the modes at creation.
  for (const Case& c : cases) ASSERT_EQ(::chmod((source() / c.relative).c_str(), c.from), 0);
  ASSERT_EQ(FolderCopy::copy(source(), target(), stop_), 0);
  for (const Case& c : cases) {
    EXPECT_EQ(lstatOf(target() / c.relative).st_mode & 07777, c.to) << c.relative;
  }
}

TEST_F(FolderCopyTest, TheCopyBelongsToTheCopyingUserNotTheSourcesOwner) {
  fs::create_directories(source() / "data");
  writeFile(source() / "data" / "game.exe", "MZ");
  fs::create_symlink("data/game.exe", source() / "link");
  // Only the superuser can hand files to another owner, so only there is the case real.
  const uid_t other = 65534;
  // lchown changes the link itself, where chown would change the file it leads to. The copy is
  // made only after all four entries have the other owner, so an owner carried over from any of
  // them would show.
  for (const fs::path relative : {"", "data", "data/game.exe", "link"}) {
    if (::lchown((source() / relative).c_str(), other, other) != 0) {
      GTEST_SKIP() << "this user can't give files another owner";
    }
  }
  ASSERT_EQ(FolderCopy::copy(source(), target(), stop_), 0);
  for (const fs::path relative : {"", "data", "data/game.exe", "link"}) {
    EXPECT_EQ(lstatOf(target() / relative).st_uid, ::geteuid()) << relative;
    EXPECT_EQ(lstatOf(target() / relative).st_gid, ::getegid()) << relative;
  }
}

TEST_F(FolderCopyTest, KeepsTheUsersExtendedAttributes) {
  makeTree();
  const fs::path exe = source() / "game.exe";
  // The sizes 4 and 3 leave out the terminating null, and getxattr must later return the same
  // lengths. The root folder gets an attribute too, since its copy is made separately from the
  // files within.
  if (::setxattr(exe.c_str(), "user.origin", "disk", 4, 0) != 0 ||
      ::setxattr(source().c_str(), "user.folder", "yes", 3, 0) != 0) {
    GTEST_SKIP() << "this file system keeps no user attributes";
  }
  ASSERT_EQ(FolderCopy::copy(source(), target(), stop_), 0);
  // The buffer serves both reads and is not cleared between them: after "disk", reading "yes"
  // leaves "yesk" in it. The strings are therefore built from the returned length, not up to a
  // null.
  char value[16] = {};
  ASSERT_EQ(::getxattr((target() / "game.exe").c_str(), "user.origin", value, sizeof value), 4);
  EXPECT_EQ(std::string(value, 4), "disk");
  ASSERT_EQ(::getxattr(target().c_str(), "user.folder", value, sizeof value), 3);
  EXPECT_EQ(std::string(value, 3), "yes");
}

TEST_F(FolderCopyTest, ASourceThatIsALinkIsCopiedAsTheLink) {
  makeTree();
  fs::create_directory_symlink(source(), temp_ / "link-to-game");
  // Only the link is recreated, with its stored path unchanged, and nothing below the game folder
  // is copied. The arguments for the external cp do the opposite and resolve such a link first.
  ASSERT_EQ(FolderCopy::copy(temp_ / "link-to-game", target(), stop_), 0);
  EXPECT_TRUE(fs::is_symlink(target()));
  EXPECT_EQ(fs::read_symlink(target()), source());
}

TEST_F(FolderCopyTest, AStopBeforeTheCopyCreatesNothing) {
  makeTree();
  stop_.stop();
  EXPECT_EQ(FolderCopy::copy(source(), target(), stop_), ECANCELED);
  // symlink_status does not follow links, so even a dangling link left at the target would count
  // as something created.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target())));
}

TEST_F(FolderCopyTest, AStopDuringTheCopyEndsItAtTheNextEntry) {
  makeTree();
  int seen = 0;
  // The tree has eight entries with its root, so a stop at the third comes while others are still
  // waiting. The count staying at 3 shows that no further entry was announced after the stop.
  const std::int32_t result = FolderCopy::copy(source(), target(), stop_, [&](const fs::path&) {
    if (++seen == 3) stop_.stop();
  });
  EXPECT_EQ(result, ECANCELED);
  EXPECT_EQ(seen, 3);
  EXPECT_TRUE(fs::is_directory(target()));  // what was copied stays for the caller
}

TEST_F(FolderCopyTest, AStopFromAnotherThreadWhileTheLastFileFinishesStillCancels) {
  writeFile(temp_ / "one.bin", std::string(1 << 20, 'a'));
  std::thread stopper;
  // The source is a single file, so its one callback is also the last. Joining the thread inside
  // the callback ensures that the stop has been made before the copy goes on, which keeps the
  // result independent of thread timing.
  const std::int32_t result =
      FolderCopy::copy(temp_ / "one.bin", target(), stop_, [&](const fs::path&) {
        stopper = std::thread([this] { stop_.stop(); });
        stopper.join();
      });
  EXPECT_EQ(result, ECANCELED);
}

// The switch is read once more after the copy: a stop that came while the last entry was
// made wins over what that entry answered, success or failure.
TEST_F(FolderCopyTest, AStopDuringTheLastEntryWinsOverItsAnswer) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      // A link is made in one step, with no stop check of its own after it.
      {"a link that copies", [this] { fs::create_symlink("/elsewhere", source()); }},
      // The folder can't be made: the copy's own answer would be EEXIST.
      {"a folder that fails",
       [this] {
         fs::create_directories(source());
         fs::create_directories(target());
       }},
  };
  // Both paths are cleared because a case leaves its link or folders behind, and remove_all takes
  // a link away without touching its destination. The switch is new each time, or the second copy
  // would be cancelled before its callback ran.
  for (const Case& c : cases) {
    fs::remove_all(source());
    fs::remove_all(target());
    c.arrange();
    FolderCopy::Stop stop;
    const std::int32_t result =
        FolderCopy::copy(source(), target(), stop, [&](const fs::path&) { stop.stop(); });
    EXPECT_EQ(result, ECANCELED) << c.name;
  }
}

TEST_F(FolderCopyTest, NeverReplacesAnExistingDestination) {
  makeTree();
  fs::create_directory(target());
  // An empty folder counts as existing too: the copy neither fills it nor merges into it.
  EXPECT_EQ(FolderCopy::copy(source(), target(), stop_), EEXIST);
  EXPECT_TRUE(fs::is_empty(target()));

  writeFile(temp_ / "file-target", "mine");
  EXPECT_EQ(FolderCopy::copy(source() / "game.exe", temp_ / "file-target", stop_), EEXIST);
  EXPECT_EQ(readFile(temp_ / "file-target"), "mine");
}

TEST_F(FolderCopyTest, AFileThatAppearsDuringTheCopyIsNotReplacedOrFollowed) {
  makeTree();
  writeFile(temp_ / "outside.txt", "keep me");
  // The link is planted after the target folder was made but just before game.exe is, so a check
  // made at the start can't see it. Opening the name for writing without demanding a new file
  // would follow the link and overwrite outside.txt.
  const std::int32_t result =
      FolderCopy::copy(source(), target(), stop_, [&](const fs::path& entry) {
        if (entry.filename() == "game.exe") fs::create_symlink(temp_ / "outside.txt", entry);
      });
  EXPECT_EQ(result, EEXIST);
  EXPECT_EQ(readFile(temp_ / "outside.txt"), "keep me");
  EXPECT_TRUE(fs::is_symlink(target() / "game.exe"));
}

TEST_F(FolderCopyTest, AMissingSourceGivesItsErrno) {
  EXPECT_EQ(FolderCopy::copy(temp_ / "missing", target(), stop_), ENOENT);
  EXPECT_EQ(FolderCopy::copy(source(), temp_ / "no" / "parent", stop_), ENOENT);
}

TEST_F(FolderCopyTest, ACopyIntoItselfIsRefused) {
  makeTree();
  // The destination lies two levels below the source, so a copy that went ahead would come upon
  // its own output while walking the tree. The refusal has to come before anything is created.
  EXPECT_EQ(FolderCopy::copy(source(), source() / "data" / "copy", stop_), EINVAL);
  EXPECT_FALSE(fs::exists(source() / "data" / "copy"));
  // A sibling whose name begins with the source's is no copy into itself.
  EXPECT_EQ(FolderCopy::copy(source(), temp_ / "source-2", stop_), 0);
}

TEST_F(FolderCopyTest, AnOpenedFolderIsCopiedFromItsDescriptorWhateverItsPathBecomes) {
  makeTree();
  // The descriptor stays with the folder itself through the rename below, while the path comes to
  // lead to a decoy with a game.exe of its own. The contents of the copied game.exe tell which of
  // the two was read.
  const int opened = ::open(source().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(opened, 0);
  // The path now leads to another folder; the copy must still be of the opened one.
  fs::rename(source(), temp_ / "moved");
  writeFile(temp_ / "elsewhere" / "game.exe", "not the game");
  fs::create_directory_symlink(temp_ / "elsewhere", source());
  EXPECT_EQ(FolderCopy::copyOpenFolder(opened, target(), stop_), 0);
  EXPECT_EQ(readFile(target() / "game.exe"), "MZ program");
  EXPECT_EQ(readFile(target() / "data" / "level.pak"), std::string(3 << 20, 'x'));
  EXPECT_TRUE(fs::is_symlink(target() / "relative-link"));
  EXPECT_EQ(lstatOf(target() / "data" / "deep").st_mode & 07777, 0711u);

  // Into itself (through its new path) is refused; a file is no folder.
  EXPECT_EQ(FolderCopy::copyOpenFolder(opened, temp_ / "moved" / "data" / "copy", stop_), EINVAL);
  EXPECT_FALSE(fs::exists(temp_ / "moved" / "data" / "copy"));
  const int file = ::open((temp_ / "moved" / "game.exe").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(FolderCopy::copyOpenFolder(file, temp_ / "from-a-file", stop_), ENOTDIR);
  ::close(file);
  ::close(opened);
}

TEST_F(FolderCopyTest, FifosAreLeftOut) {
  fs::create_directory(source());
  // Opening a FIFO for reading normally waits until something opens it for writing, and nothing
  // here does. The copy has to recognise it by type and pass over it, still answering 0.
  ASSERT_EQ(::mkfifo((source() / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(FolderCopy::copy(source(), target(), stop_), 0);
  EXPECT_TRUE(fs::is_empty(target()));
}

TEST(FolderCopyStop, StaysStoppedAndCanBeStoppedAgain) {
  FolderCopy::Stop stop;
  EXPECT_FALSE(stop.isStopped());
  stop.stop();
  stop.stop();
  EXPECT_TRUE(stop.isStopped());
}

TEST(FolderCopyMove, RefusesAnExistingEmptyFolder) {
  TempDir temp;
  fs::create_directory(temp / "staging");
  writeFile(temp / "staging" / "game.exe", "MZ");
  fs::create_directory(temp / "final");
  // A plain rename on Linux replaces an empty folder without complaint, so this case needs a move
  // that refuses any existing destination. The refusal leaves staging whole, which lets the same
  // move succeed once final is gone.
  EXPECT_EQ(FolderCopy::moveIntoPlace(temp / "staging", temp / "final"), EEXIST);
  EXPECT_TRUE(fs::is_empty(temp / "final"));
  fs::remove(temp / "final");
  EXPECT_EQ(FolderCopy::moveIntoPlace(temp / "staging", temp / "final"), 0);
  EXPECT_EQ(readFile(temp / "final" / "game.exe"), "MZ");
}

TEST(FolderCopyProgram, ArgumentsCloneWhereTheyCanAndResolveTheSource) {
  TempDir temp;
  fs::create_directory(temp / "real");
  fs::create_directory_symlink(temp / "real", temp / "link");
  const std::string real = fs::canonical(temp / "real").string();
  // The link is resolved because cp -R would copy a link given as its source as a link. The
  // destination is passed as it stands. "--" ends the options, which puts the source at index 3,
  // where the last check looks for it.
  EXPECT_EQ(
      FolderCopy::copyProgramArguments(temp / "link", temp / "dest"),
      (std::vector<std::string>{"-R", "--reflink=auto", "--", real, (temp / "dest").string()}));
  // A source named like an option stays an operand.
  EXPECT_EQ(FolderCopy::copyProgramArguments("-rf", "d")[3], "-rf");
}

TEST(FolderCopyProgram, GnuCpCopiesTheResolvedFolderNotTheLink) {
  TempDir temp;
  fs::create_directory(temp / "real");
  writeFile(temp / "real" / "game.exe", "MZ");
  fs::create_directory_symlink(temp / "real", temp / "link");
  const std::vector<std::string> arguments =
      FolderCopy::copyProgramArguments(temp / "link", temp / "dest");
  const testing::RunOutcome copied =
      testing::runAndRead({.executable = FolderCopy::copyProgram, .arguments = arguments});
  ASSERT_EQ(copied.status, ExitStatus::exited(0)) << copied.errors;
  // This is also true of a path that does not exist, so reading the file next is what proves that
  // a real folder arrived.
  EXPECT_FALSE(fs::is_symlink(temp / "dest"));
  EXPECT_EQ(readFile(temp / "dest" / "game.exe"), "MZ");
}

}  // namespace
}  // namespace ombrel
