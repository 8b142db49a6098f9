// The built app ended by a termination signal takes its quit path instead of dying.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "platform/process.h"
#include "support/app_copies.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

// Where the watch's cut says the quit stood before the interface thread had taken it up and
// gone ahead with it.
const std::set<std::string> beforeTheQuitWentAhead = {
    "the interface thread had not taken the quit up",
    "the quit on the interface thread, before play was finished and the library flushed",
};

TEST(QuitSignalProcessTest, ATerminationSignalEndsTheAppThroughItsQuit) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    testing::AppCopies copies(testing::builtPath("OMBREL_APP_PROGRAM"));
    copies.startFirst();
    if (HasFatalFailure()) return;
    Process& copy = *copies.first();
    // The window drawn, the interface thread's start is over: it waits on its loop, where the
    // signal's word comes.
    ASSERT_TRUE(testing::eventually([&] {
      return copies.log().find("library-window.painted") != std::string::npos;
    })) << copies.log();
    ASSERT_EQ(::kill(copy.pid(), number), 0);
    const std::optional<ExitStatus> status = testing::AppCopies::finish(copy);
    ASSERT_TRUE(status) << "the copy kept running";
    EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0))) << copies.log();
    // The signal reached the loop, and the loop went ahead with the quit: the watch may cut
    // a teardown a busy machine holds past the bound, but never a quit the signal didn't
    // reach or that never went past the interface thread's own part.
    const std::string log = copies.log();
    EXPECT_NE(log.find("quit-signal.received"), std::string::npos) << log;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
      if (entry.is_discarded() || entry.value("event", "") != "quit.cut-short") continue;
      EXPECT_FALSE(beforeTheQuitWentAhead.contains(entry.value("stage", ""))) << line;
    }
    // The flush at the end leaves the library file whole when there is one.
    const std::filesystem::path library = copies.root() / "library.json";
    if (std::filesystem::exists(library)) {
      EXPECT_FALSE(
          nlohmann::json::parse(testing::contents(library), nullptr, false).is_discarded());
    }
  }
}

}  // namespace
}  // namespace ombrel
