#include "stores/shader_warm_up.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "launch/launch_control.h"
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
    StoreClient::WarmUpProgress progress;
    for (const auto& line : cases[i].lines) progress.consume(line);
    EXPECT_EQ(progress.title("en_US"), cases[i].title) << "case " << i;
    EXPECT_EQ(progress.fraction(), cases[i].fraction) << "case " << i;
  }
}

// A stand-in helper: a shell script that prints the helper's lines.
struct WarmUpRun : ::testing::Test {
  testing::TempDataRoot root;
  fs::path store = root / "stores" / "steam";
  fs::path helper = root / "helper";
  std::vector<std::pair<std::string, std::optional<double>>> reports;

  WarmUpRun() { fs::create_directories(store / "cache" / "pipelines"); }

  void script(const std::string& body) {
    testing::writeFile(helper, "#!/bin/sh\n" + body);
    fs::permissions(helper, fs::perms::owner_all);
  }

  StoreClient::WarmUpRequest request(std::chrono::milliseconds limit = 10s) {
    StoreClient::WarmUpRequest r;
    r.root = store;
    r.log = "steam-shader-warmup.log";
    r.limit = limit;
    r.progress = [this](const std::string& title, std::optional<double> fraction) {
      reports.emplace_back(title, fraction);
    };
    r.helper = helper;
    return r;
  }
};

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
  script(R"(test "$HOME" = "$1/home" || exit 9
echo '{"graphics":"preparing","target":3}'
echo '{"graphics":"pipelines","items":[1,2,3]}'
exit 0
)");
  EXPECT_EQ(StoreClient::warmUp(request()), StoreClient::WarmUpResult::finished(0));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().first, "Preparing shaders from your last sessions");
  EXPECT_EQ(reports.back().second, 1.0);
  EXPECT_TRUE(fs::is_directory(store / "home"));
  EXPECT_TRUE(loggedEvents("launch").empty());
}

TEST_F(WarmUpRun, AFailingHelperIsLogged) {
  script("exit 3\n");
  EXPECT_EQ(StoreClient::warmUp(request()), StoreClient::WarmUpResult::finished(3));
  auto logged = loggedEvents("launch", "warmup.failed");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["exit"], 3);
  EXPECT_EQ(logged[0]["root"], "steam");
}

TEST_F(WarmUpRun, TheLimitStopsTheHelper) {
  script("exec sleep 30\n");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(StoreClient::warmUp(request(300ms)).kind, Kind::timedOut);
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
    for (int i = 0; i < 500 && !control.isWarmingUp(); ++i) std::this_thread::sleep_for(10ms);
    control.skip();
  });
  EXPECT_EQ(StoreClient::warmUp(r).kind, Kind::skipped);
  skipper.join();
  EXPECT_FALSE(control.isWarmingUp());
  EXPECT_EQ(loggedEvents("launch", "warmup.stopped")[0]["why"], "skip");
  reports.clear();
  EXPECT_EQ(StoreClient::warmUp(r).kind, Kind::skipped);
  EXPECT_TRUE(reports.empty());
}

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
