/*
 * Tests how OwnFile opens the app's files when something else may stand at their place. place()
 * puts a link, FIFO, second hard link or folder at the fixed name, and the first tests check that
 * the open refuses or replaces it while the player's file keeps its bytes. The others cover
 * creation mode, the read limit, and opens through a held folder handle, which has to follow the
 * folder and not its path. Every test works in a temporary folder of its own, so nothing carries
 * over.
 */
#include "platform/own_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/own_folder.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// Read plainly: the player's file may have a second name, which the opener refuses.
std::string contents(const fs::path& path) { return testing::readFile(path); }

// What stands at the fixed place before the open, and what the open does with it.
enum class Thing { link, fifo, hardLink, folder };

// The name must still be free, and the hard link needs the player's file to exist on the same
// filesystem. A failed ASSERT returns from this function alone, so the calling test would record
// it and carry on.
void place(Thing thing, const fs::path& at, const fs::path& players) {
  switch (thing) {
    case Thing::link:
      fs::create_symlink(players, at);
      break;
    case Thing::fifo:
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
      break;
    case Thing::hardLink:
      fs::create_hard_link(players, at);
      break;
    case Thing::folder:
      fs::create_directory(at);
      break;
  }
}

TEST(OwnFile, RefusesWhatIsNotARegularFileOfOursAndNeverTouchesItsTarget) {
  for (Thing thing : {Thing::link, Thing::fifo, Thing::hardLink, Thing::folder}) {
    TempDir dir;
    const fs::path players = dir.path() / "players-notes.txt";
    writeFile(players, "precious");
    const fs::path at = dir.path() / "ombrel.jsonl";
    place(thing, at, players);
    // The thing stays in place across the three opens. An open that removed it would let the next
    // one create a file there and succeed.
    for (OwnFile::Access access :
         {OwnFile::Access::read, OwnFile::Access::readWrite, OwnFile::Access::append}) {
      std::error_code error;
      // Truncation is asked for so that an open which followed the link or accepted the second
      // name would empty the player's file. The FIFO adds another trap: a blocking open of one end
      // waits for the other, and none comes.
      auto file = OwnFile::open(at, {.access = access, .create = true, .truncate = true}, error);
      EXPECT_FALSE(file) << static_cast<int>(thing);
      EXPECT_TRUE(error) << static_cast<int>(thing);
    }
    EXPECT_EQ(contents(players), "precious");
  }
}

TEST(OwnFile, ReplacesWhatIsNotOursWhenAskedButNeverAFolder) {
  for (Thing thing : {Thing::link, Thing::fifo, Thing::hardLink}) {
    TempDir dir;
    const fs::path players = dir.path() / "players-notes.txt";
    writeFile(players, "precious");
    const fs::path at = dir.path() / "item.part";
    place(thing, at, players);
    std::error_code error;
    auto file = OwnFile::open(at,
                              {.access = OwnFile::Access::readWrite,
                               .create = true,
                               .foreign = OwnFile::Foreign::replace},
                              error);
    ASSERT_TRUE(file) << error.message();
    ASSERT_TRUE(file->write("item bytes"));
    EXPECT_EQ(contents(players), "precious");
    // Had the open reused the hard-linked file, both names would now show the new bytes. Differing
    // contents prove that the name was given a new file.
    EXPECT_EQ(contents(at), "item bytes");
    // symlink_status looks at the name itself, so a link left standing fails here, while status
    // would follow it to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
  }
  TempDir dir;
  // The folder is empty, so even a simple rmdir would succeed. Its presence afterwards shows that
  // the replacement never tried one.
  fs::create_directory(dir.path() / "item.part");
  std::error_code error;
  EXPECT_FALSE(OwnFile::open(
      dir.path() / "item.part",
      {.access = OwnFile::Access::readWrite, .create = true, .foreign = OwnFile::Foreign::replace},
      error));
  EXPECT_TRUE(fs::is_directory(dir.path() / "item.part"));
}

TEST(OwnFile, CreatesReadsAndCapsItsOwnFiles) {
  TempDir dir;
  const fs::path path = dir.path() / "game-shortcuts.key";
  std::error_code error;
  // Default options do not create, so a missing file is an error.
  EXPECT_FALSE(OwnFile::open(path, {}, error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  {
    auto file = OwnFile::open(path, {.access = OwnFile::Access::append, .create = true}, error);
    ASSERT_TRUE(file) << error.message();
    ASSERT_TRUE(file->write("abc"));
    struct stat info {};
    ASSERT_EQ(::fstat(file->fd(), &info), 0);
    // The mask drops the file type bits that st_mode also carries. What remains must be read and
    // write for the owner and nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Blocking again once checked, so writers need no retry loop of their own.
    EXPECT_EQ(::fcntl(file->fd(), F_GETFL) & O_NONBLOCK, 0);
  }
  // The limit is inclusive: three bytes fit a limit of 3. With a limit of 2 the read fails as a
  // whole and does not return a shortened "ab".
  EXPECT_EQ(OwnFile::readText(path, 3, error), "abc");
  EXPECT_FALSE(OwnFile::readText(path, 2, error));
  EXPECT_EQ(error, std::errc::file_too_large);
}

TEST(OwnFile, OpensThroughTheFolderItCheckedEvenWhenThePathIsSwapped) {
  TempDir dir;
  fs::create_directory(dir.path() / "keys");
  writeFile(dir.path() / "keys" / "item", "ours");
  fs::create_directory(dir.path() / "elsewhere");
  writeFile(dir.path() / "elsewhere" / "item", "theirs");
  std::error_code error;
  auto folder = OwnFile::openFolder(dir.path() / "keys", error);
  ASSERT_TRUE(folder) << error.message();
  // The swap comes after the open. The handle still refers to the folder now called "moved", while
  // the old path leads through a link to "elsewhere", so the text read tells which of the two was
  // used.
  fs::rename(dir.path() / "keys", dir.path() / "moved");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "keys");
  EXPECT_EQ(OwnFile::readTextAt(*folder, "item", 64, error), "ours");
  EXPECT_FALSE(OwnFile::openFolder(dir.path() / "keys", error));
  // Seen from the held folder this path does lead to an existing file, so the refusal comes from
  // the form of the name and not from a missing target.
  EXPECT_FALSE(OwnFile::openAt(*folder, "../elsewhere/item", {}, error));
}

TEST(OwnFile, IsAtOnlyWhileTheNameStillHoldsTheHeldFolder) {
  testing::TempDir dir;
  std::error_code error;
  const std::optional<FileHandle> parent = OwnFile::openFolder(dir.path(), error);
  ASSERT_TRUE(parent) << error.message();
  fs::create_directory(dir / "work");
  const std::optional<FileHandle> held = OwnFile::openFolderAt(*parent, "work", error);
  ASSERT_TRUE(held) << error.message();
  EXPECT_TRUE(OwnFile::isAt(*parent, "work", *held));
  fs::rename(dir / "work", dir / "moved");
  // What can take the name once the held folder has left it, none of them the held folder.
  const std::pair<const char*, std::function<void()>> takers[] = {
      {"nothing", [] {}},
      {"a link to the held folder", [&] { fs::create_directory_symlink(dir / "moved", dir / "work"); }},
      {"another folder", [&] { fs::create_directory(dir / "work"); }},
      {"a file", [&] { testing::writeFile(dir / "work", "x"); }},
  };
  for (const auto& [what, take] : takers) {
    SCOPED_TRACE(what);
    // remove_all deletes a link without following it, so the held folder survives the round in
    // which "work" links to it. With nothing there it does nothing, which suits the first round.
    fs::remove_all(dir / "work");
    take();
    EXPECT_FALSE(OwnFile::isAt(*parent, "work", *held));
  }
  EXPECT_TRUE(OwnFile::isAt(*parent, "moved", *held)) << "the folder is found where it went";
  // "moved/." would resolve to the held folder itself, so a false answer shows that the name must
  // be a single plain component before any comparison counts.
  for (const char* unplain : {"", ".", "..", "moved/.", "/moved"}) {
    SCOPED_TRACE(unplain);
    EXPECT_FALSE(OwnFile::isAt(*parent, unplain, *held));
  }
}

}  // namespace
}  // namespace ombrel
