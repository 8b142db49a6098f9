/*
 * Drives the tracker with made-up polls: each tick gets the ids in play and a time, so a test can
 * jump hours without waiting. A tick opens and ends sessions, credits the time since the previous
 * poll and saves when that is due. The record in memory runs ahead of the one on disk between
 * saves, so the tests look at both. The rest covers renaming, the seconds booked on an engine's
 * record, and reads from another thread.
 */
#include "play/playtime_tracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "core/paths.h"
#include "engine/engine_health.h"
#include "engine/feed_state.h"
#include "play/playtime_file.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using nlohmann::json;

// 10:00:00 UTC on Saturday 3 October 2026.
const Date ten = Date::fromUnixSeconds(1791028800 - 2 * 3600);

class StoredPlaytimeTrackerTest : public ::testing::Test {
 protected:
  // The engine tracker is reached through static calls, so what it holds is not tied to one test.
  // Clearing it at both ends keeps one test's games out of the next.
  StoredPlaytimeTrackerTest() { EngineHealthTracker::resetForTesting(); }
  ~StoredPlaytimeTrackerTest() override { EngineHealthTracker::resetForTesting(); }

  std::filesystem::path file() const { return root / "playtime.json"; }

  std::unique_ptr<StoredPlaytimeTracker> make(std::shared_ptr<FeedState> health = nullptr) {
    return std::make_unique<StoredPlaytimeTracker>(StoredPlaytimeTracker::Setup{
        .store = JSONStore(file(), state), .timeZone = "UTC", .health = std::move(health)});
  }

  // The records on disk, or none when no file was written.
  std::optional<Playtime> written() const {
    std::ifstream in(file());
    if (!in) return std::nullopt;
    return PlaytimeFile::decode(json::parse(in));
  }

  std::filesystem::file_time_type writtenAt() const {
    return std::filesystem::last_write_time(file());
  }

  testing::TempDataRoot root;
  std::shared_ptr<JSONStoreState> state = std::make_shared<JSONStoreState>();
};

TEST_F(StoredPlaytimeTrackerTest, CountsSlicesOfOpenSessionsOnTheDayOfThePoll) {
  auto tracker = make();
  tracker->tick({"a"}, ten);
  tracker->tick({"a"}, ten.adding(5));
  tracker->tick({"a"}, ten.adding(10));
  Playtime record = tracker->playtime();
  EXPECT_EQ(record.sessions.at("a"), 1);
  EXPECT_EQ(record.seconds.at("a"), 10);
  EXPECT_EQ(record.lastPlayed.at("a"), ten.adding(10));
  // Two hours asleep credit one slice of 60 seconds; a clock set back credits nothing.
  tracker->tick({"a", "b"}, ten.adding(10 + 7200));
  // This poll lies 10 seconds before the last one and credits nothing, but the next slice counts
  // from it: 20 seconds up to 7220, not 10.
  tracker->tick({"a", "b"}, ten.adding(7200));
  tracker->tick({"a", "b"}, ten.adding(7200 + 20));
  record = tracker->playtime();
  EXPECT_EQ(record.seconds.at("a"), 10 + 60 + 0 + 20);
  EXPECT_EQ(record.seconds.at("b"), 20);
  EXPECT_EQ(record.sessions.at("b"), 1);
  // A slice across midnight goes to the new day.
  const Date midnight = Date::fromUnixSeconds(1791028800 + 12 * 3600);
  auto late = make();
  late->tick({"c"}, midnight.adding(-20));
  late->tick({"c"}, midnight.adding(30));
  // Nothing is split at midnight: the 20 seconds before it and the 30 after all land on the day of
  // the poll that credits them.
  EXPECT_EQ(late->playtime().days.at("c"), (std::map<std::string, double>{{"2026-10-04", 50}}));
}

TEST_F(StoredPlaytimeTrackerTest, SavesWhenAGameEndsAndOtherwiseEveryFiveMinutes) {
  auto tracker = make();
  // An idle first poll writes nothing.
  EXPECT_TRUE(tracker->tick({}, ten).empty());
  EXPECT_FALSE(written());
  // A game that begins 20 minutes later is saved at its first poll.
  tracker->tick({"a"}, ten.adding(1200));
  // The five minutes run from the idle first poll, so by 1200 seconds a save is due; it holds the
  // new session with no seconds yet.
  ASSERT_TRUE(written());
  EXPECT_EQ(written()->sessions.at("a"), 1);
  EXPECT_EQ(written()->seconds.at("a"), 0);
  tracker->tick({"a"}, ten.adding(1210));
  EXPECT_EQ(written()->seconds.at("a"), 0);
  tracker->tick({"a"}, ten.adding(1499));
  EXPECT_EQ(written()->seconds.at("a"), 0);
  tracker->tick({"a"}, ten.adding(1500));
  // 10 s, then one slice capped at 60 s, then 1 s.
  EXPECT_EQ(written()->seconds.at("a"), 71);
  // The end of play saves at once, 10 seconds after the last save.
  tracker->tick({"a"}, ten.adding(1505));
  EXPECT_EQ(tracker->tick({}, ten.adding(1510)), (std::set<std::string>{"a"}));
  // This is 71 plus the slice up to 1505. The 5 seconds up to 1510 are not credited, since "a" is
  // missing from that poll.
  EXPECT_EQ(written()->seconds.at("a"), 76);
  EXPECT_FALSE(tracker->unsaved());
  // The next run starts from the file, and a new session counts as one more.
  auto next = make();
  EXPECT_EQ(next->playtime(), tracker->playtime());
  next->tick({"a"}, ten.adding(2000));
  EXPECT_EQ(next->playtime().sessions.at("a"), 2);
}

TEST_F(StoredPlaytimeTrackerTest, AFailedSaveIsLoggedAndTriedAgainAfterFiveMinutes) {
  std::filesystem::create_directories(root.path());
  auto tracker = std::make_unique<StoredPlaytimeTracker>(StoredPlaytimeTracker::Setup{
      .store = JSONStore(
          file(), state,
          JSONStore::Seams{.now = {},
                           .failStep = [](JSONStore::FileStep,
                                          const std::filesystem::path&) { return EACCES; }}),
      .timeZone = "UTC",
      .health = nullptr});
  tracker->tick({"a"}, ten);
  tracker->tick({}, ten.adding(5));
  EXPECT_TRUE(tracker->unsaved());
  EXPECT_EQ(testing::loggedEvents("playtime", "save-failed").size(), 1u);
  // The failed try at 5 seconds starts the wait anew: 299 seconds have passed here, 300 at the
  // next tick. Opening the session at 0 tried no save, or two failures would already be logged
  // above.
  tracker->tick({}, ten.adding(304));
  EXPECT_EQ(testing::loggedEvents("playtime", "save-failed").size(), 1u);
  tracker->tick({}, ten.adding(305));
  EXPECT_EQ(testing::loggedEvents("playtime", "save-failed").size(), 2u);
  EXPECT_TRUE(tracker->unsaved());
}

TEST_F(StoredPlaytimeTrackerTest, KeepsTheSchemaItReadAndPrunesOldDaysAtSaves) {
  std::filesystem::create_directories(root.path());
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before the tracker reads it.
  std::ofstream(file()) << R"({"schema":7,"games":{"a":{"seconds":500,"sessions":4,)"
                           R"("days":{"2025-01-01":100,"2026-10-02":400}},"b":3}})";
  auto tracker = make();
  EXPECT_EQ(tracker->playtime().schema, 7);
  EXPECT_EQ(tracker->playtime().seconds.at("a"), 500);
  tracker->tick({"a"}, ten);
  tracker->tick({}, ten.adding(1));
  ASSERT_TRUE(written());
  EXPECT_EQ(written()->schema, 7);
  // The cutoff lies 365 days before the save, so 2025-01-01 goes; its 100 seconds stay in the
  // total of 500.
  EXPECT_EQ(written()->days.at("a"), (std::map<std::string, double>{{"2026-10-02", 400}}));
  EXPECT_EQ(written()->seconds.at("a"), 500);
  EXPECT_EQ(written()->sessions.at("a"), 5);
}

TEST_F(StoredPlaytimeTrackerTest, RenamingCarriesOpenSessionsAndWritesOnlyOnAChange) {
  auto tracker = make();
  tracker->rename({{GameID{"unknown"}, GameID{"a"}}}, ten);
  EXPECT_FALSE(written());
  tracker->tick({"old"}, ten);
  tracker->tick({"old"}, ten.adding(10));
  tracker->rename({{GameID{"old"}, GameID{"new"}}}, ten.adding(12));
  ASSERT_TRUE(written());
  EXPECT_EQ(written()->seconds.at("new"), 10);
  EXPECT_FALSE(written()->seconds.contains("old"));
  // The slice still counts from the poll at 10, not from the rename at 12, which gives 10 + 10
  // seconds. Had the open session stayed under "old", this tick would count a second one for
  // "new".
  tracker->tick({"new"}, ten.adding(20));
  EXPECT_EQ(tracker->playtime().seconds.at("new"), 20);
  EXPECT_EQ(tracker->playtime().sessions.at("new"), 1);
}

TEST_F(StoredPlaytimeTrackerTest, BooksSlicesOnTheEngineAndFlushesItAtQuit) {
  FeedState::State document;
  const std::string path = EngineHealthTracker::recordPath("2.0");
  document.records[path].path = path;
  document.records[path].installedAt = ten.adding(-86400);
  auto health = std::make_shared<InMemoryFeedState>(document);
  EngineHealthTracker::remember("a", root / "runtimes" / "2.0");
  auto tracker = make(health);
  tracker->tick({"a"}, ten);
  tracker->tick({"a"}, ten.adding(30));
  EXPECT_EQ(health->writes(), 0);
  // Nothing unsaved to write, yet the engine's waiting seconds go out.
  tracker->save(ten.adding(31));
  // With the file gone, a flush that wrote the record needlessly would show up as a new file.
  std::filesystem::remove(file());
  tracker->flush(ten.adding(32));
  EXPECT_FALSE(written());
  EXPECT_EQ(health->writes(), 1);
  EXPECT_EQ(health->current().records.at(path).health.playedSeconds, 30);
}

TEST_F(StoredPlaytimeTrackerTest, ARecordReadOnAnotherThreadIsWholeWhileTicksRewriteIt) {
  auto tracker = make();
  std::atomic<bool> reading = false;
  std::atomic<bool> done = false;
  std::atomic<long> torn = 0;
  // Reads as the game page does, off the main thread, for as long as the ticks go on.
  std::thread reader([&] {
    reading = true;
    while (!done) {
      const Playtime record = tracker->playtime();
      // A tick gives a new game its entry in all three maps, so unequal sizes mean the read caught
      // a tick half done.
      if (record.sessions.size() != record.seconds.size() ||
          record.lastPlayed.size() != record.seconds.size())
        ++torn;
    }
  });
  while (!reading) std::this_thread::yield();
  // Games join one by one and the maps grow every round, short of a save.
  std::set<std::string> playing;
  // After 400 rounds the set is full and later rounds rewrite existing entries. All 3000 span 30
  // seconds, well short of the five minutes that bring a save.
  for (int round = 0; round < 3000; ++round) {
    playing.insert("game-" + std::to_string(round % 400));
    tracker->tick(playing, ten.adding(round * 0.01));
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(tracker->playtime().sessions.size(), 400u);
}

TEST_F(StoredPlaytimeTrackerTest, TheGamePageReadsTheSameRecords) {
  auto tracker = std::shared_ptr<StoredPlaytimeTracker>(make());
  const TrackedPlaytimeRecords records(tracker);
  // The view is built before the first tick and holds the tracker, so later ticks must show up
  // through it. An unknown id gives no entry, not one of zeros.
  EXPECT_EQ(records.entry("a"), std::nullopt);
  tracker->tick({"a"}, ten);
  tracker->tick({"a"}, ten.adding(20));
  const std::optional<PlaytimeEntry> entry = records.entry("a");
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry, (PlaytimeEntry{.seconds = 20,
                                   .lastPlayed = ten.adding(20),
                                   .sessions = 1,
                                   .days = {{"2026-10-03", 20}}}));
}

}  // namespace
}  // namespace ombrel
