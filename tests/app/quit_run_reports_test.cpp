// The live app hands its run reports to the quit watch: a quit cut short saves their queued
// writes beside the held interface thread, and its log line says so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <fstream>
#include <iterator>
#include <string>

#include "app/ombrel_app.h"
#include "app/quit_watch.h"
#include "base/date.h"
#include "model/app_model.h"
#include "model/ports/run_reports.h"
#include "play/run_records.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;

// The child's body: the live app's model made under an installed watch, a play's start logged
// (a write the run reports queue), then a quit that the watch cuts short; what the cut's line
// says and what the session log holds go to standard error.
[[noreturn]] void cutShortWithTheLiveModel() {
  auto root = std::make_unique<testing::TempDataRoot>();
  const std::filesystem::path folder = root->path();
  QuitWatch::Setup setup;
  setup.bound = 10ms;
  setup.end = [folder](int status) {
    std::ifstream log(RunSessionLog::fileURL());
    const std::string logged{std::istreambuf_iterator<char>(log), {}};
    std::fprintf(stderr, "%s\n",
                 logged.find("steam:620") != std::string::npos ? "the play is on disk"
                                                               : "the play is not on disk");
    for (const nlohmann::json& event : testing::loggedEvents("app", "quit.cut-short"))
      std::fprintf(stderr, "saved: %s\n", event.value("saved", "").c_str());
    // The child ends without its statics' end: its data root goes by hand.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::fflush(stderr);
    ::_exit(status);
  };
  QuitWatch::install(std::move(setup));
  testing::qtApp();
  OmbrelApp::installServices();
  OmbrelApp app({.makeModel = {}, .demoScene = false, .now = {}});
  app.model()->ports().runReports->beginSession(
      RunContext{.gameID = "steam:620", .started = Date::now(), .title = "A Game"}, 0);
  QuitWatch::arm();
  QuitWatch::signalled();
  for (;;) ::pause();
}

TEST(QuitRunReportsDeathTest, ACutQuitOfTheLiveAppSavesItsRunReports) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(cutShortWithTheLiveModel(), ::testing::ExitedWithCode(0),
              "the play is on disk\nsaved: [^\n]*the run reports");
}

}  // namespace
}  // namespace ombrel
