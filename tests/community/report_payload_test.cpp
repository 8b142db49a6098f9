// What a player report sends: the payload made from a run report, its JSON form, and the
// rules that keep machine, versions and free texts coarse.
#include "community/report_payload.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/decoding_error.h"

namespace ombrel {
namespace {

// A report that passes all the rules, with played time, note, settings and conditions left unset.
// Each test changes only what it is about.
RunReport report(std::optional<std::int64_t> appID) {
  RunReport report;
  report.context.steamAppID = appID;
  report.context.mac = "Apple M3 Pro, 18 GB";
  report.context.macOS = "macOS 15.2";
  report.context.engine = "ombrel-10.2";
  report.context.appVersion = "1.4 (213)";
  report.verdict = RunVerdict::playable;
  return report;
}

// runningVersion() hands out a reference to a replaceable function shared by the whole program.
// Fixing it at "12.0" makes the fallback predictable, and TearDown has to put the old one back or
// later tests would see the fixed version.
class ReportRules : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = PlayerReportRules::runningVersion();
    PlayerReportRules::runningVersion() = [] { return std::string("12.0"); };
  }
  void TearDown() override { PlayerReportRules::runningVersion() = saved_; }
  std::function<std::string()> saved_;
};

TEST_F(ReportRules, PayloadNeedsASteamAppIdOfAtLeastOne) {
  EXPECT_FALSE(ReportPayload::make(report(std::nullopt)));
  EXPECT_FALSE(ReportPayload::make(report(0)));
  ASSERT_TRUE(ReportPayload::make(report(1)));
  const ReportPayload payload = *ReportPayload::make(report(440));
  // One text feeds two fields: "Apple M3 Pro, 18 GB" gives the chip without its maker and the
  // memory as a number.
  EXPECT_EQ(payload.chip, "M3 Pro");
  EXPECT_EQ(payload.memoryGB, 18);
  EXPECT_EQ(payload.macOS, "15.2");
  EXPECT_EQ(payload.engine, "ombrel-10.2");
  EXPECT_EQ(payload.app, "1.4 (213)");
}

TEST_F(ReportRules, PlayedMinutes) {
  // Seconds become whole minutes, rounded down: 59 gives 0 and 90 gives 1. 100,000 seconds would
  // be 1666 minutes and is held at 1440, a full day. A negative time counts as 0, but infinity is
  // treated like no time at all.
  const std::vector<std::pair<std::optional<double>, std::optional<std::int64_t>>> cases = {
      {59, 0}, {90, 1}, {100'000, 1440}, {-30, 0}, {std::nullopt, std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt}};
  for (const auto& [seconds, minutes] : cases) {
    RunReport made = report(440);
    made.played = seconds;
    const ReportPayload payload = *ReportPayload::make(made);
    EXPECT_EQ(payload.played, minutes) << seconds.value_or(-1);
    EXPECT_EQ(payload.jsonObject().contains("played"), minutes.has_value());
  }
}

TEST_F(ReportRules, SettingsAndConditionsAreCutToTheirLimits) {
  RunReport made = report(440);
  // Twelve settings go in and nine come out. The blank one and the one made of control characters
  // stay as empty strings, so the settings after them keep their positions. Conditions have their
  // own limits: eight become six, each cut from 130 characters to 120.
  for (int i = 0; i < 12; ++i) made.context.settings.push_back("Setting " + std::to_string(i));
  made.context.settings[1] = std::string(100, 'x');
  made.context.settings[2] = "   \t ";
  made.context.settings[3] = "\x01\x02";
  made.context.settings[4] = "Frame\nrate";
  for (int i = 0; i < 8; ++i) made.context.conditions.push_back(std::string(130, 'c'));
  const ReportPayload payload = *ReportPayload::make(made);
  ASSERT_EQ(payload.settings.size(), 9u);
  EXPECT_EQ(payload.settings[0], "Setting 0");
  EXPECT_EQ(payload.settings[1], std::string(80, 'x'));
  EXPECT_EQ(payload.settings[2], "");
  EXPECT_EQ(payload.settings[3], "");
  // A line break in a setting goes without a space in its place.
  EXPECT_EQ(payload.settings[4], "Framerate");
  ASSERT_EQ(payload.conditions.size(), 6u);
  EXPECT_EQ(payload.conditions[0], std::string(120, 'c'));
}

TEST_F(ReportRules, NoteRuns) {
  struct Case {
    std::string note;
    std::optional<std::string> kept;
  };
  // A run of line breaks turns into one space, and a note with nothing else in it is no note. In
  // "x\n\x01\ny" the first break gives a space, the dropped character ends the run, and the second
  // break gives another.
  const std::vector<Case> cases = {
      {"two\r\n\r\nwords", "two words"},
      {"  \n \r\n ", std::nullopt},
      {"a\tb\u2028c", "a b c"},
      {"bell\x07here", "bellhere"},
      // A dropped scalar ends a run of separators.
      {"x\n\x01\ny", "x  y"},
      {std::string(2001, 'n'), std::string(2000, 'n')},
  };
  for (const Case& c : cases) EXPECT_EQ(PlayerReportRules::note(c.note), c.kept) << c.note;
  // The 2000th scalar falls inside a family emoji of seven scalars: it stops before it.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
  // The note has 1997 + 7 = 2004 scalars. A plain cut at 2000 would keep three of the emoji's
  // seven and show a different picture.
  const std::string note = std::string(1997, 'a') + family;
  EXPECT_EQ(PlayerReportRules::note(note), std::string(1997, 'a'));
}

TEST_F(ReportRules, PatternTables) {
  struct Case {
    std::string text;
    std::string macOS;
    std::string engine;
    std::string app;
  };
  // Each text goes through all three rules, and a refused one is replaced by a fixed fallback and
  // never passed on. The rules differ: "9.1" and "15.2.100" suit the app but not macOS, while "26"
  // suits macOS but lacks the second number an app version needs.
  const std::vector<Case> cases = {
      {"15.2.1", "15.2.1", "ombrel-unknown", "15.2.1"},
      {"macOS 15.2.10", "15.2.10", "ombrel-unknown", "0.0.0"},
      {"9.1", "12.0", "ombrel-unknown", "9.1"},
      {"15.2.100", "12.0", "ombrel-unknown", "15.2.100"},
      {"26", "26", "ombrel-unknown", "0.0.0"},
      {"ombrel-10.2 (previous)", "12.0", "ombrel-10.2 (previous)", "0.0.0"},
      {"Ombrel-10.2", "12.0", "ombrel-unknown", "0.0.0"},
      {"1.4 (213)", "12.0", "ombrel-unknown", "1.4 (213)"},
      {"1.4 beta", "12.0", "ombrel-unknown", "0.0.0"},
      {"1", "12.0", "ombrel-unknown", "0.0.0"},
      {"dev", "12.0", "ombrel-unknown", "0.0.0"},
      {"Debian GNU/Linux 12 (bookworm)", "12.0", "ombrel-unknown", "0.0.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlayerReportRules::macOSVersion(c.text), c.macOS) << c.text;
    EXPECT_EQ(PlayerReportRules::engineName(c.text), c.engine) << c.text;
    EXPECT_EQ(PlayerReportRules::appVersion(c.text), c.app) << c.text;
  }
}

TEST_F(ReportRules, Memory) {
  // The size counts only after a comma, and 2 and 768 fall outside the accepted range even though
  // they are well formed.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"Apple M4 Max, 64 GB", 64}, {"Apple M4 Max 64 GB", std::nullopt},
      {"Apple M1, 8 GB", 8},       {"x, 2 GB", std::nullopt},
      {"x, 768 GB", std::nullopt}, {"AMD Ryzen 7 7840U, 32 GB", 32}};
  for (const auto& [text, gb] : cases) EXPECT_EQ(PlayerReportRules::memoryGB(text), gb) << text;
}

TEST_F(ReportRules, ControlAndFormatCharactersGo) {
  // Tabs and line breaks vanish here with nothing in their place, whereas note() turns them into a
  // space.
  EXPECT_EQ(PlayerReportRules::withoutControlCharacters("a\u00ADb\u200Dc\td\n"), "abcd");
  EXPECT_EQ(PlayerReportRules::withoutControlCharacters(""), "");
}

TEST_F(ReportRules, JSONLeavesAbsentOptionalsOutAndReadsBack) {
  RunReport made = report(440);
  // Without a comma and a size there is no memory to send, so the key is missing from the object
  // instead of being null.
  made.context.mac = "AMD Ryzen 7 7840U";
  const ReportPayload payload = *ReportPayload::make(made);
  const nlohmann::json object = payload.jsonObject();
  EXPECT_FALSE(object.contains("memoryGB"));
  EXPECT_FALSE(object.contains("note"));
  EXPECT_EQ(object["chip"], "Ryzen 7");
  EXPECT_EQ(object["verdict"], "playable");
  EXPECT_EQ(ReportPayload::fromJSON(object), payload);
  // Each case starts from a fresh copy with a single fault. Unlike the report board, which skips
  // bad entries, reading a payload throws on a missing key or a wrong type.
  nlohmann::json broken = object;
  broken.erase("engine");
  EXPECT_THROW(ReportPayload::fromJSON(broken), DecodingError);
  broken = object;
  broken["settings"] = "x";
  EXPECT_THROW(ReportPayload::fromJSON(broken), DecodingError);
}

}  // namespace
}  // namespace ombrel
