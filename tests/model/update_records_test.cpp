/*
 * Checks the values behind update offers and release notes: when an offer can be skipped, what a
 * badge exposes, and how loosely written release JSON becomes notes, a date and a test game.
 * Release dates depend on the process's time zone, so the cases that work one out hold a
 * ScopedZone while they convert. The last suite feeds whole release objects through
 * WhatsNew::workOut, where notes, date and test game come together, and reuses the sections sample
 * of the parsing test.
 */
#include "model/view/update_records.h"

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/day_formatters.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using json = nlohmann::json;

UpdateOffer offerOf(std::string version, bool downloaded = false, bool critical = false) {
  UpdateOffer offer;
  offer.version = std::move(version);
  offer.downloaded = downloaded;
  offer.critical = critical;
  return offer;
}

// Three sections go in but two come out, because "Fixed" has no items. The "What to test" section
// is what lets a test game through in the WhatsNew cases.
const json sections = json::array({{{"heading", "New"}, {"items", {"Couch mode"}}},
                                    {{"heading", "What to test"}, {"items", {"Portal 2"}}},
                                    {{"heading", "Fixed"}, {"items", json::array()}}});

TEST(UpdateOffers, OnlyAnOfferNeitherDownloadedNorCriticalCanBeSkipped) {
  EXPECT_TRUE(offerOf("2.0").canSkip());
  EXPECT_FALSE(offerOf("2.0", true, false).canSkip());
  EXPECT_FALSE(offerOf("2.0", false, true).canSkip());
}

TEST(UpdateBadges, OfferAndVersionByCase) {
  const UpdateOffer offer = offerOf("2.0");
  EXPECT_EQ(UpdateBadge::ready(offer).version(), "2.0");
  EXPECT_EQ(UpdateBadge::ready(offer).offer(), offer);
  // A put-off offer still carries its offer but shows no version.
  EXPECT_EQ(UpdateBadge::later(offer).version(), std::nullopt);
  EXPECT_EQ(UpdateBadge::later(offer).offer(), offer);
  // The skipped badge is built from a version, yet version() still gives none for it.
  for (const UpdateBadge& badge :
       {UpdateBadge::skipped("2.0"), UpdateBadge::none(), UpdateBadge::installing()}) {
    EXPECT_EQ(badge.offer(), std::nullopt);
    EXPECT_EQ(badge.version(), std::nullopt);
  }
}

TEST(ReleaseNotesReading, SectionsWithoutItemsAreDropped) {
  const auto notes = ReleaseNotes::fromValue(sections);
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->sections.size(), 2u);
  EXPECT_EQ(notes->sections[0].kind, ReleaseNotes::Section::Kind::fresh);
  EXPECT_TRUE(notes->hasWhatToTest());
  // Unusable input gives no notes at all rather than notes with zero sections: here an array whose
  // one section has a number for its heading and no items, then a value that isn't an array.
  EXPECT_FALSE(ReleaseNotes::fromValue(json::array({{{"heading", 3}, {"items", {}}}})));
  EXPECT_FALSE(ReleaseNotes::fromValue(json::object()));
}

// The clock's zone for one case; tzset makes mktime and localtime read it again.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) : zone_(std::in_place, "TZ", zone) { tzset(); }
  ~ScopedZone() {
    // Ends the environment guard before tzset reads TZ again. As a plain member it would be
    // destroyed after this body, too late for that tzset, which is why zone_ is an optional.
    zone_.reset();
    tzset();
  }

 private:
  std::optional<testing::ScopedEnv> zone_;
};

TEST(ReleaseNotesReading, ReleaseDatesAreNoonOfTheWrittenDayOnThePlayersClock) {
  struct Case {
    json value;
    // The local day it falls on, or none when it is refused.
    std::optional<std::array<int, 3>> day;
  };
  // Exactly three numbers must remain once other pieces are passed over: "2026-1a-01" leaves two
  // and "2026-12-27-1" has four, so both are refused. The month must be 1 to 12 and the day 1 to
  // 31, whatever the month's length. February 2026 has 28 days, so its 31st becomes 3 March; in
  // leap year 2024 the 30th becomes 1 March.
  const Case cases[] = {
      {"2025-07-04", {{2025, 7, 4}}},
      // Empty pieces and pieces that aren't numbers are passed over.
      {"2025--07-04", {{2025, 7, 4}}},
      {"2025-07-04-x", {{2025, 7, 4}}},
      {"-2025-07-04-", {{2025, 7, 4}}},
      {"v-2025-7-4", {{2025, 7, 4}}},
      {"2025-+07-04", {{2025, 7, 4}}},
      // A day past the month's end runs on into the next month.
      {"2026-02-31", {{2026, 3, 3}}},
      {"2024-02-30", {{2024, 3, 1}}},
      {"2026-13-01", std::nullopt},
      {"2026-00-10", std::nullopt},
      {"2026-12-32", std::nullopt},
      {"2026-12-00", std::nullopt},
      {"2026-12", std::nullopt},
      {"2026-12-27-1", std::nullopt},
      {"2026-1a-01", std::nullopt},
      {"2026 12 27", std::nullopt},
      {"", std::nullopt},
      {20261227, std::nullopt},
      {json::array({"2026", "12", "27"}), std::nullopt},
  };
  // Zones far either side of UTC, where midnight UTC would fall on another local day.
  for (const char* zone :
       {"UTC", "America/Los_Angeles", "Pacific/Pago_Pago", "Pacific/Kiritimati"}) {
    ScopedZone clock(zone);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(zone) + " " + c.value.dump());
      const std::optional<Date> date = ReleaseNotes::releaseDate(c.value);
      ASSERT_EQ(date.has_value(), c.day.has_value());
      // The assertion above has already matched a refusal with the row, so there is no day left to
      // compare.
      if (!date) continue;
      const auto seconds = static_cast<std::time_t>(date->unixSeconds());
      std::tm local{};
      // localtime_r isn't required to read TZ again by itself, so it relies on the tzset made by
      // ScopedZone.
      ASSERT_TRUE(localtime_r(&seconds, &local));
      // tm_year counts from 1900 and tm_mon from 0, while the table holds calendar numbers.
      const std::array<int, 3> shown{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
      EXPECT_EQ(shown, *c.day);
      EXPECT_EQ(local.tm_hour, 12);
      EXPECT_EQ(local.tm_min, 0);
    }
    // The sheets write the day in the clock's zone: the day written, wherever that is.
    const std::optional<Date> fourth = ReleaseNotes::releaseDate("2025-07-04");
    ASSERT_TRUE(fourth);
    EXPECT_EQ(DayFormatters::longDate(*fourth, "en_US", DayFormatters::currentTimeZone()),
              "July 4, 2025")
        << zone;
  }
}

// When present is false the fields after it go unchecked. An empty dateUnix or testGame means the
// result must have none.
struct WhatsNewCase {
  const char* name;
  json release;
  std::optional<WhatsNew::Recorded> recorded;
  bool present;
  std::size_t sections;
  std::optional<double> dateUnix;
  std::optional<std::int64_t> testGame;
};

class WhatsNewWorkedOut : public ::testing::TestWithParam<WhatsNewCase> {};

TEST_P(WhatsNewWorkedOut, FromTheBuildsReleaseFile) {
  const WhatsNewCase& c = GetParam();
  // Fixes the clock so that noon of the release day is one known number of seconds.
  const ScopedZone clock("UTC");
  const std::optional<WhatsNew> whatsNew = WhatsNew::workOut(c.release, "1.2.0", c.recorded);
  ASSERT_EQ(whatsNew.has_value(), c.present);
  if (!whatsNew) return;
  EXPECT_EQ(whatsNew->version, "1.2.0");
  EXPECT_EQ(whatsNew->notes.sections.size(), c.sections);
  EXPECT_EQ(whatsNew->date.has_value(), c.dateUnix.has_value());
  // A mismatch on the line above doesn't stop the test, so both sides are checked before they are
  // read.
  if (whatsNew->date && c.dateUnix) {
    EXPECT_EQ(whatsNew->date->unixSeconds(), *c.dateUnix);
  }
  EXPECT_EQ(whatsNew->testGame, c.testGame);
}

// A recorded date wins only when its version is the 1.2.0 passed to workOut: the 1.2.0 record
// gives 1000, while the 1.1.0 one falls back to the release file's day, midnight UTC 1798329600
// plus 12 hours. A date that can't be read costs the date but not the notes. A test game needs
// both a "What to test" section and a number of at least 1. The names become part of the test
// names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhatsNewWorkedOut,
    ::testing::Values(
        WhatsNewCase{"NeitherKeyNoWhatsNew", {{"OmbrelReleaseDate", "2026-12-27"}}, {}, false, 0,
                     {}, {}},
        WhatsNewCase{"EmptyPlainListNoWhatsNew", {{"OmbrelWhatsNew", json::array()}}, {}, false,
                     0, {}, {}},
        WhatsNewCase{"PlainListIsOneNewSection", {{"OmbrelWhatsNew", {"Faster", "Quieter"}}}, {},
                     true, 1, {}, {}},
        WhatsNewCase{"SectionsWinOverThePlainList",
                     {{"OmbrelReleaseNotes", sections}, {"OmbrelWhatsNew", {"Ignored"}}}, {},
                     true, 2, {}, {}},
        WhatsNewCase{"RecordedReleaseOfThisVersionGivesTheDate",
                     {{"OmbrelWhatsNew", {"Faster"}}, {"OmbrelReleaseDate", "2026-12-27"}},
                     WhatsNew::Recorded{"1.2.0", Date::fromUnixSeconds(1000)}, true, 1, 1000.0,
                     {}},
        WhatsNewCase{"RecordedReleaseOfAnotherVersionIsIgnored",
                     {{"OmbrelWhatsNew", {"Faster"}}, {"OmbrelReleaseDate", "2026-12-27"}},
                     WhatsNew::Recorded{"1.1.0", Date::fromUnixSeconds(1000)}, true, 1,
                     1798329600.0 + 12 * 3600, {}},
        WhatsNewCase{"MalformedDateKeepsTheNotes",
                     {{"OmbrelWhatsNew", {"Faster"}}, {"OmbrelReleaseDate", "soon"}}, {}, true, 1,
                     {}, {}},
        WhatsNewCase{"TestGameNeedsAWhatToTestSection",
                     {{"OmbrelReleaseNotes", sections}, {"OmbrelTestGame", 620}}, {}, true, 2, {},
                     620},
        WhatsNewCase{"NoTestGameWithoutWhatToTest",
                     {{"OmbrelWhatsNew", {"Faster"}}, {"OmbrelTestGame", 620}}, {}, true, 1, {},
                     {}},
        WhatsNewCase{"NoTestGameBelowOne",
                     {{"OmbrelReleaseNotes", sections}, {"OmbrelTestGame", 0}}, {}, true, 2, {},
                     {}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ombrel
