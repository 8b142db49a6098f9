// The built app ended by a termination signal takes its quit path instead of dying.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/process.h"
#include "support/app_copies.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

TEST(QuitSignalProcessTest, ATerminationSignalEndsTheAppThroughItsQuit) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    testing::AppCopies copies(testing::builtPath("OMBREL_APP_PROGRAM"));
    copies.startFirst();
    if (HasFatalFailure()) return;
    Process& copy = *copies.first();
    ASSERT_EQ(::kill(copy.pid(), number), 0);
    const std::optional<ExitStatus> status = testing::AppCopies::finish(copy);
    ASSERT_TRUE(status) << "the copy kept running";
    EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0))) << copies.log();
    // The quit path either way: the interface thread took the signal up, or, where a busy
    // machine held that thread past the bound, the watch cut the quit short with its saves.
    const std::string log = copies.log();
    EXPECT_TRUE(log.find("quit-signal.received") != std::string::npos ||
                log.find("quit.cut-short") != std::string::npos)
        << log;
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
