/*
 * Checks two animations: a text block that rolls from its old text to a new one, and a fade that
 * brings a view in or takes it away. For both, a static look() maps progress to offsets and
 * opacities and is tested by table, while the widget tests start a motion and move its clock with
 * seek(), so nothing waits for real time. Motion needs a window on screen; before show() a change
 * takes effect at once. The environment on the window's root decides between full and reduced
 * motion.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <optional>

#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/presence_fade.h"
#include "ui/kit/rolling_text_block.h"

namespace ombrel {
namespace {

// The widget tests use this fixture for its application object; the two look() tables build no
// widgets and do without it.
class RollingPresenceTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::qtApp(); }
};

// A shown window under an environment that does or doesn't reduce motion. Only the system's
// value is set, so the window doesn't count as a demo scene.
struct Window {
  explicit Window(bool reduceMotion) {
    Environment environment;
    environment.systemReduceMotion = reduceMotion;
    Environment::provide(&root, environment);
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 0, 0, 0);
    root.resize(300, 120);
  }
  void show() {
    root.show();
    // Runs the layout now, so the widgets inside have their real sizes before a motion starts.
    root.layout()->activate();
  }
  QWidget root;
};

TEST(RollingTextBlockLook, OldTextLeavesUpwardsAndNewComesFromBelowOrBothFadeInPlace) {
  struct Case {
    const char* name;
    double progress;
    bool crossFade;
    RollingTextBlock::Look look;
  };
  // The four numbers are the old text's offset and opacity, then the new text's. Half way through
  // a travel of 12, the old text is 6 up, the new one still 6 below, and both are at half opacity.
  // A cross-fade keeps both offsets at 0.
  for (const Case& c : {
           Case{"start", 0, false, {0, 1, 12, 0}},
           Case{"half way", 0.5, false, {-6, 0.5, 6, 0.5}},
           Case{"end", 1, false, {-12, 0, 0, 1}},
           Case{"past the end holds", 1.5, false, {-12, 0, 0, 1}},
           Case{"cross-fade start", 0, true, {0, 1, 0, 0}},
           Case{"cross-fade half way", 0.5, true, {0, 0.5, 0, 0.5}},
       }) {
    SCOPED_TRACE(c.name);
    // A block 20 points high: the texts travel 60 % of it.
    EXPECT_EQ(RollingTextBlock::look(c.progress, 20, c.crossFade), c.look);
  }
}

TEST_F(RollingPresenceTest, AShownBlockRollsToItsNewTextOverTheKitsTiming) {
  for (const bool reduceMotion : {false, true}) {
    SCOPED_TRACE(reduceMotion ? "Reduce Motion" : "motion");
    Window window(reduceMotion);
    auto* block = new RollingTextBlock("1,850 of 2,000 ready", {}, false, &window.root);
    window.root.layout()->addWidget(block);
    window.show();
    block->roll("1,900 of 2,000 ready");
    EXPECT_EQ(block->text(), "1,900 of 2,000 ready") << "the new text is the block's at once";
    ASSERT_TRUE(block->rolling());
    EXPECT_EQ(block->leaving(), "1,850 of 2,000 ready");
    EXPECT_EQ(block->progress().value(), 0);
    const Motion::Animation timing = reduceMotion ? Motion::standard : Motion::smooth;
    block->progress().seek(timing.duration / 2);
    // The timing curve needn't be at one half when half the time has passed, so the value is only
    // required to lie strictly between the ends.
    EXPECT_GT(block->progress().value(), 0);
    EXPECT_LT(block->progress().value(), 1);
    EXPECT_TRUE(block->rolling());
    // Painting mid-roll draws both texts; it must not paint into itself.
    QImage picture(block->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before the block is drawn onto it.
    picture.fill(Qt::transparent);
    block->render(&picture);
    block->progress().seek(timing.duration);
    EXPECT_EQ(block->progress().value(), 1);
    // Reaching the end also drops the old text, so a finished block has nothing left to leave.
    EXPECT_FALSE(block->rolling());
    EXPECT_TRUE(block->leaving().empty());
  }
}

TEST_F(RollingPresenceTest, TheSameTextOrABlockOffScreenTakesTheTextAtOnce) {
  Window window(false);
  auto* block = new RollingTextBlock("24", {}, false, &window.root);
  window.root.layout()->addWidget(block);
  // The window isn't shown yet, so the text changes without a roll.
  block->roll("25");
  EXPECT_EQ(block->text(), "25");
  EXPECT_FALSE(block->rolling()) << "not on screen";
  window.show();
  block->roll("25");
  EXPECT_FALSE(block->rolling()) << "nothing changed";
  block->roll("26");
  ASSERT_TRUE(block->rolling());
  // A change mid-roll rolls on from the text shown now.
  block->progress().seek(0.1);
  block->roll("27");
  // The text that leaves is "26", which the block had already taken as its own, and not the "25"
  // that was still fading out. Progress starts again from 0.
  EXPECT_EQ(block->leaving(), "26");
  EXPECT_EQ(block->progress().value(), 0);
}

TEST(PresenceFadeLook, FadesAndRisesIntoPlaceOrOnlyFadesUnderReduceMotion) {
  struct Case {
    const char* name;
    double progress;
    bool reduceMotion;
    PresenceFade::Look look;
  };
  // The offset is 8 times what is left of the way: 8 at the start, 4 half way, 0 in place.
  // Progress below 0 counts as 0, and Reduce Motion drops the offset but keeps the opacity.
  for (const Case& c : {
           Case{"away", 0, false, {0, 8}},
           Case{"half way", 0.5, false, {0.5, 4}},
           Case{"in place", 1, false, {1, 0}},
           Case{"below zero holds", -1, false, {0, 8}},
           Case{"Reduce Motion away", 0, true, {0, 0}},
           Case{"Reduce Motion half way", 0.5, true, {0.5, 0}},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PresenceFade::look(c.progress, 8, c.reduceMotion), c.look);
  }
}

// A host that paints the fade's picture, with one child to fade.
class Host : public QWidget {
 public:
  explicit Host(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    content = new QWidget(this);
    content->setMinimumSize(120, 30);
    column->addWidget(content);
    fade = new PresenceFade(this, content, 8, {Motion::appear, Motion::standard}, false);
    // A child hidden explicitly stays hidden when its window is shown, so the host appears only
    // once the fade brings it in.
    hide();
  }
  QWidget* content;
  PresenceFade* fade;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // While the content is hidden during a move, this is what puts its picture on screen.
    fade->paint(painter);
  }
};

TEST_F(RollingPresenceTest, AViewComesInPaintedAndLiveAgainOnceInPlace) {
  for (const bool reduceMotion : {false, true}) {
    SCOPED_TRACE(reduceMotion ? "Reduce Motion" : "motion");
    Window window(reduceMotion);
    auto* host = new Host(&window.root);
    window.root.layout()->addWidget(host);
    window.show();
    host->fade->enter();
    EXPECT_TRUE(host->isVisible());
    ASSERT_TRUE(host->fade->moving());
    EXPECT_FALSE(host->content->isVisible()) << "its picture stands in while it moves";
    // A layout normally gives a hidden widget no room. This keeps the content's place, so the host
    // doesn't collapse while the picture moves.
    EXPECT_EQ(host->content->sizePolicy().retainSizeWhenHidden(), true);
    EXPECT_EQ(host->fade->now(), PresenceFade::look(0, 8, reduceMotion));
    const double duration = reduceMotion ? Motion::standard.duration : Motion::appear.duration;
    host->fade->progress().seek(duration / 2);
    const PresenceFade::Look mid = host->fade->now();
    EXPECT_GT(mid.opacity, 0);
    EXPECT_LT(mid.opacity, 1);
    // Half way in, the offset is 0 exactly when motion is reduced; otherwise the view is still on
    // its way up.
    EXPECT_EQ(mid.offset == 0, reduceMotion);
    host->fade->progress().seek(duration);
    EXPECT_FALSE(host->fade->moving());
    EXPECT_TRUE(host->content->isVisible());
    // The size policy is put back at the end, so hiding the content later frees its room as usual.
    EXPECT_FALSE(host->content->sizePolicy().retainSizeWhenHidden());
  }
}

TEST_F(RollingPresenceTest, AViewGoesAwayThenItsHostHidesAndIsToldOnce) {
  Window window(false);
  auto* host = new Host(&window.root);
  window.root.layout()->addWidget(host);
  window.show();
  // Puts the view in place without a motion, so the test starts from a settled view and the fade
  // out is the first thing to move.
  host->fade->settle(true);
  ASSERT_TRUE(host->isVisible());
  int gone = 0;
  host->fade->leave([&gone] { ++gone; });
  ASSERT_TRUE(host->fade->moving());
  EXPECT_TRUE(host->isVisible()) << "it keeps its room while it fades";
  host->fade->progress().seek(Motion::appear.duration / 2);
  // The callback waits for the end of the motion; half way through it hasn't run.
  EXPECT_EQ(gone, 0);
  EXPECT_GT(host->fade->now().offset, 0) << "it sinks as it goes";
  host->fade->progress().seek(Motion::appear.duration);
  EXPECT_FALSE(host->isVisible());
  EXPECT_EQ(gone, 1);
  // The host is hidden now, so isVisible() would be false whatever the content's own state is.
  // isVisibleTo() asks whether the content would show along with its host.
  EXPECT_TRUE(host->content->isVisibleTo(host)) << "ready to come back";
}

TEST_F(RollingPresenceTest, ComingBackWhileGoingTurnsAroundAndCallsNothing) {
  Window window(false);
  auto* host = new Host(&window.root);
  window.root.layout()->addWidget(host);
  window.show();
  host->fade->settle(true);
  int gone = 0;
  host->fade->leave([&gone] { ++gone; });
  host->fade->progress().seek(0.1);
  const double at = host->fade->progress().value();
  host->fade->enter();
  // Turning around keeps the progress reached so far; jumping to 0 or 1 here would show as a
  // flicker.
  EXPECT_EQ(host->fade->progress().value(), at) << "on from where it was";
  host->fade->progress().seek(Motion::appear.duration);
  // enter() drops the callback that leave() was given. If it stayed, the finished motion would
  // report a view as gone that is still on screen.
  EXPECT_EQ(gone, 0);
  EXPECT_TRUE(host->isVisible());
  EXPECT_TRUE(host->content->isVisible());
}

TEST_F(RollingPresenceTest, OffScreenItComesAndGoesAtOnce) {
  Window window(false);
  auto* host = new Host(&window.root);
  window.root.layout()->addWidget(host);
  int gone = 0;
  host->fade->enter();
  EXPECT_FALSE(host->fade->moving()) << "the window isn't shown";
  // With no window on screen the fade goes straight to its end value, and leave() below likewise
  // runs its callback before it returns.
  EXPECT_EQ(host->fade->progress().value(), 1);
  host->fade->leave([&gone] { ++gone; });
  EXPECT_FALSE(host->fade->moving());
  EXPECT_EQ(gone, 1);
  // isVisible() would be false anyway in a window that was never shown, so isHidden() is used to
  // see that the host itself was hidden.
  EXPECT_TRUE(host->isHidden());
}

}  // namespace
}  // namespace ombrel
