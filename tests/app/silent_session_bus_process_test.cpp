// The built app on a display whose session bus takes the connection and never answers, or
// answers the start and then stops: the start gives the bus its one bound, the window still
// comes, and a quit signal still ends it. On a bus that answers, the toolkit's accessibility
// bridge still asks it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <atomic>
#include <vector>

#include "platform/file_handle.h"
#include "platform/process.h"
#include "support/app_copies.h"
#include "support/private_bus.h"
#include "support/test_support.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// A unix socket that accepts every connection and never says a word, as a hung bus would.
class SilentSocket {
 public:
  explicit SilentSocket(const fs::path& path)
      : listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (!listener_ || name.size() >= sizeof(address.sun_path)) return;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    if (::bind(listener_.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.fd(), 64) != 0) {
      return;
    }
    listening_ = true;
    accepter_ = std::thread([this] {
      for (;;) {
        const int taken = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (taken < 0) {
          if (errno == EINTR) continue;
          return;
        }
        std::scoped_lock lock(lock_);
        taken_.emplace_back(taken);
      }
    });
  }
  ~SilentSocket() {
    // Wakes the accept with an error, so the thread ends.
    if (listening_) ::shutdown(listener_.fd(), SHUT_RDWR);
    if (accepter_.joinable()) accepter_.join();
  }
  SilentSocket(const SilentSocket&) = delete;
  SilentSocket& operator=(const SilentSocket&) = delete;

  bool listening() const { return listening_; }
  std::size_t taken() {
    std::scoped_lock lock(lock_);
    return taken_.size();
  }

 private:
  FileHandle listener_;
  bool listening_ = false;
  std::thread accepter_;
  // Guards taken_: the connections held open, unanswered.
  std::mutex lock_;
  std::vector<FileHandle> taken_;
};

TEST(SilentSessionBusProcessTest, TheWindowComesWithinTheBoundAndAQuitSignalEndsTheApp) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  testing::AppCopies copies(testing::builtPath("OMBREL_APP_PROGRAM"));
  const fs::path socket = copies.runtime() / "silent-bus";
  SilentSocket bus(socket);
  ASSERT_TRUE(bus.listening()) << socket;
  // On X, where Qt's accessibility bridge connects to the session bus as a window is shown.
  Process copy = copies.start({.arguments = {},
                               .scene = {},
                               .standardError = -1,
                               .display = server.display(),
                               .changes = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket.string()}}});
  // The app's own bound on the bus is 2 s; the rest is a sanitizer build's start.
  ASSERT_TRUE(testing::eventually(
      [&] { return copies.log().find("library-window.painted") != std::string::npos; }))
      << "no window was painted; the app " << (copy.isRunning() ? "runs" : "ended")
      << "\nlog:\n" << copies.log();
  // The connection waits in the socket's backlog until the thread here takes it.
  EXPECT_TRUE(testing::eventually([&] { return bus.taken() >= 1; }))
      << "the start never asked the bus";
  const std::string log = copies.log();
  EXPECT_NE(log.find("session-bus.silent"), std::string::npos) << log;
  // Asked once: everything after the start goes on without the bus.
  EXPECT_EQ(bus.taken(), 1u);

  // The quit waits on nothing the bus would have to answer: the keyring's client, whose own
  // timeout is 25 s, is left off the bus too.
  ASSERT_EQ(::kill(copy.pid(), SIGTERM), 0);
  ASSERT_TRUE(testing::eventually([&] { return !copy.isRunning(); }, std::chrono::seconds(20)))
      << "the app kept running after SIGTERM\nlog:\n" << copies.log();
  EXPECT_EQ(copy.exitStatus(), ExitStatus::exited(0)) << copies.log();
  EXPECT_NE(copies.log().find("quit-signal.received"), std::string::npos) << copies.log();
}

// Watches a bus for the first connection after its own to say hello: the app's start asking.
class FirstHello {
 public:
  explicit FirstHello(const std::string& address)
      : bus_(testing::connectStandIn(address, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    if (bus_ && sd_bus_match_signal(bus_, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "NameOwnerChanged", &FirstHello::seen,
                                    this) < 0) {
      sd_bus_flush_close_unref(bus_);
      bus_ = nullptr;
    }
  }
  ~FirstHello() {
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  FirstHello(const FirstHello&) = delete;
  FirstHello& operator=(const FirstHello&) = delete;

  bool ready() const { return bus_ != nullptr; }
  // Waits, at most the bound, for a new unique name on the bus.
  bool wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!heard_) {
      const int r = sd_bus_process(bus_, nullptr);
      if (r < 0) return false;
      if (r > 0) continue;
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      sd_bus_wait(bus_, static_cast<std::uint64_t>(left.count()));
    }
    return true;
  }

 private:
  static int seen(sd_bus_message* message, void* data, sd_bus_error*) {
    const char* name = nullptr;
    const char* before = nullptr;
    const char* after = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &before, &after) > 0 && name && *name == ':' &&
        after && *after) {
      static_cast<FirstHello*>(data)->heard_ = true;
    }
    return 0;
  }

  sd_bus* bus_;
  bool heard_ = false;
};

// The moment, in milliseconds after the start's first question reached the session bus, at
// which the bus stops answering: with the start's questions, between them and the window, and
// while the window and its services come.
class StalledSessionBusProcessTest : public ::testing::TestWithParam<int> {};

TEST_P(StalledSessionBusProcessTest, TheWindowComesWithinTheBoundAndAQuitSignalEndsTheApp) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  testing::AppCopies copies(testing::builtPath("OMBREL_APP_PROGRAM"));
  if (auto reason = copies.bus().unavailable()) GTEST_SKIP() << *reason;
  FirstHello hello(copies.bus().address());
  ASSERT_TRUE(hello.ready());
  Process copy = copies.start(
      {.arguments = {}, .scene = {}, .standardError = -1, .display = server.display()});
  ASSERT_TRUE(hello.wait(std::chrono::seconds(30))) << "the start never asked the bus";
  // The moment is the case itself: nothing here waits on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
  copies.bus().pause();
  // The app's bounds on the bus are 2 s each; the rest is a sanitizer build's start. Any wait
  // of the toolkit's own on the bus is 25 s.
  const bool painted = testing::eventually(
      [&] { return copies.log().find("library-window.painted") != std::string::npos; },
      std::chrono::seconds(20));
  EXPECT_TRUE(painted) << "no window was painted; the app " << (copy.isRunning() ? "runs" : "ended")
                       << "\nlog:\n" << copies.log();

  ASSERT_EQ(::kill(copy.pid(), SIGTERM), 0);
  const bool ended =
      testing::eventually([&] { return !copy.isRunning(); }, std::chrono::seconds(10));
  copies.bus().resume();
  ASSERT_TRUE(ended) << "the app kept running after SIGTERM\nlog:\n" << copies.log();
  EXPECT_EQ(copy.exitStatus(), ExitStatus::exited(0)) << copies.log();
}

INSTANTIATE_TEST_SUITE_P(Moments, StalledSessionBusProcessTest,
                         ::testing::Values(0, 100, 250, 400, 550, 750),
                         [](const ::testing::TestParamInfo<int>& named) {
                           return "StoppedAfter" + std::to_string(named.param) + "ms";
                         });

// A stand-in for the accessibility bus's launcher: accessibility on, and the bridge's asking
// for the accessibility bus counted.
std::atomic<int> addressesAsked{0};

int isEnabled(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
              sd_bus_error*) {
  return sd_bus_message_append(reply, "b", 1);
}

int getAddress(sd_bus_message* call, void*, sd_bus_error*) {
  ++addressesAsked;
  // No accessibility bus behind it: the bridge's asking is what counts here.
  return sd_bus_reply_method_return(call, "s", "unix:path=/dev/null");
}

const sd_bus_vtable statusVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("IsEnabled", "b", isEnabled, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ScreenReaderEnabled", "b", isEnabled, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

const sd_bus_vtable launcherVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetAddress", "", "s", getAddress, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

TEST(AnsweringSessionBusProcessTest, TheAccessibilityBridgeStillAsksForTheAccessibilityBus) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  testing::AppCopies copies(testing::builtPath("OMBREL_APP_PROGRAM"));
  if (auto reason = copies.bus().unavailable()) GTEST_SKIP() << *reason;
  addressesAsked = 0;
  sd_bus* launcher = testing::connectStandIn(copies.bus().address(), nullptr, nullptr, nullptr,
                                             nullptr, nullptr);
  ASSERT_TRUE(launcher);
  ASSERT_GE(sd_bus_add_object_vtable(launcher, nullptr, "/org/a11y/bus", "org.a11y.Status",
                                     statusVtable, nullptr),
            0);
  ASSERT_GE(sd_bus_add_object_vtable(launcher, nullptr, "/org/a11y/bus", "org.a11y.Bus",
                                     launcherVtable, nullptr),
            0);
  ASSERT_GE(sd_bus_request_name(launcher, "org.a11y.Bus", 0), 0);
  std::recursive_mutex lock;
  std::jthread serving = testing::serveStandIn(launcher, lock);

  Process copy = copies.start(
      {.arguments = {}, .scene = {}, .standardError = -1, .display = server.display()});
  EXPECT_TRUE(testing::eventually([&] { return addressesAsked.load() > 0; }))
      << "the toolkit's bridge never asked for the accessibility bus\nlog:\n" << copies.log();
  EXPECT_NE(copies.log().find("\"event\":\"session-bus.toolkit\""), std::string::npos)
      << copies.log();
  ASSERT_EQ(::kill(copy.pid(), SIGTERM), 0);
  EXPECT_TRUE(testing::eventually([&] { return !copy.isRunning(); }, std::chrono::seconds(20)));
  serving.request_stop();
  serving.join();
  sd_bus_flush_close_unref(launcher);
}

}  // namespace
}  // namespace ombrel
