/*
 * Checks how playtime records pass between JSON and memory, and the functions that work on them.
 * Decoding forgives bad values below the top level, encoding writes one fixed form, and a round
 * trip must give back an equal record. Later tests cover day keys, pruning, folding of renamed ids
 * and the coarse comparison by minutes and days. Most expected values are whole records, so a
 * stray or lost key fails a test too.
 */
#include "play/playtime_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/decoding_error.h"
#include "base/json_store.h"

namespace ombrel {
namespace {

using nlohmann::json;

// Noon UTC of the day.
Date noon(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  const sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
  // The count is whole days since 1970-01-01. Noon leaves hours on both sides, so a zone such as
  // Europe/Berlin still sees the same calendar day.
  return Date::fromUnixSeconds(static_cast<double>(date.time_since_epoch().count()) * 86400.0 +
                               12 * 3600);
}

// Seconds and sessions get a key even at zero, as in a decoded game. A missing last play or an
// empty day map leaves no key, since an empty map under the id would not equal its absence.
Playtime entry(const std::string& id, double seconds, std::int64_t sessions,
               std::optional<Date> last, std::map<std::string, double> days) {
  Playtime record;
  record.seconds[id] = seconds;
  record.sessions[id] = sessions;
  if (last) record.lastPlayed[id] = *last;
  if (!days.empty()) record.days[id] = std::move(days);
  return record;
}

TEST(PlaytimeFileReading, BadItemsFallBackAndOnlyTheTopLevelCanFail) {
  EXPECT_THROW(PlaytimeFile::decode(json::array()), DecodingError);
  EXPECT_THROW(PlaytimeFile::decode(json(3)), DecodingError);

  const Playtime empty = PlaytimeFile::decode(json::object());
  EXPECT_EQ(empty.schema, 0);
  EXPECT_TRUE(PlaytimeFile::ids(empty).empty());
  EXPECT_EQ(PlaytimeFile::encode(empty), (json{{"games", json::object()}, {"schema", 0}}));

  struct Case {
    const char* name;
    json document;
    Playtime read;
  };
  const Case cases[] = {
      {"negative counts read as zero",
       json{{"schema", 1}, {"games", {{"a", {{"seconds", -5}, {"sessions", -2}}}}}},
       entry("a", 0, 0, std::nullopt, {})},
      {"a game that is not an object is dropped",
       json{{"schema", 1}, {"games", {{"a", 7}, {"b", {{"seconds", 12.5}}}}}},
       entry("b", 12.5, 0, std::nullopt, {})},
      {"only well-shaped positive days stay",
       json{{"schema", 1},
            {"games",
             {{"a",
               {{"days",
                 {{"2025-1-5", 30},
                  {"2025-01-05", 0},
                  {"2025-01-06", -3},
                  {"9999-99-99", 10},
                  {"2025-01-07", "text"}}}}}}}},
       entry("a", 0, 0, std::nullopt, {{"9999-99-99", 10}})},
      {"wrong kinds read as absent or zero",
       json{{"schema", "1"},
            {"games",
             {{"a", {{"seconds", "9"}, {"sessions", 1.5}, {"lastPlayed", "x"}, {"days", 4}}}}}},
       [] {
         // A fresh record already has schema 1, so the cases with that schema need not set it.
         // Here it is text, not a number, and reads as 0.
         Playtime read = entry("a", 0, 0, std::nullopt, {});
         read.schema = 0;
         return read;
       }()},
      {"a last play is a number of seconds since 2001",
       json{{"schema", 7}, {"games", {{"a", {{"lastPlayed", 100.5}, {"sessions", 3}}}}}},
       [] {
         Playtime read = entry("a", 0, 3, Date{100.5}, {});
         read.schema = 7;
         return read;
       }()},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(PlaytimeFile::decode(test.document), test.read);
  }
}

TEST(PlaytimeFileWriting, WritesSortedCompactBytesThatReadBackTheSame) {
  Playtime record = entry("steam:10", 150.25, 3, Date{799'000'000.5}, {{"2026-03-03", 120.25}});
  // This game has no last play and no days: "lastPlayed" is left out, yet "days" is written as an
  // empty object. Reading that back must leave no day entry, or the records would differ.
  record.seconds["user:x"] = 0;
  record.sessions["user:x"] = 0;
  record.schema = 7;
  const std::string bytes = JSONStore::defaultEncoder(PlaytimeFile::encode(record));
  EXPECT_EQ(bytes,
            R"({"games":{"steam:10":{"days":{"2026-03-03":120.25},"lastPlayed":799000000.5,)"
            R"("seconds":150.25,"sessions":3},"user:x":{"days":{},"seconds":0.0,"sessions":0}},)"
            R"("schema":7})");
  EXPECT_EQ(PlaytimeFile::decode(JSONStore::defaultDecoder(bytes)), record);
  // Keys the record does not name are not kept.
  const json extra = json{{"schema", 1}, {"other", true}, {"games", {{"a", {{"note", 1}}}}}};
  EXPECT_EQ(PlaytimeFile::encode(PlaytimeFile::decode(extra)),
            (json{{"games", {{"a", {{"days", json::object()}, {"seconds", 0.0}, {"sessions", 0}}}}},
                  {"schema", 1}}));
}

TEST(PlaytimeFileDays, KeysHaveTheirShapeAndSaveKeepsAYear) {
  EXPECT_TRUE(PlaytimeFile::isDayKey("9999-99-99"));
  for (const char* text : {"2025-1-05", "2025/01/05", "2025-01-055", "", "abcd-ef-gh"})
    EXPECT_FALSE(PlaytimeFile::isDayKey(text)) << text;

  EXPECT_EQ(PlaytimeFile::dayKey(noon(2025, 3, 15), "UTC"), "2025-03-15");
  EXPECT_EQ(PlaytimeFile::dayKey(noon(2025, 3, 15).adding(13 * 3600), "Asia/Tokyo"), "2025-03-16");
  EXPECT_EQ(PlaytimeFile::oldestKeptDay(noon(2025, 3, 15), "UTC"), "2024-03-15");
  // The cutoff lies 365 days back, not one calendar year: 2024 has 366 days, so from 2025-01-01 it
  // lands on 2024-01-02.
  EXPECT_EQ(PlaytimeFile::oldestKeptDay(noon(2025, 1, 1), "Europe/Berlin"), "2024-01-02");

  Playtime record = entry("a", 100, 2, std::nullopt,
                          {{"2024-03-14", 30}, {"2024-03-15", 40}, {"2025-03-15", 30}});
  record.days["b"] = {{"2023-01-01", 10}};
  record.seconds["b"] = 10;
  // The cutoff day itself stays: 2024-03-14 goes, 2024-03-15 is kept. An id with no day left loses
  // its whole entry, as "b" does. Total seconds are untouched, so "a" keeps 100 though its days
  // now add up to 70.
  PlaytimeFile::pruneDays(record, PlaytimeFile::oldestKeptDay(noon(2025, 3, 15), "UTC"));
  EXPECT_EQ(record.days.at("a"),
            (std::map<std::string, double>{{"2024-03-15", 40}, {"2025-03-15", 30}}));
  EXPECT_FALSE(record.days.contains("b"));
  EXPECT_EQ(record.seconds.at("a"), 100);
  EXPECT_EQ(record.seconds.at("b"), 10);
}

TEST(PlaytimeFileFolding, OldIdsAddUpOntoTheirCurrentIds) {
  Playtime record = entry("old", 100, 2, noon(2025, 3, 3), {{"2025-03-03", 100}});
  record.seconds["new"] = 50;
  record.sessions["new"] = 1;
  record.lastPlayed["new"] = noon(2025, 3, 1);
  record.days["new"] = {{"2025-03-03", 20}};
  const Playtime folded = PlaytimeFile::merging(record, {{"old", "new"}});
  // Seconds, sessions and the shared day add up (100 + 50, 2 + 1, 100 + 20), the later last play
  // wins, and nothing stays under "old".
  EXPECT_EQ(folded, entry("new", 150, 3, noon(2025, 3, 3), {{"2025-03-03", 120}}));

  // A chain: "a" goes to "b", which itself goes to "c".
  Playtime chain = entry("a", 10, 1, std::nullopt, {});
  chain.seconds["b"] = 5;
  chain.sessions["b"] = 1;
  // Stopping after one step would leave the 10 seconds of "a" under "b"; both ids must end at "c",
  // with 10 + 5 seconds.
  EXPECT_EQ(PlaytimeFile::merging(chain, {{"a", "b"}, {"b", "c"}}),
            entry("c", 15, 2, std::nullopt, {}));

  EXPECT_EQ(PlaytimeFile::merging(record, {{"old", "old"}, {"unknown", "new"}}), record);
}

TEST(PlaytimeFileShown, ReadsTheSameAtMinutesAndDays) {
  // This is 09:00 UTC, so 12 hours later is still the same day and 24 hours later is the next.
  const Date morning = noon(2025, 3, 3).adding(-3 * 3600);
  struct Case {
    const char* name;
    Playtime one;
    Playtime other;
    bool same;
  };
  // Times compare by whole minutes, so 119 and 61 seconds both read as 1, but zero is kept apart
  // from even one second. A day key on one side only is a difference too, even with just 30
  // seconds in it.
  const Case cases[] = {
      {"one whole minute each", entry("a", 119, 1, morning, {}), entry("a", 61, 1, morning, {}),
       true},
      {"no time against some", entry("a", 0, 1, morning, {}), entry("a", 1, 1, morning, {}), false},
      {"another session", entry("a", 10, 1, morning, {}), entry("a", 10, 2, morning, {}), false},
      {"last plays on one day", entry("a", 10, 1, morning, {}),
       entry("a", 10, 1, morning.adding(12 * 3600), {}), true},
      {"last plays on two days", entry("a", 10, 1, morning, {}),
       entry("a", 10, 1, morning.adding(24 * 3600), {}), false},
      {"a new day key", entry("a", 100, 1, morning, {{"2025-03-03", 100}}),
       entry("a", 100, 1, morning, {{"2025-03-03", 70}, {"2025-03-04", 30}}), false},
      {"a day's minutes", entry("a", 100, 1, morning, {{"2025-03-03", 100}}),
       entry("a", 100, 1, morning, {{"2025-03-03", 119}}), true},
      {"another game", entry("a", 10, 1, morning, {}), entry("b", 10, 1, morning, {}), false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(PlaytimeFile::sameAsShown(test.one, test.other, "UTC"), test.same);
  }
}

}  // namespace
}  // namespace ombrel
