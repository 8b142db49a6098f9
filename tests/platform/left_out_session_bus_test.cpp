// A session bus the start left out (it accepted the connection and said nothing in time) is
// asked by nothing of the app's, GLib's clients included: the keyring through libsecret, which
// counts as there but unreachable, and gsettings for the proxy mode. Each runs in a program of
// its own, as leaving a bus out is for good.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/dbus.h"
#include "platform/file_handle.h"
#include "platform/keychain.h"
#include "platform/process.h"
#include "platform/system_proxy.h"
#include "support/child_process.h"
#include "support/process_end.h"
#include "support/sanitizer.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Waits for a word on the eventfd, a generous bound as a net only.
bool heard(int fd) {
  pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
  if (::poll(&ready, 1, 60'000) != 1) return false;
  std::uint64_t word = 0;
  return ::read(fd, &word, sizeof word) == static_cast<ssize_t>(sizeof word);
}

void say(int fd) {
  const std::uint64_t word = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd, &word, sizeof word);
}

// A socket that takes connections into its backlog and never looks at them: once a client has
// ended, whatever it connected is there to be counted.
class SilentListener {
 public:
  explicit SilentListener(const fs::path& path)
      : listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (!listener_ || name.size() >= sizeof(address.sun_path)) return;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    listening_ =
        ::bind(listener_.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener_.fd(), 64) == 0;
  }
  bool listening() const { return listening_; }
  // The connections made so far, taken out of the backlog.
  int taken() {
    while (FileHandle(::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC))) ++taken_;
    return taken_;
  }

 private:
  FileHandle listener_;
  bool listening_ = false;
  int taken_ = 0;
};

OMBREL_CHILD_PROCESS(leftOutSessionBus) {
  testing::TempDir folder;
  SilentListener bus(folder / "bus");
  if (!bus.listening()) return 2;
  const std::string address = "unix:path=" + (folder / "bus").string();
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  DBusConnection::leaveOut(DBusConnection::Bus::session, address, "the test leaves it out");

  // The keyring: there, as far as anyone can tell, and unreachable; never one to be replaced
  // by the file store.
  const std::shared_ptr<DeviceKeychain> keychain =
      connectSecretService("app.ombrel.Test.DeviceKey");
  if (!keychain) return 3;
  const KeychainItemName item{"app.ombrel.Test.device", "v2"};
  if (keychain->copyMatching(item).status != KeychainStatus::notAvailable) return 4;
  const std::vector<std::uint8_t> data{'{', '}'};
  if (keychain->add(item, data) != KeychainStatus::notAvailable) return 4;

  // gsettings is given an address that fails at once.
  const fs::path stand = folder / "gsettings";
  testing::writeFile(stand,
                     "#!/bin/sh\nprintf '%s' \"$DBUS_SESSION_BUS_ADDRESS\" > \"$0.address\"\n"
                     "echo \"'none'\"\n");
  fs::permissions(stand, fs::perms::owner_all);
  if (!GnomeSystemProxy(GnomeSystemProxy::gsettings(stand)).current()) return 5;
  const std::string given = testing::readFile(folder / "gsettings.address");
  if (given.empty() || given == address) return 6;
  // The real one, when installed, still reads the mode.
  if (fs::exists("/usr/bin/gsettings") && !GnomeSystemProxy().current()) return 7;

  if (bus.taken() != 0) return 8;
  return 0;
}

// What a child runs at the very end of its exit; plain, so no static's end takes it away.
void (*atTheVeryEnd)() = nullptr;
int goWord = -1;
int doneWord = -1;

}  // namespace
}  // namespace ombrel

// The sanitizer asks this in its leak check at exit, from its own library's end: after the
// statics of every library that depends on it were destroyed, the platform's included.
extern "C" int __lsan_is_turned_off();
extern "C" int __lsan_is_turned_off() {
  if (ombrel::atTheVeryEnd) ombrel::atTheVeryEnd();
  return 0;
}

namespace ombrel {
namespace {

// A thread left to end on its own, as the tray item's is, leaves buses out and asks about
// addresses once the process's statics are gone.
OMBREL_CHILD_PROCESS(busesLeftOutAsTheProcessExits) {
  // Addresses in already, so the list has storage of its own; a handler too.
  for (int i = 0; i < 8; ++i)
    DBusConnection::leaveOut(DBusConnection::Bus::session,
                             "unix:path=/nowhere/" + std::to_string(i), "the test leaves it out");
  DBusConnection::onLeftOut([](DBusConnection::Bus, const std::string&) {});
  // Never closed: the process's end closes them.
  goWord = ::eventfd(0, EFD_CLOEXEC);
  doneWord = ::eventfd(0, EFD_CLOEXEC);
  if (goWord < 0 || doneWord < 0) return 2;
  std::thread([] {
    if (!heard(goWord)) return;
    for (int i = 0; i < 64; ++i)
      DBusConnection::leaveOut(DBusConnection::Bus::system,
                               "unix:path=/elsewhere/" + std::to_string(i),
                               "the thread leaves it out as the process exits");
    // A left-out address is never reached again.
    if (DBusConnection::openAddress("unix:path=/nowhere/3") ||
        DBusConnection::openAddress("unix:path=/elsewhere/63"))
      ::_exit(5);
    say(doneWord);
  }).detach();
  atTheVeryEnd = [] {
    atTheVeryEnd = nullptr;
    say(goWord);
    if (!heard(doneWord)) ::_exit(9);
    // The parent learns that the end was reached.
    if (const char* mark = std::getenv("OMBREL_TEST_END_MARK"))
      ::close(::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  };
  return 0;
}

TEST(LeftOutSessionBus, ABusLeftOutAsTheProcessExitsTouchesNothingThatEnded) {
  if (!testing::addressSanitized)
    GTEST_SKIP() << "only a sanitized build has a point after every static's end";
  testing::TempDir folder;
  const fs::path mark = folder / "ended";
  const std::optional<ExitStatus> status =
      testing::childEndsWithin("busesLeftOutAsTheProcessExits", std::chrono::seconds(120),
                               {{"OMBREL_TEST_END_MARK", mark.string()}});
  ASSERT_TRUE(status) << "the child kept running";
  ASSERT_EQ(*status, ExitStatus::exited(0))
      << "5: a left-out address was reached; 9: the thread never finished; otherwise the "
         "sanitizer's report above";
  if (!fs::exists(mark)) GTEST_SKIP() << "the sanitizer's leak check is turned off here";
}

TEST(LeftOutSessionBus, NoClientOfTheAppAsksItAndTheKeyringCountsAsUnreachable) {
  const std::optional<ExitStatus> status =
      testing::childEndsWithin("leftOutSessionBus", std::chrono::seconds(120));
  ASSERT_TRUE(status) << "the child kept running";
  EXPECT_EQ(*status, ExitStatus::exited(0))
      << "3, 4: no keyring, or one answering; 5, 6: gsettings was given the bus; 7: the real "
         "gsettings read nothing; 8: a connection reached the bus";
}

}  // namespace
}  // namespace ombrel
