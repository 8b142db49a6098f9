/*
 * Checks how byte counts are written for people and how sums of them behave at the ends of the
 * 64-bit range.
 */
#include "base/byte_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace ombrel {
namespace {

// Units step by 1000. KB is rounded to whole numbers, MB shows one decimal here and GB up to two,
// with trailing zeros dropped. 999,600 bytes round to 1000 KB, which is written as 1 MB.
TEST(ByteCount, FileText) {
  const std::vector<std::pair<std::int64_t, const char*>> cases = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {999, "999 bytes"},
      {1'000, "1 KB"},
      {1'499, "1 KB"},
      {1'500, "2 KB"},
      {999'600, "1 MB"},
      {12'345'678, "12.3 MB"},
      {1'000'000'000, "1 GB"},
      {1'500'000'000, "1.5 GB"},
      {1'234'567'890, "1.23 GB"},
      {2'000'000'000, "2 GB"},
      {15'000'000'000, "15 GB"},
      {1'230'000'000'000, "1.23 TB"},
      {-2'000'000'000, "-2 GB"},
      {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(ByteCount::fileText(bytes), text) << bytes;
  }
}

TEST(ByteCount, SumsHoldAtTheLimitsInsteadOfWrapping) {
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(ByteCount::saturatingAdd(1'000'000'000, 1'000'000'000), 2'000'000'000);
  EXPECT_EQ(ByteCount::saturatingAdd(most, 1), most);
  EXPECT_EQ(ByteCount::saturatingAdd(most - 5, 1'000'000'000), most);
  EXPECT_EQ(ByteCount::saturatingAdd(least, -1), least);
  // The two limits differ by one in size, so their sum is -1 and nothing needs clamping.
  EXPECT_EQ(ByteCount::saturatingAdd(most, least), -1);
  EXPECT_EQ(ByteCount::saturatingAdd(-5, 3), -2);
}

}  // namespace
}  // namespace ombrel
