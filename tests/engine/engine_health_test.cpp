/*
 * Checks the rules that call an installed engine known good or failed, their JSON form, and the
 * tracker that applies them to running launches. A launch is first remembered with its engine
 * folder; played seconds then gather in the tracker until a flush writes them to that engine's
 * record in the feed state, and a failure is counted against the same record. The tracker's state
 * is static and outlives a single test, so the fixture resets it at both ends.
 */
#include "engine/engine_health.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "base/log.h"
#include "core/paths.h"
#include "engine/feed_state.h"
#include "engine/runtime_memo.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using nlohmann::json;
using testing::readFile;

constexpr double kHour = 3600;
const Date kInstalled{800'000'000};

// Played time clears earlier failures well before the engine counts as good. The negative amount
// is ignored, so 599 + 1 reaches exactly 600, the first total that makes it known good.
TEST(EngineHealthRules, PlayedTime) {
  EngineHealth health;
  health.failures = 1;
  health.addPlayed(599);
  EXPECT_FALSE(health.knownGood);
  EXPECT_EQ(health.failures, 0);
  health.addPlayed(-50);
  EXPECT_EQ(health.playedSeconds, 599);
  health.addPlayed(1);
  EXPECT_TRUE(health.knownGood);
  EXPECT_EQ(health.playedSeconds, 600);
}

// The second counted failure within 72 hours of installing returns true, once; a further one
// returns false and leaves the count at 2.
TEST(EngineHealthRules, Failures) {
  EngineHealth health;
  EXPECT_FALSE(health.countFailure(kInstalled.adding(kHour), kInstalled));
  EXPECT_EQ(health.failures, 1);
  EXPECT_TRUE(health.countFailure(kInstalled.adding(71 * kHour), kInstalled));
  EXPECT_TRUE(health.failedHere);
  // Already failed here: nothing more changes.
  EXPECT_FALSE(health.countFailure(kInstalled.adding(72 * kHour), kInstalled));
  EXPECT_EQ(health.failures, 2);

  // The window includes its end: 72 hours counts, one second more doesn't.
  EngineHealth late;
  EXPECT_FALSE(late.countFailure(kInstalled.adding(72 * kHour + 1), kInstalled));
  EXPECT_EQ(late.failures, 0);
  EXPECT_FALSE(late.countFailure(kInstalled.adding(72 * kHour), kInstalled));
  EXPECT_EQ(late.failures, 1);

  // A known good engine isn't charged with failures, even at the moment of installing.
  EngineHealth good;
  good.knownGood = true;
  EXPECT_FALSE(good.countFailure(kInstalled, kInstalled));
  EXPECT_EQ(good.failures, 0);
}

// Unreadable values fall back to zero without conversion: 1.5 failures isn't rounded and 1 isn't
// taken for true. `failedHere` leans the other way: missing means false, but a value that isn't a
// boolean means true, and so does a document that isn't an object.
TEST(EngineHealthJSON, ReadsForgivingly) {
  EXPECT_EQ(EngineHealth::decode(json::object()), EngineHealth::zero());
  EXPECT_EQ(EngineHealth::decode(json{{"playedSeconds", 12}, {"failures", 1}, {"knownGood", true}}),
            (EngineHealth{12, 1, true, false}));
  EXPECT_TRUE(EngineHealth::decode(json{{"failedHere", "no"}}).failedHere);
  EXPECT_FALSE(EngineHealth::decode(json{{"failedHere", false}}).failedHere);
  EXPECT_EQ(EngineHealth::decode(json{{"playedSeconds", "9"}, {"failures", 1.5}, {"knownGood", 1}}),
            EngineHealth::zero());
  EXPECT_EQ(EngineHealth::decode(json(3)), (EngineHealth{0, 0, false, true}));

  const EngineHealth health{612.5, 1, true, false};
  EXPECT_EQ(
      health.encode(),
      (json{
          {"playedSeconds", 612.5}, {"failures", 1}, {"knownGood", true}, {"failedHere", false}}));
  EXPECT_EQ(EngineHealth::decode(health.encode()), health);
}

// A feed state with one recorded feed engine, "2.0", installed at kInstalled.
class EngineHealthTrackerTest : public ::testing::Test {
 protected:
  // The reset comes before `remember`, which would otherwise be wiped along with the leftovers of
  // an earlier test.
  EngineHealthTrackerTest() {
    EngineHealthTracker::resetForTesting();
    FeedState::State document;
    FeedState::Record record;
    record.path = path;
    record.installedAt = kInstalled;
    document.records[path] = record;
    state = std::make_shared<InMemoryFeedState>(document);
    EngineHealthTracker::remember("launch:game", root / "runtimes" / "2.0");
  }
  ~EngineHealthTrackerTest() override { EngineHealthTracker::resetForTesting(); }

  // Shows what has reached the feed state; seconds still waiting in the tracker don't appear here.
  EngineHealth health() const { return state->current().records.at(path).health; }

  DiskSpace diskWith(std::optional<std::int64_t> free) {
    DiskSpace::Probe probe;
    probe.available = [free](const std::filesystem::path&) { return free; };
    return DiskSpace(probe);
  }

  // The generous default for `free` keeps the low-disk rule out of tests that are about something
  // else. The launch must have been remembered since the last call, because recording a failure
  // forgets it.
  bool fail(std::optional<IssueCode> code, const Date& at,
            std::optional<std::int64_t> free = 100'000'000'000) {
    return EngineHealthTracker::recordFailure("launch:game", code, at, *state, diskWith(free),
                                              root.path());
  }

  testing::TempDataRoot root;
  const std::string path = EngineHealthTracker::recordPath("2.0");
  std::shared_ptr<InMemoryFeedState> state;
};

// The 599 seconds wait unwritten. One more reaches 600 and is written at once, though just a
// second has passed on the clock.
TEST_F(EngineHealthTrackerTest, KnownGoodIsWrittenTheMomentItIsReached) {
  const Date start = kInstalled.adding(kHour);
  EngineHealthTracker::played("launch:game", 599, start, *state);
  EXPECT_EQ(state->writes(), 0);
  EXPECT_FALSE(health().knownGood);
  EngineHealthTracker::played("launch:game", 1, start.adding(1), *state);
  EXPECT_EQ(state->writes(), 1);
  EXPECT_TRUE(health().knownGood);
  EXPECT_EQ(health().playedSeconds, 600);
}

// The minute is measured on the clock, not in played seconds: 60 played seconds still wait at 59,
// and all 90 go out at 60. The 5 seconds at 100 wait again, as the last write was 40 seconds
// earlier, until the clock steps back to 90.
TEST_F(EngineHealthTrackerTest, SecondsWaitUpToAMinute) {
  const Date start = kInstalled.adding(kHour);
  EngineHealthTracker::played("launch:game", 30, start, *state);
  EngineHealthTracker::played("launch:game", 30, start.adding(59), *state);
  EXPECT_EQ(state->writes(), 0);
  EngineHealthTracker::played("launch:game", 30, start.adding(60), *state);
  EXPECT_EQ(state->writes(), 1);
  EXPECT_EQ(health().playedSeconds, 90);
  // A clock that went back flushes too.
  EngineHealthTracker::played("launch:game", 5, start.adding(100), *state);
  EngineHealthTracker::played("launch:game", 5, start.adding(90), *state);
  EXPECT_EQ(state->writes(), 2);
  EXPECT_EQ(health().playedSeconds, 100);
}

// The failed write leaves the 20 seconds waiting, so the next successful one carries 20 + 10 = 30.
// `writes()` doesn't count the failed attempt.
TEST_F(EngineHealthTrackerTest, AFailedFlushKeepsTheSecondsForTheNext) {
  const Date start = kInstalled.adding(kHour);
  EngineHealthTracker::played("launch:game", 20, start, *state);
  state->failWrites(std::make_exception_ptr(std::runtime_error("disk full")));
  EngineHealthTracker::flush(*state);
  EXPECT_EQ(health().playedSeconds, 0);
  state->failWrites(nullptr);
  EngineHealthTracker::played("launch:game", 10, start.adding(5), *state);
  EngineHealthTracker::flush(*state);
  EXPECT_EQ(health().playedSeconds, 30);
  EXPECT_EQ(state->writes(), 1);
  // Nothing waits any more.
  EngineHealthTracker::flush(*state);
  EXPECT_EQ(state->writes(), 1);
}

// 700 seconds pass the threshold and are written immediately, yet the generation stays put. A
// counted failure does move it, as the next test shows.
TEST_F(EngineHealthTrackerTest, FlushDoesNotMoveTheMemoGeneration) {
  const std::int64_t before = RuntimeMemo::generation();
  EngineHealthTracker::played("launch:game", 700, kInstalled.adding(kHour), *state);
  EXPECT_TRUE(health().knownGood);
  EXPECT_EQ(RuntimeMemo::generation(), before);
}

TEST_F(EngineHealthTrackerTest, TwoEngineFailuresSoonAfterInstallingFailIt) {
  const std::int64_t before = RuntimeMemo::generation();
  EXPECT_FALSE(fail(IssueCode::engineDamaged, kInstalled.adding(kHour)));
  EXPECT_EQ(health().failures, 1);
  EXPECT_GT(RuntimeMemo::generation(), before);
  EngineHealthTracker::remember("launch:game", root / "runtimes" / "2.0");
  EXPECT_TRUE(fail(IssueCode::engineDamaged, kInstalled.adding(2 * kHour)));
  EXPECT_TRUE(health().failedHere);
}

TEST_F(EngineHealthTrackerTest, PlayBetweenFailuresResetsTheCount) {
  EXPECT_FALSE(fail(IssueCode::environmentFailed, kInstalled.adding(kHour)));
  EXPECT_EQ(health().failures, 1);
  EngineHealthTracker::remember("launch:game", root / "runtimes" / "2.0");
  // These seconds are still waiting when the failure arrives. Written first, they clear the count
  // from 1 to 0 and the failure makes it 1; in the other order the count would reach 2 and fail
  // the engine.
  EngineHealthTracker::played("launch:game", 10, kInstalled.adding(2 * kHour), *state);
  // The waiting seconds are written before the failure is counted.
  EXPECT_FALSE(fail(IssueCode::engineDamaged, kInstalled.adding(2 * kHour + 10)));
  EXPECT_EQ(health().failures, 1);
  EXPECT_EQ(health().playedSeconds, 10);
  EXPECT_FALSE(health().failedHere);
}

TEST_F(EngineHealthTrackerTest, LateFailuresAreNotCounted) {
  EXPECT_FALSE(fail(IssueCode::engineDamaged, kInstalled.adding(72 * kHour + 1)));
  EXPECT_EQ(health().failures, 0);
}

// With 1 GB free the environment failure is put down to the disk, not the engine, and the reason
// is logged.
TEST_F(EngineHealthTrackerTest, AnEnvironmentFailureOnAFullDiskIsNotCounted) {
  Paths::createFolders();
  EXPECT_FALSE(fail(IssueCode::environmentFailed, kInstalled.adding(kHour), 1'000'000'000));
  EXPECT_EQ(health().failures, 0);
  const std::string log = readFile(Log::fileURL());
  EXPECT_NE(log.find(R"("cat":"feed","event":"engine.failure-not-counted","engine":"2.0",)"
                     R"("reason":"low-disk"})"),
            std::string::npos)
      << log;
  // The launch is forgotten all the same.
  EXPECT_FALSE(fail(IssueCode::environmentFailed, kInstalled.adding(kHour)));
  EXPECT_EQ(health().failures, 0);
}

TEST_F(EngineHealthTrackerTest, UnknownFreeSpaceCountsAsRoom) {
  EXPECT_FALSE(fail(IssueCode::environmentFailed, kInstalled.adding(kHour), std::nullopt));
  EXPECT_EQ(health().failures, 1);
}

// A failure uses up its launch whatever the code. In the loop the first call has no engine code
// and counts nothing, but it forgets the launch, so the engine failure after it finds none and the
// count stays at 1.
TEST_F(EngineHealthTrackerTest, EachLaunchCountsOnceAndOnlyForEngineCodes) {
  EXPECT_FALSE(fail(IssueCode::engineDamaged, kInstalled.adding(kHour)));
  EXPECT_FALSE(fail(IssueCode::engineDamaged, kInstalled.adding(kHour)));
  EXPECT_EQ(health().failures, 1);

  for (std::optional<IssueCode> code :
       {std::optional<IssueCode>(), std::optional(IssueCode::gameDidntStart),
        std::optional(IssueCode::stepTimedOut)}) {
    EngineHealthTracker::remember("launch:game", root / "runtimes" / "2.0");
    EXPECT_FALSE(fail(code, kInstalled.adding(kHour)));
    EXPECT_FALSE(fail(IssueCode::engineDamaged, kInstalled.adding(kHour)));
  }
  EXPECT_EQ(health().failures, 1);
}

// 900 seconds would be written at once for an engine with a record, so zero writes shows that they
// were dropped.
TEST_F(EngineHealthTrackerTest, EnginesWithoutARecordHaveNoHealth) {
  EngineHealthTracker::remember("launch:other", root / "runtimes" / "1.0-bundled/");
  EngineHealthTracker::played("launch:other", 900, kInstalled.adding(kHour), *state);
  EngineHealthTracker::flush(*state);
  EXPECT_EQ(state->writes(), 0);
  EXPECT_FALSE(EngineHealthTracker::recordFailure("launch:other", IssueCode::engineDamaged,
                                                  kInstalled.adding(kHour), *state,
                                                  diskWith(std::nullopt), root.path()));
  EXPECT_EQ(health(), EngineHealth::zero());
  // Nor does a launch nobody remembered.
  const int writes = state->writes();
  EngineHealthTracker::played("launch:unknown", 900, kInstalled.adding(kHour), *state);
  EngineHealthTracker::flush(*state);
  EXPECT_EQ(state->writes(), writes);
}

// The answer comes from the new count, not from what was saved: the second failure returns true
// while the stored record still has `failedHere` false.
TEST_F(EngineHealthTrackerTest, AFailedWriteOfTheFailureIsLoggedAndStillAnswers) {
  Paths::createFolders();
  EXPECT_FALSE(fail(IssueCode::engineDamaged, kInstalled.adding(kHour)));
  state->failWrites(std::make_exception_ptr(std::runtime_error("disk full")));
  EngineHealthTracker::remember("launch:game", root / "runtimes" / "2.0");
  EXPECT_TRUE(fail(IssueCode::engineDamaged, kInstalled.adding(kHour)));
  EXPECT_FALSE(health().failedHere);
  const std::string log = readFile(Log::fileURL());
  EXPECT_NE(log.find(R"("event":"state.save-failed","error":"disk full","what":"engine-failed")"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace ombrel
