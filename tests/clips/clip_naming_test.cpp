/*
 * Checks how a game's title and a moment become a clip's path, and how picture sizes are fitted
 * and compared. Titles are cleaned and cut, a time stamp is added, and a number follows when the
 * name is taken. Time zone, home folder and the test for an existing file are passed in, so the
 * results depend on neither the machine's clock nor its disk.
 */
#include "clips/clip_naming.h"

#include <gtest/gtest.h>

#include <set>

#include "base/brand.h"
#include "platform/user_folders.h"

namespace ombrel {
namespace {

// Slashes and colons become dashes, other forbidden signs vanish, and runs of blanks shrink to one
// space. Dots go from both ends but stay inside, so "../../etc/passwd" loses its first two and
// can't climb out of the folder. A title with nothing left becomes "Game".
TEST(ClipNaming, TitlesBecomeSafeFileNames) {
  const std::pair<std::string, std::string> table[] = {
      {"Half: Life", "Half- Life"},
      {"Game: Subtitle", "Game- Subtitle"},
      {"The Wait...", "The Wait"},
      {". . . .", "Game"},
      {"\x01\x02\x7f", "Game"},
      {"  a\t\tb  ", "a b"},
      {"../../etc/passwd", "-..-etc-passwd"},
      {"What? <Yes>|*\"", "What Yes"},
      {"back\\slash", "back-slash"},
      {"line\u2028break", "line break"},
      {"zero\u200bwidth", "zero width"},
      {"...hidden", "hidden"},
  };
  for (const auto& [input, expected] : table) EXPECT_EQ(ClipNaming::title(input), expected) << input;
}

// The limit is 150 bytes of decomposed UTF-8, though the result stays precomposed. Sixty é take
// 120 bytes as given and would pass uncut if measured that way; decomposed they take 180, so ten
// are dropped.
TEST(ClipNaming, TitlesAreCutAtTheirDecomposedLength) {
  EXPECT_EQ(ClipNaming::title(std::string(200, 'a')), std::string(150, 'a'));
  // é precomposed decomposes to e and a combining mark: 3 bytes, so 50 fit.
  std::string accented;
  for (int i = 0; i < 60; ++i) accented += "\u00e9";
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "\u00e9";
  EXPECT_EQ(ClipNaming::title(accented), fifty);
  // A cut that leaves a space at the end drops it.
  EXPECT_EQ(ClipNaming::title(std::string(149, 'a') + " bcd"), std::string(149, 'a'));
}

TEST(ClipNaming, StampFollowsTheGivenTimeZone) {
  // 2026-12-07 20:31:05 UTC.
  const Date date = Date::fromUnixSeconds(1796675465);
  EXPECT_EQ(ClipNaming::stamp(date, "UTC"), "2026-12-07 at 20.31.05");
  // Nine hours ahead of UTC, so the date moves on as well as the hour.
  EXPECT_EQ(ClipNaming::stamp(date, "Asia/Tokyo"), "2026-12-08 at 05.31.05");
  EXPECT_EQ(ClipNaming::stamp(Date::fromUnixSeconds(1796601600), "UTC"), "2026-12-07 at 00.00.00");
}

TEST(ClipNaming, UniqueNamesCountOnFromTwo) {
  const Date date = Date::fromUnixSeconds(1796675465);
  const std::filesystem::path folder = "/x";
  const auto first = ClipNaming::uniqueURL(folder, "Half: Life", date, "UTC",
                                           [](const auto&) { return false; });
  EXPECT_EQ(first, "/x/Half- Life/Half- Life 2026-12-07 at 20.31.05.mp4");
  std::set<std::filesystem::path> taken{"/x/Game/Game 2026-12-07 at 20.31.05.mp4",
                                        "/x/Game/Game 2026-12-07 at 20.31.05 2.mp4",
                                        "/x/Game/Game 2026-12-07 at 20.31.05 3.mp4"};
  // The plain name is tried first, then 2 and 3, which are taken too, so 4 is the first free one.
  const auto next = ClipNaming::uniqueURL(folder, "Game", date, "UTC",
                                          [&](const auto& path) { return taken.contains(path); });
  EXPECT_EQ(next, "/x/Game/Game 2026-12-07 at 20.31.05 4.mp4");
  // The partial file sits in the same folder, hidden by its leading dot.
  EXPECT_EQ(ClipNaming::partialURL("/x/Game/Game 2026-12-07 at 20.31.05.mp4"),
            "/x/Game/.Game 2026-12-07 at 20.31.05.mp4.partial");
}

TEST(ClipNaming, DisplayPathShowsTheHomeAsATilde) {
  EXPECT_EQ(ClipNaming::displayPath("/Users/ann", "/Users/ann"), "~");
  EXPECT_EQ(ClipNaming::displayPath("/Users/ann/Movies", "/Users/ann"), "~/Movies");
  // The home must match whole path components: "/Users/anna" begins with the same letters as
  // "/Users/ann" but is another folder.
  EXPECT_EQ(ClipNaming::displayPath("/Users/anna/Movies", "/Users/ann"), "/Users/anna/Movies");
  EXPECT_EQ(ClipNaming::displayPath("/Users/ann/./Movies/../Videos", "/Users/ann"), "~/Videos");
  EXPECT_EQ(ClipNaming::defaultFolder(FixedUserFolders("/home/a", "/home/a/.local/share",
                                                       "/home/a/Videos")),
            std::filesystem::path("/home/a/Videos") / Brand::name);
}

// 5120x1440 is already within the 1440 target, but its width is held to 4096, a scale of 0.8,
// which makes the height 1152. Sides come out even, 1281x721 giving 1280x720, and no smaller than
// 128, which is also what a width that is not a number becomes.
TEST(ClipGeometry, OutputSizeFitsTheTargetWithoutEnlarging) {
  struct Case {
    int target;
    double width, height;
    ClipSize expected;
  };
  const Case table[] = {
      {1080, 2560, 1440, {1920, 1080}}, {1440, 1280, 720, {1280, 720}},
      {1440, 5120, 1440, {4096, 1152}}, {720, 1001, 1001, {720, 720}},
      {720, 100, 50, {128, 128}},       {720, std::nan(""), 720, {128, 720}},
      {1080, 1281, 721, {1280, 720}},
  };
  for (const Case& c : table) {
    EXPECT_EQ(ClipGeometry::outputSize(c.target, c.width, c.height), c.expected)
        << c.width << "x" << c.height;
  }
}

// The share is taken of the second size. 8% of 1920 is 153.6, so a difference of 153 is no change
// and 154 is one; 8% of 1080 is 86.4, so the height turns between 86 and 87. A zero side in the
// second size must still give an answer.
TEST(ClipGeometry, AChangeIsMoreThanEightPercentOnASide) {
  EXPECT_FALSE(ClipGeometry::changed({2073, 1080}, {1920, 1080}));
  EXPECT_TRUE(ClipGeometry::changed({2074, 1080}, {1920, 1080}));
  EXPECT_TRUE(ClipGeometry::changed({1920, 993}, {1920, 1080}));
  EXPECT_FALSE(ClipGeometry::changed({1920, 994}, {1920, 1080}));
  EXPECT_TRUE(ClipGeometry::changed({2, 0}, {0, 0}));
}

}  // namespace
}  // namespace ombrel
