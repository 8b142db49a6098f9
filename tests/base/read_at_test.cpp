/*
 * Checks reads at a given position of an open descriptor. A range that runs past the end is cut
 * short, and one that starts at the end gives empty text.
 */
#include "base/read_at.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/file_handle.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

TEST(ReadAtTest, ReadsByPositionAndStopsAtTheEnd) {
  testing::TempDir dir;
  testing::writeFile(dir / "f", "0123456789");
  FileHandle file(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(file);
  EXPECT_EQ(readAt(file.fd(), 2, 3), "234");
  EXPECT_EQ(readAt(file.fd(), 0, 10), "0123456789");
  EXPECT_EQ(readAt(file.fd(), 7, 100), "789");
  EXPECT_EQ(readAt(file.fd(), 10, 5), "");
  EXPECT_EQ(readAt(file.fd(), 3, 0), "");
  // The file's own offset stays where it was.
  EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR), 0);
}

// A folder can be opened for reading, but reading bytes from it fails. Failure is nullopt, which a
// caller can tell from the empty text at the end of a file.
TEST(ReadAtTest, FailsOnWhatCannotBeRead) {
  testing::TempDir dir;
  FileHandle folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  EXPECT_EQ(readAt(folder.fd(), 0, 4), std::nullopt);
  EXPECT_EQ(readAt(-1, 0, 4), std::nullopt);
}

}  // namespace
}  // namespace ombrel
