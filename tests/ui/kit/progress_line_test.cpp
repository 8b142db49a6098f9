/*
 * Checks a thin progress line in its three states: a known amount, a sweep for an unknown amount,
 * and a still line. The static helpers for spoken percent and drawn fill are tested by tables,
 * edge values included. The widget tests use a rig in which a published state goes from the store
 * through the play watch to the line, so a game that starts or stops playing changes the fill.
 * Reduce Motion is set through the root widget's environment before a line is made.
 */
#include "ui/kit/progress_line.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "core/localizer.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"
#include "ui/kit/game_play_watch.h"
#include "ui/kit/tokens.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

struct SpokenCase {
  double fraction;
  const char* spoken;
};

class SpokenPercent : public ::testing::TestWithParam<SpokenCase> {};

TEST_P(SpokenPercent, RoundsHalfAwayFromZeroWithinTheWhole) {
  EXPECT_EQ(ProgressLine::spokenPercent(GetParam().fraction), GetParam().spoken);
}

// The fraction is scaled to percent and then rounded: 0.004 is 0.4 and gives 0, 0.005 is 0.5 and
// gives 1, 0.995 is 99.5 and gives 100. NaN compares false with everything, so a plain clamp would
// let it through; it has to read as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpokenPercent,
    ::testing::Values(SpokenCase{0, "0 percent"}, SpokenCase{0.004, "0 percent"},
                      SpokenCase{0.005, "1 percent"}, SpokenCase{0.42, "42 percent"},
                      SpokenCase{0.995, "100 percent"}, SpokenCase{1, "100 percent"},
                      SpokenCase{1.7, "100 percent"}, SpokenCase{-0.3, "0 percent"},
                      SpokenCase{std::numeric_limits<double>::quiet_NaN(), "0 percent"}));

// A translation table that knows only what the test gives it.
struct Translations final : Localizer {
  std::map<std::string, std::string> table;
  std::string localized(std::string_view key, std::string_view) const override {
    auto found = table.find(std::string(key));
    // An unknown key comes back as it is, so a missing entry shows up as the English pattern.
    return found == table.end() ? std::string(key) : found->second;
  }
};

TEST(SpokenPercentWords, GoThroughTheAppsLanguage) {
  auto french = std::make_shared<Translations>();
  // The key is the whole pattern and not the finished phrase; the number goes in for %@ after the
  // lookup.
  french->table = {{"%@ percent", "%@ pour cent"}};
  const auto use = Localizer::sharedHolder().override(french);
  EXPECT_EQ(ProgressLine::spokenPercent(0.42), "42 pour cent");
}

TEST(ProgressLineFill, KeepsASliverAndNeverOverflows) {
  struct Case {
    double fraction;
    double fill;
  };
  for (Case c : {Case{0, 0.02}, Case{-1, 0.02}, Case{0.01, 0.02}, Case{0.4, 0.4}, Case{1, 1},
                 Case{1.5, 1}, Case{std::numeric_limits<double>::quiet_NaN(), 0.02}}) {
    EXPECT_DOUBLE_EQ(ProgressLine::fillFraction(c.fraction), c.fill) << c.fraction;
  }
}

std::shared_ptr<const ViewState> stateWithPlaying(bool playing) {
  auto state = std::make_shared<ViewState>();
  GameItem game;
  game.id = "game-1";
  // The two states differ just in this one game's state, so a change in the line can come from
  // nothing else.
  if (playing) game.state = GameState::playing(Date::fromUnixSeconds(1'800'000'000));
  state->games.push_back(game);
  return state;
}

struct Rig {
  // The application comes before the first widget.
  bool app = (testing::qtApp(), true);
  ViewStore store;
  // The watch is given the store's address, so the store is declared first. Destruction runs
  // backwards: root and its lines go first, then the rig's hold on the watch, then the store.
  std::shared_ptr<GamePlayWatch> watch = std::make_shared<GamePlayWatch>(&store);
  QWidget root;
  explicit Rig(bool reduceMotion = false) {
    testing::qtApp();
    Environment environment;
    environment.systemReduceMotion = reduceMotion;
    Environment::provide(&root, environment);
    root.resize(200, 20);
  }
  ProgressLine* line(std::optional<double> fraction) {
    // The root is the parent, so it deletes the line and the line can find the environment
    // provided on it.
    auto* made = new ProgressLine(fraction, &root);
    made->setPlayWatch(watch);
    made->setGeometry(0, 0, 200, 2);
    return made;
  }
};

TEST(ProgressLine, AnUnknownAmountSweepsUntilAGamePlaysThenStandsStill) {
  Rig rig;
  ProgressLine* line = rig.line(std::nullopt);
  rig.root.show();
  EXPECT_EQ(line->fill(), ProgressLine::Fill::sweeping);
  // The phase is an optional, and this stops the test before an empty one is read.
  ASSERT_TRUE(line->sweepPhase());
  EXPECT_DOUBLE_EQ(*line->sweepPhase(), -0.35) << "the bar waits outside the leading edge";

  // The change is visible as soon as publish() returns; no events have to run in between.
  rig.store.publish(stateWithPlaying(true));
  EXPECT_EQ(line->fill(), ProgressLine::Fill::still);
  EXPECT_FALSE(line->sweepPhase());

  rig.store.publish(stateWithPlaying(false));
  EXPECT_EQ(line->fill(), ProgressLine::Fill::sweeping);
  ASSERT_TRUE(line->sweepPhase());
  EXPECT_DOUBLE_EQ(*line->sweepPhase(), -0.35) << "a new sweep starts from the beginning";
}

TEST(ProgressLine, UnderReduceMotionAnUnknownAmountIsAStillLine) {
  Rig rig(true);
  ProgressLine* line = rig.line(std::nullopt);
  rig.root.show();
  EXPECT_EQ(line->fill(), ProgressLine::Fill::still);
  EXPECT_FALSE(line->sweepPhase());
}

TEST(ProgressLine, AKnownAmountFillsAndJumpsUnderReduceMotion) {
  Rig rig(true);
  ProgressLine* line = rig.line(0);
  rig.root.show();
  EXPECT_EQ(line->fill(), ProgressLine::Fill::known);
  // Under Reduce Motion the drawn amount equals its target at once, so each setFraction() can be
  // checked on the next line: 0 draws 0.02, 1.5 draws 1 and 0.4 draws 0.4.
  EXPECT_DOUBLE_EQ(line->drawnFillFraction(), 0.02);
  line->setFraction(1.5);
  EXPECT_DOUBLE_EQ(line->drawnFillFraction(), 1);
  line->setFraction(0.4);
  EXPECT_DOUBLE_EQ(line->drawnFillFraction(), 0.4);
  EXPECT_FALSE(line->sweepPhase());
}

TEST(ProgressLine, SpeaksItsValue) {
  Rig rig;
  ProgressLine* known = rig.line(0.43);
  ProgressLine* unknown = rig.line(std::nullopt);
  rig.root.show();
  QAccessibleInterface* spokenKnown = QAccessible::queryAccessibleInterface(known);
  QAccessibleInterface* spokenUnknown = QAccessible::queryAccessibleInterface(unknown);
  ASSERT_NE(spokenKnown, nullptr);
  ASSERT_NE(spokenUnknown, nullptr);
  EXPECT_EQ(spokenKnown->text(QAccessible::Name), "Progress");
  EXPECT_EQ(spokenKnown->text(QAccessible::Value), "43 percent");
  EXPECT_EQ(spokenKnown->childCount(), 0);
  EXPECT_EQ(spokenUnknown->text(QAccessible::Value), "In progress");
  known->setFraction(std::nullopt);
  // The same interface object is read again, so the spoken value has to follow the line's current
  // amount and not the one it was made with.
  EXPECT_EQ(spokenKnown->text(QAccessible::Value), "In progress");
}

TEST(ProgressLine, PicturesOfKnownAndStillLines) {
  Rig rig(true);
  QPalette palette;
  palette.setColor(QPalette::Window, qColor(Brand::panelColor));
  rig.root.setPalette(palette);
  rig.root.setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(&rig.root);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(14);
  // The last entry is empty, an unknown amount. Reduce Motion keeps that line still and the others
  // at their final fill, so the picture doesn't depend on timing.
  for (std::optional<double> fraction : {std::optional<double>(0), std::optional<double>(0.4),
                                         std::optional<double>(1.5), std::optional<double>()}) {
    auto* line = new ProgressLine(fraction);
    line->setPlayWatch(rig.watch);
    layout->addWidget(line);
  }
  rig.root.resize(240, layout->sizeHint().height());
  rig.root.show();
  EXPECT_TRUE(testing::savePicture(rig.root, "progress_lines"));
}

}  // namespace
}  // namespace ombrel
