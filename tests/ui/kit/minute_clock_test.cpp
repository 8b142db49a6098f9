/*
 * Moves MinuteClock through chosen minutes without real waiting. The clock gets its waits from a
 * ManualMainQueue and the time of day from a callback, so a test can move both together or change
 * the wall time alone. Draining the queue after each step runs what has come due, and the ticks
 * that follow are counted.
 */
#include "ui/kit/minute_clock.h"

#include <gtest/gtest.h>

#include "base/main_queue.h"

namespace ombrel::testing {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// 2026-03-02 10:41:00 UTC and the given seconds.
system_clock::time_point at(double seconds) {
  return sys_days{year{2026} / 3 / 2} + 10h + 41min +
         duration_cast<system_clock::duration>(duration<double>(seconds));
}

struct Ticking {
  std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
  system_clock::time_point wall;
  std::unique_ptr<MinuteClock> clock;
  long long ticks = 0;

  explicit Ticking(system_clock::time_point made) : wall(made) {
    // The callback reads wall through this, so a run has to stay where it was built.
    clock = std::make_unique<MinuteClock>(queue, [this] { return wall; });
    QObject::connect(clock.get(), &MinuteClock::ticked, [this](long long) { ++ticks; });
  }
  // The continuous clock and the wall clock move on together, as while the machine is awake.
  void pass(nanoseconds by) {
    wall += duration_cast<system_clock::duration>(by);
    queue->advance(by);
    queue->drain();
  }
};

TEST(MinuteClockTest, TheDelayEndsAQuarterSecondPastTheNextBoundary) {
  struct Case {
    double madeAt;
    nanoseconds delay;
  };
  // From 37.5 s there are 22.5 s to the boundary, plus 0.25 s: 22.75 s. Exactly on a boundary the
  // wait is for the next one, 60.25 s.
  for (const Case& c : {Case{37.5, 22750ms}, Case{59.9, 350ms}, Case{0, 60250ms},
                        Case{59.75, 500ms}}) {
    EXPECT_EQ(MinuteClock::delay(at(c.madeAt)), c.delay) << c.madeAt;
  }
}

TEST(MinuteClockTest, TicksFollowTheWallClocksMinutes) {
  Ticking run(at(37.5));
  run.pass(22749ms);
  EXPECT_EQ(run.ticks, 0);
  run.pass(1ms);
  EXPECT_EQ(run.ticks, 1) << "10:42:00.25";
  EXPECT_EQ(run.clock->minute(), 1);
  // The tick came at 10:42:00.25, so the next wait is 59.75 + 0.25 = 60 s, and the quarter second
  // does not add up.
  run.pass(59999ms);
  EXPECT_EQ(run.ticks, 1);
  run.pass(1ms);
  EXPECT_EQ(run.ticks, 2) << "10:43:00.25";
  run.pass(60s);
  EXPECT_EQ(run.ticks, 3) << "10:44:00.25";
}

TEST(MinuteClockTest, ASuspendOfTwoHoursGivesOneTickAtTheWake) {
  Ticking run(at(37.5));
  run.pass(2h);
  EXPECT_EQ(run.ticks, 1) << "the minutes slept are not counted one by one";
  // Awake again at 12:41:37.5: the next tick is at the next boundary.
  run.pass(22749ms);
  EXPECT_EQ(run.ticks, 1);
  run.pass(1ms);
  EXPECT_EQ(run.ticks, 2);
}

TEST(MinuteClockTest, AWallClockSetBackKeepsTheWaitingTickAndThenFollowsTheNewTime) {
  Ticking run(at(37.5));
  // Only the wall moves here; the queue still holds the wait begun at 10:41:37.5.
  run.wall -= 1h;
  run.wall += 10s;  // now 09:41:47.5 by the wall, 22.75 s still to wait
  run.pass(22750ms);
  EXPECT_EQ(run.ticks, 1);
  // 09:42:10.25 by the wall: the next tick is at 09:43:00.25.
  run.pass(49999ms);
  EXPECT_EQ(run.ticks, 1);
  run.pass(1ms);
  EXPECT_EQ(run.ticks, 2);
}

TEST(MinuteClockTest, AGoneClockTicksNoMoreAndOneWithoutAQueueOnlyWhenTold) {
  Ticking run(at(37.5));
  run.clock.reset();
  run.pass(1min);
  EXPECT_EQ(run.ticks, 0);

  MinuteClock told;
  long long seen = 0;
  QObject::connect(&told, &MinuteClock::ticked, [&](long long minute) { seen = minute; });
  // Without a queue nothing is scheduled, and the signal carries the running count.
  told.tick();
  told.tick();
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace ombrel::testing
