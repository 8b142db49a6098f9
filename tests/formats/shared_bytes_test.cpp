/*
 * Checks that a file can be read through a memory mapping that lives exactly as long as some view
 * of it does, and which kinds of file can be mapped at all. Whether the mapping still exists is
 * asked of the kernel through the process's own list of mappings, so the lifetime test depends on
 * Linux's /proc.
 */
#include "formats/shared_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

bool isMapped(const fs::path& file) {
  // The kernel lists resolved paths, so symbolic links in the temporary folder's path must be
  // resolved before comparing. The file has to exist, or canonical throws.
  const std::string name = fs::canonical(file).string();
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.ends_with(name)) return true;
  }
  return false;
}

TEST(SharedBytesMapped, GivesTheFilesBytesWhileAnyViewLives) {
  testing::TempDir dir;
  std::string contents(70'000, '\0');
  // Neighbouring bytes differ, so a view shifted by one byte would not compare equal.
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7);
  testing::writeFile(dir / "file", contents);

  // Declared outside the block so that it outlives the view it is cut from.
  SharedBytes slice;
  {
    std::optional<SharedBytes> mapped = SharedBytes::mapped(dir / "file");
    ASSERT_TRUE(mapped.has_value());
    EXPECT_EQ(mapped->size(), contents.size());
    EXPECT_EQ(*mapped, SharedBytes::copy(contents));
    EXPECT_TRUE(isMapped(dir / "file"));
    slice = mapped->slice(65'536, 10);
  }
  // The slice keeps the mapping.
  EXPECT_TRUE(isMapped(dir / "file"));
  EXPECT_EQ(slice, SharedBytes::copy(std::string_view(contents).substr(65'536, 10)));
  // Dropping the last view must remove the mapping.
  slice = SharedBytes();
  EXPECT_FALSE(isMapped(dir / "file"));
}

TEST(SharedBytesMapped, OnlyRegularFiles) {
  testing::TempDir dir;
  testing::writeFile(dir / "empty", "");
  // An empty file gives a present but empty value, unlike a missing file or a folder, which give
  // none.
  std::optional<SharedBytes> empty = SharedBytes::mapped(dir / "empty");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(SharedBytes::mapped(dir / "missing"), std::nullopt);
  EXPECT_EQ(SharedBytes::mapped(dir.path()), std::nullopt);
  // A FIFO without a writer is refused at once, not waited on.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(SharedBytes::mapped(dir / "fifo"), std::nullopt);
}

}  // namespace
}  // namespace ombrel
