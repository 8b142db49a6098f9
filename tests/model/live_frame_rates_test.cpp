/*
 * Checks how frame summaries written by running games become the figures shown per session. The
 * first tests call LiveFrames directly: which summary belongs to a session, which of several wins,
 * and how long to wait for the next minute. The folder tests then read real files. MenuBarLive
 * ties this together: watching sessions arms a timer and queues a background read, whose result
 * comes back through the main queue and counts only if no later change or read has overtaken it.
 * Its fixture holds timer, jobs, queue and date in the test's hand, so each order of events can be
 * played out; the last tests cover the real timer thread.
 */
#include "model/live_frame_rates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "model/frame_summary_folder.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// 10:00:00 of some day.
const Date kTen = Date::fromUnixSeconds(1'800'007'200);

// Seconds from ten o'clock, so at(60.5) is 10:01:00.5 and a negative value lies before ten.
Date at(double seconds) { return kTen.adding(seconds); }

LiveFrames::Session session(std::string gameID, std::vector<std::string> exes, Date since) {
  return LiveFrames::Session{.gameID = std::move(gameID), .exes = std::move(exes), .since = since};
}

// The defaults make a summary that counts: it has frames and an average. Tests that want one to be
// turned down pass 0 frames or no average.
FrameSummary summary(std::string exe, Date started, Date updated, std::int64_t frames = 600,
                     std::optional<double> average = 60) {
  FrameSummary made;
  made.exe = std::move(exe);
  made.started = started;
  made.updated = updated;
  made.frames = frames;
  made.averageFPS = average;
  return made;
}

TEST(LiveFramesSummary, MatchesByProgramKey) {
  // Path and letter case are chosen to differ from the session's names. What must agree is the
  // last part of the path, without regard to case and with .exe optional: Game.EXE matches both
  // game.exe and Game. One match among several names is enough, and an empty name matches nothing.
  const auto found = summary("C:\\Games\\Doom\\Game.EXE", at(0), at(30));
  struct Case {
    std::vector<std::string> exes;
    bool matches;
  };
  const Case cases[] = {
      {{"game.exe"}, true},
      {{"Game"}, true},
      {{"launcher.exe", "D:/other/GAME.exe"}, true},
      {{"game.exe.bak"}, false},
      {{"gamex.exe"}, false},
      {{""}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LiveFrames::summary(session("g", c.exes, at(0)), {found}, at(40)).has_value(),
              c.matches)
        << (c.exes.empty() ? "(none)" : c.exes.back());
  }
}

TEST(LiveFramesSummary, BelongsToTheSessionByItsStartOrAFreshUpdate) {
  // With the session starting at 100 and now at 400, a start from 90 to 410 belongs. An earlier
  // start needs an update at most 30 s old: the one begun at 89 is in when updated at 370 and out
  // at 369. That second way doesn't help a summary dated 11 s ahead, at 411.
  const auto since = at(100);
  const auto now = at(400);
  struct Case {
    const char* what;
    FrameSummary candidate;
    bool matches;
  };
  const Case cases[] = {
      {"started with the session", summary("g.exe", at(100), at(390)), true},
      {"started 10 s before", summary("g.exe", at(90), at(200)), true},
      {"started 11 s before, updated 30 s ago", summary("g.exe", at(89), at(370)), true},
      {"started 11 s before, updated 31 s ago", summary("g.exe", at(89), at(369)), false},
      {"a session of yesterday", summary("g.exe", at(-86'400), at(-80'000)), false},
      {"started 10 s after now", summary("g.exe", at(410), at(410)), true},
      {"started 11 s after now", summary("g.exe", at(411), at(411)), false},
      {"no frames", summary("g.exe", at(100), at(390), 0), false},
      {"no average", summary("g.exe", at(100), at(390), 600, std::nullopt), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LiveFrames::summary(session("g", {"g.exe"}, since), {c.candidate}, now).has_value(),
              c.matches)
        << c.what;
  }
}

TEST(LiveFramesSummary, PicksTheLatestUpdateThenMoreFramesThenTheFirst) {
  const auto s = session("g", {"g.exe"}, at(0));
  const auto older = summary("g.exe", at(0), at(50), 9000);
  const auto newer = summary("g.exe", at(0), at(60), 100);
  // The later update wins although it has 100 frames against 9000; the frame count decides only
  // between equal update times.
  EXPECT_EQ(LiveFrames::summary(s, {older, newer}, at(70)), newer);

  const auto few = summary("g.exe", at(1), at(60), 100);
  const auto many = summary("g.exe", at(2), at(60), 200);
  EXPECT_EQ(LiveFrames::summary(s, {few, many}, at(70)), many);

  // These two differ in nothing but the pid, which isn't part of the ranking, so it shows which of
  // the two was kept.
  auto first = summary("g.exe", at(3), at(60), 200);
  first.pid = 1;
  auto second = first;
  second.pid = 2;
  EXPECT_EQ(LiveFrames::summary(s, {first, second}, at(70))->pid, 1);
}

TEST(LiveFramesMinute, TicksFallHalfASecondAfterEachMinuteOfPlay) {
  struct Case {
    const char* what;
    std::vector<LiveFrames::Session> sessions;
    Date now;
    double delay;
  };
  // The wait runs to half a second past the next full minute of play. After 20 s that is 60.5 - 20
  // = 40.5, and after 60.8 s it is 120.5 - 60.8 = 59.7. At 59.8 s just 0.7 would be left, which is
  // raised to 1. With starts at 0 and 20 and now at 61, the earlier one gives 120.5 - 61 = 59.5.
  const Case cases[] = {
      {"watching from 10:00:20", {session("a", {}, at(0))}, at(20), 40.5},
      {"at 59.8 s raised to a second", {session("a", {}, at(0))}, at(59.8), 1},
      {"after that tick", {session("a", {}, at(0))}, at(60.8), 59.7},
      {"right on a tick", {session("a", {}, at(0))}, at(60.5), 60},
      {"a start in the future counts as 0 s", {session("a", {}, at(100))}, at(0), 60.5},
      {"the earlier start sets the rhythm",
       {session("b", {}, at(20)), session("a", {}, at(0))},
       at(61),
       59.5},
      {"no sessions", {}, at(0), 60},
  };
  for (const Case& c : cases) {
    // The waits come from subtracting fractions, so they are compared with a small tolerance.
    EXPECT_NEAR(LiveFrames::secondsToNextMinute(c.sessions, c.now), c.delay, 1e-6) << c.what;
  }
}

// Summary files written by the test, as the graphics layer would leave them.
class LiveFramesFolder : public ::testing::Test {
 protected:
  // The file's age is set apart from the times inside it: age moves the last write back, while
  // started and updated in the body stay as given.
  void write(const std::string& name, const std::string& body, int age = 0) {
    const fs::path path = folder / name;
    testing::writeFile(path, body);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
  }
  // The exe is pasted into the JSON as it is, so a backslash has to arrive already doubled.
  static std::string file(const std::string& exe, Date started, Date updated, int frames,
                          double average) {
    return R"({"format": "ombrel-frame-summary", "version": 1, "exe": ")" + exe +
           R"(", "pid": 7, "started": )" + std::to_string(started.unixSeconds()) +
           R"(, "updated": )" + std::to_string(updated.unixSeconds()) + R"(, "frames": )" +
           std::to_string(frames) + R"(, "avg_fps": )" + std::to_string(average) + "}";
  }

  testing::TempDir temp;
  fs::path folder = temp / "frames";
};

TEST_F(LiveFramesFolder, ReadsEachSessionsCurrentSummary) {
  // Doom's current session, one of an earlier Doom session that stopped being written, a
  // damaged file and Hades's, which started before the app saw it but is still written.
  // The program as a Windows path, its backslashes escaped as JSON writes them.
  write("doom-1.json", file(R"(C:\\Doom\\Doom.exe)", at(5), at(300), 18000, 61.2), 1);
  write("doom-2.json", file("doom.exe", at(-7200), at(-3600), 99000, 144), 2);
  // The text breaks off in the middle of the name. It is also the newest file here, so it must be
  // passed over without stopping the read of the ones behind it.
  write("hades-3.json", R"({"format": "ombrel-frame-summary", "version": 1, "exe": "Ha)", 0);
  write("hades-4.json", file("Hades.exe", at(-600), at(290), 50000, 90), 3);
  write("quake-5.json", file("quake.exe", at(0), at(290), 0, 1), 4);

  const std::vector<LiveFrames::Session> sessions{
      session("doom", {"Doom.exe"}, at(0)),
      session("hades", {"Hades"}, at(0)),
      session("quake", {"quake.exe"}, at(0)),
      session("zork", {"zork.exe"}, at(0)),
  };
  // At 310 the Hades summary is 20 s old and counts as fresh despite its early start. The old Doom
  // file fails both ways: it began two hours before the session and was last updated an hour
  // before it.
  const auto frames = LiveFrames::read(sessions, at(310), folder, FrameSummaryFolder());
  ASSERT_EQ(frames.size(), 2u) << "Quake counted no frames and Zork wrote nothing";
  EXPECT_EQ(frames.at("doom").averageFPS, 61.2);
  EXPECT_EQ(frames.at("hades").averageFPS, 90);

  // Minutes later Hades's file is stale: it belongs to no session any more.
  const auto later = LiveFrames::read(sessions, at(400), folder, FrameSummaryFolder());
  // Doom stays although its update is now 100 s old, because it began within the session. Hades
  // had just its fresh update to go by, and that is 110 s old by now.
  EXPECT_EQ(later.size(), 1u);
  EXPECT_TRUE(later.contains("doom"));
}

TEST_F(LiveFramesFolder, NothingIsReadWithoutSessions) {
  // Counts the calls, since an empty result alone wouldn't show whether the folder had been looked
  // at.
  struct Counting final : FrameSummaries {
    std::vector<FrameSummary> recent(const fs::path&, std::int64_t) const override {
      ++calls;
      return {};
    }
    mutable int calls = 0;
  } counting;
  EXPECT_TRUE(LiveFrames::read({}, at(0), folder, counting).empty());
  EXPECT_EQ(counting.calls, 0);
  EXPECT_TRUE(
      LiveFrames::read({session("a", {"a.exe"}, at(0))}, at(0), folder, FrameSummaryFolder())
          .empty())
      << "a missing folder reads as no summaries";
}

TEST_F(LiveFramesFolder, OnlyTheThirtyNewestFilesAreRead) {
  // This file would match the session by name and start, but 30 others were written after it,
  // which makes it the 31st. An empty result therefore means that the limit was applied by last
  // write and before any matching.
  write("match-0.json", file("g.exe", at(0), at(100), 600, 60), 100);
  for (int i = 1; i <= 30; ++i) {
    write("other-" + std::to_string(i) + ".json", file("other.exe", at(0), at(100), 600, 60), i);
  }
  EXPECT_TRUE(
      LiveFrames::read({session("g", {"g.exe"}, at(0))}, at(100), folder, FrameSummaryFolder())
          .empty());
}

// The summaries a read finds, changed by the test between reads.
struct ListedSummaries final : FrameSummaries {
  // Folder and limit are ignored: the list is handed back whole, and picking the summaries that
  // fit the sessions is left to the code under test.
  std::vector<FrameSummary> recent(const fs::path&, std::int64_t) const override {
    ++reads;
    return listed;
  }
  std::vector<FrameSummary> listed;
  mutable int reads = 0;
};

// Background work kept until the test runs it, one job at a time if it likes.
struct Jobs {
  void runFirst() {
    // The job leaves the queue before it runs, so one that queues more work finds the queue in
    // order. The queue must not be empty here, which the tests check by its size.
    auto job = std::move(queue.front());
    queue.pop_front();
    job();
  }
  void runAll() {
    while (!queue.empty()) runFirst();
  }
  std::deque<std::function<void()>> queue;
};

// Nothing moves by itself in this fixture: ticks come from timer->fire(), reads from jobs, results
// from main.drain(), and the date is whatever now holds.
class MenuBarLiveTest : public ::testing::Test {
 protected:
  MenuBarLiveTest() {
    MenuBarLive::Inputs inputs;
    inputs.main = &main;
    inputs.timer = timer;
    inputs.background = [this](std::function<void()> work) { jobs.queue.push_back(work); };
    inputs.now = [this] { return now; };
    // The folder is never opened, because the summaries come from the list.
    inputs.folder = "/nowhere";
    inputs.summaries = summaries;
    live = MenuBarLive::make(std::move(inputs));
    live->onFramesChanged([this] { ++framesChanges; });
    live->onMinute([this] { ++minuteChanges; });
  }

  // Runs the background reads and hands their results to the main thread.
  void settle() {
    // Reads run first because they post their results to the main queue; the other way round, a
    // result would stay there until the next settle.
    jobs.runAll();
    main.drain();
  }

  // MenuBarLive holds a bare pointer to this queue, so the queue stands before live and is
  // destroyed after it.
  ManualMainQueue main;
  std::shared_ptr<LiveFrames::ManualTimer> timer = std::make_shared<LiveFrames::ManualTimer>();
  std::shared_ptr<ListedSummaries> summaries = std::make_shared<ListedSummaries>();
  Jobs jobs;
  // Twenty seconds after both sessions below began, which puts the first tick 40.5 s away.
  Date now = at(20);
  std::shared_ptr<MenuBarLive> live;
  int framesChanges = 0;
  int minuteChanges = 0;

  const LiveFrames::Session doom = session("doom", {"doom.exe"}, at(0));
  const LiveFrames::Session hades = session("hades", {"hades.exe"}, at(0));
  const FrameSummary doomFrames = summary("doom.exe", at(1), at(19), 1200, 60);
  const FrameSummary hadesFrames = summary("hades.exe", at(1), at(19), 2400, 120);
};

TEST_F(MenuBarLiveTest, WatchingReadsAtOnceAndTicksOnTheMinute) {
  summaries->listed = {doomFrames};
  live->watch({doom}, true);
  EXPECT_TRUE(live->ticking());
  // Minute one of play ends at 60, the tick is due at 60.5 and the date stands at 20.
  EXPECT_EQ(timer->armedSeconds, 40.5) << "the first tick at 10:01:00.5";
  ASSERT_EQ(jobs.queue.size(), 1u);
  EXPECT_TRUE(live->frames().empty()) << "nothing changes before the read comes back";

  settle();
  EXPECT_EQ(live->frames(), (std::map<std::string, FrameSummary>{{"doom", doomFrames}}));
  EXPECT_EQ(framesChanges, 1);

  now = at(60.5);
  ASSERT_TRUE(timer->fire());
  // The minute counts up within fire() itself; just the frames have to wait for the read that the
  // tick queued.
  EXPECT_EQ(live->minute(), 1);
  EXPECT_EQ(minuteChanges, 1);
  EXPECT_EQ(timer->armedSeconds, 60) << "then every minute at half a second past";
  settle();
  EXPECT_EQ(summaries->reads, 2) << "each tick reads again";
  EXPECT_EQ(framesChanges, 1) << "an unchanged result is not assigned";

  // A new average and a later update make this summary differ from the one held, so this time the
  // handler is told.
  summaries->listed = {summary("doom.exe", at(1), at(80), 3000, 58)};
  now = at(120.5);
  ASSERT_TRUE(timer->fire());
  settle();
  EXPECT_EQ(live->minute(), 2);
  EXPECT_EQ(live->frames().at("doom").averageFPS, 58);
  EXPECT_EQ(framesChanges, 2);
}

TEST_F(MenuBarLiveTest, AnUnchangedWatchChangesNothing) {
  live->watch({doom}, true);
  // The count is kept from the first watch, so a timer that was armed again shows up even if it
  // was given the same wait.
  const int arms = timer->arms;
  settle();
  live->watch({doom}, true);
  EXPECT_EQ(timer->arms, arms) << "the minute is not restarted";
  EXPECT_TRUE(jobs.queue.empty()) << "and nothing is read";

  live->watch({doom}, false);
  EXPECT_EQ(timer->arms, arms + 1) << "a changed flag restarts the ticks";
}

TEST_F(MenuBarLiveTest, WithoutFrameReadingTheMinuteStillTicks) {
  summaries->listed = {doomFrames};
  live->watch({doom}, true);
  settle();
  ASSERT_FALSE(live->frames().empty());

  live->watch({doom}, false);
  EXPECT_TRUE(live->frames().empty()) << "emptied once";
  // One notice for the figures arriving and one for their removal, which happens inside watch()
  // without a read.
  EXPECT_EQ(framesChanges, 2);
  EXPECT_TRUE(jobs.queue.empty());
  for (int tick = 1; tick <= 3; ++tick) {
    // The dates are 60.5, 121 and 181.5, each a little later past its minute than the last; the
    // count still rises by one per tick.
    now = at(60.5 * tick);
    ASSERT_TRUE(timer->fire());
    settle();
  }
  EXPECT_EQ(live->minute(), 3);
  EXPECT_TRUE(live->frames().empty());
  EXPECT_EQ(framesChanges, 2) << "and stays empty without further notices";
  // The single read is the one from the first watch; the three ticks added none.
  EXPECT_EQ(summaries->reads, 1);
  live->readNow();
  EXPECT_TRUE(jobs.queue.empty()) << "readNow does nothing while frames are not read";
}

TEST_F(MenuBarLiveTest, AGameThatStopsLosesItsFramesAtOnce) {
  summaries->listed = {doomFrames, hadesFrames};
  live->watch({doom, hades}, true);
  settle();
  ASSERT_EQ(live->frames().size(), 2u);

  // Dropping a session removes its figures within the call, while those of a session still watched
  // are kept and not blanked until the next read.
  live->watch({hades}, true);
  EXPECT_EQ(live->frames(), (std::map<std::string, FrameSummary>{{"hades", hadesFrames}}))
      << "before the new read completes";
  EXPECT_EQ(framesChanges, 2);
  // The list still holds Doom's summary, but with Hades alone being watched the read gives the
  // same map as before, so no one is told.
  settle();
  EXPECT_EQ(framesChanges, 2) << "the new read finds what is already there";
}

TEST_F(MenuBarLiveTest, AReadOvertakenByAChangeIsDropped) {
  summaries->listed = {doomFrames, hadesFrames};
  live->watch({doom}, true);
  // The second watch queues its own read and makes the one still waiting out of date.
  live->watch({doom, hades}, true);
  ASSERT_EQ(jobs.queue.size(), 2u);

  // The first read was taken with Doom alone; it comes back after the change.
  jobs.runFirst();
  main.drain();
  // The overtaken result is dropped whole. Taking it would show Doom alone for a moment and cause
  // a notice too many.
  EXPECT_TRUE(live->frames().empty());
  EXPECT_EQ(framesChanges, 0);

  jobs.runFirst();
  main.drain();
  EXPECT_EQ(live->frames().size(), 2u);
  EXPECT_EQ(framesChanges, 1);
}

TEST_F(MenuBarLiveTest, AReadTakenBeforeATickLosesToTheTicksRead) {
  summaries->listed = {doomFrames};
  live->watch({doom}, true);
  now = at(60.5);
  ASSERT_TRUE(timer->fire());
  ASSERT_EQ(jobs.queue.size(), 2u);
  // The first read runs now and picks up the old 60 fps summary; its result is posted but not yet
  // delivered when the list changes.
  jobs.runFirst();
  summaries->listed = {hadesFrames, summary("doom.exe", at(1), at(60), 3000, 50)};
  main.drain();
  EXPECT_TRUE(live->frames().empty()) << "the tick's read started later, so the first is stale";
  settle();
  // The tick's read ran after the list had changed, so it brings 50. The Hades summary beside it
  // is passed over, as that game isn't watched.
  EXPECT_EQ(live->frames().at("doom").averageFPS, 50);
}

TEST_F(MenuBarLiveTest, StoppingEndsTicksReadsAndFrames) {
  summaries->listed = {doomFrames};
  live->watch({doom}, true);
  settle();
  // Leaves a read waiting in the queue, so that stop() has one to make void.
  live->readNow();
  live->stop();
  EXPECT_FALSE(live->ticking());
  EXPECT_FALSE(timer->armed());
  EXPECT_TRUE(live->frames().empty());
  settle();
  EXPECT_TRUE(live->frames().empty()) << "the read under way is dropped";
  EXPECT_TRUE(live->sessions().empty());

  live->stop();
  // The two notices are the figures arriving and stop() emptying them. The dropped read and the
  // second stop add none.
  EXPECT_EQ(framesChanges, 2) << "stopping twice tells nothing new";
}

TEST_F(MenuBarLiveTest, TheMinuteOnlyGrows) {
  live->watch({doom}, false);
  now = at(60.5);
  ASSERT_TRUE(timer->fire());
  // Another game, then none, then the first again: each is a changed watch that could restart the
  // count. The minute is therefore a running number and not the minutes played in some session.
  live->watch({hades}, false);
  live->watch({}, false);
  live->watch({doom}, false);
  EXPECT_EQ(live->minute(), 1) << "watching again does not reset it";
  now = at(120.5);
  ASSERT_TRUE(timer->fire());
  EXPECT_EQ(live->minute(), 2);
}

TEST_F(MenuBarLiveTest, AnObserverThatChangesTheWatchDuringATickKeepsOneLoop) {
  live->watch({doom}, false);
  // The handler calls back into watch() while the tick that called it is still being dealt with.
  // If both the tick and the watch went on to arm the timer, two loops would run from then on.
  live->onMinute([this] { live->watch({hades}, false); });
  now = at(60.5);
  ASSERT_TRUE(timer->fire());
  EXPECT_EQ(live->sessions(), std::vector<LiveFrames::Session>{hades});
  EXPECT_TRUE(timer->armed());
  const int arms = timer->arms;
  // Without the handler the next tick is a plain one, and a single loop arms the timer exactly
  // once for it.
  live->onMinute(nullptr);
  ASSERT_TRUE(timer->fire());
  EXPECT_EQ(live->minute(), 2);
  EXPECT_EQ(timer->arms, arms + 1);
}

TEST_F(MenuBarLiveTest, AReadThatOutlivesTheObjectIsDropped) {
  live->watch({doom}, true);
  // The read queued by watch() now has no object to report to. Running it must neither reach into
  // the freed object nor fail.
  live.reset();
  settle();
  // There is no state left to compare; getting here without a crash is the result.
  SUCCEED();
}

TEST(ThreadTimer, FiresOnTheMainQueueOnceTheWaitIsOver) {
  ManualMainQueue main;
  FakeClock clock;
  std::vector<Clock::Duration> slept;
  // Notes the length of the wait that the timer asks the fake clock for, so that 40.5 s can be
  // checked without spending them.
  clock.onSleep = [&](Clock::Duration d) { slept.push_back(d); };
  int fired = 0;
  {
    LiveFrames::ThreadTimer timer(main, clock);
    timer.arm(40.5, [&] { ++fired; });
    ASSERT_TRUE(main.waitForWork(std::chrono::seconds(30)));
    EXPECT_EQ(fired, 0) << "the end runs on the main thread, not the waiter";
    main.drain();
    EXPECT_EQ(fired, 1);
    // A second drain shows that the timer fires once per arm and doesn't repeat; a repeating tick
    // has to arm it again.
    main.drain();
    EXPECT_EQ(fired, 1);
  }
  // The timer has been destroyed at the end of the block, so the list is read once no wait can add
  // to it. Its single entry is the 40.5 s with the half second kept.
  ASSERT_EQ(slept.size(), 1u);
  EXPECT_EQ(slept.front(), std::chrono::milliseconds(40'500));
}

TEST(ThreadTimer, ACancelledOrReplacedWaitNeverFires) {
  ManualMainQueue main;
  FakeClock clock;
  int first = 0;
  int second = 0;
  LiveFrames::ThreadTimer timer(main, clock);
  timer.arm(1, [&] { ++first; });
  // The fake clock ends its waits at once, so the end may be posted already: it must not run.
  timer.arm(2, [&] { ++second; });
  ASSERT_TRUE(main.waitForWork(std::chrono::seconds(30)));
  // The wait above returned because an end had been posted, so this cancel comes too late to stop
  // the posting. The posted end has to notice for itself that it is no longer wanted when drain()
  // runs it.
  timer.cancel();
  main.drain();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
}

}  // namespace
}  // namespace ombrel
