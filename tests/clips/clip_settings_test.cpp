/*
 * Holds the clip settings to exact figures: bytes on disk, bytes in memory and the ring's limit
 * for the twelve pairs of length and quality, with the rounded text people see. The sizes feed the
 * texts, so a new bit rate changes the table and the detail sentences together. The remaining
 * tests cover rounding at its edges and the refusal of unknown stored values.
 */
#include "clips/clip_settings.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

// One row of expected results. The byte counts are exact, and the two texts are what
// ClipMemory::text makes of the file and memory counts.
struct Figures {
  ClipQuality quality;
  ClipLength length;
  std::int64_t fileBytes;
  const char* fileText;
  std::int64_t memoryBytes;
  const char* memoryText;
  std::int64_t ringLimit;
};

// File size grows evenly with length: light takes 770,000 bytes a second, so 15 seconds make
// 11,550,000. Memory and the ring limit count one second more than the clip. For light at 15
// seconds that is 16 * 1,134,000 = 18,144,000 and 16 * 1,500,000 = 24,000,000.
TEST(ClipSettings, EveryLengthAndQualityGivesItsFigures) {
  const Figures table[] = {
      {ClipQuality::light, ClipLength::s15, 11'550'000, "about 10 MB", 18'144'000, "about 20 MB", 24'000'000},
      {ClipQuality::light, ClipLength::s30, 23'100'000, "about 25 MB", 35'154'000, "about 35 MB", 46'500'000},
      {ClipQuality::light, ClipLength::s60, 46'200'000, "about 45 MB", 69'174'000, "about 70 MB", 91'500'000},
      {ClipQuality::light, ClipLength::s120, 92'400'000, "about 90 MB", 137'214'000, "about 140 MB", 181'500'000},
      {ClipQuality::standard, ClipLength::s15, 22'800'000, "about 25 MB", 30'144'000, "about 30 MB", 48'000'000},
      {ClipQuality::standard, ClipLength::s30, 45'600'000, "about 45 MB", 58'404'000, "about 60 MB", 93'000'000},
      {ClipQuality::standard, ClipLength::s60, 91'200'000, "about 90 MB", 114'924'000, "about 110 MB", 183'000'000},
      {ClipQuality::standard, ClipLength::s120, 182'400'000, "about 180 MB", 227'964'000, "about 230 MB", 363'000'000},
      {ClipQuality::high, ClipLength::s15, 30'300'000, "about 30 MB", 38'144'000, "about 40 MB", 64'000'000},
      {ClipQuality::high, ClipLength::s30, 60'600'000, "about 60 MB", 73'904'000, "about 70 MB", 124'000'000},
      {ClipQuality::high, ClipLength::s60, 121'200'000, "about 120 MB", 145'424'000, "about 150 MB", 244'000'000},
      {ClipQuality::high, ClipLength::s120, 242'400'000, "about 240 MB", 288'464'000, "about 290 MB", 484'000'000},
  };
  for (const Figures& row : table) {
    // Names the row in a failure, such as "high 60", since the checks share their lines across the
    // whole table.
    SCOPED_TRACE(std::string(rawValue(row.quality)) + " " + std::to_string(seconds(row.length)));
    EXPECT_EQ(ClipMemory::fileBytes(row.length, row.quality), row.fileBytes);
    EXPECT_EQ(ClipMemory::text(row.fileBytes), row.fileText);
    EXPECT_EQ(ClipMemory::memoryBytes(row.length, row.quality), row.memoryBytes);
    EXPECT_EQ(ClipMemory::text(row.memoryBytes), row.memoryText);
    EXPECT_EQ(ClipMemory::ringByteLimit(row.length, row.quality), row.ringLimit);
  }
}

// A megabyte here is 1,000,000 bytes. Below 50 MB the step is 5, from there on it is 10: 7,500,000
// is one and a half steps and goes up to 10, while 74,999,999 falls just short of a half and goes
// down to 70. Zero and tiny sizes show 5.
TEST(ClipSettings, MegabyteTextRoundsHalvesAwayFromZeroAndNeverShowsLessThanAStep) {
  const std::pair<std::int64_t, const char*> table[] = {
      {49'999'999, "about 50 MB"}, {50'000'000, "about 50 MB"}, {1, "about 5 MB"},
      {2'400'000, "about 5 MB"},   {7'500'000, "about 10 MB"},  {74'999'999, "about 70 MB"},
      {75'000'000, "about 80 MB"}, {0, "about 5 MB"},
  };
  for (const auto& [bytes, text] : table) EXPECT_EQ(ClipMemory::text(bytes), text) << bytes;
}

TEST(ClipSettings, QualitiesCarryHeightCodecAndRate) {
  EXPECT_EQ(ClipQualities::targetHeight(ClipQuality::light), 720);
  EXPECT_EQ(ClipQualities::targetHeight(ClipQuality::standard), 1080);
  EXPECT_EQ(ClipQualities::targetHeight(ClipQuality::high), 1440);
  EXPECT_EQ(ClipQualities::codec(ClipQuality::high), ClipCodec::hevc);
  EXPECT_EQ(ClipQualities::codec(ClipQuality::standard), ClipCodec::h264);
  EXPECT_EQ(ClipQualities::title(ClipQuality::high), "High (1440p, HEVC)");
  // The size is the rounded file size, 45,600,000 bytes here, not the memory figure. Sixty seconds
  // are worded as "1 minute" below.
  EXPECT_EQ(ClipQualities::detail(ClipQuality::standard, ClipLength::s30),
            "60 frames a second, about 45 MB for 30 seconds. Plays on phones and in browsers.");
  EXPECT_EQ(ClipQualities::detail(ClipQuality::high, ClipLength::s60),
            "60 frames a second, about 120 MB for 1 minute. Sharper, but some apps and older PCs "
            "can’t play HEVC.");
}

TEST(ClipSettings, UnknownRawValuesMakeNothing) {
  // A length between the offered ones is refused, not moved to the nearest.
  EXPECT_FALSE(clipLengthFromSeconds(45));
  EXPECT_EQ(clipLengthFromSeconds(120), ClipLength::s120);
  // Raw names match by exact case, so "High" is unknown while "high" is found.
  EXPECT_FALSE(enumFromRaw<ClipQuality>("High"));
  EXPECT_EQ(enumFromRaw<ClipQuality>("high"), ClipQuality::high);
  EXPECT_FALSE(enumFromRaw<ClipCodec>("h265"));
}

}  // namespace
}  // namespace ombrel
