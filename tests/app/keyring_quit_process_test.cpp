// The built app with the desktop's keyring on its session bus, and the bus or the keyring
// stopped (SIGSTOP) a chosen moment after GLib's connection (libsecret's) says Hello: at once,
// GLib waits in that Hello, which nothing can cut short; later, in the keyring's own calls.
// Either way the window comes, and a quit signal ends the app within its bound: nothing the
// quit joins waits on the keyring.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/app_copies.h"
#include "support/bus_relay.h"
#include "support/keyring_daemon.h"
#include "support/private_bus.h"
#include "support/test_support.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

enum class Stopped { bus, keyring };

struct Moment {
  Stopped stopped;
  // After GLib's Hello went to the bus; 0: before it goes on.
  int milliseconds;
};

std::string nameOf(const Moment& moment) {
  return std::string(moment.stopped == Stopped::bus ? "Bus" : "Keyring") + "StoppedAfterHelloPlus" +
         std::to_string(moment.milliseconds) + "ms";
}

void PrintTo(const Moment& moment, std::ostream* out) { *out << nameOf(moment); }

class KeyringQuitProcessTest : public ::testing::TestWithParam<Moment> {};

TEST_P(KeyringQuitProcessTest, TheWindowComesAndAQuitSignalEndsTheApp) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  testing::AppCopies copies(testing::builtPath("OMBREL_APP_PROGRAM"));
  if (auto reason = copies.bus().unavailable()) GTEST_SKIP() << *reason;
  testing::KeyringDaemon keyring(copies.bus().address());
  if (auto reason = keyring.unavailable()) GTEST_SKIP() << *reason;
  const Moment moment = GetParam();
  const auto stop = [&] {
    if (moment.stopped == Stopped::bus) {
      copies.bus().pause();
    } else {
      keyring.pause();
    }
  };

  std::mutex lock;
  std::condition_variable changed;
  bool hello = false;
  testing::BusRelay relay(copies.runtime() / "relay", copies.bus().socket(),
                          [&](const testing::BusRelay::Sent& sent) {
                            if (!sent.glib || sent.member != "Hello") return;
                            std::scoped_lock held(lock);
                            if (hello) return;
                            if (moment.milliseconds == 0) stop();
                            hello = true;
                            changed.notify_all();
                          });
  ASSERT_TRUE(relay.listening());
  Process copy = copies.start({.arguments = {},
                               .scene = {},
                               .standardError = -1,
                               .display = server.display(),
                               .changes = {{"DBUS_SESSION_BUS_ADDRESS", relay.address()}}});
  {
    std::unique_lock held(lock);
    ASSERT_TRUE(changed.wait_for(held, std::chrono::seconds(60), [&] { return hello; }))
        << "libsecret never reached the bus\nlog:\n"
        << copies.log();
  }
  if (moment.milliseconds > 0) {
    // The moment is the case itself: nothing here waits on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(moment.milliseconds));
    stop();
  }
  // The app's bounds on the bus are 2 s each; the rest is a sanitizer build's start.
  const bool painted = testing::eventually(
      [&] { return copies.log().find("library-window.painted") != std::string::npos; });
  EXPECT_TRUE(painted) << "no window was painted; the app " << (copy.isRunning() ? "runs" : "ended")
                       << "\nlog:\n"
                       << copies.log();

  ASSERT_EQ(::kill(copy.pid(), SIGTERM), 0);
  // The keyring's calls wait up to their 10 s bound, GLib's Hello without end: the quit ends
  // them at once.
  const bool ended =
      testing::eventually([&] { return !copy.isRunning(); }, std::chrono::seconds(10));
  copies.bus().resume();
  keyring.resume();
  ASSERT_TRUE(ended) << "the app kept running after SIGTERM\nlog:\n" << copies.log();
  EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0))) << copies.log();
  EXPECT_NE(copies.log().find("quit-signal.received"), std::string::npos) << copies.log();
}

INSTANTIATE_TEST_SUITE_P(Moments, KeyringQuitProcessTest,
                         ::testing::Values(Moment{Stopped::bus, 0}, Moment{Stopped::bus, 25},
                                           Moment{Stopped::bus, 50}, Moment{Stopped::bus, 100},
                                           Moment{Stopped::bus, 200}, Moment{Stopped::keyring, 0},
                                           Moment{Stopped::keyring, 50}),
                         [](const ::testing::TestParamInfo<Moment>& named) {
                           return nameOf(named.param);
                         });

}  // namespace
}  // namespace ombrel
