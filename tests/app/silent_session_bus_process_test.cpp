// The built app on a display whose session bus takes the connection and never answers: the
// start gives the bus its one bound, the window still comes, and a quit signal still ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_handle.h"
#include "platform/process.h"
#include "support/app_copies.h"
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

}  // namespace
}  // namespace ombrel
