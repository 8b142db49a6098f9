/*
 * Checks how run contexts, reports and sessions are written as JSON and read back, and what
 * happens to the lists that hold them. RunRecords encodes and decodes the single records, and each
 * decoder either falls back on a bad value or throws DecodingError, depending on the field.
 * RunReports and RunSessionLog build on this: an unreadable entry is left out and its neighbours
 * stay. The log also keeps its plays newest first within fixed limits, and both can be moved from
 * old game ids to new ones, merging where two ids meet.
 */
#include "play/run_records.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/decoding_error.h"
#include "base/json_store.h"

namespace ombrel {
namespace {

using nlohmann::json;

// Conditions, the Steam app id and the catalog id are left unset, so a test that needs them sets
// them itself, and others can check that absent values are not written.
RunContext context(const std::string& gameID = "steam:10", double started = 1000) {
  return RunContext{.gameID = gameID,
                    .started = Date{started},
                    .title = "Portal",
                    .engine = "2.3",
                    .appVersion = "1.0",
                    .mac = "M2, 16 GB",
                    .macOS = "14.5",
                    .settings = {"Frame rate limit: 60"}};
}

// Each session lasts 700 seconds, a length the playing time test relies on.
RunSession session(const std::string& gameID, double started) {
  return RunSession{.context = context(gameID, started),
                    .ended = Date{started + 700},
                    .outcome = RunSession::Outcome::played};
}

TEST(RunVerdict, RawTextsMatchExactlyInTheirFixedOrder) {
  EXPECT_EQ(enumFromRaw<RunVerdict>("great"), RunVerdict::great);
  // Case matters: a text in other letters gives no value instead of the nearest one.
  EXPECT_EQ(enumFromRaw<RunVerdict>("Great"), std::nullopt);
  EXPECT_EQ(enumFromRaw<RunVerdict>("PLAYABLE"), std::nullopt);
  const auto& all = allCases<RunVerdict>();
  EXPECT_EQ(std::vector<RunVerdict>(all.begin(), all.end()),
            (std::vector{RunVerdict::great, RunVerdict::playable, RunVerdict::problems}));
  EXPECT_EQ(enumFromRaw<RunReportChannel>("gitHub"), RunReportChannel::gitHub);
  EXPECT_EQ(enumFromRaw<RunReportChannel>("github"), std::nullopt);
}

TEST(RunQuestion, ASessionIsShortBelowTenMinutes) {
  EXPECT_TRUE(RunQuestion::isShort(599.99));
  // The bound itself is not short: 600 seconds are already a full session.
  EXPECT_FALSE(RunQuestion::isShort(600));
  EXPECT_FALSE(RunQuestion{.played = 601}.isShortSession());
}

TEST(RunContextJSON, OmitsEmptyConditionsAndKeepsEmptySettings) {
  RunContext plain = context();
  plain.settings.clear();
  const json written = RunRecords::encode(plain);
  // Conditions may be missing when read, so an empty list can be left out. Settings may not: a
  // context without that key is refused, so an empty list has to be written.
  EXPECT_FALSE(written.contains("conditions"));
  ASSERT_TRUE(written.contains("settings"));
  EXPECT_EQ(written["settings"], json::array());
  EXPECT_FALSE(written.contains("catalogID"));
  // Going through dump and parse tests the actual text, not just the value in memory.
  EXPECT_EQ(RunRecords::decodeContext(json::parse(written.dump())), plain);
}

TEST(RunContextJSON, ReadsLenientKeysAndRefusesStrictOnes) {
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    bool readable;
    std::function<void(const RunContext&)> check;
  };
  RunContext full = context();
  full.conditions = {"Busy: Editor 45%"};
  full.steamAppID = 10;
  full.catalogID = "portal";
  // Conditions and the Steam app id are forgiving: a wrong type costs that one field and the rest
  // is kept. A catalog id of the wrong type refuses the whole context, while null counts as
  // absent.
  const std::vector<Case> cases = {
      {"conditions as a string", [](json& j) { j["conditions"] = "Busy"; }, true,
       [&](const RunContext& c) {
         EXPECT_TRUE(c.conditions.empty());
         EXPECT_EQ(c.title, full.title);
         EXPECT_EQ(c.steamAppID, 10);
       }},
      {"steam app id as digits", [](json& j) { j["steamAppID"] = "10"; }, true,
       [&](const RunContext& c) {
         EXPECT_EQ(c.steamAppID, std::nullopt);
         EXPECT_EQ(c.conditions, full.conditions);
       }},
      {"catalog id as a number", [](json& j) { j["catalogID"] = 3; }, false, {}},
      {"catalog id null", [](json& j) { j["catalogID"] = nullptr; }, true,
       [](const RunContext& c) { EXPECT_EQ(c.catalogID, std::nullopt); }},
      {"no settings", [](json& j) { j.erase("settings"); }, false, {}},
      {"first session as a string", [](json& j) { j["firstSession"] = "true"; }, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json written = RunRecords::encode(full);
    c.change(written);
    // Refused cases have an empty check, and calling an empty std::function throws, so they must
    // leave the loop before it is reached.
    if (!c.readable) {
      EXPECT_THROW(RunRecords::decodeContext(written), DecodingError);
      continue;
    }
    c.check(RunRecords::decodeContext(written));
  }
}

TEST(RunContext, OrderOfSettingsCounts) {
  RunContext a = context();
  a.settings = {"A: 1", "B: 2"};
  RunContext b = a;
  b.settings = {"B: 2", "A: 1"};
  EXPECT_NE(a, b);
}

RunReport report(RunVerdict verdict = RunVerdict::great) {
  // The id is fixed so that its written form can be compared letter by letter. The text must be a
  // valid UUID, as the result is dereferenced.
  return RunReport{.id = *RunRecords::uuidFromText("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9"),
                   .context = context(),
                   .verdict = verdict,
                   .answered = Date{2000}};
}

TEST(RunReportsJSON, WritesOnlyTheKeysAPlainReportHas) {
  json written = RunRecords::encode(report());
  std::vector<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  // The JSON object keeps its keys sorted, hence the alphabetical order. The note is written even
  // when nothing was noted, while unset dates and flags that are off are left out.
  EXPECT_EQ(keys, (std::vector<std::string>{"answered", "context", "id", "note", "verdict"}));
  EXPECT_EQ(written["id"], "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");
}

TEST(RunReportsJSON, EmptyRecordWritesEmptyTablesAndNoPending) {
  const json written = RunRecords::encode(RunReports{});
  EXPECT_FALSE(written.contains("pending"));
  EXPECT_EQ(written["asked"], json::object());
  EXPECT_EQ(written["firstAsked"], json::array());
  EXPECT_EQ(written["schema"], 1);
}

TEST(RunReportsJSON, ReadsEachPartOnItsOwn) {
  // A missing schema reads as 0, not as the 1 a new record starts with, so a file that never named
  // one can be told apart.
  EXPECT_EQ(RunRecords::decodeReports(json::object()), (RunReports{.schema = 0}));
  EXPECT_THROW(RunRecords::decodeReports(json::array()), DecodingError);

  RunReport first = report();
  RunReport second = report(RunVerdict::problems);
  // The helper gives every report the same id; a fresh one keeps the two good reports distinct.
  second.id = UUID::random();
  json bad = RunRecords::encode(report());
  // An unknown verdict makes this one report unreadable. It stands between two good ones to show
  // that reading goes on after it.
  bad["verdict"] = "meh";
  json file = {{"schema", 1},
               {"reports", {RunRecords::encode(first), bad, RunRecords::encode(second)}},
               {"firstAsked", {"a", "a"}}};
  RunReports read = RunRecords::decodeReports(file);
  EXPECT_EQ(read.reports, (std::vector{first, second}));
  EXPECT_EQ(read.firstAsked, (std::set<std::string>{"a"}));

  // A table of the wrong type comes back empty and leaves the other parts as they were.
  file["reports"] = json::object();
  EXPECT_TRUE(RunRecords::decodeReports(file).reports.empty());
  EXPECT_EQ(RunRecords::decodeReports(file).firstAsked, (std::set<std::string>{"a"}));

  json lenient = RunRecords::encode(report());
  // A flag of the wrong type reads as off, but a playing time written as text refuses the report.
  lenient["toList"] = "yes";
  EXPECT_FALSE(RunRecords::decodeReport(lenient).toList);
  json strict = RunRecords::encode(report());
  strict["played"] = "120";
  EXPECT_THROW(RunRecords::decodeReport(strict), DecodingError);
}

TEST(RunReportsJSON, RoundTripsThroughTheStoreCoders) {
  RunReports record;
  RunReport full = report();
  full.played = 1234.5;
  full.mailed = Date{3000.25};
  full.toList = true;
  full.withLogs = true;
  full.listed = Date{4000};
  record.reports = {full};
  // In binary, 0.1 + 0.2 is not quite 0.3, so the date survives only if the coders write numbers
  // at full precision.
  record.pending = RunQuestion{.context = context(), .played = 50, .ended = Date{0.1 + 0.2}};
  record.asked["steam:10"] = {Date{12.5}, "2.3"};
  record.firstAsked = {"steam:10"};
  const std::string bytes = JSONStore::defaultEncoder(RunRecords::encode(record));
  EXPECT_EQ(RunRecords::decodeReports(JSONStore::defaultDecoder(bytes)), record);
}

TEST(RunReportsAliases, KeepsTheLaterMarkAndRekeysContexts) {
  RunReports record;
  // Both marks end up under "new". The one dated 10 wins over the one dated 5 and brings its own
  // engine "a" along, although it came from the old id.
  record.asked["old"] = {Date{10}, "a"};
  record.asked["new"] = {Date{5}, "b"};
  record.pending = RunQuestion{.context = context("old")};
  RunReport made = report();
  made.context = context("old");
  record.reports = {made};
  record.firstAsked = {"old"};
  const RunReports keyed = RunRecords::applyingAliases(record, {{"old", "new"}});
  EXPECT_EQ(keyed.asked, (std::map<std::string, RunReports::AskMark>{{"new", {Date{10}, "a"}}}));
  EXPECT_EQ(keyed.pending->context.gameID, "new");
  EXPECT_EQ(keyed.pending->context.title, "Portal");
  EXPECT_EQ(keyed.reports[0].context.gameID, "new");
  EXPECT_EQ(keyed.firstAsked, (std::set<std::string>{"new"}));

  // Equal dates: the mark whose old id sorts first stays.
  record.asked = {{"a", {Date{7}, "first"}}, {"b", {Date{7}, "second"}}};
  // Here "b" is renamed to "a", where a mark with the same date 7 already stands, and that one is
  // kept.
  EXPECT_EQ(RunRecords::applyingAliases(record, {{"b", "a"}}).asked.at("a").engine, "first");

  // One alias maps an id to itself and the other names a game the record does not have. Nothing
  // moves, so the record comes back equal, with its schema still 0.
  record.schema = 0;
  EXPECT_EQ(RunRecords::applyingAliases(record, {{"old", "old"}, {"x", "y"}}), record);
}

TEST(RunSessionJSON, OutcomeAndExtrasRules) {
  json written = RunRecords::encode(session("g", 10));
  // A text that names no known outcome reads as open, so the session itself is kept. A value that
  // is no text, or no outcome at all, is refused.
  written["outcome"] = "paused";
  EXPECT_EQ(RunRecords::decodeSession(written).outcome, RunSession::Outcome::open);
  written["outcome"] = 2;
  EXPECT_THROW(RunRecords::decodeSession(written), DecodingError);
  written.erase("outcome");
  EXPECT_THROW(RunRecords::decodeSession(written), DecodingError);

  json noExtras = RunRecords::encode(session("g", 10));
  // The extras key must be there even when it holds nothing.
  noExtras.erase("extras");
  EXPECT_THROW(RunRecords::decodeSession(noExtras), DecodingError);
  EXPECT_EQ(RunRecords::decodeSession(RunRecords::encode(session("g", 10))).extras, RunExtras{});

  // An empty list is not the same as no list: it is written as an empty array and must not come
  // back as absent.
  RunExtras empty{.components = std::vector<std::string>{}};
  const json components = RunRecords::encode(empty);
  EXPECT_EQ(components["components"], json::array());
  EXPECT_EQ(RunRecords::decodeExtras(components).components, std::vector<std::string>{});

  // The display lacks one of its four values, and a partial display is refused rather than filled
  // up.
  json display = {{"display", {{"builtIn", true}, {"width", 1}, {"height", 2}}}};
  EXPECT_THROW(RunRecords::decodeExtras(display), DecodingError);
}

TEST(RunSession, PlayedSecondsNeverNegative) {
  RunSession early = session("g", 100);
  // The end lies 30 seconds before the start, as after a clock was set back; the result is 0, not
  // -30. A session without an end also gives 0.
  early.ended = Date{70};
  EXPECT_EQ(early.playedSeconds(), 0);
  early.ended.reset();
  EXPECT_EQ(early.playedSeconds(), 0);
  EXPECT_EQ(session("g", 100).playedSeconds(), 700);
}

TEST(RunExtras, FillTakesOnlyAbsentFields) {
  RunExtras held{.display = RunDisplay{true, 3024, 1964, 120}};
  // The display already held stays as a whole, and only the missing build is taken over.
  held.fill(RunExtras{.macOSBuild = "14.5 (23F79)", .display = RunDisplay{false, 1, 1, 60}});
  EXPECT_EQ(held.display, (RunDisplay{true, 3024, 1964, 120}));
  EXPECT_EQ(held.macOSBuild, "14.5 (23F79)");
  const RunExtras before = held;
  // Filling from empty extras must not clear what is held.
  held.fill(RunExtras{});
  EXPECT_EQ(held, before);
}

// Takes raw JSON instead of sessions, so that a test can put in entries no valid session would
// produce.
json logWith(const std::map<std::string, std::vector<json>>& games) {
  json out = {{"schema", 1}, {"games", json::object()}, {"dismissed", json::object()}};
  for (const auto& [game, list] : games) out["games"][game] = list;
  return out;
}

TEST(RunSessionLogJSON, ReadsLenientlyAndInOrder) {
  json text = logWith({{"a", {RunRecords::encode(session("a", 1))}}});
  // An unreadable schema becomes 0 and is written back as 0, not raised to the current number.
  text["schema"] = "one";
  text["dismissed"] = {{"a", 5.0}};
  const RunSessionLog read = RunSessionLog::decode(text);
  EXPECT_EQ(read.schema, 0);
  EXPECT_EQ(read.games.size(), 1u);
  EXPECT_EQ(read.dismissed.at("a"), Date{5});
  EXPECT_EQ(RunSessionLog::encode(read)["schema"], 0);

  json arrayGames = text;
  arrayGames["games"] = json::array();
  EXPECT_TRUE(RunSessionLog::decode(arrayGames).games.empty());
  EXPECT_EQ(RunSessionLog::decode(arrayGames).dismissed.size(), 1u);

  json broken = RunRecords::encode(session("b", 3));
  broken.erase("outcome");
  // Plays 1 and 2 come in oldest first around a broken one and are read as 2, 1. Game "c" has
  // nothing readable, so it gets no entry at all instead of an empty list.
  json mixed = logWith({{"b",
                         {RunRecords::encode(session("b", 1)), broken,
                          RunRecords::encode(session("b", 2))}},
                        {"c", {broken}}});
  const RunSessionLog kept = RunSessionLog::decode(mixed);
  ASSERT_EQ(kept.games.at("b").size(), 2u);
  EXPECT_EQ(kept.games.at("b")[0].started(), Date{2});
  EXPECT_FALSE(kept.games.contains("c"));

  std::vector<json> fifteen;
  // Starts run from 0 to 14. Twelve are kept, newest first, so 14 leads, 3 is last, and 0, 1 and 2
  // are gone.
  for (int i = 0; i < 15; ++i) fifteen.push_back(RunRecords::encode(session("d", i)));
  const RunSessionLog capped = RunSessionLog::decode(logWith({{"d", fifteen}}));
  ASSERT_EQ(capped.games.at("d").size(), 12u);
  EXPECT_EQ(capped.games.at("d").front().started(), Date{14});
  EXPECT_EQ(capped.games.at("d").back().started(), Date{3});
}

TEST(RunSessionLog, KeepsSixtyGamesAndTwelvePlaysEach) {
  std::map<std::string, std::vector<json>> games;
  // One game more than the sixty that fit. The starts are 100 to 160, so g0 has the earliest play
  // and is the one dropped, together with its dismissal.
  for (int i = 0; i < 61; ++i)
    games["g" + std::to_string(i)] = {RunRecords::encode(session("g" + std::to_string(i), 100 + i))};
  json text = logWith(games);
  text["dismissed"] = {{"g0", 1.0}, {"g5", 2.0}};
  const RunSessionLog read = RunSessionLog::decode(text);
  EXPECT_EQ(read.games.size(), 60u);
  EXPECT_FALSE(read.games.contains("g0"));
  EXPECT_FALSE(read.dismissed.contains("g0"));
  EXPECT_TRUE(read.dismissed.contains("g5"));

  RunSessionLog log;
  // Starts 0 to 11 fill the list; adding 50 puts it in front and pushes out 0.
  for (int i = 0; i < 12; ++i) log.add(session("x", i));
  log.add(session("x", 50));
  ASSERT_EQ(log.games.at("x").size(), 12u);
  EXPECT_EQ(log.games.at("x").front().started(), Date{50});
  EXPECT_EQ(log.games.at("x").back().started(), Date{1});

  // The game just added is not spared when its start is the earliest.
  RunSessionLog full = read;
  // The games held start at 101 or later, so a start of 1 makes the new game the earliest and it
  // is dropped at once.
  full.add(session("late", 1));
  EXPECT_FALSE(full.games.contains("late"));
  EXPECT_EQ(full.games.size(), 60u);
}

TEST(RunSessionLog, RemapMergesGamesUnderTheNewId) {
  RunSessionLog log;
  log.schema = 0;
  // A gets the even starts 0 to 14 and B the odd ones 1 to 15, so a correct merge has to
  // interleave them and not just append one list to the other.
  for (int i = 0; i < 8; ++i) {
    log.add(session("A", i * 2));
    log.add(session("B", i * 2 + 1));
  }
  // Ids mapped to themselves change nothing, not even the schema of 0; the real move below returns
  // schema 1.
  EXPECT_EQ(log.remapped({{"A", "A"}, {"B", "B"}}), log);
  log.dismissed = {{"A", Date{9}}, {"B", Date{4}}};
  const RunSessionLog merged = log.remapped({{"A", "B"}});
  EXPECT_EQ(merged.schema, 1);
  ASSERT_EQ(merged.games.size(), 1u);
  const auto& list = merged.games.at("B");
  // Sixteen plays meet under B and the limit of twelve applies again, leaving 15 down to 4.
  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list.front().started(), Date{15});
  EXPECT_EQ(list.back().started(), Date{4});
  for (const RunSession& s : list) EXPECT_EQ(s.context.gameID, "B");
  // Both games had a dismissal; the later one, 9, stays, though it belonged to the id that was
  // given up.
  EXPECT_EQ(merged.dismissed, (std::map<std::string, Date>{{"B", Date{9}}}));
}

}  // namespace
}  // namespace ombrel
