// The front window on a real X server: an Xvfb of the test's own whose audit trail names
// every connection it accepts, openbox managing it, and windows of the test's own made active
// with xdotool, as a player's clicks would.
#include "platform/front_app.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "support/desktop_windows.h"
#include "support/test_support.h"
#include "support/x_counting_relay.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

using testing::DesktopWindows;
using testing::Openbox;
using testing::TempDir;
using testing::Xvfb;
using testing::XvfbSession;

// The window the front app names once what the window manager said has come in: the
// change reaches the app's connection a moment after the window manager made it.
std::optional<unsigned long> settledOn(const FrontApp& front, unsigned long expected) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::optional<unsigned long> named = front.activeWindow();
  while (named != expected && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    named = front.activeWindow();
  }
  return named;
}

class X11Front : public ::testing::Test {
 protected:
  void SetUp() override {
    if (session_.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    if (!std::filesystem::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    if (!std::filesystem::exists("/usr/bin/openbox")) GTEST_SKIP() << "openbox is not installed";
    manager_.emplace(scratch_.path());
    ASSERT_TRUE(manager_->up()) << "openbox did not come up";
    windows_.emplace(std::vector<pid_t>{self_ + 1, self_ + 2});
    ASSERT_TRUE(windows_->up()) << "openbox did not list the test's windows";
  }

  TempDir scratch_;
  XvfbSession session_{Xvfb::Options{.auditLog = scratch_ / "audit.log"}};
  std::optional<Openbox> manager_;
  std::optional<DesktopWindows> windows_;
  const pid_t self_ = ::getpid();
};

// Each activation is named at the next question, and the questions share one connection.
TEST_F(X11Front, TheActiveWindowIsFollowedOnOneKeptConnection) {
  X11FrontApp front(session_.display());
  const std::vector<unsigned long>& ids = windows_->ids();
  ASSERT_TRUE(DesktopWindows::activate(ids[0]));
  ASSERT_EQ(settledOn(front, ids[0]), ids[0]);
  const std::size_t opened = session_.server().connectionsFrom(self_);

  for (int round = 1; round <= 6; ++round) {
    SCOPED_TRACE(round);
    const unsigned long next = ids[round % 2];
    ASSERT_TRUE(DesktopWindows::activate(next));
    EXPECT_EQ(settledOn(front, next), next);
    // Asked again with nothing changed: the same answer.
    EXPECT_EQ(front.activeWindow(), next);
    const std::optional<FrontWindow> full = front.front();
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->window, next);
    EXPECT_EQ(full->pid, self_ + 1 + round % 2);
    EXPECT_FALSE(full->desktop);
  }
  EXPECT_EQ(session_.server().connectionsFrom(self_), opened)
      << "the questions opened connections of their own";
}

// Every change of the root's properties is sent to the kept connection. Beside a client that
// changes them fast and no question asked meanwhile, the connection is read as they come, so
// they never pile up unread (in the server without the relay between); the answers hold.
TEST_F(X11Front, TheRootsChangesAreReadAsTheyComeNotAtTheNextQuestion) {
  testing::XCountingRelay relay(session_.display());
  ASSERT_FALSE(relay.display().empty()) << "no free display for the relay";
  X11FrontApp front(relay.display());
  const std::vector<unsigned long>& ids = windows_->ids();
  ASSERT_TRUE(DesktopWindows::activate(ids[0]));
  ASSERT_EQ(settledOn(front, ids[0]), ids[0]);
  const std::uint64_t sent = relay.bytesFromServer();

  Display* writer = XOpenDisplay(session_.display().c_str());
  ASSERT_NE(writer, nullptr);
  const Atom busy = XInternAtom(writer, "OMBREL_TEST_BUSY", False);
  constexpr long changes = 100'000;
  for (long i = 0; i < changes; ++i) {
    XChangeProperty(writer, DefaultRootWindow(writer), busy, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&i), 1);
    if (i % 1000 == 0) XFlush(writer);
  }
  XSync(writer, False);
  XCloseDisplay(writer);

  // Each change is an event of 32 bytes to the front app's connection.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (relay.bytesFromServer() - sent < 32 * changes && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(relay.bytesFromServer() - sent, 32u * changes);
  constexpr std::uint64_t bound = 256 * 1024;
  while (relay.unreadByClients() >= bound && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_LT(relay.unreadByClients(), bound)
      << "the changes waited for the next question to be read";
  EXPECT_EQ(front.activeWindow(), ids[0]);
  ASSERT_TRUE(DesktopWindows::activate(ids[1]));
  EXPECT_EQ(settledOn(front, ids[1]), ids[1]);
}

// The kept connection outlives no server: once it went away the answers are unknown and the
// process goes on; a server on the display again is asked over a new connection.
TEST_F(X11Front, AServerThatWentAwayEndsTheConnectionNotTheProcess) {
  X11FrontApp front(session_.display());
  ASSERT_TRUE(DesktopWindows::activate(windows_->ids()[0]));
  ASSERT_EQ(settledOn(front, windows_->ids()[0]), windows_->ids()[0]);
  const std::string display = session_.display();
  windows_.reset();
  manager_.reset();
  session_.server().stop();
  EXPECT_EQ(front.activeWindow(), std::nullopt);
  EXPECT_EQ(front.front(), std::nullopt);
  EXPECT_EQ(front.activeWindow(), std::nullopt);

  Xvfb again(Xvfb::Options{.auditLog = scratch_ / "again.log", .display = display});
  if (again.display().empty()) GTEST_SKIP() << "the display was taken meanwhile";
  // No window manager there: nothing is named, over one new connection.
  EXPECT_EQ(front.activeWindow(), std::nullopt);
  EXPECT_EQ(front.front(), std::nullopt);
  EXPECT_EQ(again.connectionsFrom(self_), 1u);
}

}  // namespace
}  // namespace ombrel
