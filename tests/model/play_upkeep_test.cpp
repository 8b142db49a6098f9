// What the model does around play: shaders after play, Battle.net's agent logs and the
// ready check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/paths.h"
#include "graphics/shader_cache.h"
#include "model_fixture.h"
#include "platform/process.h"
#include "platform/process_info.h"
#include "support/child_process.h"
#include "support/game_builder.h"
#include "support/logged_events.h"
#include "support/xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Result = StoreClient::WarmUpResult;
using PostPlayShaders::Decision;

// decide weighs the age before anything else: at 21600 s the job is dropped though a game is busy,
// while at 100 s the same busy game only makes it wait. The bounds are inclusive: a job may start
// at exactly 20 s and goes at exactly 21600 s. On battery the idle time counts as well, and 180 s
// is enough; low power and serious heat hold the job however long the idle time is.
TEST(ShaderDecision, AgeBusyPowerHeatAndIdleTime) {
  const Date queued{1000};
  const PostPlayShaders::Job job{.gameID = "g", .title = "G", .root = "/r/cache-root",
                                 .log = "x.log", .queuedAt = queued,
                                 .timedOutRuns = 0};
  struct Case {
    std::string name;
    double age;
    // In the table below the braces hold the power state, then the idle seconds, then whether a
    // game is busy.
    PostPlayShaders::Conditions conditions;
    Decision decision;
  };
  PowerState battery;
  battery.onBattery = true;
  PowerState lowPower;
  lowPower.lowPowerMode = true;
  PowerState hot;
  hot.thermal = PowerState::Thermal::serious;
  PowerState critical;
  critical.thermal = PowerState::Thermal::critical;
  PowerState fair;
  fair.thermal = PowerState::Thermal::fair;
  const std::vector<Case> cases = {
      {"ready", 20, {{}, 0, false}, Decision::start},
      {"too young", 19.9, {{}, 0, false}, Decision::wait},
      {"six hours old", 21600, {{}, 0, true}, Decision::drop},
      {"a game is busy", 100, {{}, 0, true}, Decision::wait},
      {"low power", 100, {lowPower, 1000, false}, Decision::wait},
      {"serious heat", 100, {hot, 1000, false}, Decision::wait},
      {"critical heat", 100, {critical, 1000, false}, Decision::wait},
      {"fair heat", 100, {fair, 0, false}, Decision::start},
      {"battery, 179 s idle", 100, {battery, 179, false}, Decision::wait},
      {"battery, 180 s idle", 100, {battery, 180, false}, Decision::start},
  };
  // The time given to decide is the queue time plus the age, so "too young" asks at 1019.9 about a
  // job queued at 1000.
  for (const Case& c : cases)
    EXPECT_EQ(PostPlayShaders::decide(job, c.conditions, queued.adding(c.age)), c.decision) << c.name;
  // The key is made from the root's last folder name and then its parent's: /r/cache-root gives
  // cache-root-r. The game's id is not part of it.
  EXPECT_EQ(job.key(), "shaders-after-play:cache-root-r");
}

// Warm-up runs that end only when the test says how, or when they are stopped.
class HeldWarmUps {
 public:
  // Each run takes the next number in start order, from 0, and blocks until end() gives a result
  // for that number or its stop token is triggered. It counts itself as ended just before it
  // returns, so waitEnded shows that the helper is done, not that the model has taken in the
  // answer; tests drain the model for that.
  Result run(std::stop_token stop) {
    std::unique_lock guard(lock_);
    const int mine = started_++;
    changed_.notify_all();
    std::stop_callback wake(stop, [this] { changed_.notify_all(); });
    changed_.wait(guard, [&] { return results_.contains(mine) || stop.stop_requested(); });
    ++ended_;
    changed_.notify_all();
    // A result given by end() wins over a stop request when both are there; cancelled is the
    // answer only for a run that got no result.
    return results_.contains(mine) ? results_.at(mine) : Result::of(Result::Kind::cancelled);
  }
  // The result is kept by run number, so it may be given before that run has started: the run then
  // finds it and returns without blocking.
  void end(int runIndex, Result result) {
    std::scoped_lock guard(lock_);
    results_[runIndex] = result;
    changed_.notify_all();
  }
  // The count covers all runs since the fixture was made, not those since the last call, so a test
  // waiting for its second run passes 2. False means that ten seconds went by.
  bool waitStarted(int count) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return started_ >= count; });
  }
  bool waitEnded(int count) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return ended_ >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable_any changed_;
  int started_ = 0;
  int ended_ = 0;
  std::map<int, Result> results_;
};

// A model whose warm-up runs block in HeldWarmUps, with a default power state and a clock, now,
// that moves only when a test moves it. A queued job needs an age of 20 s, which is why the tests
// add 30 s before they call step.
class ShaderQueue : public testing::ModelTest {
 protected:
  ShaderQueue() {
    // The same feature name goes into ShaderCache::folder below; the two must stay equal for the
    // folders made here to be those the model looks for.
    setup.engineFeatures = [] { return std::set<std::string>{"shader-pack-v2"}; };
    setup.power = [] { return PowerState{}; };
    helper = root / "helper";
    // The script is never run, since setup.warmUp takes its place, but it must exist and be
    // executable for a job to be queued.
    testing::writeFile(helper, "#!/bin/sh\n");
    fs::permissions(helper, fs::perms::owner_all);
    setup.shaderHelper = helper;
    setup.warmUp = [this](const StoreClient::WarmUpRequest&, std::stop_token stop) {
      return runs.run(stop);
    };
    model = makeLive();
    // The opening scan has to end first, so that its result can't replace the library set next.
    drainUntil([&] { return !model->scanning; });
    model->library.set(GameLibrary({game}));
    const fs::path cache =
        ShaderCache::folder(game, EngineFeatures(std::vector<std::string>{"shader-pack-v2"}));
    // A job's root is the parent of the cache folder, and the pipeline cache must exist below it
    // or nothing is queued.
    rootFolder = cache.parent_path();
    fs::create_directories(rootFolder / "cache/pipelines");
  }
  void step() { model->stepShaderQueue(now); }

  fs::path helper;
  fs::path rootFolder;
  Game game = testing::gameWith({.id = GameID{"quake"}, .mainExe = "quake.exe"});
  // Declared before the model, so the fixture gives up its model first and the runs are still
  // there while it goes.
  HeldWarmUps runs;
  std::shared_ptr<AppModel> model;
};

// Jobs are kept one to a root. The second call moves the queue time on by 30 s, so the 20 s wait
// counts from the last time the game ended.
TEST_F(ShaderQueue, AGameThatEndsTwiceLeavesOneJobWithTheLaterTime) {
  model->queueShaderPrep("quake", now);
  model->queueShaderPrep("quake", now.adding(30));
  ASSERT_EQ(model->shaderQueue.size(), 1u);
  EXPECT_EQ(model->shaderQueue[0].queuedAt, now.adding(30));
  EXPECT_EQ(model->shaderQueue[0].root, rootFolder);
}

TEST_F(ShaderQueue, AMissingPreconditionQueuesNothing) {
  struct Case {
    std::string name;
    std::function<void()> spoil;
  };
  const std::vector<Case> cases = {
      {"no pipeline cache", [&] { fs::remove_all(rootFolder / "cache"); }},
      {"helper not executable", [&] { fs::permissions(helper, fs::perms::owner_read); }},
      {"no engine", [&] { engine.reset(); }},
  };
  for (const Case& c : cases) {
    c.spoil();
    model->queueShaderPrep("quake", now);
    EXPECT_TRUE(model->shaderQueue.empty()) << c.name;
  }
  model->queueShaderPrep("unknown", now);
  EXPECT_TRUE(model->shaderQueue.empty());
}

// Runs are told apart by serial, not by key, because a job that is started again has the same key.
// Without that check the late "cancelled" of run 1 would clear the state and the work entry of run
// 2.
TEST_F(ShaderQueue, AnOldCancelledRunDoesNotEndTheNewRunOfTheSameJob) {
  model->queueShaderPrep("quake", now);
  now = now.adding(30);
  step();
  ASSERT_TRUE(model->shaderPrep.get());
  ASSERT_TRUE(runs.waitStarted(1));
  // Play wins: the run is cancelled and its job goes back to the front.
  model->running.set(testing::running("doom", {777}));
  step();
  EXPECT_FALSE(model->shaderPrep.get());
  ASSERT_EQ(model->shaderQueue.size(), 1u);
  model->running.set(Processes::Snapshot{});
  // The clock has not moved since the first start, so the job must have kept its queue time: with
  // a new one its age would be 0 and it would wait.
  step();
  ASSERT_TRUE(model->shaderPrep.get());
  ASSERT_TRUE(runs.waitStarted(2));
  // Starting a job takes it out of the queue, so its key has to be read from the running entry.
  const std::string key = model->shaderQueue.empty() ? model->shaderPrep.get()->job.key() : "";
  // The first helper's "cancelled" comes back while the second runs.
  ASSERT_TRUE(runs.waitEnded(1));
  // The logged end shows that the model has handled the first run's answer. Checking right after
  // waitEnded could pass merely because the answer had not arrived yet.
  ASSERT_TRUE(drainUntil(
      [] { return !testing::loggedEvents("model", "shaders-after-play.end").empty(); }));
  ASSERT_TRUE(model->shaderPrep.get());
  EXPECT_EQ(model->shaderPrep.get()->serial, 2);
  EXPECT_TRUE(model->works.contains(key));
  // Index 1 is the second run: HeldWarmUps counts from 0, the model's serials from 1.
  runs.end(1, Result::finished(0));
  // A finished run stays in shaderPrep with finishedAt set, while its entry in works is already
  // gone.
  ASSERT_TRUE(drainUntil([&] { return model->shaderPrep.get() && model->shaderPrep.get()->finishedAt; }));
  EXPECT_FALSE(model->works.contains(key));
}

TEST_F(ShaderQueue, CancellingOrStoppingAllWorkEndsTheRun) {
  struct Case {
    const char* name;
    bool stopAll;
  };
  // Counts on through both cases, because HeldWarmUps never resets its own counts: the first case
  // waits for run 1, the second for run 2.
  int started = 0;
  for (const Case& c : {Case{"cancel", false}, Case{"stop all", true}}) {
    SCOPED_TRACE(c.name);
    model->queueShaderPrep("quake", now);
    now = now.adding(30);
    step();
    ASSERT_TRUE(model->shaderPrep.get());
    ASSERT_TRUE(runs.waitStarted(++started));
    const std::string key = model->shaderPrep.get()->job.key();
    ASSERT_TRUE(model->works.contains(key));
    // Empty until the callback comes, so an answer of false can be told from no answer at all.
    std::optional<bool> answer;
    if (c.stopAll)
      model->stopAllWork(std::chrono::seconds(15), [&](bool all) { answer = all; });
    else
      model->cancelWork(key);
    // No result is given with end() here, so the run can only have ended through its stop token.
    ASSERT_TRUE(runs.waitEnded(started));
    ASSERT_TRUE(drainUntil([&] { return !model->works.contains(key) && !model->shaderPrep.get(); }));
    if (c.stopAll) {
      ASSERT_TRUE(drainUntil([&] { return answer.has_value(); }));
      EXPECT_EQ(answer, true);
    }
  }
}

// A fraction of 1.7 is stored as 1.0. Progress that carries another serial, here run + 1, is
// ignored, so a late report can't overwrite the text of the current run.
TEST_F(ShaderQueue, ProgressIsClampedAndOnlyForTheCurrentRun) {
  model->queueShaderPrep("quake", now);
  now = now.adding(30);
  step();
  const long long run = model->shaderPrep.get()->serial;
  model->shaderPrepProgress(run, "Compiling", 1.7);
  EXPECT_EQ(model->shaderPrep.get()->fraction, 1.0);
  EXPECT_EQ(model->shaderPrep.get()->detail, "Compiling");
  model->shaderPrepProgress(run + 1, "Other", 0.5);
  EXPECT_EQ(model->shaderPrep.get()->detail, "Compiling");
  // Lets the blocked run return before the fixture is torn down.
  runs.end(0, Result::of(Result::Kind::nothingToDo));
}

// The first time-out puts the job back with timedOutRuns at 1; the second drops it and logs one
// "paused" event with runs at 2.
TEST_F(ShaderQueue, ASecondTimeOutGivesTheJobUp) {
  model->queueShaderPrep("quake", now);
  now = now.adding(30);
  step();
  runs.end(0, Result::of(Result::Kind::timedOut));
  ASSERT_TRUE(drainUntil([&] { return !model->shaderPrep.get(); }));
  ASSERT_EQ(model->shaderQueue.size(), 1u);
  EXPECT_EQ(model->shaderQueue[0].timedOutRuns, 1);
  // Starts the job again with the clock unchanged: a time-out adds no waiting time of its own.
  step();
  runs.end(1, Result::of(Result::Kind::timedOut));
  ASSERT_TRUE(drainUntil([&] { return !model->shaderPrep.get(); }));
  EXPECT_TRUE(model->shaderQueue.empty());
  const auto paused = testing::loggedEvents("model", "shaders-after-play.paused");
  ASSERT_EQ(paused.size(), 1u);
  EXPECT_EQ(paused[0]["runs"], 2);
}

// The shaders after play end by themselves: queued or running they keep a window-less app
// running, and the change that ends them is a change of the model, whether the run ends or
// the job is dropped.
TEST_F(ShaderQueue, QueuedOrRunningTheShadersAreAfterPlayWorkUntilTheyEnd) {
  EXPECT_FALSE(model->afterPlayWorkRuns());
  model->queueShaderPrep("quake", now);
  EXPECT_TRUE(model->afterPlayWorkRuns()) << "queued";
  now = now.adding(30);
  step();
  ASSERT_TRUE(model->shaderPrep.get());
  EXPECT_TRUE(model->afterPlayWorkRuns()) << "running";
  // Taken while the run is still held, so a higher count later has to come from what follows its
  // end.
  std::uint64_t notices = model->noticeCount();
  runs.end(0, Result::finished(0));
  // The run stops counting as work when it ends, not when pollUpkeep later clears the finished
  // entry from shaderPrep.
  ASSERT_TRUE(drainUntil([&] { return !model->afterPlayWorkRuns(); }));
  EXPECT_GT(model->noticeCount(), notices);

  // One too old to start is dropped at its step.
  model->queueShaderPrep("quake", now);
  EXPECT_TRUE(model->afterPlayWorkRuns());
  // Seven hours are 25200 s, past the 21600 s at which decide drops a job.
  now = now.adding(7 * 3600);
  notices = model->noticeCount();
  step();
  EXPECT_EQ(testing::loggedEvents("model", "shaders-after-play.dropped").size(), 1u);
  EXPECT_FALSE(model->afterPlayWorkRuns());
  EXPECT_GT(model->noticeCount(), notices);
}

// The finished entry is still there 4.9 s after finishedAt and goes at 5 s. It is pollUpkeep that
// clears it, so without polling it would stay.
TEST_F(ShaderQueue, AFinishedRunIsClearedFiveSecondsLater) {
  model->queueShaderPrep("quake", now);
  now = now.adding(30);
  step();
  runs.end(0, Result::finished(0));
  ASSERT_TRUE(drainUntil([&] { return model->shaderPrep.get() && model->shaderPrep.get()->finishedAt; }));
  // Measures from the time the model itself noted, so the test doesn't depend on which clock
  // stamped the end.
  now = *model->shaderPrep.get()->finishedAt;
  now = now.adding(4.9);
  model->pollUpkeep(now);
  EXPECT_TRUE(model->shaderPrep.get());
  now = now.adding(0.1);
  model->pollUpkeep(now);
  EXPECT_FALSE(model->shaderPrep.get());
}

// The activity has the engine's scope and doesn't name quake, yet it holds quake's job. At an age
// of 30 s the job would otherwise start, and it stays in the queue for a later step.
TEST_F(ShaderQueue, AnActivityOfTheGameHoldsTheJob) {
  model->queueShaderPrep("quake", now);
  now = now.adding(30);
  model->tasks.modify([&](TaskCenter& center) {
    center.start(ActivityItem{.id = "engine#1", .scope = ActivityItem::Scope::engine(),
                              .title = "Repairing", .detail = {}, .fraction = {},
                              .cancellable = false, .startedAt = now, .action = {},
                              .finished = false, .kind = ActivityItem::Kind::other},
                 {});
  });
  step();
  EXPECT_FALSE(model->shaderPrep.get());
  EXPECT_EQ(model->shaderQueue.size(), 1u);
}

// Battle.net's agent logs.

const std::string failureLine =
    "[E 2026-12-01 10:00:00.000] Updater: Permissions check failure (2123) on C:\\Games\n";

// Scans a real log file in the Battle.net bottle's folder. Its age is set through the modification
// time relative to now, so tests need not wait for a log to grow old.
class AgentLogs : public testing::ModelTest {
 protected:
  AgentLogs() {
    now = Date::now();
    model = makeLive();
    drainUntil([&] { return !model->scanning; });
    model->bottleReady.set({Store::battlenet});
  }
  // Replaces the whole file, so failures is the total it then holds: a call with 7 after one with
  // 5 adds two lines as the scan sees it.
  void writeLog(int failures, double ageSeconds) {
    const fs::path file = Paths::bottle(BottleID::battlenet()) /
                          "drive_c/ProgramData/Battle.net/Agent/Agent.1/Logs/Agent-1.log";
    fs::create_directories(file.parent_path());
    std::string text;
    for (int i = 0; i < failures; ++i) text += failureLine;
    { std::ofstream(file, std::ios::binary) << text; }
    // The stream above is closed by now; a write flushed later would move the modification time
    // away from the one set here. The cast drops fractions of a second.
    const auto when = static_cast<time_t>(now.unixSeconds() - ageSeconds);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }
  std::size_t reported() { return testing::loggedEvents("model", "battlenet.2123").size(); }
  // Also returns when checkAgentLogs starts no scan, because scanningAgentLogs is then already
  // false. Tests tell the two apart by the stored count and the logged events.
  void scan() {
    model->checkAgentLogs(now);
    ASSERT_TRUE(drainUntil([&] { return !model->scanningAgentLogs; }));
  }
  std::shared_ptr<AppModel> model;
};

// A first scan always stores the count as the base for later ones, but reports it only if the log
// was changed recently. The 600 s old log gives a count of 5 and no report.
TEST_F(AgentLogs, AFirstScanReportsOnlyFreshFailures) {
  writeLog(5, 600);
  scan();
  EXPECT_EQ(reported(), 0u);
  ASSERT_TRUE(model->agentLogs);
  EXPECT_EQ(model->agentLogs->failures, 5);
  // Without a stored result the next scan counts as a first one again.
  model->agentLogs.reset();
  writeLog(5, 300);
  // Gets past the limit of one scan a minute. The log was stamped 300 s before the old time, so it
  // is 361 s old at this scan and still counts as fresh.
  now = now.adding(61);
  scan();
  const auto reports = testing::loggedEvents("model", "battlenet.2123");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["lines"], 5);
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  EXPECT_EQ(model->tasks->issues[0].code, IssueCode::battlenetUpdateLoop);
}

// The stored count goes 5, 7, 3. Once the client runs, 7 - 5 = 2 new lines are reported. Then 30 s
// later no scan is due, and 60 s after that the file holds only 3 lines: fewer than before means
// nothing new, and 3 becomes the base.
TEST_F(AgentLogs, LaterScansNeedTheClientAndCountOnlyNewLines) {
  writeLog(5, 3000);
  scan();
  now = now.adding(120);
  writeLog(7, 10);
  scan();
  EXPECT_EQ(model->agentLogs->failures, 5) << "no scan while the client is not running";
  Processes::Snapshot client;
  client.clients.insert(Store::battlenet);
  model->running.set(client);
  scan();
  const auto reports = testing::loggedEvents("model", "battlenet.2123");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["lines"], 2);
  now = now.adding(30);
  scan();
  EXPECT_EQ(testing::loggedEvents("model", "battlenet.2123").size(), 1u) << "once a minute";
  now = now.adding(60);
  writeLog(3, 10);
  scan();
  EXPECT_EQ(testing::loggedEvents("model", "battlenet.2123").size(), 1u);
  EXPECT_EQ(model->agentLogs->failures, 3);
}

TEST_F(AgentLogs, RestartHelpsOnlyWithAnEngine) {
  engine.reset();
  EXPECT_FALSE(model->battlenetRestartWouldHelp());
}

// The ready check before play.

class CheckingPreferences final : public UIPreferences {
 public:
  bool checkBeforePlay() const override { return on; }
  bool on = true;
};

// Answers each check with what the test put in answer, stamped with the game and time the model
// passed in, so checkedAt is the model's time and not one made up here.
class ProbeWith final : public PlaySessionStandIn {
 public:
  ReadyCheck checkReadiness(const std::string& gameID, double, const Date& at) override {
    ReadyCheck check = answer;
    check.gameID = gameID;
    check.checkedAt = at;
    return check;
  }
  ReadyCheck answer;
};

class ReadyChecks : public testing::ModelTest {
 protected:
  // With `liveQuit`, a quit asks the windows of the X display $DISPLAY names, as the app does.
  explicit ReadyChecks(bool liveQuit = false) {
    setup.ports.uiPreferences = preferences;
    setup.ports.playSession = probe;
    // Only notes the pid and claims success. A test can then show that quitting an app signals
    // nobody, and no real process with such a pid is touched.
    setup.terminate = [this](const ProcessIdentity& process) {
      terminated.push_back(process.pid);
      return true;
    };
    if (!liveQuit)
      setup.askToClose = [this](const std::vector<ProcessIdentity>& processes) {
        // The start time is noted with the pid because the two together identify a process; a pid
        // alone may have been taken over by another one.
        for (const ProcessIdentity& process : processes)
          askedToClose.push_back({process.pid, process.startTime});
        return processes.size();
      };
    model = makeLive();
    drainUntil([&] { return !model->scanning; });
  }
  // Works for a second check of the same game too: runReadyCheck removes the old result first, so
  // the wait is for the new one.
  void check(const std::string& game) {
    model->runReadyCheck(game, nullptr);
    ASSERT_TRUE(drainUntil([&] { return model->readyChecks.contains(game); }));
  }
  // Shared with setup, so a change to preferences->on or probe->answer after the model is made
  // still reaches it.
  std::shared_ptr<CheckingPreferences> preferences = std::make_shared<CheckingPreferences>();
  std::shared_ptr<ProbeWith> probe = std::make_shared<ProbeWith>();
  std::vector<pid_t> terminated;
  std::vector<std::pair<pid_t, std::optional<double>>> askedToClose;
  std::shared_ptr<AppModel> model;
};

TEST_F(ReadyChecks, WithThePreferenceOffNoCheckRunsButTheOldResultGoes) {
  model->readyChecks["quake"] = ReadyCheck{};
  preferences->on = false;
  model->runReadyCheck("quake", nullptr);
  // A check it started would have ended and landed.
  rest(*model);
  EXPECT_TRUE(model->readyChecks.empty());
}

TEST_F(ReadyChecks, AClearCheckIsStoredButNeitherShownNorLogged) {
  // With the game launching, the only reason left for showing no card is that the check found
  // nothing.
  model->launches.set({{"quake", LaunchProgress{}}});
  check("quake");
  EXPECT_FALSE(model->readyCheck.get());
  EXPECT_TRUE(testing::loggedEvents("model", "ready-check").empty());
}

TEST_F(ReadyChecks, ACardShowsWhileTheGameLaunchesAndQuittingTheLastBusyAppClearsIt) {
  probe->answer.busyApps = {ReadyCheck::BusyApp{
      .name = "Encoder",
      .bundleID = "org.example.Encoder",
      .cpuPercent = 90,
      .memoryBytes = 1,
      .windowOwners = {{.pid = 4321, .startTime = 12.5}, {.pid = 4322, .startTime = 13}}}};
  check("quake");
  EXPECT_FALSE(model->readyCheck.get()) << "not launching: stored, not shown";
  model->launches.set({{"quake", LaunchProgress{}}});
  check("quake");
  ASSERT_TRUE(model->readyCheck.get());
  // Both checks are logged, including the one whose card was not shown: logging depends on what
  // was found, not on the launch.
  EXPECT_EQ(testing::loggedEvents("model", "ready-check").size(), 2u);
  model->quitBusyApp("org.example.Encoder");
  // Its windows are asked to close, as their close buttons would; nothing is signalled.
  EXPECT_EQ(askedToClose,
            (std::vector<std::pair<pid_t, std::optional<double>>>{{4321, 12.5}, {4322, 13}}));
  EXPECT_TRUE(terminated.empty());
  EXPECT_FALSE(model->readyCheck.get());
  // Only the card goes; the stored result stays.
  EXPECT_TRUE(model->readyChecks.contains("quake"));
}

TEST_F(ReadyChecks, LowPowerKeepsTheCardAfterTheBusyAppIsQuit) {
  probe->answer.busyApps = {
      ReadyCheck::BusyApp{.name = "Encoder",
                          .bundleID = "enc",
                          .cpuPercent = 90,
                          .memoryBytes = 1,
                          .windowOwners = {{.pid = 4321, .startTime = std::nullopt}}}};
  // A second reason for the card: quitting the app empties busyApps, but low power alone keeps the
  // card up.
  probe->answer.lowPowerMode = true;
  model->launches.set({{"quake", LaunchProgress{}}});
  check("quake");
  model->quitBusyApp("enc");
  ASSERT_TRUE(model->readyCheck.get());
  EXPECT_TRUE(model->readyCheck.get()->busyApps.empty());
}

// A program of the player's with a window that takes the close request, as any X client's
// does. It prints its window once shown, then exits 0 when asked to close and 4 when the
// test's marker comes first; a SIGTERM ends it by the signal.
OMBREL_CHILD_PROCESS(windowThatClosesWhenAsked) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 640, 480, 0, 0, 0);
  // Must be a long: Xlib takes 32-bit property data as an array of longs, also where a long has 64
  // bits.
  unsigned long pid = static_cast<unsigned long>(::getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  // Announces that the window takes close requests as messages, which then arrive in the loop
  // below as a ClientMessage with this atom in data.l[0].
  XSetWMProtocols(display, window, &deleteWindow, 1);
  const Atom marker = XInternAtom(display, "OMBREL_TEST_MARKER", False);
  XMapWindow(display, window);
  // Waits until the server has handled the requests above, so the window and its properties are
  // there before the parent learns its id.
  XSync(display, False);
  std::printf("shown %lu\n", static_cast<unsigned long>(window));
  // Standard output is a pipe here and so fully buffered; without the flush the parent would wait
  // for a line that never comes.
  std::fflush(stdout);
  int status = -1;
  while (status < 0) {
    XEvent event{};
    XNextEvent(display, &event);
    if (event.type != ClientMessage) continue;
    if (event.xclient.message_type == marker) status = 4;
    // The marker event carries zeros as data, and no atom is zero, so it can't be taken for a
    // close request.
    if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) status = 0;
  }
  XCloseDisplay(display);
  return status;
}

class ReadyChecksOnX : public ReadyChecks {
 protected:
  // The test's own connection lasts the test: an X server resets once its last client goes,
  // which would end the program's connection with it.
  ReadyChecksOnX() : ReadyChecks(true) {
    if (!x.display().empty()) held = XOpenDisplay(x.display().c_str());
  }
  // The body runs before the members are destroyed, so the connection is closed while x still
  // keeps the server up.
  ~ReadyChecksOnX() override {
    if (held) XCloseDisplay(held);
  }

  struct App {
    Process process;
    unsigned long window = 0;
  };
  // The program above, once its window shows.
  std::optional<App> open() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    Process process =
        Process::start({.executable = testing::thisProgram(),
                        .arguments = testing::childArguments("windowThatClosesWhenAsked"),
                        .standardOutput = ends[1],
                        .lifetime = ChildLifetime::endsWithApp});
    ::close(ends[1]);
    // The parent's copy of the write end is closed above. If the program ends without printing, as
    // when it can't open the display, read reports the end of the pipe and the loop stops instead
    // of blocking.
    std::string line;
    char c = 0;
    while (::read(ends[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(ends[0]);
    unsigned long window = 0;
    if (std::sscanf(line.c_str(), "shown %lu", &window) != 1) return std::nullopt;
    return App{std::move(process), window};
  }
  // Sent after the quit returned, so the program reads it after whatever the quit sent.
  void mark(unsigned long window) {
    // Zeroed, so data.l[0] holds no atom. With an empty event mask the server sends the event to
    // the client that created the window, although that client selected no input.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(held, "OMBREL_TEST_MARKER", False);
    event.xclient.format = 32;
    XSendEvent(held, window, False, NoEventMask, &event);
    XSync(held, False);
  }
  testing::XvfbSession x;
  Display* held = nullptr;
};

// The exit status tells which message the program read first: 0 for the close request, 4 for the
// marker. In the second case the start time is 100 s off, so the pid counts as another process,
// nothing is sent and the marker ends it. A SIGTERM would show as an end by signal and match
// neither.
TEST_F(ReadyChecksOnX, QuitAsksTheAppsWindowToCloseAndNeverSignalsIt) {
  if (x.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  ASSERT_NE(held, nullptr);
  const struct {
    const char* name;
    double startShift;
    ExitStatus status;
  } cases[] = {
      {"the process the check saw is asked through its window", 0, ExitStatus::exited(0)},
      {"a pid another process took since is asked nothing", 100, ExitStatus::exited(4)},
  };
  model->launches.set({{"quake", LaunchProgress{}}});
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    std::optional<App> app = open();
    ASSERT_TRUE(app);
    const std::optional<double> started = ProcessInfo::shared()->startTime(app->process.pid());
    ASSERT_TRUE(started);
    probe->answer.busyApps = {ReadyCheck::BusyApp{
        .name = "Text Editor",
        .bundleID = "org.gnome.TextEditor",
        .cpuPercent = 90,
        .memoryBytes = 1,
        .windowOwners = {{.pid = app->process.pid(), .startTime = *started + test.startShift}}}};
    check("quake");
    ASSERT_TRUE(model->readyCheck.get());
    model->quitBusyApp("org.gnome.TextEditor");
    // The card goes in both cases, also when no window was asked.
    EXPECT_FALSE(model->readyCheck.get());
    mark(app->window);
    EXPECT_EQ(app->process.wait(), test.status);
  }
}

TEST_F(ReadyChecks, StartingAnotherGameRemovesTheCardAtOnce) {
  probe->answer.lowPowerMode = true;
  model->launches.set({{"a", LaunchProgress{}}});
  check("a");
  ASSERT_TRUE(model->readyCheck.get());
  // The check of b now finds nothing, so its result can't bring up a card of its own.
  probe->answer.lowPowerMode = false;
  model->runReadyCheck("b", nullptr);
  // Nothing is drained in between, so the old card has to go within the call itself and not when
  // b's result arrives.
  EXPECT_FALSE(model->readyCheck.get());
  // Lets the check of b land before the test ends.
  drainUntil([&] { return model->readyChecks.contains("b"); });
}

// Fifteen minutes are 900 s, and the bound is exclusive: 899 s still counts as recent, 900 s does
// not.
TEST_F(ReadyChecks, ARecentResultIsUnderFifteenMinutesOld) {
  check("quake");
  const Date at = model->readyChecks.at("quake").checkedAt;
  EXPECT_TRUE(model->recentReadyCheck("quake", at.adding(899)));
  EXPECT_FALSE(model->recentReadyCheck("quake", at.adding(900)));
}

}  // namespace
}  // namespace ombrel
