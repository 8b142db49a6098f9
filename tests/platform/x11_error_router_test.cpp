// The one X error handler, on an Xvfb of the test's own: claims take their own errors, an
// error nobody claimed never ends the process, and the listings of windows that vanished
// while a shortcut is being grabbed in another thread never end it either (run in fresh
// processes, since the handler is set once per process).
#include "platform/x11_error_router.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/global_hotkey.h"
#include "platform/process.h"
#include "platform/screen_capture.h"
#include "platform/window_list.h"
#include "support/child_process.h"
#include "support/xvfb.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/keysym.h>

namespace ombrel {
namespace {

// A window id that no window has any more.
Window vanishedWindow(Display* client) {
  const Window window = XCreateSimpleWindow(client, DefaultRootWindow(client), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(client, window);
  XSync(client, False);
  return window;
}

// The window manager's list as it stands for a moment after a window closed: a real game
// window and one that is gone.
Window listWithAVanishedWindow(Display* client) {
  const Window root = DefaultRootWindow(client);
  const Window game = XCreateSimpleWindow(client, root, 0, 0, 800, 600, 0, 0, 0);
  XMapWindow(client, game);
  const unsigned long list[] = {vanishedWindow(client), game};
  XChangeProperty(client, root, XInternAtom(client, "_NET_CLIENT_LIST", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(list), 2);
  XSync(client, False);
  return game;
}

void badWindowQuestion(Display* display) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, vanishedWindow(display), &attributes);
  XSync(display, False);
}

int foreignHandler(Display*, XErrorEvent*) { return 0; }

TEST(X11ErrorRouter, AClaimTakesItsOwnErrorsAndNoOneElsesAreFatal) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb didn't come up";
  X11ErrorRouter::install();
  Display* mine = XOpenDisplay(server.display().c_str());
  Display* other = XOpenDisplay(server.display().c_str());
  ASSERT_TRUE(mine && other);
  {
    X11ErrorRouter::Claim claim(mine);
    badWindowQuestion(mine);
    EXPECT_EQ(claim.count(), 1);
    EXPECT_TRUE(claim.saw(BadWindow));

    // Another connection's error is nobody's: counted, and the process goes on.
    const std::uint64_t before = X11ErrorRouter::unclaimed();
    badWindowQuestion(other);
    EXPECT_EQ(X11ErrorRouter::unclaimed(), before + 1);
    EXPECT_EQ(claim.count(), 1);

    // A later claim of one request kind takes only that kind, and only while it lives.
    claim.reset();
    {
      const X11ErrorRouter::Claim grabs(mine, {X_GrabKey});
      XGrabKey(mine, XKeysymToKeycode(mine, XK_s), ControlMask, vanishedWindow(mine), True,
               GrabModeAsync, GrabModeAsync);
      badWindowQuestion(mine);
      EXPECT_EQ(grabs.count(), 1);
      EXPECT_EQ(claim.count(), 1) << "the attributes question stays the first claim's";
    }
    badWindowQuestion(mine);
    EXPECT_EQ(claim.count(), 2);

    // A library that puts in a handler of its own is replaced when the router is put back.
    XSetErrorHandler(foreignHandler);
    EXPECT_TRUE(X11ErrorRouter::install());
    EXPECT_FALSE(X11ErrorRouter::install());
    badWindowQuestion(mine);
    EXPECT_EQ(claim.count(), 3);
  }
  const std::uint64_t before = X11ErrorRouter::unclaimed();
  badWindowQuestion(mine);
  EXPECT_EQ(X11ErrorRouter::unclaimed(), before + 1) << "an ended claim takes nothing";
  XCloseDisplay(mine);
  XCloseDisplay(other);
}

// Lists the windows of a client list holding a vanished window, in the ways the app does,
// while another thread grabs and releases the Save Clip shortcut; 0 when every listing
// found the game's window.
OMBREL_CHILD_PROCESS(listVanishedWindowsWhileGrabbing) {
  Display* client = XOpenDisplay(nullptr);
  if (!client) return 2;
  const Window game = listWithAVanishedWindow(client);
  std::atomic<bool> grabbing{true};
  std::atomic<int> grabs{0};
  X11GlobalHotkey keys;
  std::thread grabber([&] {
    while (grabbing) {
      keys.grab({XK_s, true, true, false, false}, [] {});
      keys.release();
      ++grabs;
    }
  });
  while (grabs == 0) std::this_thread::yield();
  const std::string display = std::getenv("DISPLAY");
  int found = 0;
  for (int round = 0; round < 20; ++round) {
    const X11WindowList list(display);
    for (const WindowInfo& window : list.windows().value_or(std::vector<WindowInfo>{})) {
      found += window.bounds == WindowInfo::Bounds{800.0, 600.0};
    }
    for (const ScreenWindow& window : X11ScreenCapture().content().windows) {
      found += window.id == game;
    }
  }
  grabbing = false;
  grabber.join();
  XCloseDisplay(client);
  return found == 40 ? 0 : 3;
}

TEST(X11ErrorRouter, WindowsThatVanishMidListingWhileAShortcutIsGrabbedNeverEndTheApp) {
  testing::XvfbSession x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb didn't come up";
  for (int run = 0; run < 12; ++run) {
    auto child = Process::start({.executable = testing::thisProgram(),
                                 .arguments = testing::childArguments("listVanishedWindowsWhileGrabbing"),
                                 .lifetime = ChildLifetime::endsWithApp});
    const ExitStatus status = child.wait();
    ASSERT_EQ(status.kind, ExitStatus::Kind::exited) << "run " << run;
    ASSERT_EQ(status.number, 0) << "run " << run;
  }
}

}  // namespace
}  // namespace ombrel
