#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <stop_token>

#include "base/serial_queue.h"
#include "launch/timeline.h"
#include "model/task_runner.h"
#include "platform/window_list.h"
#include "play_fixture.h"
#include "support/logged_events.h"

namespace ombrel::testing {
namespace {

using Step = LaunchProgress::Step;
using namespace std::chrono_literals;

class GameFollowTest : public PlayTest {
 protected:
  void SetUp() override {
    makePlayModel();
    model->engineReady.set(true);
    model->library.set(GameLibrary({game, steam}));
    model->starters.direct = [](auto&&...) {};
    model->starters.store = [](auto&&...) {};
  }

  // Presses Play and lets the game's process show up.
  std::shared_ptr<Timeline> startAndRun(std::vector<pid_t> pids = {4242}) {
    model->start(game);
    EXPECT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; }));
    poll(running(id, pids));
    EXPECT_TRUE(settleLaunch(id));
    return model->timelines.at(id);
  }
  void later(std::chrono::seconds span) {
    now = now.adding(static_cast<double>(span.count()));
    continuous += span;
    suspending += span;
  }
  bool hasIssue(const std::string& issueID) {
    const auto& issues = model->tasks->issues;
    return std::any_of(issues.begin(), issues.end(),
                       [&](const Issue& issue) { return issue.id == issueID; });
  }

  Game game = directGame("user:quake");
  Game steam = steamGame("steam:400", 400);
  std::string id = game.id.rawValue;
};

TEST_F(GameFollowTest, AnExitIsBookedByHowSoonItCameAndWhetherThePlayerAskedForIt) {
  struct Case {
    const char* name;
    std::chrono::seconds played;
    bool stopped;
    Timeline::Outcome outcome;
  };
  const Case cases[] = {
      {"closes at 19 s", 19s, false, Timeline::Outcome::closedAtStart},
      {"closes at 20 s", 20s, false, Timeline::Outcome::played},
      {"stopped at 5 s", 5s, true, Timeline::Outcome::stopped},
  };
  const std::string issueID = "gameClosedAtStart@game:" + id;
  for (const Case& c : cases) {
    model->tasks.modify([&](TaskCenter& center) { center.clearIssue(issueID); });
    const std::shared_ptr<Timeline> timeline = startAndRun();
    EXPECT_EQ(timeline->current().phases.back().name, "game_process") << c.name;
    if (c.stopped) model->tasks.modify([&](TaskCenter& center) { center.markStopping(id); });
    later(c.played);
    poll(Processes::Snapshot{});

    EXPECT_EQ(Timeline::read(timeline->file())->result, c.outcome) << c.name;
    EXPECT_FALSE(model->timelines.contains(id)) << c.name;
    EXPECT_FALSE(model->playingSince->contains(id)) << c.name;
    EXPECT_FALSE(model->tasks->stopping.contains(id)) << c.name;
    const bool early = c.outcome == Timeline::Outcome::closedAtStart;
    EXPECT_EQ(hasIssue(issueID), early) << c.name;
    EXPECT_EQ(model->runner().retries.contains(issueID), early) << c.name;
  }
}

TEST_F(GameFollowTest, ARecordedPlayShowsItsPerformanceUnlessOnlyATuningSessionRecordedIt) {
  struct Case {
    const char* name;
    bool capture;
    bool tuning;
    bool resultShown;
  };
  const Case cases[] = {
      {"a capture", true, false, true},
      {"a tuning session", false, true, false},
      {"a tuning session that also asked for performance", true, true, true},
  };
  std::atomic<bool> logged = false;
  model->starters.direct = [&logged](const Game& started, auto&&...) {
    const auto asked = started.settings.environment.find("MTL_HUD_LOG_ENABLED");
    logged = asked != started.settings.environment.end() && asked->second == "1";
  };
  for (const Case& c : cases) {
    model->performanceResult.set(std::nullopt);
    if (c.capture) model->armedCaptures.insert(id);
    if (c.tuning) model->armedTuning.insert(id);
    startAndRun();
    // Both record frame times: the frame log is asked for and a recorder follows the game.
    EXPECT_TRUE(logged.load()) << c.name;
    EXPECT_TRUE(model->captures.contains(id)) << c.name;
    later(30s);
    poll(Processes::Snapshot{});
    EXPECT_FALSE(model->captures.contains(id)) << c.name;
    EXPECT_FALSE(model->tuningSessions.contains(id)) << c.name;
    EXPECT_EQ(model->performanceResult.get() == std::optional<std::string>(id), c.resultShown)
        << c.name;
  }
}

TEST_F(GameFollowTest, AStoreOpenedForPlayIsForgottenOnceItsClientStopped) {
  Preferences preferences = model->settings();
  preferences.quitStoreAfterPlay = true;
  model->setSettings(preferences);
  model->library.set(GameLibrary({game, steam}));
  const std::string steamID = steam.id.rawValue;

  // Pressed while Steam was closed: the launch opened the client for this play.
  model->start(steam);
  ASSERT_TRUE(drainUntil([&] { return model->launches->at(steamID).requestSent; }));
  EXPECT_TRUE(model->storesOpenedForPlay.contains(Store::steam));
  Processes::Snapshot playing = running(steamID, {501});
  playing.clients.insert(Store::steam);
  poll(playing);
  ASSERT_TRUE(settleLaunch(steamID));
  // While the client runs, it stays one the app may quit.
  later(30s);
  poll(playing);
  EXPECT_TRUE(model->storesOpenedForPlay.contains(Store::steam));

  // Game and client end in one cycle: the after-play quit weighs the client first, then
  // the store is forgotten.
  later(30s);
  poll(Processes::Snapshot{});
  const auto kept = loggedEvents("model", "store-quit.kept");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["why"], "notRunning");
  EXPECT_FALSE(model->storesOpenedForPlay.contains(Store::steam));
}

TEST_F(GameFollowTest, AGameThatIsStillLaunchingIsNeverTakenForExited) {
  model->playingSince.set({{id, now}});
  model->launches.set({{id, LaunchProgress{}}});
  model->windowsSeen.insert(id);
  poll(Processes::Snapshot{});
  EXPECT_TRUE(model->playingSince->contains(id));
  EXPECT_TRUE(model->windowsSeen.contains(id));

  model->launches.set({});
  poll(Processes::Snapshot{});
  EXPECT_FALSE(model->playingSince->contains(id));
  EXPECT_FALSE(model->windowsSeen.contains(id));
}

TEST_F(GameFollowTest, APlayIsBookedWithItsLengthAndAnEndNoticeAfterAMinute) {
  model->tracker = std::make_shared<PlaytimeCounter>();
  events->appActive = false;
  startAndRun();
  // In the background the total is published only when its minutes change or a session ends.
  later(30s);
  poll(running(id, {4242}));
  EXPECT_EQ(model->tracker->playtime().seconds.at(id), 30);
  EXPECT_EQ(model->playtime->seconds.count(id), 0u);
  later(40s);
  poll(running(id, {4242}));
  EXPECT_EQ(model->playtime->seconds.at(id), 70);
  later(10s);
  poll(running(id, {4242}));
  EXPECT_EQ(model->playtime->seconds.at(id), 70);
  later(10s);
  poll(Processes::Snapshot{});
  EXPECT_EQ(model->playtime->seconds.at(id), 80);
  ASSERT_TRUE(model->sessionEnd.get());
  EXPECT_EQ(model->sessionEnd.get()->gameID, id);
  EXPECT_EQ(model->sessionEnd.get()->played, 90);

  // A play shorter than a minute leaves no notice.
  startAndRun();
  later(40s);
  poll(Processes::Snapshot{});
  EXPECT_FALSE(model->sessionEnd.get());
}

TEST_F(GameFollowTest, TheFirstWindowOfTheGameIsRecordedOnceAndEndsTheWait) {
  WindowInfo window{.ownerPID = 4242,
                    .layer = 0,
                    .bounds = WindowInfo::Bounds{800, 600},
                    .isOnscreen = true,
                    .alpha = 1.0};
  setup.windows = std::make_shared<FixedWindowList>(std::vector<WindowInfo>{window});
  SetUp();
  const std::shared_ptr<Timeline> timeline = startAndRun();
  ASSERT_TRUE(drainUntil([&] { return model->windowsSeen.contains(id); }));
  EXPECT_FALSE(model->openingWindows->contains(id));
  poll(running(id, {4242}));
  drainUntil([&] { return !model->checkingWindows; });
  const auto phases = timeline->current().phases;
  EXPECT_EQ(std::count_if(phases.begin(), phases.end(),
                          [](const Timeline::Phase& phase) { return phase.name == "game_window"; }),
            1);
}

// The app quit while the game played. The copy opened next finds the game running at its first
// look and follows that play's timeline to its end: the game's own exit, or the player's stop.
TEST_F(GameFollowTest, APlayLeftRunningByAQuitIsEndedInItsTimelineByTheNextCopy) {
  struct Case {
    const char* name;
    bool stopped;
    // The next copy's start closed the timeline before its first look at the games.
    bool closedFirst;
    Timeline::Outcome outcome;
  };
  const Case cases[] = {
      {"the game exits by itself", false, false, Timeline::Outcome::played},
      {"the player stops it", true, false, Timeline::Outcome::stopped},
      {"the start closed it first, then the game exits", false, true, Timeline::Outcome::played},
  };
  const WindowInfo window{.ownerPID = 4242,
                          .layer = 0,
                          .bounds = WindowInfo::Bounds{800, 600},
                          .isOnscreen = true,
                          .alpha = 1.0};
  setup.windows = std::make_shared<FixedWindowList>(std::vector<WindowInfo>{window});
  for (const Case& c : cases) {
    SetUp();
    std::filesystem::path file;
    std::vector<std::string> left;
    {
      const std::shared_ptr<Timeline> timeline = startAndRun();
      ASSERT_TRUE(drainUntil([&] { return model->windowsSeen.contains(id); })) << c.name;
      file = timeline->file();
      for (const Timeline::Phase& phase : timeline->current().phases) left.push_back(phase.name);
    }
    ASSERT_EQ(left.back(), "game_window") << c.name;
    model->finishPlayAtQuit();
    rest(*model);
    Timeline::waitForWrites();

    later(60s);
    SetUp();
    if (c.closedFirst) {
      ASSERT_TRUE(drainUntil([&] {
        const std::optional<Timeline::Record> record = Timeline::load(file);
        return record && record->result == Timeline::Outcome::played;
      })) << c.name;
    }
    poll(running(id, {4242}));
    ASSERT_TRUE(drainUntil([&] { return model->timelines.contains(id); })) << c.name;
    EXPECT_EQ(model->timelines.at(id)->file(), file) << c.name;
    // Its window was seen already: none is looked for.
    EXPECT_TRUE(model->windowsSeen.contains(id)) << c.name;
    if (c.stopped) model->tasks.modify([&](TaskCenter& center) { center.markStopping(id); });
    later(30s);
    poll(running(id, {4242}));
    later(30s);
    poll(Processes::Snapshot{});
    EXPECT_FALSE(model->timelines.contains(id)) << c.name;

    Timeline::waitForWrites();
    const std::optional<Timeline::Record> record = Timeline::load(file);
    ASSERT_TRUE(record) << c.name;
    EXPECT_EQ(record->result, c.outcome) << c.name;
    std::vector<std::string> names;
    for (const Timeline::Phase& phase : record->phases) names.push_back(phase.name);
    left.push_back("game_exited");
    EXPECT_EQ(names, left) << c.name;
    const Timeline::Phase& exited = record->phases.back();
    // Timed from the press, as the first copy would have: a minute to the quit and the next
    // start, then a minute of play.
    EXPECT_EQ(exited.t, 120'000) << c.name;
    EXPECT_EQ(exited.stopped, c.stopped ? std::optional(true) : std::nullopt) << c.name;
    EXPECT_EQ(exited.early, c.stopped ? std::nullopt : std::optional(false)) << c.name;
  }
}

// A game that isn't running at the next copy's first look was started after the quit, by the
// app or outside it: it is a play of its own, and the timeline left open stays closed.
TEST_F(GameFollowTest, OnlyAGameRunningAtTheFirstLookIsTakenUp) {
  std::filesystem::path file;
  {
    const std::shared_ptr<Timeline> timeline = startAndRun();
    file = timeline->file();
  }
  model->finishPlayAtQuit();
  rest(*model);
  later(60s);
  SetUp();
  poll(Processes::Snapshot{});
  later(5s);
  poll(running(id, {4242}));
  rest(*model);
  EXPECT_TRUE(model->playingSince->contains(id));
  EXPECT_FALSE(model->timelines.contains(id));
  later(30s);
  poll(Processes::Snapshot{});
  Timeline::waitForWrites();
  const std::optional<Timeline::Record> record = Timeline::load(file);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->result, Timeline::Outcome::played);
  EXPECT_EQ(record->phases.back().name, "game_process");
}

TEST_F(GameFollowTest, ThePollLoopLooksAgainSoonWhileAStartedGamesWindowIsAwaited) {
  setup.idleWait = 2000ms;
  setup.busyWait = 5000ms;
  setup.windowWait = 500ms;
  SetUp();
  EXPECT_EQ(model->pollWait(), 2000ms);
  startAndRun();
  drainUntil([&] { return !model->checkingWindows; });
  ASSERT_TRUE(model->openingWindows->contains(id));
  // Until the window is seen the game shows as starting, so it is looked for often.
  EXPECT_EQ(model->pollWait(), 500ms);
  model->cancelLaunch(id);
  EXPECT_EQ(model->pollWait(), 5000ms);
}

// The game's windows as the test opens them, read by the model's window checks off the main
// thread.
class OpenedWindows final : public WindowList {
 public:
  std::optional<std::vector<WindowInfo>> windows() const override {
    std::scoped_lock guard(lock_);
    return shown_;
  }
  void open(WindowInfo window) {
    std::scoped_lock guard(lock_);
    shown_.push_back(window);
  }

 private:
  // Guards shown_.
  mutable std::mutex lock_;
  std::vector<WindowInfo> shown_;
};

TEST_F(GameFollowTest, StartingEndsWithTheFirstWindowAndNoLaterUpdateBringsItBack) {
  enum class Window { beforeTheSnapshot, withTheSnapshot, afterTheSnapshot };
  struct Case {
    const char* name;
    Window window;
  };
  const Case cases[] = {
      {"the window is up before the snapshot shows the process", Window::beforeTheSnapshot},
      {"the window opens with the snapshot, its check racing the launch's end",
       Window::withTheSnapshot},
      {"the window opens after the snapshot and the launch's end", Window::afterTheSnapshot},
  };
  const WindowInfo window{.ownerPID = 4242,
                          .layer = 0,
                          .bounds = WindowInfo::Bounds{800, 600},
                          .isOnscreen = true,
                          .alpha = 1.0};
  // What the page says of the game, each change once, from the press on.
  std::vector<std::string> said;
  for (const Case& c : cases) {
    said.clear();
    const auto windows = std::make_shared<OpenedWindows>();
    setup.windows = windows;
    setup.busyWait = 5000ms;
    setup.windowWait = 500ms;
    SetUp();
    model->view.subscribe([&](const ViewState& state) {
      const GameItem* row = state.game(id);
      std::string word = !row                                   ? "gone"
                         : row->state.is<GameState::Starting>() ? "Starting"
                         : row->state.is<GameState::Playing>()  ? "Playing"
                                                                : "other";
      if (said.empty() && word != "Starting") return;
      if (said.empty() || said.back() != word) said.push_back(std::move(word));
    });
    model->start(game);
    ASSERT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; })) << c.name;
    if (c.window == Window::beforeTheSnapshot) windows->open(window);

    poll(running(id, {4242}));
    // The window is awaited from the process on, so the next look comes within half a second.
    EXPECT_EQ(model->pollWait(), 500ms) << c.name;
    if (c.window == Window::beforeTheSnapshot) {
      ASSERT_TRUE(drainUntil([&] { return model->windowsSeen.contains(id); })) << c.name;
    } else if (c.window == Window::withTheSnapshot) {
      windows->open(window);
    }
    ASSERT_TRUE(settleLaunch(id)) << c.name;
    if (c.window == Window::afterTheSnapshot) {
      drainUntil([&] { return !model->checkingWindows; });
      EXPECT_TRUE(model->openingWindows->contains(id)) << c.name;
      EXPECT_EQ(model->pollWait(), 500ms) << c.name;
      windows->open(window);
      later(1s);
    }
    poll(running(id, {4242}));
    ASSERT_TRUE(drainUntil([&] { return model->windowsSeen.contains(id); })) << c.name;
    drainUntil([&] { return !model->checkingWindows && !model->viewPending; });
    EXPECT_FALSE(model->openingWindows->contains(id)) << c.name;
    EXPECT_EQ(said, (std::vector<std::string>{"Starting", "Playing"})) << c.name;
  }
}

TEST_F(GameFollowTest, WithNoWindowShownTheWaitGoesOn) {
  startAndRun();
  drainUntil([&] { return !model->checkingWindows; });
  EXPECT_FALSE(model->windowsSeen.contains(id));
  EXPECT_TRUE(model->openingWindows->contains(id));
}

TEST_F(GameFollowTest, TheWaitForAWindowEndsTwentySecondsIntoPlay) {
  struct Case {
    double since;
    bool kept;
  };
  for (const Case& c : {Case{19.9, true}, Case{20, false}}) {
    model->playingSince.set({{id, now.adding(-c.since)}});
    model->openingWindows.set({{id, LaunchProgress{}.awaitingWindow()}});
    model->expireTransientNotices(now);
    EXPECT_EQ(model->openingWindows->contains(id), c.kept) << c.since;
  }
  model->playingSince.set({});
  model->openingWindows.set({{id, LaunchProgress{}}});
  model->expireTransientNotices(now);
  EXPECT_FALSE(model->openingWindows->contains(id));
}

TEST_F(GameFollowTest, CancellingAGameThatAwaitsItsWindowOnlyDismissesTheWait) {
  startAndRun();
  ASSERT_TRUE(model->openingWindows->contains(id));
  model->cancelLaunch(id);
  EXPECT_FALSE(model->openingWindows->contains(id));
  EXPECT_TRUE(model->playingSince->contains(id));
  EXPECT_TRUE(model->timelines.contains(id));
}

TEST_F(GameFollowTest, ATimelineWriteStillInFlightLandsBeforeTheModelIsGone) {
  const std::shared_ptr<Timeline> timeline = startAndRun();
  const std::filesystem::path file = timeline->file();
  Timeline::waitForWrites();
  // The shared writer is held until the model starts to go (it stops every work it holds),
  // so the play's last change is still queued then.
  std::promise<void> going;
  const std::shared_future<void> gone = going.get_future().share();
  std::stop_source held;
  const std::stop_callback release(held.get_token(), [&going] { going.set_value(); });
  model->works["held-writer"] = held;
  // Once released, the writer also waits (a while, not for ever) for the file to be read: a
  // model that doesn't wait for its writes is gone and read before the write, every time.
  std::promise<void> read;
  const std::shared_future<void> wasRead = read.get_future().share();
  Timeline::writer().async([gone, wasRead] {
    gone.wait();
    wasRead.wait_for(std::chrono::milliseconds(300));
  });
  model->recordOnAllTimelines(Timeline::Step::sleep);

  model.reset();
  // Read as the next start would find it, without waiting for the writer as Timeline::read does.
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  read.set_value();
  EXPECT_NE(text.find("\"sleep\""), std::string::npos) << text;
}

TEST_F(GameFollowTest, SleepAndWakeGoOnEveryOpenTimeline) {
  const std::shared_ptr<Timeline> timeline = startAndRun();
  model->recordOnAllTimelines(Timeline::Step::sleep);
  model->recordOnAllTimelines(Timeline::Step::wake);
  const auto phases = timeline->current().phases;
  ASSERT_GE(phases.size(), 2u);
  EXPECT_EQ(phases[phases.size() - 2].name, "sleep");
  EXPECT_EQ(phases.back().name, "wake");
}

TEST_F(GameFollowTest, AnArmedCaptureRecordsThePlayAndItsResultIsShown) {
  struct Recorder final : CaptureRecorder {
    void start() override { ++starts; }
    void stop() override { ++stops; }
    std::filesystem::path folder() const override { return "perf"; }
    int starts = 0;
    int stops = 0;
  };
  auto recorder = std::make_shared<Recorder>();
  model->makeRecorder = [&](auto&&...) { return recorder; };
  model->armedCaptures.insert(id);
  startAndRun();
  EXPECT_EQ(recorder->starts, 1);
  later(30s);
  poll(Processes::Snapshot{});
  EXPECT_EQ(recorder->stops, 1);
  EXPECT_EQ(model->performanceResult.get(), id);
  EXPECT_TRUE(model->captures.empty());
}

// The start's last look can find its program gone after a poll already saw the game play:
// that game ran, and is never told it closed right after starting.
TEST_F(GameFollowTest, AGameSeenPlayingIsNeverToldItClosedAtStart) {
  model->start(game);
  ASSERT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; }));
  poll(running(id, {4242}));
  ASSERT_TRUE(model->playingSince->contains(id));
  EXPECT_FALSE(model->closedBeforeSeen(id));
  EXPECT_FALSE(hasIssue("gameClosedAtStart@game:" + id));
  EXPECT_TRUE(model->timelines.contains(id)) << "the play's timeline goes on";
}

// A capture armed for a play is used up once the game ran: a later end of that launch, even
// a failed one, leaves it unarmed.
TEST_F(GameFollowTest, APlayThatRanUsesUpItsCapturesArming) {
  struct Recorder final : CaptureRecorder {
    void start() override {}
    void stop() override {}
    std::filesystem::path folder() const override { return "perf"; }
  };
  model->makeRecorder = [](auto&&...) { return std::make_shared<Recorder>(); };
  model->armedCaptures.insert(id);
  model->start(game);
  ASSERT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; }));
  EXPECT_FALSE(model->armedCaptures.contains(id)) << "the launch took the arming";
  poll(running(id, {4242}));
  ASSERT_TRUE(settleLaunch(id));
  later(30s);
  poll(Processes::Snapshot{});
  ASSERT_FALSE(model->playingSince->contains(id));
  model->launchEnded(id, std::make_exception_ptr(OmbrelError("The launch failed.")), false);
  EXPECT_FALSE(model->armedCaptures.contains(id));
}

TEST_F(GameFollowTest, QuittingStopsTheCapturesOfGamesStillPlaying) {
  struct Recorder final : CaptureRecorder {
    void start() override {}
    void stop() override { ++stops; }
    std::filesystem::path folder() const override { return "perf"; }
    int stops = 0;
  };
  auto playing = std::make_shared<Recorder>();
  auto armed = std::make_shared<Recorder>();
  model->playingSince.set({{id, now}});
  model->captures = {{id, playing}, {steam.id.rawValue, armed}};
  model->finishPlayAtQuit();
  EXPECT_EQ(playing->stops, 1);
  EXPECT_EQ(armed->stops, 0);
  EXPECT_EQ(model->captures.size(), 1u);
}

TEST_F(GameFollowTest, UpdatesHearOfPlayWhenThePlayedGamesChangeAndAtEachLaunchEnd) {
  int told = 0;
  model->playChanged = [&] { ++told; };
  model->start(game);
  EXPECT_EQ(told, 1);
  ASSERT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; }));
  poll(running(id, {4242}));
  EXPECT_EQ(told, 2);
  ASSERT_TRUE(settleLaunch(id));
  EXPECT_EQ(told, 3);
  poll(running(id, {4242}));
  EXPECT_EQ(told, 3);
  poll(Processes::Snapshot{});
  EXPECT_EQ(told, 4);
}

}  // namespace
}  // namespace ombrel::testing
