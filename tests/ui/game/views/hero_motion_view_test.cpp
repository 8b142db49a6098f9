// The hero panel's moves on the page as the player sees them, stepped through the motion
// layer's own clock (MotionValue::seek) rather than waited for.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/qt/qt_testing.h"
#include "ui/game/game_page_cards.h"
#include "ui/game/game_page_view.h"
#include "ui/game/launch_capsule.h"
#include "ui/game/primary_morph.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/motion_value.h"

namespace ombrel {
namespace {

using Row = HeroMotion::Row;

// The title is built from the id before the id is moved into the item, so those lines can't trade
// places. Only a playing state gets the show-game action; installed and starting both get Play,
// and a test that needs a disabled button sets the primary itself.
GameItem game(std::string id, GameState state = GameState::installed()) {
  GameItem item;
  item.title = "Lantern " + id;
  item.id = std::move(id);
  item.origin = Origin::added;
  item.inLibrary = true;
  item.state = std::move(state);
  item.primary = item.state.is<GameState::Playing>() ? PrimaryAction::showGame()
                                                     : PrimaryAction::play();
  return item;
}

// The page is handed to the canvas with setParent, so Qt deletes it with the canvas and the raw
// pointer is good for as long as the rig lives. The environment is provided before the canvas is
// shown, so the page's first showing already follows the Reduce Motion setting under test.
struct PageRig {
  explicit PageRig(bool reduceMotion) {
    testing::qtApp();
    page = new GamePageView(GamePageCalls{});
    canvas.resize(900, 520);
    page->setParent(&canvas);
    page->setGeometry(canvas.rect());
    // The desktop's settings, not a demo scene's: the moves run.
    Environment environment;
    environment.systemReduceMotion = reduceMotion;
    Environment::provide(&canvas, environment);
    canvas.show();
    QApplication::processEvents();
  }
  // The event loop does not run in between, so nothing moves but what the test seeks.
  void apply(const GameItem& item, const ViewState& state = {}) {
    // The last argument asks for the regular form; the compact capsule's test calls the page's own
    // apply with true instead.
    page->apply(item, state, false);
  }
  QWidget canvas;
  GamePageView* page;
};

// A different id is what makes the second apply a change of game. The fade runs from 1 down to 0,
// and reaching its end also lets go of the old stack, with no turn of the event loop needed.
TEST(HeroMotionView, AnotherGameFadesTheOldStackOutWhileTheNewRowsRevealInOrder) {
  PageRig rig(false);
  rig.apply(game("a"));
  rig.apply(game("b"));
  ASSERT_NE(rig.page->fadingStack(), nullptr);
  MotionValue& fade = rig.page->stackFadeMotion();
  fade.seek(0.06);
  EXPECT_GT(fade.value(), 0);
  EXPECT_LT(fade.value(), 1);
  fade.seek(0.12);
  EXPECT_EQ(fade.value(), 0);
  EXPECT_EQ(rig.page->fadingStack(), nullptr);

  // The rows start hidden and come in one after another: the title after the tag row.
  for (const Row row : {Row::tag, Row::actions}) {
    ASSERT_TRUE(rig.page->rowMotion(row).animating());
    rig.page->rowMotion(row).seek(0);
    EXPECT_EQ(rig.page->rowShown(row), 0);
  }
  // Both rows are put at the same moment, 0.2 s, so the title can only lag because it begins
  // later. The order is checked without fixing the length of the stagger.
  rig.page->rowMotion(Row::tag).seek(0.2);
  rig.page->rowMotion(Row::title).seek(0.2);
  EXPECT_GT(rig.page->rowShown(Row::tag), rig.page->rowShown(Row::title));
  for (const Row row : {Row::tag, Row::frameRates, Row::title, Row::summary, Row::caveat,
                        Row::actions}) {
    // Five seconds is past the last row's delay and fade. The summary and caveat rows are held to
    // 1 as well, though this game sets neither a note nor a caveat.
    rig.page->rowMotion(row).seek(5);
    EXPECT_EQ(rig.page->rowShown(row), 1);
  }
}

TEST(HeroMotionView, APhaseChangeCarriesTheActionPartInAndLeavesTheRestAlone) {
  PageRig rig(false);
  rig.apply(game("a"));
  // The first game's own reveal is finished here. Left running, it would keep the title row
  // animating and the checks after the phase change couldn't tell the two moves apart.
  for (const Row row : {Row::tag, Row::frameRates, Row::title, Row::summary, Row::caveat,
                        Row::actions})
    rig.page->rowMotion(row).seek(5);
  // Same id, new state: the page takes it as a phase of the shown game, so no old stack fades and
  // only the action row starts again from 0.
  rig.apply(game("a", GameState::playing(Date::now())));
  EXPECT_EQ(rig.page->fadingStack(), nullptr);
  EXPECT_EQ(rig.page->rowShown(Row::title), 1);
  EXPECT_FALSE(rig.page->rowMotion(Row::title).animating());
  ASSERT_TRUE(rig.page->rowMotion(Row::actions).animating());
  rig.page->rowMotion(Row::actions).seek(0);
  EXPECT_EQ(rig.page->rowShown(Row::actions), 0);
  rig.page->rowMotion(Row::actions).seek(0.32);
  EXPECT_EQ(rig.page->rowShown(Row::actions), 1);
}

TEST(HeroMotionView, ReduceMotionDropsTheFadeOutAndThePhaseMove) {
  PageRig rig(true);
  rig.apply(game("a"));
  rig.apply(game("b"));
  EXPECT_EQ(rig.page->fadingStack(), nullptr);
  // The reveal keeps a short fade without its stagger, as every reveal of the kit does.
  for (const Row row : {Row::tag, Row::frameRates, Row::title, Row::summary, Row::caveat,
                        Row::actions}) {
    // One standard duration is enough for every row only because nothing is staggered; a delayed
    // row would still be below 1 here.
    rig.page->rowMotion(row).seek(Motion::standard.duration);
    EXPECT_EQ(rig.page->rowShown(row), 1);
  }
  rig.apply(game("b", GameState::playing(Date::now())));
  // Read without a seek: the action row has to be in place as soon as apply returns.
  EXPECT_EQ(rig.page->rowShown(Row::actions), 1);
  EXPECT_FALSE(rig.page->rowMotion(Row::actions).animating());
}

// The step is an index from 0 into the three steps below and isn't checked, so it must stay under
// 3. The capsule counts from one: stepOf(1) reads as "2 of 3".
LaunchProgress stepOf(std::size_t step) {
  LaunchProgress progress;
  progress.steps = {LaunchProgress::Step::installingEngine(), LaunchProgress::Step::preparingShaders(),
                    LaunchProgress::Step::startingGame()};
  progress.current = progress.steps[step];
  progress.startedAt = Date::now();
  return progress;
}

TEST(HeroMotionView, PlayStretchesTheButtonIntoTheLaunchCapsuleAndBack) {
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "Reduce Motion" : "motion");
    PageRig rig(reduced);
    rig.apply(game("a"));
    // Pending layout is let through first, so the width taken below is the button's resting one,
    // which the way back is measured against.
    QApplication::processEvents();
    QWidget* button = rig.page->mainButton();
    ASSERT_NE(button, nullptr);
    const int buttonWidth = button->width();
    LaunchCapsule* capsule = rig.page->cards()->capsule();
    const int capsuleWidth = capsule->sizeHint().width();
    // With equal widths nothing could lie strictly between them, and the halfway checks would fail
    // whatever the morph did.
    ASSERT_NE(buttonWidth, capsuleWidth);

    rig.apply(game("a", GameState::starting(stepOf(0))));
    PrimaryMorph* morph = rig.page->morph();
    ASSERT_NE(morph, nullptr);
    EXPECT_TRUE(capsule->isVisibleTo(rig.page));
    if (reduced) {
      // A plain swap.
      EXPECT_FALSE(morph->morphing());
      EXPECT_EQ(capsule->width(), capsuleWidth);
      // With no morph running there is nothing to seek, so the rest of the round is for the moving
      // case only.
      continue;
    }
    // The capsule starts where the button was and reaches its own width on the morph timing.
    ASSERT_TRUE(morph->morphing());
    morph->progress().seek(0);
    EXPECT_EQ(capsule->width(), buttonWidth);
    morph->progress().seek(Motion::morph.duration / 2);
    QApplication::processEvents();
    // The smaller and larger width are worked out, so the check holds whichever of the two is
    // wider.
    EXPECT_GT(capsule->width(), std::min(buttonWidth, capsuleWidth));
    EXPECT_LT(capsule->width(), std::max(buttonWidth, capsuleWidth));
    testing::savePicture(rig.canvas, "game_page_morph_half");
    morph->progress().seek(Motion::morph.duration);
    QApplication::processEvents();
    EXPECT_FALSE(morph->morphing());
    EXPECT_EQ(capsule->width(), capsuleWidth);
    testing::savePicture(rig.canvas, "game_page_morph_capsule");

    // The launch ends: the capsule flows back into the button.
    rig.apply(game("a"));
    // The same morph object serves the way back, with its progress starting over: 0 now means the
    // button at the capsule's width, and the end means its own.
    ASSERT_TRUE(morph->morphing());
    morph->progress().seek(0);
    EXPECT_EQ(button->width(), capsuleWidth);
    morph->progress().seek(Motion::morph.duration);
    QApplication::processEvents();
    EXPECT_EQ(button->width(), buttonWidth);
  }
}

TEST(HeroMotionView, TheCompactCapsulesStepNumberRollsUpAsAStepPasses) {
  PageRig rig(false);
  GameItem item = game("a", GameState::starting(stepOf(0)));
  rig.page->apply(item, {}, true);
  LaunchCapsule* capsule = rig.page->cards()->capsule();
  // The morph from the button is finished first, so the count's roll is the only move left to look
  // at.
  rig.page->morph()->progress().seek(5);
  QApplication::processEvents();
  EXPECT_EQ(capsule->labelText().toStdString(), "Starting  1 of 3");
  item.state = GameState::starting(stepOf(1));
  rig.page->apply(item, {}, true);
  // The label holds the new count at once; the old one lives on only as the leaving count until
  // the roll ends, which then empties it.
  EXPECT_EQ(capsule->labelText().toStdString(), "Starting  2 of 3");
  ASSERT_EQ(capsule->leavingCount().toStdString(), "1 of 3");
  capsule->countRoll().seek(0.1);
  EXPECT_GT(capsule->countRoll().value(), 0);
  EXPECT_LT(capsule->countRoll().value(), 1);
  testing::savePicture(rig.canvas, "game_page_capsule_rolling");
  capsule->countRoll().seek(5);
  EXPECT_TRUE(capsule->leavingCount().isEmpty());
}

// A count or percentage in a disabled main button's title rolls to its new value; the first
// title and an enabled button's title are simply there.
TEST(HeroMotionView, ADisabledButtonsChangingTitleRollsItsDigits) {
  PageRig rig(false);
  GameItem item = game("a");
  item.primary = PrimaryAction::disabled("Verifying 40%");
  rig.apply(item);
  PrimaryButton* button = rig.page->mainButton();
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isEnabled());
  ASSERT_NE(button->rollingTitle(), nullptr);
  // A progress of 1 means at rest, so a title that rolled in would read less than 1 here.
  EXPECT_EQ(button->rollingTitle()->progress().value(), 1) << "the first title is simply there";

  item.primary = PrimaryAction::disabled("Verifying 41%");
  rig.apply(item);
  // The button's own text doesn't wait for the roll: it is already the new title while the digits
  // are still moving.
  EXPECT_EQ(button->text().toStdString(), "Verifying 41%");
  ASSERT_NE(button->rollingTitle(), nullptr);
  EXPECT_EQ(button->rollingTitle()->text().toStdString(), "Verifying 41%");
  button->rollingTitle()->progress().seek(0.1);
  EXPECT_GT(button->rollingTitle()->progress().value(), 0);
  EXPECT_LT(button->rollingTitle()->progress().value(), 1);
  testing::savePicture(rig.canvas, "game_page_disabled_title_rolling");
  button->rollingTitle()->progress().seek(5);
  EXPECT_EQ(button->rollingTitle()->progress().value(), 1);

  // Enabled again: a plain title, and the next disabled title doesn't roll from an old one.
  item.primary = PrimaryAction::play();
  rig.apply(item);
  EXPECT_EQ(button->rollingTitle(), nullptr);
  item.primary = PrimaryAction::disabled("Verifying 42%");
  rig.apply(item);
  ASSERT_NE(button->rollingTitle(), nullptr);
  // Had the 41% title been kept through the enabled phase, this one would be rolling from it and
  // stand below 1.
  EXPECT_EQ(button->rollingTitle()->progress().value(), 1);
}

}  // namespace
}  // namespace ombrel
