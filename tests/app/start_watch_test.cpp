// The start's watch: what it does once its bound has passed, and that its thread does that.
#include "app/start_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/data_root.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;

struct VerdictCase {
  const char* name;
  // The status the hand-over ended with, when it was made.
  std::optional<int> handedOver;
  bool anotherCopyRuns;
  // The start settles while the watch looks at the lock.
  bool settlesMeanwhile;
  std::optional<int> ends;
};

class StartWatchVerdictTest : public ::testing::TestWithParam<VerdictCase> {
 protected:
  testing::TempDataRoot root;
};

INSTANTIATE_TEST_SUITE_P(
    AtTheBound, StartWatchVerdictTest,
    ::testing::Values(
        // A first copy may take longer than the bound: it shows its window in its own time.
        VerdictCase{"AFirstCopySlowToStartGoesOn", std::nullopt, false, false, std::nullopt},
        VerdictCase{"AStalledSecondCopyEndsWithOne", std::nullopt, true, false, 1},
        // The copy's own teardown held it: it ends as the hand-over said.
        VerdictCase{"AHandOverMadeEndsWithItsZero", 0, true, false, 0},
        VerdictCase{"AHandOverMadeEndsWithItsStatus", 2, true, false, 2},
        VerdictCase{"AHandOverMadeBesideNoOtherCopyStillEnds", 0, false, false, 0},
        VerdictCase{"AStartThatSettledWhileTheLockWasLookedAtGoesOn", std::nullopt, true, true,
                    std::nullopt}),
    [](const ::testing::TestParamInfo<VerdictCase>& test) { return std::string(test.param.name); });

TEST_P(StartWatchVerdictTest, Decides) {
  const VerdictCase& test = GetParam();
  StartWatch* self = nullptr;
  // The bound is never reached by the thread here: only the verdict is asked.
  StartWatch watch({.bound = 24h,
                    .anotherCopyRuns =
                        [&] {
                          if (test.settlesMeanwhile) self->settle();
                          return test.anotherCopyRuns;
                        },
                    .end = [](int) { ADD_FAILURE() << "the watch's thread ended the start"; },
                    .sleeps = {}});
  self = &watch;
  watch.reach("the toolkit's start");
  if (test.handedOver) watch.ending(*test.handedOver);
  EXPECT_EQ(watch.verdict(10500ms), test.ends);
  const auto stalled = testing::loggedEvents("instance", "start.stalled");
  // "Nothing was handed over" is said only of a copy that handed nothing over.
  if (test.ends == 1 && !test.handedOver) {
    ASSERT_EQ(stalled.size(), 1u);
    EXPECT_EQ(stalled[0]["stage"], "the toolkit's start");
    EXPECT_EQ(stalled[0]["waitedMs"], 10500);
  } else {
    EXPECT_TRUE(stalled.empty()) << stalled.front().dump();
  }
}

// What the watch's thread did, in order.
struct Seen {
  std::mutex lock;
  std::condition_variable changed;
  // Guarded by lock.
  std::vector<std::string> events;

  void add(std::string event) {
    const std::scoped_lock hold(lock);
    events.push_back(std::move(event));
    changed.notify_all();
  }
  // Bounded: a thread that never gets there fails the test by name.
  bool waitFor(std::size_t count) {
    std::unique_lock hold(lock);
    return changed.wait_for(hold, 60s, [&] { return events.size() >= count; });
  }
};

TEST(StartWatchThreadTest, AFirstCopyWhoseStartOutlastsTheBoundIsNeverEnded) {
  testing::TempDataRoot root;
  Seen seen;
  {
    StartWatch watch({.bound = 1ms,
                      .anotherCopyRuns =
                          [&] {
                            seen.add("asked");
                            return false;
                          },
                      .end = [&](int status) { seen.add("ended " + std::to_string(status)); },
                      .sleeps = {}});
    ASSERT_TRUE(seen.waitFor(1)) << "the watch never looked past its bound";
  }
  // Gone, its thread joined: nothing more came.
  const std::scoped_lock hold(seen.lock);
  EXPECT_EQ(seen.events, std::vector<std::string>{"asked"});
  EXPECT_TRUE(testing::loggedEvents("instance", "start.stalled").empty());
}

TEST(StartWatchThreadTest, ASecondCopyStalledPastTheBoundIsEndedWithOne) {
  testing::TempDataRoot root;
  Seen seen;
  StartWatch watch({.bound = 1ms,
                    .anotherCopyRuns =
                        [&] {
                          seen.add("asked");
                          return true;
                        },
                    .end = [&](int status) { seen.add("ended " + std::to_string(status)); },
                    .sleeps = {}});
  ASSERT_TRUE(seen.waitFor(2)) << "the watch never ended the stalled start";
  const std::scoped_lock hold(seen.lock);
  EXPECT_EQ(seen.events, (std::vector<std::string>{"asked", "ended 1"}));
}

// A start that waits on purpose (for a copy that quits to end) is not held to the bound
// meanwhile. The watch started after it, with a longer bound and no wait, reaches that bound
// later than the waiting one would reach its own: by then the waiting one has done nothing.
TEST(StartWatchThreadTest, AWaitForACopyThatQuitsIsNotHeldAgainstTheStart) {
  testing::TempDataRoot root;
  // The wait is told right after the watch starts; a machine that holds this thread past the
  // bound between the two gives a try that shows nothing, and the test tries again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    Seen seen;
    const auto started = std::chrono::steady_clock::now();
    StartWatch waiting(
        {.bound = 1s,
         .anotherCopyRuns =
             [&] {
               seen.add("the waiting start asked");
               return true;
             },
         .end = [&](int status) { seen.add("the waiting start ended " + std::to_string(status)); },
         .sleeps = {}});
    waiting.waiting(24h);
    if (std::chrono::steady_clock::now() - started >= 1s) continue;
    StartWatch later(
        {.bound = 3s,
         .anotherCopyRuns =
             [&] {
               seen.add("the later start asked");
               return true;
             },
         .end = [&](int status) { seen.add("the later start ended " + std::to_string(status)); },
         .sleeps = {}});
    ASSERT_TRUE(seen.waitFor(2)) << "the later start's watch never ended it";
    const std::scoped_lock hold(seen.lock);
    EXPECT_EQ(seen.events,
              (std::vector<std::string>{"the later start asked", "the later start ended 1"}));
    return;
  }
  FAIL() << "five tries in a row, this thread was held past the bound between the watch's start "
            "and its wait";
}

// What the watch's thread did through its seam, with when each sleep ends.
struct Looks {
  using Clock = std::chrono::steady_clock;
  std::mutex lock;
  std::condition_variable changed;
  // Guarded by lock: "asked", "ended N", or "sleeps" with its end in `until`.
  std::vector<std::string> events;
  std::vector<Clock::time_point> until;

  void add(std::string event, Clock::time_point end = {}) {
    const std::scoped_lock hold(lock);
    events.push_back(std::move(event));
    until.push_back(end);
    changed.notify_all();
  }
  // The end of the first sleep that ends at `from` or later, which only a wait told since can
  // have set; none where the watch decided first. Bounded: a thread that never gets there
  // fails the test by name.
  std::optional<Clock::time_point> sleepEndingFrom(Clock::time_point from) {
    std::unique_lock hold(lock);
    std::optional<Clock::time_point> found;
    changed.wait_for(hold, 60s, [&] {
      for (std::size_t index = 0; index < events.size(); ++index) {
        if (events[index] != "sleeps") return true;
        if (until[index] >= from) {
          found = until[index];
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::vector<std::string> decided() {
    const std::scoped_lock hold(lock);
    std::vector<std::string> found;
    for (const std::string& event : events)
      if (event != "sleeps") found.push_back(event);
    return found;
  }
};

// A wait the start makes on purpose is held apart from it: the bound counts afresh from the
// wait's end, and a wait told once the start's own bound has passed (the window that says why
// a copy did not open, after its wait for a copy that quits) is not held to that bound either.
TEST(StartWatchThreadTest, TheBoundCountsAfreshFromTheEndOfEachWait) {
  testing::TempDataRoot root;
  using Clock = std::chrono::steady_clock;
  constexpr auto bound = 100ms;
  // The first wait is told right after the watch starts; a machine that holds this thread past
  // the bound between the two gives a try that shows nothing, and the test tries again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    Looks looks;
    const Clock::time_point started = Clock::now();
    StartWatch watch({.bound = bound,
                      .anotherCopyRuns =
                          [&] {
                            looks.add("asked");
                            return true;
                          },
                      .end = [&](int status) { looks.add("ended " + std::to_string(status)); },
                      .sleeps = [&](Clock::time_point until) { looks.add("sleeps", until); }});
    const Clock::time_point told = Clock::now();
    watch.waiting(1min);
    if (Clock::now() - started >= bound) continue;
    const std::optional<Clock::time_point> first = looks.sleepEndingFrom(told + 1min);
    ASSERT_TRUE(first) << "the watch didn't sleep past the wait; it did "
                       << ::testing::PrintToString(looks.decided());
    EXPECT_GE(std::chrono::ceil<std::chrono::milliseconds>(*first - told).count(),
              std::chrono::milliseconds(1min + bound).count())
        << "the bound didn't count afresh from the wait's end (ms after the wait was told)";

    // The start's own bound passes: a watch started after this one looked, with the same
    // bound, reaches it later.
    {
      Seen reached;
      const StartWatch later({.bound = bound,
                              .anotherCopyRuns =
                                  [&] {
                                    reached.add("asked");
                                    return false;
                                  },
                              .end = {},
                              .sleeps = {}});
      ASSERT_TRUE(reached.waitFor(1)) << "the later watch never reached its bound";
    }
    const Clock::time_point toldAgain = Clock::now();
    watch.waiting(1h);
    const std::optional<Clock::time_point> second = looks.sleepEndingFrom(toldAgain + 1h);
    ASSERT_TRUE(second) << "a wait told past the start's own bound was held to it; the watch did "
                        << ::testing::PrintToString(looks.decided());
    EXPECT_GE(std::chrono::ceil<std::chrono::milliseconds>(*second - toldAgain).count(),
              std::chrono::milliseconds(1h + bound).count());
    EXPECT_EQ(looks.decided(), std::vector<std::string>{});
    return;
  }
  FAIL() << "five tries in a row, this thread was held past the bound between the watch's start "
            "and its wait";
}

}  // namespace
}  // namespace ombrel
