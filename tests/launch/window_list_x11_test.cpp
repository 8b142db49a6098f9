// The window list of a real X server: the test starts its own Xvfb on a free display and
// puts windows up as any X client does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "launch/game_windows.h"
#include "platform/process.h"
#include "platform/window_list.h"
#include "support/xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ombrel {
namespace {

using GameWindows::State;

using testing::Xvfb;

std::vector<WindowInfo> windowsOf(const X11WindowList& list, pid_t pid) {
  std::vector<WindowInfo> mine;
  for (const WindowInfo& window : list.windows().value_or(std::vector<WindowInfo>{})) {
    if (window.ownerPID == pid) mine.push_back(window);
  }
  return mine;
}

TEST(X11WindowList, SeesARealWindowComeAndGo) {
  Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  Display* client = XOpenDisplay(server.display().c_str());
  ASSERT_NE(client, nullptr);
  X11WindowList list(server.display());
  const pid_t self = ::getpid();
  const std::set<pid_t> pids = {self};
  ASSERT_TRUE(list.windows().has_value());
  EXPECT_EQ(GameWindows::state(pids, list), State::none);

  Window root = DefaultRootWindow(client);
  Window game = XCreateSimpleWindow(client, root, 0, 0, 1024, 768, 0, 0, 0);
  Atom pidAtom = XInternAtom(client, "_NET_WM_PID", False);
  unsigned long pidValue = static_cast<unsigned long>(self);
  XChangeProperty(client, game, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pidValue), 1);
  XSync(client, False);
  // Made but not shown: the game has a window, off screen.
  EXPECT_EQ(GameWindows::state(pids, list), State::offScreen);

  XMapWindow(client, game);
  XSync(client, False);
  std::vector<WindowInfo> mine = windowsOf(list, self);
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].layer, 0);
  EXPECT_EQ(mine[0].bounds, (WindowInfo::Bounds{1024.0, 768.0}));
  EXPECT_EQ(mine[0].isOnscreen, true);
  EXPECT_EQ(mine[0].alpha, std::nullopt);
  EXPECT_EQ(GameWindows::state(pids, list), State::onScreen);

  // Fully transparent: still a window of the game, but not one that shows.
  Atom opacity = XInternAtom(client, "_NET_WM_WINDOW_OPACITY", False);
  unsigned long clear = 0;
  XChangeProperty(client, game, opacity, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&clear), 1);
  XSync(client, False);
  EXPECT_EQ(GameWindows::state(pids, list), State::offScreen);
  XDeleteProperty(client, game, opacity);

  // A menu bypasses the window manager: not layer 0, so no game window.
  XSetWindowAttributes popUp{};
  popUp.override_redirect = True;
  Window menu = XCreateWindow(client, root, 0, 0, 500, 300, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect, &popUp);
  XChangeProperty(client, menu, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pidValue), 1);
  XMapWindow(client, menu);
  XUnmapWindow(client, game);
  XSync(client, False);
  mine = windowsOf(list, self);
  ASSERT_EQ(mine.size(), 2u);
  auto windows = list.windows().value_or(std::vector<WindowInfo>{});
  EXPECT_EQ(GameWindows::state(windows, pids), State::offScreen);
  EXPECT_TRUE(GameWindows::showsWindow(windows, pids));

  XDestroyWindow(client, game);
  XDestroyWindow(client, menu);
  XSync(client, False);
  EXPECT_TRUE(windowsOf(list, self).empty());
  EXPECT_EQ(GameWindows::state(pids, list), State::none);
  XCloseDisplay(client);
}

TEST(X11WindowList, NoServerGivesNoList) {
  X11WindowList list(std::string(":4095"));
  EXPECT_EQ(list.windows(), std::nullopt);
}

}  // namespace
}  // namespace ombrel
