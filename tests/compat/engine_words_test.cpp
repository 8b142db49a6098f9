/*
 * Checks how an engine version text becomes a day and a build number, how two such builds compare,
 * and how they are worded for the player. Build::fromVersion is pinned first, because the
 * ordering, the names and the change sentences all rest on its result or on its refusal. Each
 * wording call takes "now" as an argument, so the tests choose whether the year is shown and don't
 * depend on the clock.
 */
#include "compat/engine_words.h"

#include <gtest/gtest.h>

#include "base/brand.h"
#include "core/app_language.h"

namespace ombrel {
namespace {

using EngineWords::Build;

// Expected sentences are put together from the brand name, so they follow Brand if it changes.
const std::string N = Brand::name;
// 2025-01-15T00:00:00Z, and a day in June of that year for "now".
const Date kJan15 = Date::fromUnixSeconds(1736899200);
const Date kJune2025 = Date::fromUnixSeconds(1749000000);
// Falls in a later year than kJan15; that alone makes the wording add "2025".
const Date kJune2026 = Date::fromUnixSeconds(1780000000);

TEST(EngineWordsBuild, VersionGrammar) {
  struct Case {
    const char* version;
    std::optional<Build> expected;
  };
  // The day must be eight digits forming a real date: month 13, 30 February and a letter O in
  // place of a zero are refused. Doubled separators are tolerated, and whatever follows a space or
  // a dash after the number is dropped, but a second ".1" is not. A number too large for its type
  // gives no build.
  const Case cases[] = {
      {"wine-20250115.3", Build{kJan15, 3}},
      {"wine-20250115.3 (previous)", Build{kJan15, 3}},
      {"wine-20250115.3-extra-bits", Build{kJan15, 3}},
      {"wine--20250115.3", Build{kJan15, 3}},
      {"wine-20250115..3", Build{kJan15, 3}},
      {"wine-20250115.+3", Build{kJan15, 3}},
      {"ombrel engine-20250115.12", Build{kJan15, 12}},
      {"wine20250115.3", std::nullopt},
      {"-20250115.3", std::nullopt},
      {"wine-", std::nullopt},
      {"wine-2025011.3", std::nullopt},
      {"wine-202501150.3", std::nullopt},
      {"wine-2025O115.3", std::nullopt},
      {"wine-20251315.3", std::nullopt},
      {"wine-20250230.3", std::nullopt},
      {"wine-20250115.", std::nullopt},
      {"wine-20250115", std::nullopt},
      {"wine-20250115.3.1", std::nullopt},
      {"wine-20250115.x", std::nullopt},
      {"wine-20250115.99999999999999999999", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Build::fromVersion(c.version), c.expected) << c.version;
  }
}

TEST(EngineWordsBuild, OrderByDayThenNumber) {
  const Build two{kJan15, 2};
  const Build three{kJan15, 3};
  // One day later but with a smaller number, so comparing numbers before days would fail here.
  const Build nextDay{kJan15.adding(86400), 1};
  EXPECT_LT(two, three);
  EXPECT_LT(three, nextDay);
  EXPECT_LT(two, nextDay);
  EXPECT_EQ(two, (Build{kJan15, 2}));
}

TEST(EngineWordsText, DayTextsAndNames) {
  EXPECT_EQ(EngineWords::dayText(kJan15, kJune2025), "15 January");
  EXPECT_EQ(EngineWords::dayText(kJan15, kJune2026), "15 January 2025");
  EXPECT_EQ(EngineWords::name("wine-20250115.3", false, kJune2025), "the 15 January engine");
  EXPECT_EQ(EngineWords::name("wine-20250115.3", true, kJune2025),
            "the 15 January engine (build 3)");
  EXPECT_EQ(EngineWords::name("wine-20250115.3", true, kJune2026),
            "the 15 January 2025 engine (build 3)");
  // Text that yields no build comes back unchanged, even when build numbers are asked for.
  for (const char* text : {"custom", "wine-2025011.3", "wine-20251315.3", "wine-20250115."}) {
    EXPECT_EQ(EngineWords::name(text, true, kJune2025), text);
  }
}

TEST(EngineWordsText, FrenchMonthNames) {
  // French holds only while this object lives, so later tests see the previous language.
  Shared<const AppLocalizations>::Override french(
      AppLocalizations::sharedHolder(),
      std::make_shared<const FixedAppLocalizations>(std::vector<std::string>{"fr"}));
  EXPECT_EQ(EngineWords::dayText(kJan15, kJune2025), "15 janvier");
  EXPECT_EQ(EngineWords::dayText(kJan15, kJune2026), "15 janvier 2025");
}

TEST(EngineWordsText, ChangeSentences) {
  struct Case {
    const char* from;
    const char* to;
    Date now;
    std::string expected;
  };
  // Builds of the same day are told apart by number, builds of different days by day alone. Equal
  // builds, or a side that doesn't parse, fall back to quoting both raw texts: "(previous)" parses
  // to the same build 3, so the raw form is used.
  const Case cases[] = {
      {"wine-20250115.2", "wine-20250115.3", kJune2025,
       N + "'s engine was updated to a later 15 January build (build 3)."},
      {"wine-20250115.3", "wine-20250115.2", kJune2025,
       N + "'s engine went back to an earlier 15 January build (build 2)."},
      {"wine-20250114.9", "wine-20250115.1", kJune2025,
       N + "'s engine was updated to the 15 January version."},
      {"wine-20250116.1", "wine-20250115.7", kJune2025,
       N + "'s engine went back to the 15 January version."},
      {"wine-20250114.9", "wine-20250115.1", kJune2026,
       N + "'s engine was updated to the 15 January 2025 version."},
      {"wine-20250115.3", "wine-20250115.3", kJune2025,
       N + "'s engine changed from wine-20250115.3 to wine-20250115.3."},
      {"wine-20250115.3 (previous)", "wine-20250115.3", kJune2025,
       N + "'s engine changed from wine-20250115.3 (previous) to wine-20250115.3."},
      {"custom", "wine-20250115.3", kJune2025,
       N + "'s engine changed from custom to wine-20250115.3."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EngineWords::change(c.from, c.to, c.now), c.expected) << c.from << " → " << c.to;
  }
}

}  // namespace
}  // namespace ombrel
