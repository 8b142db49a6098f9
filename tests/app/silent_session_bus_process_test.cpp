// The built app on a display whose session bus takes the connection and never answers, or
// answers the start and then stops at a chosen moment: the start gives the bus its one bound,
// the window still comes, and a quit signal still ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_handle.h"
#include "platform/process.h"
#include "support/app_copies.h"
#include "support/bus_proxy.h"
#include "support/private_bus.h"
#include "support/test_support.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The app's own bound on a bus is 2 s for the whole start; a library's own wait on a bus is
// 25 s. These leave the rest to a sanitizer build's start on a busy machine, and still catch
// any wait of a library's.
constexpr std::chrono::seconds windowLimit{20};
constexpr std::chrono::seconds quitLimit{10};

// A unix socket that accepts every connection and never says a word, as a hung bus would.
// Each connection is told by the process that made it.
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
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(taken, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) peer.pid = 0;
        // Read now: a program that connects and ends is gone by the time anyone asks.
        std::string program = testing::contents("/proc/" + std::to_string(peer.pid) + "/comm");
        if (!program.empty() && program.back() == '\n') program.pop_back();
        std::scoped_lock lock(lock_);
        taken_.emplace_back(taken);
        peers_.emplace_back(peer.pid, std::move(program));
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
  // The connections `pid` itself made.
  std::size_t takenFrom(pid_t pid) {
    std::scoped_lock lock(lock_);
    std::size_t count = 0;
    for (const auto& [peer, name] : peers_) count += peer == pid ? 1 : 0;
    return count;
  }
  // Who made each connection, for a failure's message.
  std::string peers() {
    std::scoped_lock lock(lock_);
    std::string text;
    for (const auto& [peer, name] : peers_) text += std::to_string(peer) + " " + name + "\n";
    return text;
  }

 private:
  FileHandle listener_;
  bool listening_ = false;
  std::thread accepter_;
  // Guards taken_ (the connections held open, unanswered) and peers_.
  std::mutex lock_;
  std::vector<FileHandle> taken_;
  std::vector<std::pair<pid_t, std::string>> peers_;
};

// Counts only the app's own connections: a program it starts gets the session's address back
// and judges the bus for itself (the proxy settings' gsettings does, from a worker of the
// start's, at a moment of its own).
TEST(SilentSessionBusProcessTest, TheWindowComesWithinTheBoundAndAQuitSignalEndsTheApp) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  testing::AppCopies copies(testing::builtPath("OMBREL_APP_PROGRAM"));
  const fs::path socket = copies.runtime() / "silent-bus";
  SilentSocket bus(socket);
  ASSERT_TRUE(bus.listening()) << socket;
  // On X, where Qt's accessibility bridge connects to the session bus as a window is shown.
  Process copy =
      copies.start({.arguments = {},
                    .scene = {},
                    .standardError = -1,
                    .display = server.display(),
                    .changes = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket.string()}}});
  ASSERT_TRUE(testing::eventually(
      [&] { return copies.log().find("library-window.painted") != std::string::npos; },
      std::chrono::seconds(60)))
      << "no window was painted; the app " << (copy.isRunning() ? "runs" : "ended") << "\nlog:\n"
      << copies.log();
  const std::string log = copies.log();
  EXPECT_NE(log.find("\"event\":\"session-bus.silent\""), std::string::npos) << log;
  // The start's greeting took the bus's connection before the window.
  EXPECT_EQ(bus.takenFrom(copy.pid()), 1u) << "app " << copy.pid() << "\n" << bus.peers();

  // The quit waits on nothing the bus would have to answer.
  ASSERT_EQ(::kill(copy.pid(), SIGTERM), 0);
  ASSERT_TRUE(testing::eventually([&] { return !copy.isRunning(); }, quitLimit))
      << "the app kept running after SIGTERM\nlog:\n"
      << copies.log();
  EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0))) << copies.log();
  EXPECT_NE(copies.log().find("quit-signal.received"), std::string::npos) << copies.log();
  // Asked once in the whole run: everything after the start went on without the bus.
  EXPECT_EQ(bus.takenFrom(copy.pid()), 1u) << "app " << copy.pid() << "\n" << bus.peers();
}

// The moment, in milliseconds after the bus answered the app's first greeting, at which the
// bus stops (SIGSTOP): with the start's questions, between them and the window, and while
// the window and its services come. Each moment is started several times: where the start
// stands at a moment varies from start to start.
constexpr int startsEachMoment = 3;

class StalledSessionBusProcessTest : public ::testing::TestWithParam<int> {};

TEST_P(StalledSessionBusProcessTest, TheWindowComesWithinTheBoundAndAQuitSignalEndsTheApp) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  for (int start = 0; start < startsEachMoment; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1));
    testing::AppCopies copies(testing::builtPath("OMBREL_APP_PROGRAM"));
    if (auto reason = copies.bus().unavailable()) GTEST_SKIP() << *reason;
    // Every byte between the app and its bus passes here, the first answer to its greeting
    // too: the moment is counted from when that went through.
    testing::BusProxy proxy(copies.runtime() / "proxied-bus", copies.bus().socket());
    ASSERT_TRUE(proxy.listening());
    Process copy = copies.start({.arguments = {},
                                 .scene = {},
                                 .standardError = -1,
                                 .display = server.display(),
                                 .changes = {{"DBUS_SESSION_BUS_ADDRESS", proxy.address()}}});
    const std::optional<Clock::time_point> answered =
        proxy.waitForAnswer(copy.pid(), std::chrono::seconds(90));
    ASSERT_TRUE(answered) << "the app never greeted the bus; it "
                          << (copy.isRunning() ? "runs" : "ended") << "\nlog:\n"
                          << copies.log();
    // The moment is the case itself: nothing here waits on it.
    std::this_thread::sleep_until(*answered + std::chrono::milliseconds(GetParam()));
    copies.bus().pause();
    const Clock::time_point stopped = Clock::now();
    const bool painted = testing::eventually(
        [&] { return copies.log().find("library-window.painted") != std::string::npos; },
        windowLimit);
    const auto window = Clock::now() - stopped;
    EXPECT_TRUE(painted) << "no window was painted; the app "
                         << (copy.isRunning() ? "runs" : "ended") << "\nlog:\n"
                         << copies.log() << "\nthreads:\n"
                         << (painted ? std::string() : testing::threadStacks(copy.pid()));

    ASSERT_EQ(::kill(copy.pid(), SIGTERM), 0);
    const Clock::time_point told = Clock::now();
    const bool ended = testing::eventually([&] { return !copy.isRunning(); }, quitLimit);
    const auto quit = Clock::now() - told;
    const std::string stacks = ended ? std::string() : testing::threadStacks(copy.pid());
    copies.bus().resume();
    // For the record of a run beside load: how long the window and the quit took.
    std::cout << "stopped " << GetParam() << " ms after the greeting: window "
              << std::chrono::duration_cast<std::chrono::milliseconds>(window).count()
              << " ms, quit " << std::chrono::duration_cast<std::chrono::milliseconds>(quit).count()
              << " ms\n";
    ASSERT_TRUE(ended) << "the app kept running after SIGTERM\nlog:\n"
                       << copies.log() << "\nthreads:\n"
                       << stacks;
    EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0))) << copies.log();
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, StalledSessionBusProcessTest, ::testing::Range(0, 301, 25),
                         [](const ::testing::TestParamInfo<int>& named) {
                           return "StoppedAfter" + std::to_string(named.param) + "ms";
                         });

}  // namespace
}  // namespace ombrel
