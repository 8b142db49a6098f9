/*
 * Checks the choices behind the library view: the order of the rows, the row selected by default,
 * the import candidate shown for a game and the issue shown on it. The order and the issues are
 * computed from hand-made values alone. Selection and candidates also need a library, because ids
 * from before a rename are first turned into current ones; useLibrary takes those pairs of old and
 * current id as its second argument.
 */
#include <gtest/gtest.h>

#include "view_builder_fixture.h"

namespace ombrel::testing {
namespace {

// The defaults describe a library game that was never played and has number 0; fields not named
// here keep GameItem's own defaults.
GameItem rowOf(std::string id, GameState state, std::optional<Date> lastPlayed = std::nullopt,
               std::int64_t number = 0, bool inLibrary = true) {
  GameItem item;
  item.id = std::move(id);
  item.state = std::move(state);
  item.lastPlayed = lastPlayed;
  item.number = number;
  item.inLibrary = inLibrary;
  return item;
}

std::vector<std::string> ids(const std::vector<GameItem>& rows) {
  std::vector<std::string> out;
  for (const GameItem& row : rows) out.push_back(row.id);
  return out;
}

// Decides by state first: "playing" leads despite its old date, and the catalogue row dated 999
// comes last. Installed rows go by latest date, 500 before 100, then undated ones by number and
// finally by id, which puts never-1a before never-1b although the input has them the other way
// round.
TEST(LibraryOrder, StatesRankBeforeDatesNumbersAndIDs) {
  const std::vector<GameItem> rows = {
      rowOf("crossover", GameState::inCrossOver(), Date{900}),
      rowOf("old", GameState::installed(), Date{100}),
      rowOf("never-2", GameState::installed(), std::nullopt, 2),
      rowOf("catalog", GameState::notInstalled(), Date{999}, 1, false),
      rowOf("yesterday", GameState::installed(), Date{500}),
      rowOf("never-1b", GameState::installed(), std::nullopt, 1),
      rowOf("never-1a", GameState::installed(), std::nullopt, 1),
      rowOf("downloading", GameState::downloading(0.5)),
      rowOf("catalog-0", GameState::notInstalled(), std::nullopt, 0, false),
      rowOf("playing", GameState::playing(Date{1})),
  };
  EXPECT_EQ(ids(ViewState::sortGames(rows)),
            (std::vector<std::string>{"playing", "downloading", "yesterday", "old", "never-1a",
                                      "never-1b", "never-2", "crossover", "catalog-0", "catalog"}));
}

TEST_F(ViewBuilderTest, DefaultSelectionFallsBackInOrder) {
  useLibrary({gameWith({.id = GameID{"a"}}), gameWith({.id = GameID{"b"}})},
             {{GameID{"old-b"}, GameID{"b"}}});
  const std::vector<GameItem> played = {rowOf("x", GameState::installed(), Date{1}),
                                        rowOf("y", GameState::installed(), Date{3}),
                                        rowOf("z", GameState::installed(), Date{3})};
  // "i" stands last on purpose: the rows before it are not installed, missing, or installed but
  // outside the library, so taking the first row would give the wrong answer.
  const std::vector<GameItem> unplayed = {
      rowOf("n", GameState::notInstalled()), rowOf("m", GameState::missing()),
      rowOf("c", GameState::installed(), std::nullopt, 0, false),
      rowOf("i", GameState::installed())};

  model->selectedID.set(GameID{"old-b"});
  // "b" isn't among the rows passed in, so a valid selection is judged by the library and not by
  // the rows.
  EXPECT_EQ(ViewState::defaultSelection(*model, played), "b") << "an old id yields the current one";
  model->selectedID.set(GameID{"removed"});
  EXPECT_EQ(ViewState::defaultSelection(*model, played), "y") << "latest, first on a tie";
  EXPECT_EQ(ViewState::defaultSelection(*model, unplayed), "i");
  EXPECT_EQ(ViewState::defaultSelection(*model, {rowOf("n", GameState::notInstalled())}), "n");
  EXPECT_EQ(ViewState::defaultSelection(*model, {}), std::nullopt);
}

TEST_F(ViewBuilderTest, ImportCandidatesPreferTheSameVolume) {
  useLibrary({gameWith({.id = GameID{"g"}})}, {{GameID{"old"}, GameID{"g"}}});
  const GameLibrary& library = model->library.get();
  struct Case {
    std::vector<ImportCandidate> imports;
    std::string winner;
  };
  // The third argument marks a candidate on the same volume. It outweighs the position in the
  // list; where both or neither have it, the first one wins. The id "old" in the first case must
  // land under "g" together with the other candidate.
  const std::vector<Case> cases = {
      {{crossOverCandidate("A", "g"), crossOverCandidate("B", "old", true)}, "B"},
      {{crossOverCandidate("A", "g", true), crossOverCandidate("B", "g")}, "A"},
      {{crossOverCandidate("A", "g"), crossOverCandidate("B", "g")}, "A"},
      {{crossOverCandidate("A", "g", true), crossOverCandidate("B", "g", true)}, "A"},
  };
  for (const Case& test : cases) {
    const auto byGame = ViewState::Context::candidatesOf(test.imports, {}, {}, library);
    ASSERT_EQ(byGame.size(), 1u);
    ASSERT_TRUE(byGame.contains("g")) << "keyed by the current id";
    EXPECT_EQ(byGame.at("g").bottleLabel(), test.winner);
  }
}

// A folder candidate is taken when a bringing-over activity names its id and no import has the
// game. The match uses the candidate's own id: for "old-h" an activity on "h" doesn't count, one
// on "old-h" does, and the result is still stored under "h".
TEST_F(ViewBuilderTest, FolderGamesCountOnlyWhileBroughtOverAndUnclaimed) {
  useLibrary({gameWith({.id = GameID{"g"}}), gameWith({.id = GameID{"h"}})},
             {{GameID{"old-h"}, GameID{"h"}}});
  const GameLibrary& library = model->library.get();
  const ImportCandidate folderG = crossOverCandidate("Folder", "g");
  const ImportCandidate folderH = crossOverCandidate("Folder", "old-h");
  const auto bringing = [](std::string id) {
    return activity("b", ActivityItem::Scope::game(std::move(id)), "Copy",
                    ActivityItem::Kind::bringingOver);
  };
  EXPECT_TRUE(ViewState::Context::candidatesOf({}, {folderG}, {}, library).empty());
  EXPECT_TRUE(ViewState::Context::candidatesOf(
                  {}, {folderG}, {activity("o", ActivityItem::Scope::game("g"))}, library)
                  .empty())
      << "only a bringing-over activity counts";
  EXPECT_EQ(ViewState::Context::candidatesOf({}, {folderG}, {bringing("g")}, library).size(), 1u);
  EXPECT_TRUE(ViewState::Context::candidatesOf({}, {folderH}, {bringing("h")}, library).empty())
      << "the activity must name the candidate's own id";
  EXPECT_TRUE(
      ViewState::Context::candidatesOf({}, {folderH}, {bringing("old-h")}, library).contains("h"));
  // Both sources offer "g" here, and the import keeps its place over the folder.
  const auto claimed = ViewState::Context::candidatesOf({crossOverCandidate("Import", "g")},
                                                        {folderG}, {bringing("g")}, library);
  EXPECT_EQ(claimed.at("g").bottleLabel(), "Import");
}

// Four issues give two entries: the engine's issue belongs to no game, and g2 comes after g1.
TEST(FirstIssues, FirstIssueOfEachGameWins) {
  const auto issue = issueOf;
  const auto byGame = ViewState::Context::firstIssues(
      {issue("e", ActivityItem::Scope::engine()), issue("g1", ActivityItem::Scope::game("g")),
       issue("g2", ActivityItem::Scope::game("g")), issue("h1", ActivityItem::Scope::game("h"))});
  ASSERT_EQ(byGame.size(), 2u);
  EXPECT_EQ(byGame.at("g").id, "g1");
  EXPECT_EQ(byGame.at("h").id, "h1");
}

}  // namespace
}  // namespace ombrel::testing
