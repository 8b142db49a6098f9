/*
 * Checks that a fraction becomes a whole percentage from 0 to 100, written the way a locale writes
 * it. An absent locale gives the English form, and an absent fraction gives no text at all. The
 * last test formats from several threads at once.
 */
#include "base/percent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace ombrel {
namespace {

TEST(Percent, EnglishTextsAreClampedWholePercentages) {
  struct Case {
    double fraction;
    std::string expected;
  };
  const Case cases[] = {
      {0.456, "46%"},
      {-0.2, "0%"},
      {1.7, "100%"},
      {0.5, "50%"},
      {0, "0%"},
      {1, "100%"},
      // Halves go to the even neighbour.
      {0.125, "12%"},
      {0.375, "38%"},
      {0.625, "62%"},
      {0.005, "0%"},
      {0.995, "100%"},
      {0.0049, "0%"},
      {std::numeric_limits<double>::quiet_NaN(), "0%"},
      {std::numeric_limits<double>::infinity(), "100%"},
      {-std::numeric_limits<double>::infinity(), "0%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Percent::text(c.fraction, std::nullopt), c.expected) << c.fraction;
  }
}

TEST(Percent, FollowsTheLocalesConventions) {
  // German puts a no-break space before the sign, Turkish puts the sign first.
  EXPECT_EQ(Percent::text(0.456, "de"), "46\u00A0%");
  EXPECT_EQ(Percent::text(0.456, "tr"), "%46");
  EXPECT_EQ(Percent::text(0.456, "ja"), "46%");
  EXPECT_EQ(Percent::text(0.456, "en_GB"), Percent::text(0.456, std::nullopt));
}

TEST(Percent, NeverShowsADecimalOrAValueOutsideTheRange) {
  for (int step = -50; step <= 150; ++step) {
    // The steps run from -0.4963 to 1.5037. The added 0.0037 keeps the percentages off whole
    // numbers, so a text that kept its decimals would show a point.
    const double fraction = step / 100.0 + 0.0037;
    const std::string text = Percent::text(fraction, std::nullopt);
    ASSERT_EQ(text.find('.'), std::string::npos) << text;
    ASSERT_FALSE(text.starts_with('-')) << text;
    const int value = std::stoi(text);
    EXPECT_GE(value, 0) << text;
    EXPECT_LE(value, 100) << text;
  }
}

TEST(Percent, AnAbsentFractionHasNoText) {
  EXPECT_EQ(Percent::optionalText(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(Percent::optionalText(0.0, std::nullopt), "0%");
  EXPECT_EQ(Percent::optionalText(0.5, "de"), "50\u00A0%");
}

TEST(Percent, FormatsFromManyThreadsAtOnce) {
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // i is captured by value because the loop goes on changing it. Each thread writes its own
    // element of a vector that is no longer resized, and the texts are read after the joins, so no
    // lock is needed.
    threads.emplace_back([&seen, i] {
      const char* locales[] = {"en_GB", "de", "fr", "ja"};
      std::string last;
      for (int round = 0; round < 200; ++round) {
        // Thread i starts at locale i % 4 and moves on one each round, so different locales are
        // being formatted at the same moment.
        last = Percent::text(0.25, std::string(locales[(i + round) % 4]));
      }
      seen[i] = Percent::text(0.25, std::nullopt);
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& text : seen) EXPECT_EQ(text, "25%");
}

}  // namespace
}  // namespace ombrel
