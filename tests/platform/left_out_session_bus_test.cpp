// A session bus the start left out (it accepted the connection and said nothing in time) is
// asked by nothing of the app's, GLib's clients included: the keyring through libsecret, which
// counts as there but unreachable, and gsettings for the proxy mode. Each runs in a program of
// its own, as leaving a bus out is for good.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/dbus.h"
#include "platform/file_handle.h"
#include "platform/keychain.h"
#include "platform/process.h"
#include "platform/system_proxy.h"
#include "support/child_process.h"
#include "support/process_end.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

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
