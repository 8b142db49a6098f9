#include "ui/kit/motion_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "support/qt/qt_testing.h"
#include "ui/kit/game_play_watch.h"
#include "ui/kit/motion_value.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;

class MotionClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qtApp();
    clock_ = &MotionClock::installed();
  }
  // Other tests of the program run on the wall clock.
  void TearDown() override { MotionClock::takeOut(); }
  MotionClock& clock() { return *clock_; }

 private:
  MotionClock* clock_ = nullptr;
};

TEST_F(MotionClockTest, AMoveStandsAtTheMomentTheClockWasMovedTo) {
  MotionValue value(0);
  value.animateTo(10, Motion::smooth, false);
  clock().advance(200ms);
  EXPECT_NEAR(value.value(), 10 * Motion::progress(0.5), 1e-6);
  // However long the wall clock runs, the value waits for the motion clock.
  QThread::msleep(60);
  QCoreApplication::processEvents();
  EXPECT_NEAR(value.value(), 10 * Motion::progress(0.5), 1e-6);
  clock().advance(200ms);
  EXPECT_EQ(value.value(), 10);
  EXPECT_FALSE(value.animating());
}

TEST_F(MotionClockTest, AMoveStartedAfterAQuietSpellBeginsAtItsOwnStart) {
  MotionValue first(0);
  first.animateTo(1, Motion::quick, false);
  clock().advance(400ms);
  ASSERT_FALSE(first.animating());
  // The clock stood still while nothing moved: none of that time reaches the next move.
  QThread::msleep(80);
  MotionValue second(0);
  second.animateTo(1, Motion::slow, false, 0.1);
  clock().advance(100ms);
  EXPECT_EQ(second.value(), 0);
  clock().advance(500ms);
  EXPECT_NEAR(second.value(), Motion::progress(0.5), 1e-6);
}

TEST_F(MotionClockTest, ALoopSwingsOnTheClockAndRestsWhileAGamePlays) {
  ViewStore store;
  GamePlayWatch watch(&store);
  MotionValue sweep(0);
  sweep.loop(0, 1, Motion::breathe, false, &watch);
  clock().advance(700ms);
  EXPECT_NEAR(sweep.value(), Motion::progress(0.5), 1e-6);
  clock().advance(700ms);
  EXPECT_NEAR(sweep.value(), 1, 1e-6);
  clock().advance(700ms);
  EXPECT_NEAR(sweep.value(), Motion::progress(0.5), 1e-6);
  EXPECT_EQ(clock().now(), 2100ms);

  GameItem playing;
  playing.id = "a";
  playing.state = GameState::playing(Date{1});
  auto state = std::make_shared<ViewState>();
  state->games = {playing};
  store.publish(state);
  EXPECT_EQ(sweep.value(), 0);
  clock().advance(700ms);
  EXPECT_EQ(sweep.value(), 0);
}

TEST_F(MotionClockTest, StaysUntilTakenOut) {
  EXPECT_TRUE(MotionClock::isInstalled());
  EXPECT_EQ(&MotionClock::installed(), &clock());
  MotionClock::takeOut();
  EXPECT_FALSE(MotionClock::isInstalled());
  // Taking out twice does nothing; the next use installs a fresh clock from 0.
  MotionClock::takeOut();
  EXPECT_EQ(MotionClock::installed().now(), 0ms);
}

}  // namespace
}  // namespace ombrel
