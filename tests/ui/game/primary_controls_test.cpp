/*
 * Runs hand-built games through the two functions that choose a game's main button and its
 * optional secondary button, and compares the returned values. The main button follows the primary
 * action unless the state needs attention; then an issue's recovery takes over, looked up first in
 * the view state and next in the row's own issue. The secondary button depends on the game's
 * state, its store and the activities in the view state. An empty optional means no button.
 */
#include "ui/game/primary_controls.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using PrimaryControls::Main;
using PrimaryControls::Secondary;

// The id g1 and the title are fixed because later expectations rely on them: activity scopes are
// matched against the id, and the accessible labels contain the title.
GameItem game(GameState state, PrimaryAction primary, std::optional<Store> store = {}) {
  GameItem item;
  item.id = "g1";
  item.title = "Lantern Lane";
  item.state = std::move(state);
  item.primary = std::move(primary);
  item.store = store;
  return item;
}

Issue issue(std::string id, Recovery recovery) {
  Issue made;
  made.id = std::move(id);
  made.recovery = std::move(recovery);
  return made;
}

TEST(PrimaryControls, MainButtonByPrimaryAction) {
  struct Case {
    PrimaryAction primary;
    bool blocked;
    std::optional<std::string> title;
    std::string label;
    bool enabled, glow, returnKey;
  };
  // The label is expected empty where the title already names the game (Show Lantern Lane) and
  // where the button is disabled. Play alone glows, while play and showGame are both the default
  // action. A blocked store setup yields no button, unlike a disabled action, which keeps its
  // title.
  const Case cases[] = {
      {PrimaryAction::setUpStore(Store::steam), false, "Set Up Steam",
       "Set Up Steam for Lantern Lane", true, false, false},
      {PrimaryAction::setUpStore(Store::steam), true, std::nullopt, "", false, false, false},
      {PrimaryAction::disabled("Copying 42%"), false, "Copying 42%", "", false, false, false},
      {PrimaryAction::install(), false, "Install", "Install Lantern Lane", true, false, false},
      {PrimaryAction::bringOver(), false, "Bring It Over", "Bring Lantern Lane over", true, false,
       false},
      {PrimaryAction::play(), false, "Play", "Play Lantern Lane", true, true, true},
      {PrimaryAction::showGame(), false, "Show Lantern Lane", "", true, false, true},
      {PrimaryAction::locate(), false, "Locate…", "Locate Lantern Lane", true, false, false},
      {PrimaryAction::none(), false, std::nullopt, "", false, false, false},
  };
  for (const Case& c : cases) {
    const auto main =
        PrimaryControls::mainButton(game(GameState::installed(), c.primary), {}, {}, c.blocked);
    // A mismatch ends the test here, so c.title is dereferenced below only when it holds a value.
    // The kind is printed as a number because the title may be absent.
    ASSERT_EQ(main.has_value(), c.title.has_value()) << int(c.primary.kind);
    if (!main) continue;
    EXPECT_EQ(main->title, *c.title);
    EXPECT_EQ(main->accessibleName, c.label);
    EXPECT_EQ(main->enabled, c.enabled) << *c.title;
    EXPECT_EQ(main->glow, c.glow) << *c.title;
    EXPECT_EQ(main->defaultAction, c.returnKey) << *c.title;
  }
}

TEST(PrimaryControls, RecoveryComesFirstOnlyWhileTheGameNeedsAttention) {
  ViewState view;
  view.issues = {issue("i1", Recovery::of(Recovery::Kind::repairEngine))};
  const auto named = PrimaryControls::mainButton(
      game(GameState::needsAttention("i1"), PrimaryAction::play()), view, {}, false);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->press, Main::Press::resolveIssue);
  EXPECT_EQ(named->issueID, "i1");
  EXPECT_FALSE(named->glow);

  // An id no issue carries falls back to the row's issue.
  const auto fallback = PrimaryControls::mainButton(
      game(GameState::needsAttention("gone"), PrimaryAction::play()), view,
      issue("row", Recovery::of(Recovery::Kind::repairEngine)), false);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->issueID, "row");

  // A recovery without a title falls back to the main action.
  const auto untitled = PrimaryControls::mainButton(
      game(GameState::needsAttention("gone"), PrimaryAction::play()), view,
      issue("row", Recovery::of(Recovery::Kind::none)), false);
  ASSERT_TRUE(untitled);
  EXPECT_EQ(untitled->title, "Play");

  // Another state never shows the recovery, even with a row issue.
  const auto installed = PrimaryControls::mainButton(
      game(GameState::installed(), PrimaryAction::play()), view, view.issues[0], false);
  EXPECT_EQ(installed->press, Main::Press::perform);
}

TEST(PrimaryControls, SecondaryButton) {
  ActivityItem first;
  first.id = "a1";
  first.scope = ActivityItem::Scope::game("g1");
  first.cancellable = true;
  ActivityItem other = first;
  other.id = "a0";
  other.scope = ActivityItem::Scope::game("g2");
  ViewState view;
  // The other game's activity comes first and is cancellable too, so expecting a1 shows that the
  // match goes by scope, not position.
  view.activities = {other, first};
  const GameItem importing = game(GameState::importing(0.2), PrimaryAction::none());
  EXPECT_EQ(PrimaryControls::secondaryButton(importing, view),
            (Secondary{"Cancel", Secondary::Press::cancelTask, "a1"}));
  // The view holds copies, so this leaves first unchanged and the a2 copied from it is still
  // cancellable. No Cancel is expected all the same: the game's first activity decides, and a
  // later one doesn't stand in for it.
  view.activities[1].cancellable = false;
  ActivityItem later = first;
  later.id = "a2";
  view.activities.push_back(later);
  EXPECT_EQ(PrimaryControls::secondaryButton(importing, view), std::nullopt);

  EXPECT_EQ(PrimaryControls::secondaryButton(
                game(GameState::downloading(0.2), PrimaryAction::none(), Store::steam), {}),
            (Secondary{"Show Steam", Secondary::Press::bringStoreToFront, {}}));
  EXPECT_EQ(PrimaryControls::secondaryButton(
                game(GameState::downloading(0.2), PrimaryAction::none()), {}),
            std::nullopt);
  EXPECT_EQ(PrimaryControls::secondaryButton(
                game(GameState::installed(), PrimaryAction::play(), Store::steam), {}),
            std::nullopt);
}

}  // namespace
}  // namespace ombrel
