/*
 * Covers the short landing that follows a launch, when the game is already playing but the
 * finished launch still shows. A game is reduced to a moment; two moments in a row decide whether
 * a landing begins; the watch keeps the last moment and holds the landing on a timer; and
 * landedLaunch decides if it may be shown for a given game. Time is faked, so the waits below pass
 * without sleeping.
 */
#include "ui/library/launch_landing.h"

#include <gtest/gtest.h>

#include "ui/library/fake_preview_timer.h"

namespace ombrel {
namespace {

using Moment = LaunchLanding::Moment;
using testing::FakePreviewTimer;
using testing::FakeWaits;

// requestSent is what makes two progress values differ here, so a check can tell which of them was
// kept.
LaunchProgress progress(bool requestSent) {
  LaunchProgress launch;
  launch.steps = {LaunchProgress::Step::startingGame()};
  launch.requestSent = requestSent;
  return launch;
}

TEST(LaunchLandingTest, OnlyAGameSeenPlayingRightAfterStartingLands) {
  struct Case {
    const char* name;
    Moment before, after;
    bool lands;
  };
  // The fields are the game's id, its live launch progress and whether it is playing.
  const Moment starting{"a", progress(true), false};
  const Case cases[] = {
      {"starting to playing", starting, {"a", std::nullopt, true}, true},
      {"starting to installed", starting, {"a", std::nullopt, false}, false},
      {"still starting", starting, {"a", progress(false), false}, false},
      {"another game now playing", starting, {"b", std::nullopt, true}, false},
      {"no game before", {std::nullopt, std::nullopt, false}, {"a", std::nullopt, true}, false},
      {"no game after", starting, {std::nullopt, std::nullopt, false}, false},
      {"playing all along", {"a", std::nullopt, true}, {"a", std::nullopt, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto landing = LaunchLanding::startedBy(c.before, c.after);
    EXPECT_EQ(landing.has_value(), c.lands);
    if (landing) {
      EXPECT_EQ(landing->gameID, "a");
      // The landing keeps the last progress the player saw, not a fresh one.
      EXPECT_EQ(landing->progress, progress(true));
    }
  }
}

TEST(LaunchLandingTest, TheMomentOfAGameReadsItsState) {
  GameItem game;
  game.id = "a";
  game.state = GameState::starting(progress(true));
  EXPECT_EQ(Moment::of(&game), (Moment{"a", progress(true), false}));
  game.state = GameState::playing(Date{});
  EXPECT_EQ(Moment::of(&game), (Moment{"a", std::nullopt, true}));
  EXPECT_EQ(Moment::of(nullptr), Moment{});
}

TEST(LaunchLandingTest, LandedShowsOnlyForItsGameAndOnlyWithoutALiveLaunch) {
  GameItem a;
  a.id = "a";
  GameItem b;
  b.id = "b";
  const LaunchLanding landing{"a", progress(true)};
  EXPECT_EQ(landedLaunch(&a, std::nullopt, landing), progress(true));
  EXPECT_FALSE(landedLaunch(&b, std::nullopt, landing));
  EXPECT_FALSE(landedLaunch(&a, progress(false), landing));
  EXPECT_FALSE(landedLaunch(nullptr, std::nullopt, landing));
  EXPECT_FALSE(landedLaunch(&a, std::nullopt, std::nullopt));
}

// The waits are declared before the watch because its timer is built from them. The counter is
// attached after construction, so an initial landing isn't counted.
struct Watch {
  std::shared_ptr<FakeWaits> waits = std::make_shared<FakeWaits>();
  int changes = 0;
  LaunchLandingWatch watch;
  explicit Watch(bool demo, std::optional<LaunchLanding> initial = std::nullopt)
      : watch(std::make_unique<FakePreviewTimer>(waits), demo, std::move(initial)) {
    watch.onChange([this] { ++changes; });
  }
};

TEST(LaunchLandingTest, TheFirstMomentStartsNothing) {
  Watch w(false);
  // Already playing at the first look: with no earlier moment to compare, there was no launch to
  // land.
  w.watch.observe({"a", std::nullopt, true});
  EXPECT_FALSE(w.watch.landing());
  w.watch.observe({"a", progress(true), false});
  w.watch.observe({"a", std::nullopt, true});
  EXPECT_TRUE(w.watch.landing());
}

TEST(LaunchLandingTest, ALandingIsClearedAfterItsHold) {
  Watch w(false);
  w.watch.observe({"a", progress(true), false});
  w.watch.observe({"a", std::nullopt, true});
  ASSERT_TRUE(w.watch.landing());
  w.waits->advance(std::chrono::milliseconds(899));
  EXPECT_TRUE(w.watch.landing());
  w.waits->advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(w.watch.landing());
  // One change for the landing's start and one for its end.
  EXPECT_EQ(w.changes, 2);
}

TEST(LaunchLandingTest, ALandingThatReplacesAnotherGetsItsWholeHold) {
  Watch w(false);
  w.watch.setLanding(LaunchLanding{"a", progress(true)});
  w.waits->advance(std::chrono::milliseconds(600));
  w.watch.setLanding(LaunchLanding{"b", progress(true)});
  // At 1200 ms the first landing's 900 ms are over, but the second began at 600 and runs to 1500,
  // which the last 300 reach.
  w.waits->advance(std::chrono::milliseconds(600));
  ASSERT_TRUE(w.watch.landing());
  EXPECT_EQ(w.watch.landing()->gameID, "b");
  w.waits->advance(std::chrono::milliseconds(300));
  EXPECT_FALSE(w.watch.landing());
}

TEST(LaunchLandingTest, ADemoLandingNeverClears) {
  Watch w(true, LaunchLanding{"a", progress(true)});
  w.waits->advance(std::chrono::seconds(10));
  // Neither the time nor the end of the window touches a demo's landing, and no timer was started
  // for it.
  w.watch.end();
  EXPECT_TRUE(w.watch.landing());
  EXPECT_TRUE(w.waits->started.empty());
}

TEST(LaunchLandingTest, EndingTheWindowClearsTheLandingAtOnce) {
  Watch w(false, LaunchLanding{"a", progress(true)});
  w.watch.end();
  EXPECT_FALSE(w.watch.landing());
  EXPECT_FALSE(w.waits->armed);
}

}  // namespace
}  // namespace ombrel
