/*
 * Walks LaunchWait through scripted looks, each an elapsed time with whether the store's client
 * runs, and checks the answer to each. One wait serves a whole case, because it remembers whether
 * the client was seen and since when it has been gone; the looks therefore go forward in time. The
 * remaining tests cover how the constructor settles the cold flag and the limit, the texts shown
 * to the player, and the stopwatch on a clock moved by hand.
 */
#include "launch/launch_wait.h"

#include <gtest/gtest.h>

#include "core/store_description.h"

namespace ombrel {
namespace {

using Answer = LaunchWait::Answer;
using Seconds = LaunchWait::Duration;

// One look of the play flow: the elapsed seconds, whether the client runs, the answer.
struct Look {
  double at;
  bool client;
  Answer answer;
};

struct WaitCase {
  const char* name;
  // Without a store there is no client to blame: the NoStore case is still waiting at 60 s, where
  // the cases with a store turn slow.
  std::optional<Store> store;
  // What the caller asks for. The wait drops it when there is no store or when a limit is given.
  bool cold;
  std::optional<double> limit;
  std::vector<Look> looks;
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.name; }

class LaunchWaitChecks : public ::testing::TestWithParam<WaitCase> {};

TEST_P(LaunchWaitChecks, Answer) {
  const WaitCase& c = GetParam();
  // Stays empty unless the case names a limit, because a given limit changes more than the number:
  // it also switches the cold rule off.
  std::optional<Seconds> limit;
  if (c.limit) limit = Seconds(*c.limit);
  LaunchWait wait(c.store, c.cold, limit);
  for (const Look& look : c.looks) {
    EXPECT_EQ(wait.check(Seconds(look.at), look.client), look.answer) << "at " << look.at;
  }
}

// A cold start gets 300 s if the client was seen and 90 s if it was not. A client seen and then
// missing for 15 s means the store closed, counted from the first look without it: ClientClosed
// sees it at 10, misses it at 30 and answers at 45, not at 25. In ClientCameBack the look at 40
// wipes that count, so the next runs from 50 to 65. In ClosedWinsOverTimeOut the client is missed
// from 75, so both rules fall due at 90.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchWaitChecks,
    ::testing::Values(WaitCase{"NoStore",
                               std::nullopt,
                               true,
                               std::nullopt,
                               {{59, false, Answer::waiting},
                                {60, false, Answer::waiting},
                                {89.9, true, Answer::waiting},
                                {90, false, Answer::timedOut}}},
                      WaitCase{"NoStoreWithALimit",
                               std::nullopt,
                               false,
                               30.0,
                               {{29, false, Answer::waiting}, {30, false, Answer::timedOut}}},
                      WaitCase{"ColdClientSeenAtFifty",
                               Store::steam,
                               true,
                               std::nullopt,
                               {{10, false, Answer::waiting},
                                {50, true, Answer::waiting},
                                {59.9, true, Answer::waiting},
                                {60, true, Answer::slow},
                                {299, true, Answer::slow},
                                {300, true, Answer::timedOut}}},
                      WaitCase{"ColdClientNeverSeen",
                               Store::steam,
                               true,
                               std::nullopt,
                               {{59, false, Answer::waiting},
                                {60, false, Answer::slow},
                                {89, false, Answer::slow},
                                {90, false, Answer::timedOut}}},
                      WaitCase{"Warm",
                               Store::battlenet,
                               false,
                               std::nullopt,
                               {{60, true, Answer::slow}, {90, true, Answer::timedOut}}},
                      // A given limit turns the cold rule off.
                      WaitCase{"ColdWithALimit",
                               Store::epic,
                               true,
                               120.0,
                               {{90, false, Answer::slow},
                                {119, false, Answer::slow},
                                {120, false, Answer::timedOut}}},
                      WaitCase{"ClientClosed",
                               Store::steam,
                               false,
                               std::nullopt,
                               {{10, true, Answer::waiting},
                                {30, false, Answer::waiting},
                                {44.9, false, Answer::waiting},
                                {45, false, Answer::storeClosed}}},
                      WaitCase{"ClientCameBack",
                               Store::steam,
                               false,
                               std::nullopt,
                               {{10, true, Answer::waiting},
                                {30, false, Answer::waiting},
                                {40, true, Answer::waiting},
                                {50, false, Answer::waiting},
                                {64.9, false, Answer::slow},
                                {65, false, Answer::storeClosed}}},
                      // A closed store wins over a time-out in the same look.
                      WaitCase{"ClosedWinsOverTimeOut",
                               Store::steam,
                               false,
                               std::nullopt,
                               {{70, true, Answer::slow},
                                {75, false, Answer::slow},
                                {90, false, Answer::storeClosed}}},
                      WaitCase{"NeverSeenNeverClosed",
                               Store::gog,
                               false,
                               std::nullopt,
                               {{30, false, Answer::waiting}, {60, false, Answer::slow}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LaunchWait, Construction) {
  LaunchWait cold(Store::steam, true);
  EXPECT_TRUE(cold.cold);
  EXPECT_EQ(cold.limit, LaunchWait::coldLimit);
  // Cold is asked for but not kept: with no client to start, the default limit holds.
  LaunchWait noStore(std::nullopt, true);
  EXPECT_FALSE(noStore.cold);
  EXPECT_EQ(noStore.limit, LaunchWait::defaultLimit);
  // The given limit is taken as it is, even one far below the 60 s at which a wait turns slow.
  LaunchWait limited(Store::steam, true, Seconds(12));
  EXPECT_FALSE(limited.cold);
  EXPECT_EQ(limited.limit, Seconds(12));
}

TEST(LaunchWait, Texts) {
  EXPECT_EQ(LaunchWait::slowText(Store::steam, "Hades"), "Steam is still starting Hades");
  EXPECT_EQ(LaunchWait::slowText(Store::epic, "Hades"), "Epic Games Store is still starting Hades");
  EXPECT_EQ(LaunchWait::notStartedText(Store::battlenet, "Overwatch"),
            "Overwatch hasn\u2019t started.");
  EXPECT_EQ(LaunchWait::notStartedText(std::nullopt, "Hades"), "Hades hasn\u2019t started.");
  // These hints take the launcher's name as text and not as a Store value.
  EXPECT_EQ(StoreDescription::pressPlayHint("Rockstar Games Launcher", "GTA V"),
            "Press Play in Rockstar Games Launcher to start GTA V");
  EXPECT_EQ(StoreDescription::notStartedHint("Rockstar Games Launcher", "GTA V"),
            "GTA V hasn\u2019t started. Press Play in Rockstar Games Launcher to start it.");
}

// A clock that moves only when the test says so. It has the now, duration and time_point that the
// stopwatch template is used with here.
struct ManualClock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<ManualClock>;
  // Shared between copies, so a stopwatch that holds its own copy of the clock still sees the time
  // the test sets.
  std::shared_ptr<duration> current = std::make_shared<duration>(0);
  time_point now() const { return time_point(*current); }
};

TEST(LaunchWait, StopwatchOnAGivenClock) {
  ManualClock clock;
  *clock.current = std::chrono::seconds(100);
  LaunchWait::Stopwatch<ManualClock> stopwatch(clock);
  // The clock stood at 100 s when the stopwatch was made. Elapsed time counts from there, so it is
  // 0 and not 100.
  EXPECT_EQ(stopwatch.elapsed(), Seconds(0));
  *clock.current += std::chrono::milliseconds(1500);
  // 1500 ms must come out as 1.5 and not be cut to 1, so the duration has to carry fractions.
  EXPECT_EQ(stopwatch.elapsed(), Seconds(1.5));
  LaunchWait::Stopwatch<> live;
  // The default clock really runs, so nothing tighter than "not negative" can be asked of it.
  EXPECT_GE(live.elapsed(), Seconds(0));
}

}  // namespace
}  // namespace ombrel
