// MangoHud's place, its configuration text and its control socket, with a listener of the
// test's own standing in for a game process.
#include "platform/mangohud.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace ombrel::MangoHud {
namespace {

namespace fs = std::filesystem;

TEST(MangoHud, InstalledAndPreloadFollowTheRoot) {
  testing::TempDir dir;
  setRoot(dir.path());
  EXPECT_FALSE(installed());
  testing::writeFile(dir / "lib/x86_64-linux-gnu/mangohud/libMangoHud.so", "");
  EXPECT_FALSE(installed()) << "the dlsym hook is needed too";
  testing::writeFile(dir / "lib/x86_64-linux-gnu/mangohud/libMangoHud_dlsym.so", "");
  EXPECT_TRUE(installed());
  // $LIB stays in the text for the dynamic loader, which puts in the library folder that suits
  // each process, so one value serves 64-bit and 32-bit games. The dlsym hook comes first in the
  // list.
  EXPECT_EQ(preload(), dir.path().string() + "/$LIB/mangohud/libMangoHud_dlsym.so:" +
                           dir.path().string() + "/$LIB/mangohud/libMangoHud.so");
  // The root is kept between calls, so it is put back here; left set, it would point later tests
  // in this process at this test's folder.
  setRoot(std::nullopt);
  EXPECT_EQ(root(), "/usr");
  EXPECT_EQ(preload(),
            "/usr/$LIB/mangohud/libMangoHud_dlsym.so:/usr/$LIB/mangohud/libMangoHud.so");
}

TEST(MangoHud, The32BitLayerIsLookedForApart) {
  testing::TempDir dir;
  setRoot(dir.path());
  // The 64-bit pair is made complete first, so an installed32 that looked in the wrong folder
  // would be caught.
  testing::writeFile(dir / "lib/x86_64-linux-gnu/mangohud/libMangoHud.so", "");
  testing::writeFile(dir / "lib/x86_64-linux-gnu/mangohud/libMangoHud_dlsym.so", "");
  EXPECT_TRUE(installed());
  EXPECT_FALSE(installed32()) << "the 64-bit layer serves no 32-bit game";
  testing::writeFile(dir / "lib/i386-linux-gnu/mangohud/libMangoHud.so", "");
  EXPECT_FALSE(installed32()) << "the dlsym hook is needed too";
  testing::writeFile(dir / "lib/i386-linux-gnu/mangohud/libMangoHud_dlsym.so", "");
  EXPECT_TRUE(installed32());
  setRoot(std::nullopt);
}

// The fifth byte of an ELF header is its class, 1 for 32-bit and 2 for 64-bit. Another class,
// another kind of file, a header cut short or a missing file gives nullopt, not false.
TEST(MangoHud, TellsA32BitProgramByItsHeader) {
  struct Case {
    std::string head;
    std::optional<bool> is32;
  };
  // The literals are split after \x7f because the E that follows is a hex digit and would be read
  // as part of the escape. Lengths are given since a NUL would end a plain C string: the MZ case
  // has one as its fourth byte, and 5 keeps all its bytes.
  const std::vector<Case> cases = {
      {std::string("\x7f" "ELF\x01\x01\x01", 7), true},
      {std::string("\x7f" "ELF\x02\x01\x01", 7), false},
      {std::string("\x7f" "ELF\x03", 5), std::nullopt},
      {std::string("MZ\x90\x00\x03", 5), std::nullopt},
      {std::string("\x7f" "EL", 3), std::nullopt},
  };
  testing::TempDir dir;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const fs::path file = dir / ("program-" + std::to_string(k));
    testing::writeFile(file, cases[k].head);
    EXPECT_EQ(is32Bit(file), cases[k].is32) << k;
  }
  EXPECT_EQ(is32Bit(dir / "missing"), std::nullopt);
  // This test is a 64-bit program.
  EXPECT_EQ(processIs32Bit(::getpid()), false);
}

TEST(MangoHud, ConfigText) {
  struct Case {
    // False puts no_display in front; the rest of the text is the same either way.
    bool drawn;
    const char* folder;
    std::optional<std::string> config;
  };
  const Case cases[] = {
      {false, "/d/logs", "no_display,log_interval=0,output_folder=/d/logs,control=ombrel-%p"},
      {true, "/d/logs", "log_interval=0,output_folder=/d/logs,control=ombrel-%p"},
      // MangoHud splits its list at commas and equals signs, with no way to quote them.
      {false, "/d/a,b", std::nullopt},
      {false, "/d/a=b", std::nullopt},
      {false, "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(config(c.drawn, c.folder), c.config) << c.folder;
  // The configuration leaves %p for MangoHud to replace with the game's pid. controlName builds
  // the same name with the pid filled in, which is how the two sides meet.
  EXPECT_EQ(controlName(4321), "ombrel-4321");
}

// Listens on an abstract name as a game's overlay does.
int listenOn(const std::string& name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Byte 0 of sun_path stays NUL, which on Linux marks an abstract name, one with no file behind
  // it.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // Every byte within the length counts as part of an abstract name, so it ends right after the
  // last character. For ombrel-4321 that is the offset of sun_path plus 1 plus 11; passing the
  // whole struct's size would bind a different name, padded with NULs.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 2) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(MangoHudControl, SpeaksOnlyToTheProcessItNames) {
  using namespace std::chrono_literals;
  const pid_t self = ::getpid();
  EXPECT_FALSE(Control::connect(self, 100ms).connected()) << "nothing listens yet";

  // This process listening under another pid's name is not that process.
  const int impostor = listenOn(controlName(self + 100000));
  ASSERT_GE(impostor, 0);
  // The name is bound, so a connection can be made; only the pid of the process behind it gives
  // the mismatch away.
  EXPECT_FALSE(Control::connect(self + 100000, 100ms).connected());
  ::close(impostor);

  const int listener = listenOn(controlName(self));
  ASSERT_GE(listener, 0);
  // The same process as another user of the machine is not spoken to either.
  setPeerUserForTests(::getuid() + 1);
  EXPECT_FALSE(Control::connect(self, 100ms).connected()) << "another user's listener";
  // Back to the real user, or the genuine connection below would be refused too.
  setPeerUserForTests(std::nullopt);
  // The refused connection is still queued on the listener: taken off first.
  ::close(::accept(listener, nullptr, nullptr));
  // The overlay's side needs a thread of its own, as it has to accept, greet and answer while the
  // calls below wait for it.
  std::thread overlay([listener] {
    const int peer = ::accept(listener, nullptr, nullptr);
    const std::string hello = ":MangoHudControlVersion=1;:DeviceName=llvmpipe;";
    ::send(peer, hello.data(), hello.size(), MSG_NOSIGNAL);
    char buffer[64];
    std::string got;
    // A stream keeps no message boundaries: the two commands may arrive joined or in pieces, so
    // they are gathered until the second is found whole.
    while (got.find(":logging=0;") == std::string::npos) {
      const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
      // A closed or failed connection ends the loop as well, so that the join below can't hang on
      // it.
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string done = ":LoggingFinished";
    ::send(peer, done.data(), done.size(), MSG_NOSIGNAL);
    ::close(peer);
  });
  Control control = Control::connect(self, 1000ms);
  ASSERT_TRUE(control.connected());
  EXPECT_EQ(control.pid(), self);
  EXPECT_EQ(control.greeting(), ":MangoHudControlVersion=1;:DeviceName=llvmpipe;");
  EXPECT_FALSE(control.closedByPeer());
  EXPECT_TRUE(control.send(":logging=1;"));
  // This is the command that ends the overlay's loop; it sends :LoggingFinished only afterwards.
  EXPECT_TRUE(control.send(":logging=0;"));
  EXPECT_TRUE(control.await(":LoggingFinished", 2000ms));
  // Once joined, the overlay has closed its end, so the checks below don't race with it.
  overlay.join();
  // The game has gone: nothing more to wait for, nothing more to send.
  EXPECT_FALSE(control.await(":LoggingFinished", 2000ms));
  EXPECT_TRUE(control.closedByPeer());
  EXPECT_FALSE(control.send(":logging=1;"));
  ::close(listener);
}

}  // namespace
}  // namespace ombrel::MangoHud
