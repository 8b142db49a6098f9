// The players' report board: lenient reading of games, chips, suggestions and frame rates,
// merging one game, the texts, and the views the rest of the app reads it through.
#include "community/report_board.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "community/board_views.h"

namespace ombrel {
namespace {

// Uses EXPECT because ASSERT can only return from a void function. On a failed decode the caller
// gets an empty board, so the test goes on and reports its own mismatch instead of reading an
// empty optional.
ReportBoard read(const std::string& text) {
  auto board = ReportBoard::decoded(text);
  EXPECT_TRUE(board) << text;
  return board.value_or(ReportBoard{});
}

TEST(ReportBoard, LenientReading) {
  // The -3 is raised to 0 before adding up, so the game has 0 + 2 + 0 = 2 reports. The entry
  // without an appID is dropped, and the board's total, not given here, is the sum over the games
  // kept.
  const ReportBoard one =
      read(R"({"games":[{"appID":440,"great":-3,"playable":2},{"title":"no id"}]})");
  ASSERT_EQ(one.games.size(), 1u);
  EXPECT_EQ(one.games[0].great, 0);
  EXPECT_EQ(one.games[0].reports, 2);
  EXPECT_EQ(one.reports, 2);
  EXPECT_EQ(read(R"({"games":[]})"), ReportBoard{});
  // An empty "games" list is a valid empty board, but a document without the list is refused
  // outright.
  EXPECT_FALSE(ReportBoard::decoded(R"({"reports":3})"));
  EXPECT_FALSE(ReportBoard::decoded("[1]"));
  EXPECT_FALSE(ReportBoard::decoded("not json"));
  // A count that is given is kept even when the answers add up to less.
  EXPECT_EQ(read(R"({"games":[{"appID":1,"great":5,"reports":7}]})").games[0].reports, 7);
  // A chip missing a count, or holding text, is left out; negative counts stay as read.
  const ReportBoard chips = read(
      R"({"games":[{"appID":1,"chips":[{"chip":"M1","great":1,"playable":0},
        {"chip":"M2","great":-1,"playable":0,"problems":0},{"chip":3,"great":1,"playable":1,"problems":1}]}]})");
  // M1 lacks "problems" and the third entry has a number for its name, so only M2 is left. Its -1
  // is kept, unlike a game's own counts, which stop at 0.
  ASSERT_EQ(chips.games[0].chips.size(), 1u);
  EXPECT_EQ(chips.games[0].chips[0].great, -1);
}

TEST(ReportBoard, SuggestionsAndFrameRatesOfAGame) {
  // Game 1 has both sections but with empty lists; game 2 mixes good entries with ones that break
  // a single rule each.
  const ReportBoard board = read(R"({"games":[
    {"appID":1,"suggested":{"settings":[]},"frames":{"chips":[]}},
    {"appID":2,"suggested":{"settings":[{"line":"Game Mode: On","good":4,"problems":-4},
                                        {"line":"Raw mouse input: On","good":3,"problems":"x"},
                                        {"good":3}]},
     "frames":{"chips":[{"chip":"M1","players":4,"fps":60},{"chip":"M2","players":5},
                        {"chip":"M3","players":2,"fps":60},{"chip":"M4","players":3,"fps":60,"low":0},
                        {"chip":"M4 Pro","players":3,"fps":1001},{"chip":"M1","players":9,"fps":1,"low":1000}]}}]})");
  // A section with nothing in it counts as absent, and it stays absent when written instead of
  // turning into null or an empty list.
  EXPECT_FALSE(board.games[0].suggested);
  EXPECT_FALSE(board.games[0].frames);
  const nlohmann::json written = nlohmann::json::parse(board.encoded());
  EXPECT_FALSE(written["games"][0].contains("suggested"));
  EXPECT_FALSE(written["games"][0].contains("frames"));
  const ReportBoard::Game& game = board.games[1];
  ASSERT_TRUE(game.suggested);
  // Only the entry without a "line" is dropped. A "problems" of -4 or of the text "x" becomes 0
  // and the line itself is kept.
  ASSERT_EQ(game.suggested->settings.size(), 2u);
  EXPECT_EQ(game.suggested->settings[0].problems, 0);
  EXPECT_EQ(game.suggested->settings[1].problems, 0);
  EXPECT_EQ(game.suggested->reports, 0);
  ASSERT_TRUE(game.frames);
  // Of six entries three stay: M1 at 60, M4 and the second M1. M2 has no fps, M3 has 2 players
  // where 3 are enough, and M4 Pro's 1001 is too high. M4 loses only its "low" of 0, while a low
  // of 1000 is still accepted.
  ASSERT_EQ(game.frames->chips.size(), 3u);
  EXPECT_EQ(game.frames->chips[1].chip, "M4");
  EXPECT_EQ(game.frames->chips[1].low, std::nullopt);
  EXPECT_EQ(game.frames->chips[2].low, 1000);
  // The first entry of the family gives the line; letter case counts; "Other" gets none.
  EXPECT_EQ(game.frames->line("M1")->fps, 60);
  EXPECT_FALSE(game.frames->line("m1"));
  EXPECT_FALSE(game.frames->line("Other"));
  // Written back, the board reads the same.
  EXPECT_EQ(ReportBoard::decoded(board.encoded()), board);
}

TEST(ReportBoard, MergingReplacesInPlaceOrAppends) {
  // The total of 99 is deliberately not the sum of the games, which is 2, so the checks below can
  // tell a recount from a total carried over.
  ReportBoard board = ReportBoard::make(
      {ReportBoard::Game::make(1, "A", 1, 0, 0, std::nullopt, 0, {{"M1", 1, 0, 0}}),
       ReportBoard::Game::make(2, "B", 0, 1, 0, std::nullopt, 0, {})},
      99, 7, 1000);
  // The total is recounted from the games: 5 + 5 for the new "A" plus 1 for "B" gives 11. The
  // reporters and the time are carried over, and the old M1 chip goes with the game it belonged
  // to.
  const ReportBoard replaced =
      board.merging(ReportBoard::Game::make(1, "A", 5, 5, 0, std::nullopt, 9, {}));
  EXPECT_EQ(replaced.games[0].appID, 1);
  EXPECT_EQ(replaced.games[0].reports, 10);
  EXPECT_TRUE(replaced.games[0].chips.empty());
  EXPECT_EQ(replaced.reports, 11);
  EXPECT_EQ(replaced.reporters, 7);
  EXPECT_EQ(replaced.now, 1000);
  // merging returns a new board and leaves the original as it was, so this one still counts the
  // first "A": 1 + 1 + 1 = 3.
  const ReportBoard appended =
      board.merging(ReportBoard::Game::make(3, "C", 1, 0, 0, std::nullopt, 0, {}));
  EXPECT_EQ(appended.games.back().appID, 3);
  EXPECT_EQ(appended.reports, 3);
}

TEST(ReportBoard, Texts) {
  const auto game = ReportBoard::Game::make(
      1, "A", 12, 3, 1, std::nullopt, 0, {{"M1", 12, 0, 0}, {"M3", 0, 0, 0}, {"M2 Pro", 0, 2, 1}});
  EXPECT_EQ(ReportBoard::playersText(&game), "Players: Great 12 · Playable 3 · Had problems 1");
  EXPECT_EQ(ReportBoard::playersText(nullptr), std::nullopt);
  // A game whose three counts are all zero gives no text, just like a null game; the single answer
  // below is enough for one.
  const auto none = ReportBoard::Game::make(1, "A", 0, 0, 0, std::nullopt, 0, {{"M1", 0, 0, 0}});
  EXPECT_EQ(ReportBoard::playersText(&none), std::nullopt);
  const auto single = ReportBoard::Game::make(1, "A", 0, 1, 0, std::nullopt, 0, {});
  EXPECT_TRUE(ReportBoard::playersText(&single));
  EXPECT_EQ(PlayerFrameRateLines::text({.chip = "M2 Pro", .players = 14, .fps = 58, .low = {}}),
            "On M2 Pro, 14 players shared a typical 58 frames a second.");
  EXPECT_EQ(PlayerFrameRateLines::text({.chip = "M2 Pro", .players = 14, .fps = 58, .low = 41}),
            "On M2 Pro, 14 players shared a typical 58 frames a second (1% low 41).");
}

TEST(ReportBoard, CountsSaturateRatherThanWrap) {
  // The largest 64-bit count plus 5 would overflow, which is undefined for signed integers in C++,
  // so the sum has to stop at the maximum.
  const ReportBoard board =
      read(R"({"games":[{"appID":1,"great":9223372036854775807,"playable":5}]})");
  EXPECT_EQ(board.games[0].reports, std::numeric_limits<std::int64_t>::max());
}

TEST(PlayerSettingRules, Lines) {
  struct Case {
    std::string line;
    std::optional<GameSettingValue> value;
  };
  // A line must match in letter case and in the space after the colon. "Off" stands for 0 as a
  // frame rate limit but for false as a switch, 90 is refused although it is a number, and the
  // upscaling choice is stored in lower case.
  const std::vector<Case> cases = {
      {"Frame rate limit: 60", GameSettingValue::integer(60)},
      {"Frame rate limit: Off", GameSettingValue::integer(0)},
      {"Frame rate limit: 90", std::nullopt},
      {"Frame rate limit:60", std::nullopt},
      {"frame rate limit: 60", std::nullopt},
      {"Upscaling: Quality", GameSettingValue::text("quality")},
      {"Game Mode: On", GameSettingValue::boolean(true)},
      {"Use DirectX 11: Off", GameSettingValue::boolean(false)},
      {"Game Mode: Yes", std::nullopt},
      {"Wallpaper: On", std::nullopt},
  };
  for (const Case& c : cases) {
    auto parsed = PlayerSettingRules::parse(c.line);
    EXPECT_EQ(parsed ? std::optional(parsed->second) : std::nullopt, c.value) << c.line;
  }
}

TEST(PlayerSettingRules, RowsTakeTheFirstAcceptableLineOfAKeyWithThreePlayers) {
  // The 60 line has 2 players, too few, so it does not claim its key and the later 30 line can.
  // "Game Mode: On" claims its key with exactly 3, which shuts out "Off" despite its 9. Rows keep
  // the order of the list.
  const BoardSuggestions suggestions{.settings = {{"Frame rate limit: 60", 2, 0},
                                                  {"Game Mode: On", 3, 0},
                                                  {"Game Mode: Off", 9, 0},
                                                  {"Frame rate limit: 30", 5, 1}},
                                     .reports = 9};
  const PlayerSettingSuggestions rows = PlayerSettingRules::rows(suggestions);
  ASSERT_EQ(rows.rows.size(), 2u);
  EXPECT_EQ(rows.rows[0].line, "Game Mode: On");
  EXPECT_EQ(rows.rows[0].players, 3);
  EXPECT_EQ(rows.rows[1].value, GameSettingValue::integer(30));
}

TEST(BoardViews, ReadTheBoardHeldNow) {
  auto held = std::make_shared<const ReportBoard>(read(
      R"({"games":[{"appID":440,"great":2,"chips":[{"chip":"Ryzen 7","great":2,"playable":0,"problems":0}],
          "suggested":{"settings":[{"line":"Game Mode: On","good":3}]}}]})"));
  // The lambda captures the pointer by reference, so the view asks again at each call. Resetting
  // the pointer further down must therefore empty both views at once, without building them anew.
  BoardCounts counts([&] { return held; });
  ASSERT_TRUE(counts.game(440));
  EXPECT_EQ(counts.game(440)->chips[0].chip, "Ryzen 7");
  EXPECT_FALSE(counts.game(570));
  BoardSuggestionsView suggestions([&] { return held; });
  ASSERT_TRUE(suggestions.suggested(440));
  EXPECT_EQ(suggestions.suggested(440)->rows.size(), 1u);
  held.reset();
  EXPECT_FALSE(counts.game(440));
  EXPECT_FALSE(suggestions.games());
}

}  // namespace
}  // namespace ombrel
