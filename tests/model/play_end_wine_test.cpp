// The end of a real play under Xvfb with Debian's Wine, on the live model: the windowed
// program runs in a real bottle and exits by itself; then the session notice and the question
// how it ran, and a verdict that leaves as a run report once its undo window is over. The
// model's clocks run ahead of the machine's by what the test adds, so a long play needs no
// long wait. Skipped where wine64 or Xvfb is missing.
#include <gtest/gtest.h>

#include <atomic>

#include "base/paths.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "model/task_runner.h"
#include "play_fixture.h"
#include "run_report_fakes.h"
#include "support/debian_wine.h"
#include "support/xvfb.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

// The centre's part of the question: what the model handed it when the play ended, and an
// offered question that follows the pending one.
class WatchingCentre final : public FakeRunReportCenter {
 public:
  struct Ended {
    std::string gameID;
    bool failed = false;
    bool stopped = false;
    bool unsure = false;
    bool ask = false;
  };
  std::optional<RunQuestion> endSession(const std::string& gameID, const Date& ended, bool failed,
                                        bool stopped, bool unsure, bool ask) override {
    ends.push_back({gameID, failed, stopped, unsure, ask});
    return FakeRunReportCenter::endSession(gameID, ended, failed, stopped, unsure, ask);
  }
  std::optional<RunQuestion> offeredQuestion(const std::string& gameID, const Date&) override {
    if (pending && pending->gameID() == gameID) return pending;
    return std::nullopt;
  }
  std::vector<Ended> ends;
};

class PlayEndWineTest : public PlayTest {
 protected:
  PlayEndWineTest() {
    setup.now = [this] { return Date::now().adding(static_cast<double>(ahead.load())); };
    setup.continuousNow = [this] { return ContinuousClock::now() + std::chrono::seconds(ahead); };
    setup.suspendingNow = SuspendingClock::now;
    setup.snapshot = [](const GameLibrary& library) { return Processes::snapshot(library); };
    setup.windows = WindowList::shared();
    setup.ports.runReports = centre;
    setup.timer = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
      timers.push_back({delay, std::move(fire)});
    };
    engine = "debian-wine";
  }

  // The engine, the bottle with the windowed program and the model; false with the reason
  // when the machine can't play it.
  bool prepare(std::string& why) {
    auto shared = sharedDebianEngine(why);
    if (!shared) return false;
    folder = *Paths::runtime("debian-wine");
    if (!placeEngine(shared->folder, folder)) {
      why = "the engine could not be placed";
      return false;
    }
    setup.engineFolder = [this]() -> std::optional<fs::path> { return folder; };
    const Bottle bottle(BottleID::games());
    if (!copyTemplateBottle(bottle.prefix(), why)) return false;
    bottle.markReady();
    fs::create_directories(Paths::tmp());
    fs::create_directories(bottle.prefix() / programs);
    // One copy of the program for each game: the process table tells games apart by name.
    for (const char* name : {"brief.exe", "long.exe"})
      fs::copy_file(sourceDir() / "tests/fixtures/pe/window.exe",
                    bottle.prefix() / programs / name);
    makePlayModel();
    model->starters.pollEvery = std::chrono::milliseconds(200);
    model->engineReady.set(true);
    model->reportList = service;
    return true;
  }

  Game probe(const std::string& id, const std::string& program, int seconds) const {
    return gameWith({.id = GameID{id},
                     .title = std::string("Window Probe"),
                     .launch = LaunchMethod::direct(DirectLaunch{
                         HostPath::inBottle(programs + "/" + program), {std::to_string(seconds)}}),
                     .mainExe = program,
                     .processNames = {program},
                     .steamAppID = centre->appID});
  }

  // Polls as the poll loop does until the condition holds or the time is up.
  bool pollUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      main->drain();
      poll(Processes::snapshot(model->library.get()));
      main->drain();
      if (done()) return true;
      main->waitForWork(std::chrono::milliseconds(250));
    }
    return false;
  }

  void endWineServer() {
    const Bottle bottle(BottleID::games());
    Process::start(
        {.executable = folder / "bin/wineserver",
         .arguments = {"-k"},
         .environment = bottle.environment(folder, Preferences{}, BottleServices::fromShared())})
        .wait();
  }

  std::atomic<long long> ahead = 0;
  std::shared_ptr<WatchingCentre> centre = std::make_shared<WatchingCentre>();
  std::shared_ptr<FakePlayerReports> service = std::make_shared<FakePlayerReports>();
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
  fs::path folder;
  const std::string programs = "drive_c/Games/Probe";
};

TEST_F(PlayEndWineTest, APlayEndsWithItsNoticeAndQuestionOnlyWhenItRanLongEnough) {
  std::string why;
  XvfbSession server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  if (!prepare(why)) GTEST_SKIP() << why;

  struct Case {
    const char* what;
    std::string id;
    std::string program;
    // How long the program keeps its window up, and how far the model's clocks move on
    // while it plays.
    int seconds;
    long long skip;
    bool notice;
  };
  const std::vector<Case> cases = {
      // First: a later start puts the earlier play's question away.
      {"a program that closes right after it started", "user:brief", "brief.exe", 3, 0, false},
      {"a long play", "user:long", "long.exe", 4, 120, true},
  };
  std::vector<Game> games;
  for (const Case& c : cases) games.push_back(probe(c.id, c.program, c.seconds));
  model->library.set(GameLibrary(games));

  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.what);
    model->start(games[n]);
    ASSERT_TRUE(model->launches->contains(c.id));
    ASSERT_TRUE(
        pollUntil([&] { return model->playingSince->contains(c.id); }, std::chrono::minutes(2)))
        << "the program never showed up in the snapshot";
    ASSERT_TRUE(settleLaunch(c.id, nullptr, false, std::chrono::seconds(30)));
    const Date started = model->playingSince->at(c.id);
    ahead += c.skip;
    ASSERT_TRUE(
        pollUntil([&] { return !model->playingSince->contains(c.id); }, std::chrono::minutes(1)))
        << "the program's exit was never seen";

    ASSERT_EQ(centre->ends.size(), n + 1);
    const WatchingCentre::Ended& ended = centre->ends.back();
    EXPECT_EQ(ended.gameID, c.id);
    EXPECT_EQ(ended.failed, !c.notice) << "a play that closed at start counts as failed";
    EXPECT_FALSE(ended.stopped);
    EXPECT_TRUE(ended.ask);
    // No catalog profile: the centre is told the game's support is not known.
    EXPECT_TRUE(ended.unsure);

    const std::optional<SessionEnd>& notice = model->sessionEnd.get();
    const std::optional<RunQuestion>& question = model->runQuestion.get();
    if (!c.notice) {
      EXPECT_FALSE(notice);
      EXPECT_FALSE(question && question->gameID() == c.id);
      continue;
    }
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->gameID, c.id);
    const double played = notice->ended.secondsSince(started);
    EXPECT_GE(notice->played, SessionEnd::minimumPlayed);
    EXPECT_DOUBLE_EQ(notice->played, played);
    EXPECT_GE(played, static_cast<double>(c.skip));
    EXPECT_LT(played, static_cast<double>(c.skip) + 90);
    EXPECT_TRUE(notice->offersReport) << "the notice offers the question the centre asks";
    ASSERT_TRUE(question);
    EXPECT_EQ(question->gameID(), c.id);
  }

  // The verdict on the long play: held for its undo window, then sent as a run report.
  timers.clear();
  const std::optional<RunReport> report =
      model->answerRunQuestion("user:long", RunVerdict::great, AppModel::RunReportUndo::window);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->context.gameID, "user:long");
  EXPECT_EQ(report->verdict, RunVerdict::great);
  EXPECT_FALSE(model->runQuestion.get()) << "a kept verdict puts the question away";
  EXPECT_FALSE(model->sessionEnd.get()->offersReport);
  EXPECT_TRUE(centre->holds.contains(report->id.lowercasedText()));
  ASSERT_TRUE(service->thanks());
  EXPECT_EQ(service->thanks()->phase, PlayerReports::Thanks::Phase::waiting);
  EXPECT_TRUE(service->sends.empty()) << "nothing leaves inside the undo window";
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers.front().first, std::chrono::milliseconds(5000));

  auto due = std::move(timers);
  timers.clear();
  for (auto& timer : due) timer.second();
  main->drain();
  EXPECT_FALSE(centre->holds.contains(report->id.lowercasedText()));
  ASSERT_EQ(service->sends.size(), 1u);
  EXPECT_EQ(service->sends.front().id, report->id);
  EXPECT_EQ(service->thanks()->phase, PlayerReports::Thanks::Phase::sending);
  service->sends.front().answer(PlayerReports::Sent{}, std::nullopt);
  main->drain();
  const std::optional<RunReport> stored = centre->report(report->id);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->toList);
  EXPECT_TRUE(stored->listed) << "the sent report is listed";
  EXPECT_EQ(service->thanks()->phase, PlayerReports::Thanks::Phase::sent);
  service->sends.clear();

  endWineServer();
}

}  // namespace
}  // namespace ombrel::testing
