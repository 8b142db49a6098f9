/*
 * Checks that files and links are reached only by plain relative paths inside a given folder,
 * without following a link on the way. The fixture builds a folder with a file, links, a FIFO and
 * a neighbour outside it. The tests then compare the error code for each kind of refusal.
 */
#include "platform/contained_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// Reads from the handle's current position to the end, so a second call on the same handle gives
// nothing.
std::string contents(const FileHandle& file) {
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = ::read(file.fd(), buffer, sizeof buffer)) > 0) text.append(buffer, got);
  return text;
}

TEST(ContainedFilePaths, OnlyPlainRelativePathsPass) {
  struct Case {
    std::string path;
    bool plain;
  };
  // Dots are refused only as a whole part "." or "..", so "a..b" and "..." pass. The last case
  // gives its length, as the text would otherwise end at the NUL and read as plain "a".
  for (const Case& c : {Case{"bin/wine", true}, Case{"a", true}, Case{"a..b/.c/...", true},
                        Case{"with space/and\\back", true}, Case{"", false}, Case{"/bin", false},
                        Case{"../x", false}, Case{"a/../b", false}, Case{"a/..", false},
                        Case{"./a", false}, Case{"a/./b", false}, Case{"a//b", false},
                        Case{"a/", false}, Case{std::string("a\0b", 3), false}}) {
    EXPECT_EQ(ContainedFile::isPlainRelativePath(c.path), c.plain) << c.path;
  }
}

class ContainedFileTest : public ::testing::Test {
 protected:
  // "linked" leads out of the folder and "inner" stays within it, so the tests can show that both
  // are refused alike.
  ContainedFileTest() {
    writeFile(folder / "bin/tool", "tool");
    writeFile(dir / "outside/secret", "secret");
    fs::create_symlink("tool", folder / "bin/alias");
    fs::create_directory_symlink(dir / "outside", folder / "linked");
    fs::create_directory_symlink("bin", folder / "inner");
    ::mkfifo((folder / "bin/fifo").c_str(), 0600);
  }

  std::error_code open(const std::string& path) {
    std::error_code error;
    std::optional<FileHandle> file = ContainedFile::openRegularFile(folder, path, error);
    // A handle and an error exclude each other: exactly one of them is set.
    EXPECT_EQ(file.has_value(), !error) << path;
    return error;
  }

  // Declared before folder, whose initialiser uses it.
  TempDir dir;
  fs::path folder = dir / "engine";
};

TEST_F(ContainedFileTest, OpensARegularFileInsideTheFolder) {
  std::error_code error;
  std::optional<FileHandle> file = ContainedFile::openRegularFile(folder, "bin/tool", error);
  ASSERT_TRUE(file.has_value()) << error.message();
  EXPECT_EQ(contents(*file), "tool");
}

TEST_F(ContainedFileTest, RefusesLinksFoldersFIFOsAndPathsThatLeave) {
  // Each fails at once; the FIFO has no writer, so a blocking open would wait forever.
  EXPECT_EQ(open("bin/alias"), std::errc::too_many_symbolic_link_levels);
  EXPECT_EQ(open("linked/secret"), std::errc::not_a_directory);
  // The destination lies inside the folder, yet a link as a middle part is still refused.
  EXPECT_EQ(open("inner/tool"), std::errc::not_a_directory);
  EXPECT_EQ(open("bin"), std::errc::is_a_directory);
  EXPECT_EQ(open("bin/fifo"), std::errc::invalid_argument);
  EXPECT_EQ(open("bin/missing"), std::errc::no_such_file_or_directory);
  EXPECT_EQ(open("../outside/secret"), std::errc::invalid_argument);
  EXPECT_EQ(open((dir / "outside/secret").string()), std::errc::invalid_argument);
  EXPECT_EQ(open("bin/tool/x"), std::errc::not_a_directory);
}

TEST_F(ContainedFileTest, ReadsALinkWithoutFollowingOthersOnTheWay) {
  std::error_code error;
  EXPECT_EQ(ContainedFile::readLink(folder, "bin/alias", error), "tool");
  // The destination is returned as text even though it points outside, since reading a link does
  // not follow it.
  EXPECT_EQ(ContainedFile::readLink(folder, "linked", error), (dir / "outside").string());
  EXPECT_EQ(ContainedFile::readLink(folder, "inner/alias", error), std::nullopt);
  EXPECT_EQ(error, std::errc::not_a_directory);
  // An ordinary file is not a link, which gives an error, not an empty destination.
  EXPECT_EQ(ContainedFile::readLink(folder, "bin/tool", error), std::nullopt);
  EXPECT_EQ(error, std::errc::invalid_argument);
  // A destination longer than the first buffer.
  const std::string longDestination(1000, 'x');
  fs::create_symlink(longDestination, folder / "long");
  EXPECT_EQ(ContainedFile::readLink(folder, "long", error), longDestination);
}

}  // namespace
}  // namespace ombrel
