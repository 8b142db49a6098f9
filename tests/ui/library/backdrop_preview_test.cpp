/*
 * Checks hover previews at two levels: HoverPreviewState alone, and BackdropPreview, which adds a
 * timer and change notices. Entering or leaving a cover may hand back a Wait stamped with the
 * ticket of that moment, and fire() lets it act only while the ticket and the pointed cover still
 * fit. No real clock runs: the fake timer and the test share one FakeWaits, and advancing it moves
 * time and fires what is due. Replay turns a list of Steps into calls and records what an observer
 * sees, so a whole timeline compares as one vector.
 */
#include "ui/library/backdrop_preview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ui/library/fake_preview_timer.h"

namespace ombrel {
namespace {

// Failures name the case rather than dumping its bytes.
template <class Case>
requires requires(const Case& c) { std::string(c.name); }
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the case structs. The constraint admits only types whose name can build a std::string; Published
// has no name and brings its own PrintTo.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

using std::chrono::milliseconds;
using Wait = HoverPreviewState::Wait;

// The state machine alone.

struct MachineCase {
  const char* name;
  // Initialised in the order pointed cover, shown cover, ticket: {"b", "a", 7} points at b while a
  // is still previewed, with ticket 7.
  HoverPreviewState before;
  Wait wait;
  std::optional<std::string> shownAfter;
};

class HoverPreviewFire : public ::testing::TestWithParam<MachineCase> {};

TEST_P(HoverPreviewFire, TakesEffectOnlyWhenNothingChanged) {
  HoverPreviewState state = GetParam().before;
  const std::uint64_t ticket = state.ticket;
  state.fire(GetParam().wait);
  EXPECT_EQ(state.shown, GetParam().shownAfter);
  // Firing may change only what is shown. A new ticket or a changed pointed cover here would make
  // later waits look stale.
  EXPECT_EQ(state.ticket, ticket);
  EXPECT_EQ(state.pointed, GetParam().before.pointed);
}

// A show needs both its ticket and its cover to match: Wait::show("a", 4) does nothing at ticket
// 5, and nothing at ticket 4 if b is pointed. A return needs its ticket and no pointed cover, so
// {"b", "a", 7} keeps a despite the matching 7. Case names become part of the test names, so they
// must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, HoverPreviewFire,
    ::testing::Values(
        MachineCase{"ShowOnTheCurrentTicket", {"a", std::nullopt, 4}, Wait::show("a", 4), "a"},
        MachineCase{"ShowOnAStaleTicket", {"a", std::nullopt, 5}, Wait::show("a", 4), std::nullopt},
        MachineCase{"ShowOfAnotherCover", {"b", std::nullopt, 4}, Wait::show("a", 4), std::nullopt},
        MachineCase{"ShowWithNothingPointed",
                    {std::nullopt, std::nullopt, 4},
                    Wait::show("a", 4),
                    std::nullopt},
        MachineCase{"ShowKeepsThePreviewOnAStaleTicket", {"b", "a", 6}, Wait::show("b", 5), "a"},
        MachineCase{"BackOnTheCurrentTicket", {std::nullopt, "a", 7}, Wait::back(7), std::nullopt},
        MachineCase{"BackOnAStaleTicket", {std::nullopt, "a", 8}, Wait::back(7), "a"},
        MachineCase{"BackWhileACoverIsPointed", {"b", "a", 7}, Wait::back(7), "a"}),
    [](const auto& test) { return std::string(test.param.name); });

// Follows one state through its tickets: enter gives 1, the ignored leave of b keeps 1, leaving a
// gives 2, entering again 3. Re-entering the shown cover returns no wait but still moves on to 4,
// which is why the next leave carries 5 and reset ends at 6.
TEST(HoverPreviewStateEvents, EnterAndLeaveGiveTheirWaits) {
  HoverPreviewState state;
  EXPECT_EQ(state.enter("a"), Wait::show("a", 1));
  // Leaving a cover that is not pointed changes nothing.
  EXPECT_EQ(state.leave("b"), std::nullopt);
  EXPECT_EQ(state, (HoverPreviewState{"a", std::nullopt, 1}));
  // Nothing shown yet: leaving needs no way back.
  EXPECT_EQ(state.leave("a"), std::nullopt);
  EXPECT_EQ(state, (HoverPreviewState{std::nullopt, std::nullopt, 2}));

  state.enter("a");
  // The ticket must be 3, the one the enter just above produced; any other would be dropped as
  // stale and a would not show.
  state.fire(Wait::show("a", 3));
  ASSERT_EQ(state.shown, "a");
  EXPECT_EQ(state.enter("a"), std::nullopt) << "the shown cover needs no new wait";
  EXPECT_EQ(state.leave("a"), Wait::back(5));

  // Reset clears both covers and also advances the ticket, so the return stamped 5 no longer
  // matches if it fires afterwards.
  state.reset();
  EXPECT_EQ(state, (HoverPreviewState{std::nullopt, std::nullopt, 6}));
}

// The preview over time.

struct Step {
  enum class Kind { enter, leave, wait, clear, disabled };
  Kind kind;
  std::string id;
  // Read only for the wait kind; the hover kinds use id instead, and clear uses neither.
  int ms = 0;
};

Step enter(std::string id) { return {Step::Kind::enter, std::move(id)}; }
Step leave(std::string id) { return {Step::Kind::leave, std::move(id)}; }
Step wait(int ms) { return {Step::Kind::wait, "", ms}; }
Step clear() { return {Step::Kind::clear, ""}; }
// A hover event while previews may not run (Reduce Motion, or a game plays).
Step disabled(std::string id) { return {Step::Kind::disabled, std::move(id)}; }

// The published game at a moment.
struct Published {
  // Milliseconds of fake time since the replay began, not since the previous entry.
  int at;
  std::optional<std::string> gameID;
  bool operator==(const Published&) const = default;
};

// An empty gameID prints as "selected", so a failure reads "300ms:a" and then "500ms:selected".
[[maybe_unused]] void PrintTo(const Published& p, std::ostream* out) {
  *out << p.at << "ms:" << p.gameID.value_or("selected");
}

// Member order matters: preview's initialiser reads waits, and observing needs both preview and
// published to exist. Destruction runs backwards, so the observer handle goes before the objects
// its callback uses. The callback captures this, so a Replay has to stay where it was built.
struct Replay {
  std::shared_ptr<testing::FakeWaits> waits = std::make_shared<testing::FakeWaits>();
  BackdropPreview preview{std::make_unique<testing::FakePreviewTimer>(waits)};
  std::vector<Published> published;
  // Ignores which field changed and reads the game back at that moment, so a notice that left the
  // game as it was would still add an entry and fail the comparison.
  ChangeNotice<BackdropPreview::Field>::Handle observing = preview.changes().observe([this](auto) {
    published.push_back({static_cast<int>(waits->now.count()), preview.gameID()});
  });

  // Steps run in order and only a wait step moves time, so neighbouring events share one moment.
  // Calling play again carries on from the current time and state.
  void play(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      switch (step.kind) {
        case Step::Kind::enter:
          preview.hover(step.id, true, true);
          break;
        case Step::Kind::leave:
          preview.hover(step.id, false, true);
          break;
        case Step::Kind::wait:
          waits->advance(milliseconds(step.ms));
          break;
        case Step::Kind::clear:
          preview.clear();
          break;
        case Step::Kind::disabled:
          preview.hover(step.id, true, false);
          break;
      }
    }
  }
};

struct TimelineCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<Published> published;
};

class BackdropPreviewTimeline : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(BackdropPreviewTimeline, PublishesOnlyWhenAWaitRunsOutOrOnClear) {
  Replay run;
  run.play(GetParam().steps);
  EXPECT_EQ(run.published, GetParam().published);
}

// Expected times are sums of the waits. In the first case c is entered at 500 and left at 799, one
// millisecond before its show is due, so nothing is published. Leaving a at 300 makes the return
// due at 500, but entering b at 450 drops it and b shows at 450 + 300 = 750. Clear can publish at
// 300 as well, right behind the show, because no time passes between them.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackdropPreviewTimeline,
    ::testing::Values(
        TimelineCase{"PassingQuicklyOverCoversPreviewsNone",
                     {enter("a"), wait(250), enter("b"), leave("a"), wait(250), enter("c"),
                      leave("b"), wait(299), leave("c"), wait(1000)},
                     {}},
        TimelineCase{"RestingPreviewsAfterTheDelayAndLeavingReturnsAfterTheGrace",
                     {enter("a"), wait(299), wait(1), leave("a"), wait(199), wait(1)},
                     {{300, "a"}, {500, std::nullopt}}},
        TimelineCase{"LeavingBeforeTheDelayPreviewsNothing",
                     {enter("a"), wait(200), leave("a"), wait(1000)},
                     {}},
        TimelineCase{"MovingStraightToAnotherCoverKeepsTheFirstUntilTheSecondShows",
                     {enter("a"), wait(300), enter("b"), leave("a"), wait(299), wait(1)},
                     {{300, "a"}, {600, "b"}}},
        TimelineCase{"LeavingFirstThenEnteringAnotherWithinTheGraceNeverGoesBack",
                     {enter("a"), wait(300), leave("a"), wait(150), enter("b"), wait(300)},
                     {{300, "a"}, {750, "b"}}},
        TimelineCase{"ReenteringThePreviewedCoverWithinTheGraceKeepsIt",
                     {enter("a"), wait(300), leave("a"), wait(150), enter("a"), wait(1000)},
                     {{300, "a"}}},
        TimelineCase{"ALateLeaveOfAnotherCoverKeepsThePendingWait",
                     {enter("a"), wait(100), leave("b"), wait(200)},
                     {{300, "a"}}},
        TimelineCase{"ALateLeaveOfAnotherCoverKeepsThePreview",
                     {enter("a"), wait(300), enter("b"), wait(300), leave("a"), wait(1000)},
                     {{300, "a"}, {600, "b"}}},
        TimelineCase{"AHoverWithPreviewsOffEndsThePreviewAtOnce",
                     {enter("a"), wait(300), wait(50), disabled("b"), wait(1000)},
                     {{300, "a"}, {350, std::nullopt}}},
        TimelineCase{"AHoverWithPreviewsOffStartsNoWait", {disabled("a"), wait(1000)}, {}},
        TimelineCase{"ClearWhileAShowIsPendingShowsNothing",
                     {enter("a"), wait(100), clear(), wait(1000)},
                     {}},
        TimelineCase{"ClearEndsThePreviewAtOnce",
                     {enter("a"), wait(300), clear(), wait(1000)},
                     {{300, "a"}, {300, std::nullopt}}},
        TimelineCase{"ClearWithNothingShownPublishesNothing", {clear(), clear()}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(BackdropPreviewWaits, ShowWaitsTheDelayAndBackWaitsTheGrace) {
  Replay run;
  run.play({enter("a"), wait(300), leave("a")});
  // started lists the requested lengths in order: the show's 300, then the return's 200.
  EXPECT_EQ(run.waits->started, (std::vector<milliseconds>{milliseconds(300), milliseconds(200)}));
  // A pending return counts as waiting too, not just a pending show.
  EXPECT_TRUE(run.preview.waiting());
  run.play({wait(200)});
  EXPECT_FALSE(run.preview.waiting());
}

TEST(BackdropPreviewWaits, TheDefaultsAreTheKitsPreviewTimes) {
  BackdropPreview preview(
      std::make_unique<testing::FakePreviewTimer>(std::make_shared<testing::FakeWaits>()));
  EXPECT_EQ(preview.delay(), milliseconds(300));
  EXPECT_EQ(preview.grace(), milliseconds(200));
}

// Both times differ from the defaults, so a constructor that mixed them up or ignored them would
// miss one of the two expected changes.
TEST(BackdropPreviewWaits, OwnTimesAreKept) {
  const auto waits = std::make_shared<testing::FakeWaits>();
  BackdropPreview preview(std::make_unique<testing::FakePreviewTimer>(waits), milliseconds(50),
                          milliseconds(20));
  preview.hover("a", true, true);
  waits->advance(milliseconds(50));
  EXPECT_EQ(preview.gameID(), "a");
  preview.hover("a", false, true);
  waits->advance(milliseconds(20));
  EXPECT_EQ(preview.gameID(), std::nullopt);
}

TEST(BackdropPreviewWaits, ACancelledWaitThatWakesLateChangesNothing) {
  Replay run;
  // At 150 b has been pointed for 50 ms and a's show has been cancelled; the fake keeps the
  // cancelled callback so the test can still run it.
  run.play({enter("a"), wait(100), enter("b"), wait(50)});
  ASSERT_EQ(run.waits->cancelled.size(), 1u);
  // A's wait wakes after B's event; it must not show A.
  run.waits->cancelled.front()();
  EXPECT_EQ(run.preview.gameID(), std::nullopt);
  EXPECT_EQ(run.preview.state().shown, std::nullopt);
  // b was entered at 100, so 250 ms more reach 400, when its own show is due; the late call did
  // not disturb it.
  run.play({wait(250)});
  EXPECT_EQ(run.published, (std::vector<Published>{{400, "b"}}));

  // The same after clear(): the pending return wakes and finds nothing to do.
  run.play({leave("b"), clear()});
  // Runs every cancelled callback again, a's old show included. The final ticket 4 counts enter a,
  // enter b, leave b and clear, so the late calls added none.
  for (const auto& late : run.waits->cancelled) late();
  EXPECT_EQ(run.preview.gameID(), std::nullopt);
  EXPECT_EQ(run.preview.state(), (HoverPreviewState{std::nullopt, std::nullopt, 4}));
}

TEST(BackdropPreviewWaits, AWaitThatOutlivesThePreviewDoesNothing) {
  const auto waits = std::make_shared<testing::FakeWaits>();
  std::function<void()> late;
  {
    BackdropPreview preview(std::make_unique<testing::FakePreviewTimer>(waits));
    preview.hover("a", true, true);
    ASSERT_TRUE(waits->armed);
    // Copies the callback out while the wait is armed, so it can still be called once the preview
    // and its timer are destroyed.
    late = waits->armed->fired;
  }
  // The preview is gone by now, so the callback must notice that by itself before touching it.
  // Returning normally is the whole check.
  late();
  SUCCEED();
}

TEST(BackdropPreviewWaits, NeedsATimer) {
  // A null timer is refused at construction, so no later hover has to deal with a missing one.
  EXPECT_THROW(BackdropPreview(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace ombrel
