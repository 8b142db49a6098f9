// A real windowed Windows program played with Debian's Wine under Xvfb: the seconds it plays
// land in playtime.json under today's day, so the week of play shows them after a restart.
// Skipped where wine64 or Xvfb is missing.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/paths.h"
#include "bottles/bottle.h"
#include "core/paths.h"
#include "model/play_fixture.h"
#include "model/view/facts_rows.h"
#include "play/live_play_session.h"
#include "play/playtime_file.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

class PlaytimeWineTest : public PlayTest {};

TEST_F(PlaytimeWineTest, APlayedProgramsSecondsLandInTheRecordFileUnderToday) {
  if (const std::string skip = useRealPlay(); !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(HasFailure());
  auto tracker = StoredPlaytimeTracker::standard();
  setup.ports.playSession = std::make_shared<LivePlaySession>(tracker, ReadyCheckProbe::live());
  const std::string id = "user:probe";
  const std::optional<Game> probe = probeModel(id, "25");
  ASSERT_TRUE(probe);
  ASSERT_EQ(model->tracker, nullptr);

  ASSERT_TRUE(playUntilShown(*probe));
  EXPECT_EQ(model->tracker, tracker);
  ASSERT_TRUE(pollUntilExited(id));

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

  endSession(Bottle(BottleID::games()));
}

}  // namespace
}  // namespace ombrel::testing
