/*
 * Checks the progress spinner and the arc that turns inside it. The arc's look follows from
 * reduced motion, a demo override and whether a game is playing, which it learns from a watch on
 * the view store. The tests first check that rule as a plain function, then publish states or
 * provide environments and read the look back from real widgets. Others cover defaults, labels,
 * sizes and track opacity, and the last saves pictures of the looks that do not move.
 */
#include "ui/kit/spinner.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QVBoxLayout>

#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"
#include "ui/kit/game_play_watch.h"
#include "ui/kit/tokens.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

using Look = TurningArc::Look;

// demo is empty when no override is set. That is not the same as false, which asks for motion but
// freezes the arc.
struct LookCase {
  bool reduceMotion;
  bool playing;
  std::optional<bool> demo;
  Look look;
};

// A playing game keeps the arc still in each row where it appears, even with the demo value at
// false. The frozen look needs that false value and no game playing.
TEST(TurningArcLook, FollowsMotionPlayAndTheDemoOverride) {
  for (const LookCase& c : {
           LookCase{false, false, std::nullopt, Look::turning},
           LookCase{true, false, std::nullopt, Look::still},
           LookCase{false, true, std::nullopt, Look::still},
           LookCase{true, true, std::nullopt, Look::still},
           // A demo scene with motion allowed shows the same arc in every picture.
           LookCase{false, false, false, Look::frozen},
           LookCase{false, true, false, Look::still},
       }) {
    EXPECT_EQ(TurningArc::look(c.reduceMotion, c.playing, c.demo), c.look)
        << "reduce motion " << c.reduceMotion << ", playing " << c.playing;
  }
}

// A view state in which one game plays, or none.
std::shared_ptr<const ViewState> stateWithPlaying(bool playing) {
  auto state = std::make_shared<ViewState>();
  GameItem game;
  game.id = "game-1";
  game.title = "Hollow Pines";
  // The start time is a constant, so the state does not depend on the clock. The game is in the
  // list either way; only its state tells whether it plays.
  if (playing) game.state = GameState::playing(Date::fromUnixSeconds(1'800'000'000));
  state->games.push_back(game);
  return state;
}

// The order of the members matters. The watch holds a pointer to the store, so the store is built
// before it. Destruction runs the other way, so the root and the spinners under it are gone before
// the watch and the store.
struct Rig {
  // The application comes before the first widget.
  bool app = (testing::qtApp(), true);
  ViewStore store;
  std::shared_ptr<GamePlayWatch> watch = std::make_shared<GamePlayWatch>(&store);
  QWidget root;
  Rig() {
    testing::qtApp();
    store.publish(stateWithPlaying(false));
  }
};

TEST(Spinner, StopsTurningWhileAGamePlaysAndStartsAgainFromTwelve) {
  Rig rig;
  auto* spinner = Spinner::small(&rig.root);
  spinner->arc()->setPlayWatch(rig.watch);
  rig.root.show();
  TurningArc* arc = spinner->arc();
  EXPECT_EQ(arc->currentLook(), Look::turning);
  EXPECT_TRUE(arc->isTurning());

  // The checks follow without processing events, so the published state has to reach the arc
  // through the watch before publish returns.
  rig.store.publish(stateWithPlaying(true));
  EXPECT_EQ(arc->currentLook(), Look::still);
  EXPECT_FALSE(arc->isTurning()) << "no animation runs while a game plays";
  EXPECT_EQ(arc->stillOpacity(), 0.35);

  rig.store.publish(stateWithPlaying(false));
  EXPECT_TRUE(arc->isTurning());
  EXPECT_EQ(arc->angle(), 0) << "a new turn starts at twelve o'clock";
}

TEST(Spinner, ReduceMotionAndTheDemoOverrideDecideTheLook) {
  struct Case {
    std::optional<bool> demoReduceMotion;
    bool systemReduceMotion;
    Look look;
  };
  // A demo value wins over the system setting: false with the system asking for reduced motion
  // still gives frozen, not still. None of these cases leaves the arc turning.
  for (Case c : {Case{std::nullopt, true, Look::still}, Case{false, false, Look::frozen},
                 Case{true, false, Look::still}, Case{false, true, Look::frozen}}) {
    Rig rig;
    Environment environment;
    environment.systemReduceMotion = c.systemReduceMotion;
    environment.demoReduceMotion = c.demoReduceMotion;
    Environment::provide(&rig.root, environment);
    auto* spinner = Spinner::small(&rig.root);
    spinner->arc()->setPlayWatch(rig.watch);
    rig.root.show();
    EXPECT_EQ(spinner->arc()->currentLook(), c.look);
    EXPECT_FALSE(spinner->arc()->isTurning());
  }
}

TEST(Spinner, TakesItsDefaultsAndItsLabel) {
  testing::qtApp();
  // With no parent given, nothing else deletes this spinner, so the test owns it.
  std::unique_ptr<Spinner> spinner(Spinner::small());
  EXPECT_EQ(spinner->size(), QSize(14, 14));
  EXPECT_TRUE(spinner->options().track);
  EXPECT_EQ(spinner->accessibleName(), "In progress");
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(spinner.get());
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->text(QAccessible::Name), "In progress");
  // The arc is a child widget, but a screen reader should meet the spinner as one item with one
  // name.
  EXPECT_EQ(spoken->childCount(), 0) << "the arc inside is not read out";
  EXPECT_EQ(spinner->arc()->lineWidth(), 1.5);
  Spinner labelled({.size = 20, .label = "Checking files", .stillOpacity = 0.5, .strokeWidth = 2});
  EXPECT_EQ(labelled.size(), QSize(20, 20));
  EXPECT_EQ(labelled.accessibleName(), "Checking files");
  EXPECT_EQ(labelled.arc()->stillOpacity(), 0.5);
  EXPECT_EQ(labelled.arc()->lineWidth(), 2);
}

TEST(Spinner, TheTrackBrightensInHighContrast) {
  for (bool highContrast : {false, true}) {
    Rig rig;
    Environment environment;
    environment.demoHighContrast = highContrast;
    Environment::provide(&rig.root, environment);
    auto* spinner = Spinner::small(&rig.root);
    EXPECT_EQ(spinner->trackOpacity(), highContrast ? 0.4 : 0.18);
  }
}

TEST(Spinner, WithoutASizeFillsItsContainerAndTheArcStaysOnTheTrack) {
  Rig rig;
  auto* layout = new QVBoxLayout(&rig.root);
  layout->setContentsMargins(0, 0, 0, 0);
  // An empty size lets the layout decide, so with no margins the spinner fills the 60 by 60 root.
  auto* spinner = new Spinner({.size = std::nullopt});
  spinner->arc()->setPlayWatch(rig.watch);
  layout->addWidget(spinner);
  rig.root.resize(60, 60);
  rig.root.show();
  EXPECT_EQ(spinner->size(), QSize(60, 60));
  // The arc's geometry is in the spinner's coordinates, so equality with rect() means that both
  // cover the same area.
  EXPECT_EQ(spinner->arc()->geometry(), spinner->rect());
}

TEST(Spinner, PicturesOfTheStillAndFrozenLooks) {
  // Only the frozen and still looks are pictured, since a turning arc would differ from one
  // picture to the next.
  for (auto [name, demo] : {std::pair{"spinner_frozen", false}, std::pair{"spinner_still", true}}) {
    Rig rig;
    Environment environment;
    environment.demoReduceMotion = demo;
    Environment::provide(&rig.root, environment);
    QPalette palette;
    palette.setColor(QPalette::Window, qColor(Brand::panelColor));
    rig.root.setPalette(palette);
    rig.root.setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(&rig.root);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(16);
    for (double size : {14.0, 24.0, 48.0}) {
      // The stroke grows with the size: 14 gets 1.5, while 24 and 48 get 2.5.
      auto* spinner = new Spinner({.size = size, .strokeWidth = size > 20 ? 2.5 : 1.5});
      spinner->arc()->setPlayWatch(rig.watch);
      layout->addWidget(spinner, 0, Qt::AlignVCenter);
    }
    rig.root.resize(rig.root.sizeHint());
    rig.root.show();
    EXPECT_TRUE(testing::savePicture(rig.root, name));
  }
}

}  // namespace
}  // namespace ombrel
