#include "base/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

TEST(WholeFileTest, ReadsEveryByteUpToTheCap) {
  testing::TempDir dir;
  const std::string bytes = std::string("a\0b\xff", 4) + std::string(200000, 'z');
  testing::writeFile(dir / "file", bytes);
  EXPECT_EQ(readWholeFileText(dir / "file", bytes.size()), bytes);
  EXPECT_EQ(readWholeFile(dir / "file", bytes.size()),
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  testing::writeFile(dir / "empty", "");
  EXPECT_EQ(readWholeFileText(dir / "empty", 0), "");
}

TEST(WholeFileTest, ReadsFilesWhoseSizeSaysNothing) {
  // /proc reports a size of 0 for a file that has bytes to read.
  auto status = readWholeFileText("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status);
  EXPECT_NE(status->find("Name:"), std::string::npos);
}

TEST(WholeFileTest, SaysWhyAFileIsNotRead) {
  testing::TempDir dir;
  testing::writeFile(dir / "large", std::string(1001, 'x'));
  fs::create_directories(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::uint64_t cap;
    int error;
  };
  const std::vector<Case> cases = {
      {dir / "large", 1000, EFBIG},
      {dir / "missing", 1000, ENOENT},
      {dir / "folder", 1000, EISDIR},
      // A device whose size says nothing is stopped by the cap while it is read.
      {"/dev/zero", 1000, EFBIG},
  };
  for (const Case& c : cases) {
    std::error_code error;
    EXPECT_EQ(readWholeFileText(c.path, c.cap, error), std::nullopt) << c.path;
    EXPECT_EQ(error, std::error_code(c.error, std::generic_category())) << c.path;
    EXPECT_EQ(readWholeFile(c.path, c.cap), std::nullopt) << c.path;
  }
  // A FIFO nobody writes to reads as empty instead of waiting for a writer.
  std::error_code error;
  EXPECT_EQ(readWholeFileText(dir / "fifo", 1000, error), "");
  EXPECT_FALSE(error);
}

}  // namespace
}  // namespace ombrel
