/*
 * Checks how days are written for a locale and time zone, and how a day is read back from text.
 * Formatters are kept in a cache shared by the whole process, so two tests look at that cache: one
 * at its size, the other at its use from several threads at once.
 */
#include "base/day_formatters.h"

#include <gtest/gtest.h>

#include <thread>

namespace ombrel {
namespace {

// 2025-03-03T00:00:00Z and a minute before midnight UTC the same day.
const Date kMarch3 = Date::fromUnixSeconds(1740960000);
const Date kMarch3Late = Date::fromUnixSeconds(1740960000 + 86340);

TEST(DayFormatters, TemplatesFollowTheLocalesOrder) {
  struct Case {
    const char* locale;
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      {"en_GB", "d MMMM", "3 March"},    {"en_GB", "d MMMM y", "3 March 2025"},
      {"en_US", "d MMMM", "March 3"},    {"fr", "d MMMM", "3 mars"},
      {"fr", "d MMMM y", "3 mars 2025"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayFormatters::format(kMarch3, {c.locale, "UTC", c.pattern}), c.expected)
        << c.locale << " " << c.pattern;
  }
}

TEST(DayFormatters, TheZoneDecidesTheDay) {
  EXPECT_EQ(DayFormatters::format(kMarch3Late, {"en_GB", "UTC", "d MMMM"}), "3 March");
  // Tokyo is nine hours ahead, so 23:59 UTC on 3 March is 08:59 on 4 March there.
  EXPECT_EQ(DayFormatters::format(kMarch3Late, {"en_GB", "Asia/Tokyo", "d MMMM"}), "4 March");
  EXPECT_EQ(DayFormatters::format(kMarch3Late, {"en_GB", "No/Such_Zone", "d MMMM"}), "3 March")
      << "an unknown zone is taken as UTC";
}

TEST(DayFormatters, CacheNeverHoldsMoreThanItsLimit) {
  // The remainder gives 40 different patterns, each used twice. The size is checked after every
  // call, so passing the limit for a moment would show too.
  for (int i = 0; i < 80; ++i) {
    (void)DayFormatters::format(kMarch3, {"en_GB", "UTC", "d MMMM " + std::string(i % 40, 'y')});
    EXPECT_LE(DayFormatters::cachedCount(), DayFormatters::limit);
  }
}

TEST(DayFormatters, SharedFormattersServeManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    // The thread number is copied because the loop changes it while threads run; the counter is
    // shared and outlives them through the joins.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Odd threads expect 3 March and even ones 5 March, so a result mixed up between threads
        // is counted as wrong.
        const Date date = t % 2 ? kMarch3 : kMarch3.adding(86400 * 2);
        const std::string text = DayFormatters::format(date, {"en_GB", "UTC", "d MMMM"});
        if (text != (t % 2 ? "3 March" : "5 March")) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

TEST(DayFormatters, LongDates) {
  EXPECT_EQ(DayFormatters::longDate(kMarch3, "en_US"), "March 3, 2025");
  EXPECT_EQ(DayFormatters::longDate(kMarch3, "fr"), "3 mars 2025");
  EXPECT_EQ(DayFormatters::longDate(kMarch3Late, "en_GB"), "3 March 2025");
}

TEST(DayFormatters, ParseDayIsStrict) {
  struct Case {
    const char* text;
    std::optional<Date> expected;
  };
  // A valid text means midnight UTC. "2025-02-30" has the right form but names no day, and
  // "2025-3-3" lacks the zeros.
  const Case cases[] = {
      {"2025-03-03", kMarch3},     {"2025-13-40", std::nullopt},  {"2025-02-30", std::nullopt},
      {"2025-3-3", std::nullopt},  {"2025-03-03x", std::nullopt}, {"", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DayFormatters::parseDay(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace ombrel
