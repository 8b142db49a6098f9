/*
 * Tests how play is detected and how moving values behave around it. A published view state goes
 * from the ViewStore to a GamePlayWatch, which reduces it to playing or not and signals only a
 * change of that answer; a looping MotionValue rests and resumes by it. Moves are mostly placed
 * with seek, so the values can be worked out exactly, while one test lets the event loop run a
 * move to its end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>
#include <vector>

#include "support/qt/qt_testing.h"
#include "ui/kit/game_play_watch.h"
#include "ui/kit/motion_value.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

GameItem game(const std::string& id, GameState state) {
  GameItem item;
  item.id = id;
  item.title = id;
  item.state = std::move(state);
  return item;
}

// The result is shared and const, the form in which a store takes a state; tests of isPlaying
// dereference it instead.
std::shared_ptr<const ViewState> view(std::vector<GameItem> games) {
  auto state = std::make_shared<ViewState>();
  state->games = std::move(games);
  return state;
}

class GamePlayWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::qtApp(); }
};

TEST_F(GamePlayWatchTest, AViewStatePlaysWhenAnyOfItsGamesPlays) {
  EXPECT_FALSE(GamePlayWatch::isPlaying(ViewState{}));
  // A game that is starting does not count as playing yet, nor does one that needs attention.
  EXPECT_FALSE(GamePlayWatch::isPlaying(
      *view({game("a", GameState::installed()), game("b", GameState::starting({}))})));
  EXPECT_FALSE(GamePlayWatch::isPlaying(*view({game("a", GameState::needsAttention("x"))})));
  EXPECT_TRUE(GamePlayWatch::isPlaying(
      *view({game("a", GameState::installed()), game("b", GameState::playing(Date{5}))})));
}

TEST_F(GamePlayWatchTest, StartsFromTheCurrentStateAndTellsOnlyWhenPlayStartsOrEnds) {
  // The store already holds a playing game when the watch is made, so the watch has to read the
  // current state and not wait for the next one.
  ViewStore store(view({game("a", GameState::playing(Date{1}))}));
  GamePlayWatch watch(&store);
  EXPECT_TRUE(watch.playing());
  std::vector<bool> told;
  QObject::connect(&watch, &GamePlayWatch::playingChanged,
                   [&told](bool playing) { told.push_back(playing); });

  // Two games playing; the end of one leaves play on.
  store.publish(
      view({game("a", GameState::playing(Date{1})), game("b", GameState::playing(Date{2}))}));
  store.publish(view({game("a", GameState::installed()), game("b", GameState::playing(Date{2}))}));
  EXPECT_TRUE(told.empty());
  EXPECT_TRUE(watch.playing());

  store.publish(view({game("a", GameState::installed()), game("b", GameState::installed())}));
  EXPECT_EQ(told, std::vector<bool>{false});
  EXPECT_FALSE(watch.playing());

  // Rebuilt states with the same answer say nothing.
  store.publish(view({game("a", GameState::installed())}));
  // Game "a" disappears and "c" takes its place, but the answer is still no, so the list of
  // signals does not grow.
  store.publish(view({game("c", GameState::notInstalled())}));
  EXPECT_EQ(told, std::vector<bool>{false});

  store.publish(view({game("c", GameState::playing(Date{9}))}));
  EXPECT_EQ(told, (std::vector<bool>{false, true}));
}

TEST_F(GamePlayWatchTest, AWatchOfNothingNeverPlaysAndOutlivesItsStore) {
  GamePlayWatch idle;
  EXPECT_FALSE(idle.playing());
  auto store = std::make_unique<ViewStore>();
  GamePlayWatch watch(store.get());
  store->publish(view({game("a", GameState::playing(Date{1}))}));
  EXPECT_TRUE(watch.playing());
  // The watch stays behind without its store and keeps the last answer it had.
  store.reset();
  EXPECT_TRUE(watch.playing());
  // The shared watch exists before the app sets one.
  ASSERT_NE(GamePlayWatch::shared().get(), nullptr);
}

class MotionValueTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::qtApp(); }
};

TEST_F(MotionValueTest, JumpsUnderReduceMotionOrWithoutAnAnimation) {
  MotionValue value(0);
  std::vector<double> seen;
  QObject::connect(&value, &MotionValue::valueChanged, [&seen](double v) { seen.push_back(v); });
  value.animateTo(1, Motion::hover, true);
  EXPECT_EQ(value.value(), 1);
  EXPECT_FALSE(value.animating());
  value.animateTo(0, std::nullopt, false);
  EXPECT_EQ(value.value(), 0);
  // Both jumps are told, and each exactly once.
  EXPECT_EQ(seen, (std::vector<double>{1, 0}));
}

TEST_F(MotionValueTest, MovesOnTheCurveAfterItsDelay) {
  MotionValue value(0);
  value.animateTo(10, Motion::appear, false, 0.2);
  EXPECT_TRUE(value.animating());
  EXPECT_EQ(value.target(), 10);
  // Seek counts from the start of the delay, so 0.1 is still within the 0.2 s of waiting. The move
  // itself takes 0.5 s: its middle is at 0.45 and its end at 0.7.
  value.seek(0.1);
  EXPECT_EQ(value.value(), 0);
  // Half way through the move the curve is nearly there.
  value.seek(0.2 + 0.25);
  EXPECT_NEAR(value.value(), 10 * Motion::progress(0.5), 1e-6);
  EXPECT_GT(value.value(), 9);
  value.seek(0.8);
  EXPECT_EQ(value.value(), 10);
  EXPECT_FALSE(value.animating());
}

TEST_F(MotionValueTest, AMoveWhoseLengthRoundsDownStillEndsOnItsTarget) {
  // 0.4 ms of delay and 50 ms of move make an animation of 50 whole milliseconds.
  MotionValue value(0);
  std::vector<double> seen;
  QObject::connect(&value, &MotionValue::valueChanged, [&seen](double v) { seen.push_back(v); });
  // At 50 ms only 49.6 ms of the move have passed, 0.992 of its length. The value reaches 1 only
  // because the end of the animation sets the target itself.
  value.animateTo(1, Motion::Animation{.duration = 0.05}, false, 0.0004);
  QElapsedTimer waited;
  waited.start();
  // The limit of five seconds turns a move that never ends into a failed assertion.
  while (value.animating() && waited.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  ASSERT_FALSE(value.animating());
  EXPECT_EQ(value.value(), 1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 1) << "those waiting for the end are told it";
}

TEST_F(MotionValueTest, ANewTargetTakesOverFromWhereTheValueIs) {
  MotionValue value(0);
  value.animateTo(1, Motion::standard, false);
  value.seek(0.05);
  double midway = value.value();
  ASSERT_GT(midway, 0);
  ASSERT_LT(midway, 1);
  value.animateTo(0, Motion::standard, false);
  // Turning round must not show: the value stays where it was at that instant, and the new move
  // starts from there.
  EXPECT_EQ(value.value(), midway);
  value.seek(1);
  EXPECT_EQ(value.value(), 0);
}

TEST_F(MotionValueTest, LoopsRestWhileAGamePlaysAndResumeAfterwards) {
  ViewStore store;
  GamePlayWatch watch(&store);
  MotionValue sweep(0);
  sweep.loop(0, 1, Motion::breathe, false, &watch);
  EXPECT_TRUE(sweep.animating());
  // Forward over one duration and back over the next.
  sweep.seek(0.7);
  EXPECT_NEAR(sweep.value(), Motion::progress(0.5), 1e-6);
  // One way takes 1.4 s. At 2.1 s the loop is 0.7 s into the way back, which runs the same curve
  // in reverse, so the value equals the one at 0.7 s.
  sweep.seek(1.4 + 0.7);
  EXPECT_NEAR(sweep.value(), Motion::progress(0.5), 1e-6);
  sweep.seek(1.4);
  EXPECT_NEAR(sweep.value(), 1, 1e-6);

  store.publish(view({game("a", GameState::playing(Date{1}))}));
  EXPECT_FALSE(sweep.animating());
  // Resting puts the value back to the start of the loop, and seeking has no effect until play
  // ends.
  EXPECT_EQ(sweep.value(), 0);
  sweep.seek(0.7);
  EXPECT_EQ(sweep.value(), 0);

  store.publish(view({game("a", GameState::installed())}));
  // The loop comes back by itself, without another call of loop.
  EXPECT_TRUE(sweep.animating());
  EXPECT_TRUE(sweep.looping());

  sweep.stop(0);
  EXPECT_FALSE(sweep.looping());
  // After stop, a game starting and ending must not bring the loop back.
  store.publish(view({game("a", GameState::playing(Date{1}))}));
  store.publish(view({game("a", GameState::installed())}));
  EXPECT_FALSE(sweep.animating());
}

TEST_F(MotionValueTest, LoopsNeverStartUnderReduceMotionOrDuringPlay) {
  ViewStore store(view({game("a", GameState::playing(Date{1}))}));
  GamePlayWatch watch(&store);
  MotionValue during(0);
  during.loop(0, 1, Motion::breathe, false, &watch);
  EXPECT_FALSE(during.animating());

  GamePlayWatch idle;
  // Starting at 0.5 lets the 0 below show that a refused loop still moves the value to its start.
  MotionValue reduced(0.5);
  reduced.loop(0, 1, Motion::breathe, true, &idle);
  EXPECT_FALSE(reduced.animating());
  EXPECT_EQ(reduced.value(), 0);
}

}  // namespace
}  // namespace ombrel
