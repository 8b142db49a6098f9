// A real windowed Windows program played with Debian's Wine under Xvfb: the seconds it plays
// land in playtime.json under today's day, so the week of play shows them after a restart.
// Skipped where wine64 or Xvfb is missing.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/paths.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "model/play_fixture.h"
#include "model/view/facts_rows.h"
#include "platform/process.h"
#include "play/live_play_session.h"
#include "play/playtime_file.h"
#include "support/debian_wine.h"
#include "support/xvfb.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

class PlaytimeWineTest : public PlayTest {
 protected:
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
};

TEST_F(PlaytimeWineTest, APlayedProgramsSecondsLandInTheRecordFileUnderToday) {
  std::string why;
  auto shared = sharedDebianEngine(why);
  if (!shared) GTEST_SKIP() << why;
  XvfbSession server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  setup.now = Date::now;
  setup.continuousNow = ContinuousClock::now;
  setup.suspendingNow = SuspendingClock::now;
  setup.snapshot = [](const GameLibrary& library) { return Processes::snapshot(library); };
  setup.windows = WindowList::shared();
  engine = "debian-wine";
  auto tracker = StoredPlaytimeTracker::standard();
  setup.ports.playSession = std::make_shared<LivePlaySession>(tracker, ReadyCheckProbe::live());

  const fs::path folder = *Paths::runtime("debian-wine");
  ASSERT_TRUE(placeEngine(shared->folder, folder));
  setup.engineFolder = [folder]() -> std::optional<fs::path> { return folder; };
  const Bottle bottle(BottleID::games());
  ASSERT_TRUE(copyTemplateBottle(bottle.prefix(), why)) << why;
  bottle.markReady();
  fs::create_directories(Paths::tmp());
  const std::string inBottle = "drive_c/Games/Probe/window.exe";
  fs::create_directories((bottle.prefix() / inBottle).parent_path());
  fs::copy_file(sourceDir() / "tests/fixtures/pe/window.exe", bottle.prefix() / inBottle);
  const std::string id = "user:probe";
  Game game =
      gameWith({.id = GameID{id},
                .title = std::string("Window Probe"),
                .launch = LaunchMethod::direct(DirectLaunch{HostPath::inBottle(inBottle), {"25"}}),
                .mainExe = std::string("window.exe"),
                .processNames = {"window.exe"}});
  makePlayModel();
  model->starters.pollEvery = std::chrono::milliseconds(200);
  model->engineReady.set(true);
  model->library.set(GameLibrary({game}));
  ASSERT_EQ(model->tracker, nullptr);

  model->start(game);
  ASSERT_TRUE(pollUntil([&] { return model->playingSince->contains(id); }, std::chrono::minutes(2)))
      << "the program never showed up in the snapshot";
  ASSERT_TRUE(settleLaunch(id, nullptr, false, std::chrono::seconds(30)));
  EXPECT_EQ(model->tracker, tracker);
  ASSERT_TRUE(
      pollUntil([&] { return !model->playingSince->contains(id); }, std::chrono::minutes(1)))
      << "the program's exit was never seen";

  const Playtime record = tracker->playtime();
  ASSERT_TRUE(record.seconds.contains(id));
  EXPECT_GT(record.seconds.at(id), 15);
  EXPECT_EQ(record.sessions.at(id), 1);
  std::ifstream in(Paths::playtimeFile());
  ASSERT_TRUE(in) << "no playtime.json was written";
  const Playtime written = PlaytimeFile::decode(nlohmann::json::parse(in));
  EXPECT_EQ(written, record);
  // The week of play reads the seconds by day: today's holds them.
  const std::string today = FactsRows::dayKey(Date::now(), FactsRows::systemTimeZone());
  ASSERT_TRUE(written.days.contains(id));
  double week = 0;
  for (const auto& [day, seconds] : written.days.at(id)) week += seconds;
  EXPECT_EQ(week, written.seconds.at(id));
  EXPECT_TRUE(written.days.at(id).contains(today) ||
              written.days.at(id).size() == 2)  // a play across midnight
      << today;
  // A later run reads the same record.
  EXPECT_EQ(StoredPlaytimeTracker::standard()->playtime(), record);

  Process::start(
      {.executable = folder / "bin/wineserver",
       .arguments = {"-k"},
       .environment = bottle.environment(folder, Preferences{}, BottleServices::fromShared())})
      .wait();
}

}  // namespace
}  // namespace ombrel::testing
