// The quit watch is woken by each way a quit can go ahead, each on its own: the quit
// controller's end, for a quit held inside that end (the play's end or the feed's stop), and
// the end of the event loop, for a loop ended past the controller whose teardown then holds.
// Either way the watch ends the process, having said what it cut short.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/ombrel_app.h"
#include "app/quit_controller.h"
#include "app/quit_saves.h"
#include "app/quit_watch.h"
#include "demo/start_up_guards.h"
#include "model/view/view_state.h"
#include "support/app_copies.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;

constexpr const char* caseVariable = "OMBREL_TEST_QUIT_CASE";

[[noreturn]] void holdForGood() {
  for (;;) ::pause();
}

// The watch a live run's main installs; the quit is held for good, so the bound only says when
// the cut comes.
void installTheWatch() {
  QuitWatch::Setup setup = QuitSaves::forRun(true);
  setup.bound = 200ms;
  QuitWatch::install(std::move(setup));
}

// The child: a player's quit through the controller as the app assembles it, held inside the
// controller's end by the part the case names.
OMBREL_CHILD_PROCESS(quitHeldInsideItsEnd) {
  const std::string hangs = std::getenv(caseVariable) ? std::getenv(caseVariable) : "";
  installTheWatch();
  QuitWatch::arm();
  QuitController quitter({.liveRun = [] { return true; },
                          .view = [] { return ViewState{}; },
                          .ask = {},
                          .stopAllWork = {},
                          .finishPlay =
                              [hangs] {
                                if (hangs == "the play's end") holdForGood();
                              },
                          .flush = {},
                          .quit =
                              [hangs] {
                                if (hangs == "the feed's stop") holdForGood();
                              }});
  quitter.requestQuit();
  std::fputs("the quit returned\n", stderr);
  return 3;
}

// Once the app's loop runs (every hook of its own on the loop's end made by then): the loop is
// ended past the quit controller, and the teardown that follows holds.
void endTheLoopOnceItRuns() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [] {
        if (QThread::currentThread()->loopLevel() == 0) {
          endTheLoopOnceItRuns();
          return;
        }
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { holdForGood(); });
        // exit(), not quit(): quit() closes the windows first, and the last one's close
        // asks the quit controller.
        QCoreApplication::exit(0);
      },
      Qt::QueuedConnection);
}

// The child: the app as main runs it, whose loop ends without its quit controller.
OMBREL_CHILD_PROCESS(loopEndedPastTheQuit) {
  static int argc = 1;
  static char name[] = "ombrel";
  static char* argv[] = {name, nullptr};
  ProcessArguments::record(argc, argv);
  installTheWatch();
  qAddPreRoutine(&endTheLoopOnceItRuns);
  const int status = OmbrelApp::main(argc, argv);
  std::fprintf(stderr, "the app's main returned %d\n", status);
  return 3;
}

// The log's events named `event`.
std::vector<nlohmann::json> events(const std::string& log, std::string_view event) {
  std::vector<nlohmann::json> found;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_discarded() && entry.value("event", "") == event)
      found.push_back(std::move(entry));
  }
  return found;
}

struct WakeCase {
  const char* name;
  const char* child;
  const char* held;
  // The stage the cut names.
  std::optional<std::string> stage;
};

void PrintTo(const WakeCase& c, std::ostream* out) { *out << c.name; }

class QuitWakesTest : public ::testing::TestWithParam<WakeCase> {};

TEST_P(QuitWakesTest, AQuitHeldWhereOnlyOneWakeReachesTheWatchStillEnds) {
  const WakeCase& c = GetParam();
  testing::AppCopies copies(testing::thisProgram());
  Process copy = copies.start(
      {.arguments = testing::childArguments(c.child),
       .scene = {},
       .standardError = -1,
       .display = {},
       .changes = {
           {caseVariable, c.held},
           // The child keeps the environment it is given: its data root is the copies'.
           {testing::ScratchHome::variable, testing::ScratchHome::enter().path().string()}}});
  const std::optional<ExitStatus> ended = testing::AppCopies::finish(copy);
  ASSERT_TRUE(ended) << "the held quit never ended: nothing woke the watch\n"
                     << copies.report(copy) << "\nlog:\n"
                     << copies.log();
  EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0))) << copies.log();
  const std::vector<nlohmann::json> cuts = events(copies.log(), "quit.cut-short");
  ASSERT_EQ(cuts.size(), 1u) << copies.log();
  if (c.stage) {
    EXPECT_EQ(cuts[0].value("stage", ""), *c.stage) << cuts[0].dump();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Wakes, QuitWakesTest,
    ::testing::Values(
        // The loop never ends: only the controller's end can have woken the watch.
        WakeCase{"ThePlaysEndHangs", "quitHeldInsideItsEnd", "the play's end",
                 "the quit on the interface thread, before play was finished and the library "
                 "flushed"},
        WakeCase{"TheFeedsStopHangs", "quitHeldInsideItsEnd", "the feed's stop",
                 "the end of the event loop"},
        // The controller never ran: only the loop's end can have woken the watch.
        WakeCase{"TheLoopEndedPastTheQuit", "loopEndedPastTheQuit", "", std::nullopt}),
    [](const ::testing::TestParamInfo<WakeCase>& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace ombrel
