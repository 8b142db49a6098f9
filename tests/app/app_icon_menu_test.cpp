/*
 * Checks the app icon's menu by building it from a recorded model state and comparing its item
 * texts, then by triggering items. Each test fills `model.state` first and builds the menu
 * afterwards. A chosen item goes through the shared `MenuActions` to the recording model or
 * presenter, where the test reads the calls made and questions shown.
 */
#include "app/app_icon_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "menu_test_support.h"
#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

using testing::itemTexts;
using testing::itemTitled;
using testing::menuGame;

const Date kNow = Date::fromUnixSeconds(1'800'000'000);

class AppIconMenuTest : public ::testing::Test {
 protected:
  AppIconMenuTest() { testing::qtApp(); }

  // Makes the actions on the first call and keeps them, so a test can build several menus over one
  // set of actions. The menu itself is new each time and belongs to the caller.
  std::unique_ptr<QMenu> build() {
    if (!actions) actions = MenuActions::make(model.bind(), presenter);
    return DockMenu::menu(model.state, actions);
  }

  // `hoursAgo` of 5 puts the last play at `kNow` minus 18,000 seconds; without a value
  // `lastPlayed` stays as `menuGame` left it.
  GameItem installed(std::string id, std::string title, std::optional<double> hoursAgo) {
    GameItem item = menuGame(std::move(id), std::move(title), GameState::installed());
    if (hoursAgo) item.lastPlayed = kNow.adding(-*hoursAgo * 3600);
    return item;
  }

  testing::RecordingModel model;
  std::shared_ptr<testing::RecordingPresenter> presenter =
      std::make_shared<testing::RecordingPresenter>();
  std::shared_ptr<MenuActions> actions;
};

TEST_F(AppIconMenuTest, NothingToPlayLeavesAddAGameAlone) {
  model.state.games = {menuGame("n", "Not Here", GameState::notInstalled())};
  EXPECT_EQ(itemTexts(*build()), std::vector<std::string>{"Add a Game…"});
}

TEST_F(AppIconMenuTest, SixGamesGiveTheFiveLatestThenAddAGame) {
  // Listed out of order on purpose of the sort: the hours 1, 2, 3, 4, 5 give Bravo, Echo, Delta,
  // Foxtrot, Alpha. Charlie has no last play, so it ranks behind them and falls outside the five.
  model.state.games = {installed("a", "Alpha", 5),
                       installed("b", "Bravo", 1),
                       installed("c", "Charlie", std::nullopt),
                       installed("d", "Delta", 3),
                       installed("e", "Echo", 2),
                       installed("f", "Foxtrot", 4)};
  EXPECT_EQ(itemTexts(*build()),
            (std::vector<std::string>{"Play Bravo", "Play Echo", "Play Delta", "Play Foxtrot",
                                      "Play Alpha", "—", "Add a Game…"}));
}

TEST_F(AppIconMenuTest, RunningGamesGetShowAndStopAndAClosingOneOnlyForceStop) {
  GameItem closing = menuGame("c", "Closing Time", GameState::playing(kNow));
  closing.closingSince = kNow;
  model.state.games = {menuGame("r", "Rock & Roll", GameState::playing(kNow)), closing};
  // Qt reads a single `&` in an action's text as a mnemonic mark, so the title's ampersand has to
  // arrive doubled.
  EXPECT_EQ(itemTexts(*build()),
            (std::vector<std::string>{"Show Rock && Roll", "Stop Rock && Roll…",
                                      "Force Stop Closing Time…", "—", "Add a Game…"}));
}

TEST_F(AppIconMenuTest, ItemsCarryNoShortcutsAndAreEnabled) {
  model.state.games = {menuGame("r", "Rock", GameState::playing(kNow)), installed("a", "Alpha", 1)};
  auto menu = build();
  ASSERT_FALSE(menu->actions().isEmpty());
  for (QAction* action : menu->actions()) {
    EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
    if (!action->isSeparator()) {
      EXPECT_TRUE(action->isEnabled());
    }
  }
}

TEST_F(AppIconMenuTest, ChosenItemsRunThroughTheMenuActionsEvenOnceTheMenuIsGone) {
  model.state.games = {menuGame("r", "Rock", GameState::playing(kNow)), installed("a", "Alpha", 1)};
  struct Case {
    QString item;
    std::vector<std::string> calls;
    std::size_t questions;
  };
  const std::vector<Case> cases{{"Show Rock", {"showGame:r"}, 0},
                                {"Play Alpha", {"play:a"}, 0},
                                {"Add a Game…", {"addGame"}, 0},
                                {"Stop Rock…", {}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.toStdString());
    // Model and presenter outlive each round, so their records are emptied to leave just this
    // case's calls and questions.
    model.calls.clear();
    presenter->shown.clear();
    auto menu = build();
    QAction* item = itemTitled(*menu, c.item);
    ASSERT_NE(item, nullptr);
    item->trigger();
    // The menu and its `QAction` go before the queued work runs; work tied to their lifetime would
    // be lost here, and the calls below would be missing.
    menu.reset();
    testing::runQueued();
    EXPECT_EQ(model.calls, c.calls);
    EXPECT_EQ(presenter->shown.size(), c.questions);
  }
  // Unlike the calls and questions, activations are not reset in the loop: this is the sum over
  // all four cases, and Stop accounts for the one.
  EXPECT_EQ(presenter->activations, 1) << "the stop question brings the app forward";
}

// The Dock's Play goes the menu actions' way: while other work blocks the game, the press is told
// with that work's name, and nothing starts.
TEST_F(AppIconMenuTest, APlayThatWorkBlocksIsToldRatherThanStarted) {
  model.state.games = {installed("a", "Alpha", 1)};
  model.blockers["a"] = "Setting up Steam";
  auto menu = build();
  QAction* item = itemTitled(*menu, "Play Alpha");
  ASSERT_NE(item, nullptr);
  item->trigger();
  menu.reset();
  testing::runQueued();
  EXPECT_TRUE(model.calls.empty());
  ASSERT_EQ(presenter->shown.size(), 1u);
  EXPECT_EQ(presenter->shown[0].message, "Alpha didn’t start");
  EXPECT_EQ(presenter->shown[0].informative,
            "Setting up Steam isn’t finished yet. You can start Alpha once it has finished.");
  EXPECT_EQ(presenter->activations, 1);
}

}  // namespace
}  // namespace ombrel
