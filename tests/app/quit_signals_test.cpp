#include "app/quit_signals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <csignal>
#include <functional>
#include <vector>

#include "model/app_location.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

bool serveUntil(const std::function<bool()>& done) {
  for (int round = 0; round < 1000 && !done(); ++round)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

void* handlerOf(int number) {
  struct sigaction now {};
  ::sigaction(number, nullptr, &now);
  return reinterpret_cast<void*>(now.sa_handler);
}

// Each termination signal reaches the loop as a call instead of ending the process, and
// once the catcher is gone the signals have their default action again.
TEST(QuitSignalsTest, EachSignalReachesTheLoopAndTheDefaultComesBack) {
  // A relaunch asked for stays asked for the rest of the process, and the teardown then keeps a
  // handler of its own.
  if (AppLocation::requestedRelaunch())
    GTEST_SKIP() << "an earlier test in this program asked for a relaunch";
  testing::qtApp();
  // What the catcher logs goes to a data root of the test's own.
  testing::TempDataRoot root;
  std::vector<int> heard;
  {
    QuitSignals catcher([&](int number) { heard.push_back(number); });
    ASSERT_TRUE(catcher.catching());
    const std::vector<int> sent = {SIGTERM, SIGINT, SIGHUP};
    for (const int number : sent) {
      SCOPED_TRACE(number);
      const std::size_t before = heard.size();
      ASSERT_EQ(::raise(number), 0);
      // Nothing runs inside the handler itself: the call comes from the loop.
      EXPECT_EQ(heard.size(), before);
      ASSERT_TRUE(serveUntil([&] { return heard.size() == before + 1; }));
      EXPECT_EQ(heard.back(), number);
    }
  }
  for (const int number : {SIGTERM, SIGINT, SIGHUP})
    EXPECT_EQ(handlerOf(number), reinterpret_cast<void*>(SIG_DFL)) << number;
}

}  // namespace
}  // namespace ombrel
