/*
 * Opens each demo scene of the game check sheet and compares what it shows with a table of
 * expected answers. A row gives the typed text, the state of the lookup, and what the local answer
 * and the card should hold. The table and the scene list are walked by one index, so they must
 * keep the same order. Each scene is pictured once its row has been checked.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <optional>
#include <string>

#include "demo/demo_scenes.h"
#include "scene_pictures.h"
#include "ui/game/game_check_answer_card.h"
#include "ui/game/game_check_sheet.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

using Verdict = GameCheck::Verdict;
using LookupKind = GameCheckLookup::Kind;

// Exactly one sheet counts: none and several both give null, so the caller's assert catches a
// duplicate as well as an absent sheet.
GameCheckSheet* sheetOf(testing::ModelScene& shown) {
  const std::vector<GameCheckSheet*> sheets = testing::childrenOf<GameCheckSheet>(&shown.root());
  return sheets.size() == 1 ? sheets[0] : nullptr;
}

// Each scene's text stands in the field as typed, and the sheet answers it from what the app
// knows here; only the last one starts with Steam's answer.
TEST(GameCheckScenes, EachTypedTextGetsItsKindOfAnswer) {
  struct Case {
    const char* id;
    const char* typed;
    LookupKind lookup;
    // The answer the card shows; none for the empty sheet.
    std::optional<Verdict> verdict;
    // Compared with whether the answer lists any anti-cheat at all, not with which one.
    bool antiCheat;
    std::optional<std::int64_t> steamApp;
    // The card's title, where the scene fixes it.
    std::optional<std::string> title;
    // Compared even when empty, so a row without a line demands that the sheet offers none.
    std::optional<std::string> near;
  };
  const std::vector<Case> cases{
      {"game-check-r2-empty", "", LookupKind::idle, std::nullopt, false, std::nullopt,
       std::nullopt, std::nullopt},
      {"game-check-r2-works", "Overwatch", LookupKind::idle, Verdict::worksWithNotes, false,
       std::nullopt, std::nullopt, std::nullopt},
      {"game-check-r2-matches", "dark souls", LookupKind::idle, Verdict::unknown, false,
       std::nullopt, std::nullopt, std::nullopt},
      {"game-check-r2-anticheat", "valorant", LookupKind::idle, Verdict::doesntWork, true,
       std::nullopt, "VALORANT", std::nullopt},
      {"game-check-r2-link", "https://store.steampowered.com/app/1245620/ELDEN_RING/",
       LookupKind::idle, Verdict::worksWithNotes, true, 1245620, "ELDEN RING", std::nullopt},
      {"game-check-r2-typo", "Valorent", LookupKind::idle, Verdict::doesntWork, true,
       std::nullopt, "VALORANT", "No game is called “Valorent”. The closest:"},
      {"game-check-r2-unknown", "Zarnox Tactics", LookupKind::idle, Verdict::unknown, false,
       std::nullopt, "Zarnox Tactics", std::nullopt},
      {"game-check-r2-steam", "content warning", LookupKind::answer, std::nullopt, false,
       std::nullopt, "Content Warning", std::nullopt},
  };
  const std::vector<DemoScene> scenes = DemoScenes::gameCheck();
  ASSERT_EQ(scenes.size(), cases.size());
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const Case& expected = cases[index];
    SCOPED_TRACE(expected.id);
    EXPECT_EQ(scenes[index].id, expected.id);
    testing::ModelScene shown(expected.id);
    GameCheckSheet* sheet = sheetOf(shown);
    ASSERT_NE(sheet, nullptr);
    // Letter case and spelling as typed; the empty sheet holds no blanks either.
    EXPECT_EQ(sheet->field()->text().toStdString(), expected.typed);
    EXPECT_EQ(sheet->model().lookup().kind, expected.lookup);
    const GameCheckSheetModel::Local local = sheet->model().localAnswer();
    // The last row skips these checks because its answer comes from the lookup. Its empty verdict
    // therefore says nothing about the local answer.
    if (expected.lookup == LookupKind::idle) {
      // Has to stop the test on a mismatch: the verdict is dereferenced below whenever an answer
      // exists.
      ASSERT_EQ(local.answer.has_value(), expected.verdict.has_value());
      if (local.answer) {
        EXPECT_EQ(local.answer->verdict, *expected.verdict);
        EXPECT_EQ(!local.answer->antiCheats.empty(), expected.antiCheat);
        EXPECT_EQ(local.answer->steamAppID, expected.steamApp);
      }
      EXPECT_EQ(local.nearLine, expected.near);
    }
    // A title or a verdict in the row is enough to expect a card. The empty sheet has neither and
    // shows none, "Overwatch" has only a verdict, and "content warning" has only a title.
    EXPECT_EQ(sheet->card() != nullptr, expected.title.has_value() || expected.verdict.has_value());
    if (expected.title) {
      ASSERT_NE(sheet->card(), nullptr);
      EXPECT_EQ(sheet->card()->titleText()->text(), *expected.title);
    }
    shown.picture();
  }
}

}  // namespace
}  // namespace ombrel
