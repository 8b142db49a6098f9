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

class PlaytimeWineTest : public PlayTest {};

TEST_F(PlaytimeWineTest, APlayedProgramsSecondsLandInTheRecordFileUnderToday) {
  std::string why;
  auto shared = sharedDebianEngine(why);
  if (!shared) GTEST_SKIP() << why;
  XvfbSession server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  useTheMachine();
  auto tracker = StoredPlaytimeTracker::standard();
  setup.ports.playSession = std::make_shared<LivePlaySession>(tracker, ReadyCheckProbe::live());

  ASSERT_TRUE(useEngine(shared->folder));
  const std::string id = "user:probe";
  const fs::path folder = *Paths::runtime("debian-wine");
  const Bottle bottle(BottleID::games());
  const std::optional<Game> probe = windowProbe(bottle, id, "25", why);
  ASSERT_TRUE(probe) << why;
  const Game game = *probe;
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
