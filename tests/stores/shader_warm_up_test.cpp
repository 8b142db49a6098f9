/*
 * Checks the shader warm-up: a helper process prints JSON lines, and StoreClient::warmUp turns
 * them into titles and fractions until the helper ends or is stopped. WarmUpProgress is tested
 * alone with single lines. The WarmUpRun tests start a real shell script as the helper and look at
 * the result kind, the progress reports, the logged events and the clean-up asked for. Where
 * timing matters, a fake clock replaces waiting. The folder clean-up is also tested directly, with
 * its wait and its record.
 */
#include "stores/shader_warm_up.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/shell.h"
#include "launch/launch_control.h"
#include "platform/clock.h"
#include "stores/background_warm_ups.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::loggedEvents;
using Kind = StoreClient::WarmUpResult::Kind;

TEST(WarmUpProgress, LinesBecomeTitlesAndFractions) {
  struct Case {
    std::vector<std::string> lines;
    std::string title;
    std::optional<double> fraction;
  };
  // The count never passes the target: three items against a target of 2 read "2 of 2" and 1.0.
  // Verifying shows no count even with a target, and a negative target counts as none, so both
  // leave the fraction empty.
  std::vector<Case> cases{
      {{}, "Preparing shaders from your last sessions", std::nullopt},
      {{R"({"graphics":"preparing","target":4779})", R"({"graphics":"pipelines","items":[1,2]})"},
       "Preparing shaders from your last sessions, 2 of 4,779",
       2.0 / 4779},
      {{R"({"graphics":"warming","target":2})", R"({"graphics":"pipelines","items":[1,2,3]})"},
       "Preparing shaders after an update, 2 of 2",
       1.0},
      {{R"({"graphics":"verifying","target":5})", R"({"graphics":"pipelines","items":[1]})"},
       "Checking the prepared shaders",
       std::nullopt},
      {{R"({"graphics":"preparing","target":-3})"},
       "Preparing shaders from your last sessions",
       std::nullopt},
      // A repeated phase starts the count again; junk lines change nothing.
      {{R"({"graphics":"preparing","target":1200.7})", R"({"graphics":"pipelines","items":[1]})",
        R"({"graphics":"preparing","target":1200})", "not json", "{", R"([1])", R"({})",
        R"({"graphics":7})", R"({"graphics":"pipelines","items":3})", R"({"graphics":"other"})"},
       "Preparing shaders from your last sessions, 0 of 1,200",
       0.0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A new object for each case, since phase, target and count carry over from line to line.
    StoreClient::WarmUpProgress progress;
    for (const auto& line : cases[i].lines) progress.consume(line);
    // The locale sets the digit grouping: 4779 is shown as 4,779 in en_US.
    EXPECT_EQ(progress.title("en_US"), cases[i].title) << "case " << i;
    EXPECT_EQ(progress.fraction(), cases[i].fraction) << "case " << i;
  }
}

// Converting a double outside the range of int64 is undefined in C++, so the range has to be
// checked first. INT64_MAX itself becomes 2^63 as a double, which is already one too many. Doubles
// just below 2^63 are 1024 apart, so the largest that fits is 9223372036854775808 - 1024 =
// 9223372036854774784, the value FloatJustBelow expects.
TEST(WarmUpProgress, TargetsOutsideTheIntegerRangeCountAsNone) {
  struct Case {
    std::string name;
    std::string target;
    std::int64_t expected;
  };
  const std::vector<Case> cases{
      {"LargestInteger", "9223372036854775807", INT64_MAX},
      {"PastTheLargestInteger", "9223372036854775808", 0},
      {"LargestUnsigned", "18446744073709551615", 0},
      {"LargeFloat", "1e300", 0},
      {"FloatAtTwoToThe63", "9223372036854775808.0", 0},
      {"FloatJustBelow", "9.2233720368547748e18", 9223372036854774784},
      {"NegativeFloat", "-1e300", 0},
      {"NegativeInteger", "-9223372036854775808", 0},
      {"Fraction", "0.99", 0},
      {"Text", "\"12\"", 0},
  };
  for (const auto& c : cases) {
    StoreClient::WarmUpProgress progress;
    // The target is pasted in as raw JSON, so its spelling decides whether the parser sees a
    // signed, unsigned or floating number, or a string.
    progress.consume(R"({"graphics":"warming","target":)" + c.target + "}");
    // An unusable target still starts the phase; only the count is lost.
    EXPECT_EQ(progress.phase, "warming") << c.name;
    EXPECT_EQ(progress.target, c.expected) << c.name;
  }
}

// A stand-in helper: a shell script that prints the helper's lines.
struct WarmUpRun : ::testing::Test {
  testing::TempDataRoot root;
  // The last folder name, "steam", is what a logged event gives as its root.
  fs::path store = root / "stores" / "steam";
  fs::path helper = root / "helper";
  // One entry for each progress report, in order.
  std::vector<std::pair<std::string, std::optional<double>>> reports;
  // The archiver clean-ups the runs asked for.
  std::vector<std::pair<std::set<std::string>, MetalArchiverLeftovers::Window>> cleanUps;

  // A run needs the cache to exist; without it warmUp returns nothingToDo before it starts the
  // helper.
  WarmUpRun() { fs::create_directories(store / "cache" / "pipelines"); }

  // Writes the helper anew, so a test can change it between runs. The permissions include the
  // execute bit, without which the script could not be started.
  void script(const std::string& body) {
    testing::writeFile(helper, "#!/bin/sh\n" + body);
    fs::permissions(helper, fs::perms::owner_all);
  }

  // The callbacks hold a pointer to the fixture, so a request must not outlive its test. The limit
  // of 10 s is far above what the short scripts need.
  StoreClient::WarmUpRequest request(std::chrono::milliseconds limit = 10s) {
    StoreClient::WarmUpRequest r;
    r.root = store;
    r.log = "steam-shader-warmup.log";
    r.limit = limit;
    r.progress = [this](const std::string& title, std::optional<double> fraction) {
      reports.emplace_back(title, fraction);
    };
    r.helper = helper;
    // Only notes the arguments, so a run in these tests neither waits for archiver folders nor
    // deletes them.
    r.cleanUp = [this](const std::set<std::string>& before, MetalArchiverLeftovers::Window window) {
      cleanUps.emplace_back(before, window);
    };
    return r;
  }
};

// Helper and cache are each taken away once while the other check is passed or not yet reached.
// Neither run may send a report, as there is nothing to show.
TEST_F(WarmUpRun, NothingToDoWithoutTheHelperOrTheCache) {
  EXPECT_EQ(StoreClient::warmUp(request()).kind, Kind::nothingToDo);
  script("exit 0\n");
  fs::remove_all(store / "cache");
  EXPECT_EQ(StoreClient::warmUp(request()).kind, Kind::nothingToDo);
  EXPECT_TRUE(reports.empty());
}

TEST_F(WarmUpRun, ThePlatformHasNoHelper) {
  EXPECT_FALSE(fs::exists(StoreClient::pipelineHelper()));
}

TEST_F(WarmUpRun, TheHelpersLinesAreShownAndItsExitKept) {
  // The helper's first argument is the store folder and HOME must be its home subfolder. If not,
  // the script exits with 9, so the result finished(0) proves both.
  script(R"(test "$HOME" = "$1/home" || exit 9
echo '{"graphics":"preparing","target":3}'
echo '{"graphics":"pipelines","items":[1,2,3]}'
exit 0
)");
  EXPECT_EQ(StoreClient::warmUp(request()), StoreClient::WarmUpResult::finished(0));
  ASSERT_FALSE(reports.empty());
  // The first report has no count, as it comes before a line of the helper was read.
  EXPECT_EQ(reports.front().first, "Preparing shaders from your last sessions");
  // Three of three. The last lines must be reported even though the helper exits right after
  // printing them.
  EXPECT_EQ(reports.back().second, 1.0);
  EXPECT_TRUE(fs::is_directory(store / "home"));
  EXPECT_TRUE(loggedEvents("launch").empty());
}

TEST_F(WarmUpRun, AFailingHelperIsLogged) {
  script("exit 3\n");
  // An exit code other than 0 is still a finished run; the failure shows in the code and in the
  // log.
  EXPECT_EQ(StoreClient::warmUp(request()), StoreClient::WarmUpResult::finished(3));
  auto logged = loggedEvents("launch", "warmup.failed");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["exit"], 3);
  EXPECT_EQ(logged[0]["root"], "steam");
}

TEST_F(WarmUpRun, TheLimitStopsTheHelper) {
  // With exec the sleep takes the place of the shell, so stopping the helper stops the sleep
  // itself and leaves no child behind.
  script("exec sleep 30\n");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(StoreClient::warmUp(request(300ms)).kind, Kind::timedOut);
  // Well under the 30 s of the sleep, so the helper was stopped and did not end by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  auto logged = loggedEvents("launch", "warmup.stopped");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["why"], "limit");
}

TEST_F(WarmUpRun, ASkipBeforeOrDuringTheRun) {
  script("exec sleep 30\n");
  LaunchControl control;
  auto r = request();
  r.control = &control;
  std::thread skipper([&] {
    // Waits until the run has begun, so the skip falls into it. After 500 turns of 10 ms, about 5
    // s, it skips anyway and the test cannot hang here.
    for (int i = 0; i < 500 && !control.isWarmingUp(); ++i) std::this_thread::sleep_for(10ms);
    control.skip();
  });
  EXPECT_EQ(StoreClient::warmUp(r).kind, Kind::skipped);
  skipper.join();
  EXPECT_FALSE(control.isWarmingUp());
  EXPECT_EQ(loggedEvents("launch", "warmup.stopped")[0]["why"], "skip");
  reports.clear();
  // The skip stays set in the control, so a second run with it ends before it reports anything.
  EXPECT_EQ(StoreClient::warmUp(r).kind, Kind::skipped);
  EXPECT_TRUE(reports.empty());
}

// The looks of a run on a fake clock, with the helper's lines written into its log between
// two looks, so what each look finds and when it looks are the test's.
TEST_F(WarmUpRun, ReportsWaitAQuarterSecondWithinAPhaseButNotAcrossPhases) {
  script("exec sleep 30\n");
  FakeClock clock;
  LaunchControl control;
  auto r = request();
  r.control = &control;
  // The run's time comes from the fake clock, so the reporting interval depends only on the sleeps
  // and advances below.
  r.elapsed = [&] { return clock.now(); };
  std::vector<std::chrono::milliseconds> reportedAt;
  r.progress = [&](const std::string& title, std::optional<double> fraction) {
    reports.emplace_back(title, fraction);
    reportedAt.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()));
  };
  const fs::path log = *Shell::logFile(r.log);
  // Appending keeps the earlier lines in the log that the run is reading.
  auto write = [&](const std::string& line) { std::ofstream(log, std::ios::app) << line << "\n"; };
  int looks = 0;
  // Each sleep moves the clock by 100 ms, and advance adds to that: the third look comes at 200 +
  // 100 + 49 = 349 ms. The hook runs before the look, so a line written here is found by it.
  clock.onSleep = [&](Clock::Duration) {
    // The look that follows this sleep is look number `looks`.
    switch (++looks) {
      case 1:  // 100 ms, right after the first report: a new phase is shown at once
        write(R"({"graphics":"preparing","target":10})");
        break;
      case 2:  // 200 ms: a count 100 ms after that report waits
        write(R"({"graphics":"pipelines","items":[1]})");
        break;
      case 3:  // 349 ms, 249 ms after it: still too soon
        clock.advance(49ms);
        break;
      case 4:  // 449 ms: shown
        break;
      case 5:  // 549 ms: the next count waits
        write(R"({"graphics":"pipelines","items":[2]})");
        break;
      case 6:  // 699 ms, exactly 250 ms after the last report: shown
        clock.advance(50ms);
        break;
      case 7:  // 799 ms: another phase, 100 ms after the last report, is shown at once
        write(R"({"graphics":"verifying"})");
        break;
      default:
        // Ends the run, which would otherwise go on until its limit or the helper's end.
        control.skip();
    }
  };
  EXPECT_EQ(StoreClient::warmUp(r, {}, clock).kind, Kind::skipped);
  using Report = std::pair<std::string, std::optional<double>>;
  // A count that has to wait is not lost: "1 of 10" is read at 200 ms and shown at 449 ms, the
  // first look at least 250 ms after the report at 100 ms.
  EXPECT_EQ(reports,
            (std::vector<Report>{{"Preparing shaders from your last sessions", std::nullopt},
                                 {"Preparing shaders from your last sessions, 0 of 10", 0.0},
                                 {"Preparing shaders from your last sessions, 1 of 10", 0.1},
                                 {"Preparing shaders from your last sessions, 2 of 10", 0.2},
                                 {"Checking the prepared shaders", std::nullopt}}));
  EXPECT_EQ(reportedAt, (std::vector<std::chrono::milliseconds>{0ms, 100ms, 449ms, 699ms, 799ms}));
}

TEST_F(WarmUpRun, TheArchiverFoldersFromBeforeTheRunAndItsWindowGoToTheCleanUp) {
  // Points the archiver's root into the test's folder. The assertion below ends the test if that
  // failed, before a folder is made elsewhere.
  testing::ScopedEnv caches("OMBREL_USER_CACHES", (root / "caches").string());
  const fs::path archiver = root / "caches" / "com.apple.gpuarchiver";
  ASSERT_EQ(MetalArchiverLeftovers::archiverRoot(), archiver);
  fs::create_directories(archiver / "gpuarchiver-a1");
  fs::create_directories(archiver / "gpuarchiver-b2");
  const fs::path seen = root / "record-while-running.json";
  const std::string record = BackgroundWarmUps::recordFile().string();
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "background" : "before a start");
    // The helper makes a folder of its own; in the background it keeps the record of its run.
    const std::string keepRecord = "i=0\nwhile [ ! -e '" + record +
                                   "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                                   "cp '" +
                                   record + "' '" + seen.string() + "'\n";
    script("mkdir '" + (archiver / "gpuarchiver-c3").string() + "'\n" +
           (background ? keepRecord : std::string()) + "exit 0\n");
    cleanUps.clear();
    // Left by the pass before. If it stayed, the second run would list it among the folders from
    // before and the expected set would not match.
    fs::remove(archiver / "gpuarchiver-c3");
    auto r = request();
    r.background = background;
    // Taken around the call, these two times enclose the helper's start and its end, so each end
    // of the window can be checked within the same span moved by one second.
    const auto before = std::chrono::system_clock::now();
    EXPECT_EQ(StoreClient::warmUp(r), StoreClient::WarmUpResult::finished(0));
    const auto after = std::chrono::system_clock::now();
    ASSERT_EQ(cleanUps.size(), 1u);
    // gpuarchiver-c3 is made by the helper and must be missing, which shows that the list was
    // taken before the helper started.
    EXPECT_EQ(cleanUps[0].first, (std::set<std::string>{"gpuarchiver-a1", "gpuarchiver-b2"}));
    const auto& window = cleanUps[0].second;
    // A second before the helper's start to a second after the run was booked.
    EXPECT_TRUE(window.from >= before - 1s && window.from <= after - 1s);
    EXPECT_TRUE(window.to >= before + 1s && window.to <= after + 1s);
    // One second is added on each side, so even a helper that ends at once leaves a window of two
    // seconds.
    EXPECT_GE(window.to - window.from, 2s);
  }
  // The background run's record names the folders from before it.
  auto recorded = nlohmann::json::parse(testing::readFile(seen));
  EXPECT_EQ(recorded["archiverFolders"],
            (std::vector<std::string>{"gpuarchiver-a1", "gpuarchiver-b2"}));
}

TEST_F(WarmUpRun, TheCleanUpRemovesWhatTheRunLeftOnceNothingUsesIt) {
  namespace Leftovers = MetalArchiverLeftovers;
  const fs::path archiver = root / "caches" / "com.apple.gpuarchiver";
  const fs::path record = root / "gpuarchiver-leftovers.json";
  fs::create_directories(archiver / "gpuarchiver-a1");
  testing::writeFile(archiver / "gpuarchiver-c3" / "PersistentState" / "data", "x");
  // Nothing in the new folder changed lately, as after the wait.
  const auto old = fs::file_time_type::clock::now() - 60s;
  // The iterator visits what is inside the folder but not the folder itself, which is why its own
  // time is set separately afterwards.
  for (const auto& item : fs::recursive_directory_iterator(archiver / "gpuarchiver-c3"))
    fs::last_write_time(item.path(), old);
  fs::last_write_time(archiver / "gpuarchiver-c3", old);
  const auto now = Leftovers::Clock::now();
  FakeClock clock;
  std::vector<Clock::Duration> waits;
  // Runs in the middle of the clean-up. The new folder must already be in the record then, so that
  // it is still known if the wait is never finished.
  clock.onSleep = [&](Clock::Duration wait) {
    waits.push_back(wait);
    EXPECT_EQ(Leftovers::readRecord(record), std::set<std::string>{"gpuarchiver-c3"})
        << "noted before the wait";
  };
  // gpuarchiver-a1 is passed as there before the run and must survive; the window reaches 5 s to
  // both sides of now, around the making of gpuarchiver-c3.
  StoreClient::cleanUpArchiverFolders({"gpuarchiver-a1"}, {now - 5s, now + 5s}, archiver, record,
                                      StoreClient::archiverWait, {}, clock);
  // A single wait of 32 s, passed on the fake clock without real waiting.
  EXPECT_EQ(waits, std::vector<Clock::Duration>{32s});
  EXPECT_FALSE(fs::exists(archiver / "gpuarchiver-c3"));
  EXPECT_TRUE(fs::exists(archiver / "gpuarchiver-a1")) << "there before the run";
  // Once the folder is gone its name must leave the record too.
  EXPECT_TRUE(Leftovers::readRecord(record).empty());
}

// Unlike the limit or a skip, a cancelled run writes no warmup.stopped event; the stop token comes
// from outside and is not a failure of the helper.
TEST_F(WarmUpRun, CancellationStopsTheHelperQuietly) {
  script("exec sleep 30\n");
  std::stop_source stop;
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
  });
  EXPECT_EQ(StoreClient::warmUp(request(), stop.get_token()).kind, Kind::cancelled);
  canceller.join();
  EXPECT_TRUE(loggedEvents("launch").empty());
}

}  // namespace
}  // namespace ombrel
