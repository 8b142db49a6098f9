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
#include <X11/Xutil.h>

namespace ombrel {
namespace {

using GameWindows::State;

using testing::Xvfb;

// Without a server the list is nullopt and this returns an empty vector, so a caller that must
// tell the two apart has to check windows() itself. The loop runs over value_or's own copy, which
// lives until the loop ends.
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
  // The test's windows belong to this connection, while the list opens its own. That is why XSync
  // precedes the checks: requests still buffered here would be invisible to the list.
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
  // Xlib reads 32-bit property data as an array of long, even where long has 64 bits, so the value
  // must not be a pid_t or a 32-bit integer.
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
  // With no opacity property on the window there is no alpha to report, which is different from an
  // alpha of 1.
  EXPECT_EQ(mine[0].alpha, std::nullopt);
  EXPECT_EQ(GameWindows::state(pids, list), State::onScreen);

  // Fully transparent: still a window of the game, but not one that shows.
  Atom opacity = XInternAtom(client, "_NET_WM_WINDOW_OPACITY", False);
  unsigned long clear = 0;
  XChangeProperty(client, game, opacity, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&clear), 1);
  XSync(client, False);
  EXPECT_EQ(GameWindows::state(pids, list), State::offScreen);
  // Takes the transparency away again, so that from here on only mapping decides whether the
  // game's window shows.
  XDeleteProperty(client, game, opacity);

  // A menu bypasses the window manager: not layer 0, so no game window.
  XSetWindowAttributes popUp{};
  popUp.override_redirect = True;
  Window menu = XCreateWindow(client, root, 0, 0, 500, 300, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect, &popUp);
  XChangeProperty(client, menu, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pidValue), 1);
  XMapWindow(client, menu);
  // Now the menu is the only window of this process on screen, while the game's own still exists
  // unmapped.
  XUnmapWindow(client, game);
  XSync(client, False);
  mine = windowsOf(list, self);
  ASSERT_EQ(mine.size(), 2u);
  // One snapshot serves both questions, so their different answers can't come from a change in
  // between.
  auto windows = list.windows().value_or(std::vector<WindowInfo>{});
  EXPECT_EQ(GameWindows::state(windows, pids), State::offScreen);
  // Broader than state: any shown window of the process counts here, the menu included, while
  // state looks only at the game window and says off screen.
  EXPECT_TRUE(GameWindows::showsWindow(windows, pids));

  XDestroyWindow(client, game);
  XDestroyWindow(client, menu);
  XSync(client, False);
  EXPECT_TRUE(windowsOf(list, self).empty());
  EXPECT_EQ(GameWindows::state(pids, list), State::none);
  XCloseDisplay(client);
}

// Asking a program's windows to close reaches its shown windows that take the close request,
// as their close button would; nothing else.
TEST(X11WindowList, AsksOnlyTheShownWindowsOfThePidsThatTakeTheCloseRequest) {
  Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  Display* client = XOpenDisplay(server.display().c_str());
  ASSERT_NE(client, nullptr);
  X11WindowList list(server.display());
  const pid_t self = ::getpid();
  Window root = DefaultRootWindow(client);
  Atom pidAtom = XInternAtom(client, "_NET_WM_PID", False);
  Atom protocols = XInternAtom(client, "WM_PROTOCOLS", False);
  Atom deleteWindow = XInternAtom(client, "WM_DELETE_WINDOW", False);
  // Each window varies in one condition: whose it is, whether it lists WM_DELETE_WINDOW among its
  // protocols, and whether it is mapped. The owner is just a number in a property, so self + 1
  // needs no real process.
  auto make = [&](pid_t owner, bool takesClose, bool shown) {
    Window window = XCreateSimpleWindow(client, root, 0, 0, 800, 600, 0, 0, 0);
    unsigned long value = static_cast<unsigned long>(owner);
    XChangeProperty(client, window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    if (takesClose) XSetWMProtocols(client, window, &deleteWindow, 1);
    if (shown) XMapWindow(client, window);
    return window;
  };
  const Window game = make(self, true, true);
  const Window noProtocol = make(self, false, true);
  const Window hidden = make(self, true, false);
  const Window other = make(self + 1, true, true);
  XSync(client, False);

  // An empty set means nobody, not everybody.
  EXPECT_EQ(list.askToClose({}), 0u);
  EXPECT_EQ(list.askToClose({self}), 1u);
  // The request was sent over the list's connection. This round trip brings what the server has
  // already delivered into the client's own queue, where the loop below looks.
  XSync(client, False);
  std::vector<Window> asked;
  XEvent event;
  // Doesn't block, and returns False once no such event is queued. All four windows belong to this
  // client, so a request sent to the wrong one would turn up here as well.
  while (XCheckTypedEvent(client, ClientMessage, &event)) {
    EXPECT_EQ(event.xclient.message_type, protocols);
    EXPECT_EQ(static_cast<Atom>(event.xclient.data.l[0]), deleteWindow);
    asked.push_back(event.xclient.window);
  }
  EXPECT_EQ(asked, std::vector<Window>{game});
  for (Window window : {game, noProtocol, hidden, other}) XDestroyWindow(client, window);
  XCloseDisplay(client);
  EXPECT_EQ(X11WindowList(std::string(":4095")).askToClose({self}), 0u);
}

// The desktop and a panel carry no close button, so they are never asked, and their owners
// are no app a quit could reach.
TEST(X11WindowList, TheDesktopAndPanelsAreNeverAskedToClose) {
  Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  Display* client = XOpenDisplay(server.display().c_str());
  ASSERT_NE(client, nullptr);
  const X11WindowList list(server.display());
  // A server with no client windows gives an empty set.
  EXPECT_TRUE(list.closableOwners().empty());
  Window root = DefaultRootWindow(client);
  Atom pidAtom = XInternAtom(client, "_NET_WM_PID", False);
  Atom deleteWindow = XInternAtom(client, "WM_DELETE_WINDOW", False);
  Atom windowType = XInternAtom(client, "_NET_WM_WINDOW_TYPE", False);
  // Each row has its own made-up pid, so the sets below show exactly which rows passed. A null
  // type leaves the type property off the window altogether.
  const struct {
    pid_t owner;
    const char* type;
    bool takesClose;
    bool shown;
  } windows[] = {
      {1001, nullptr, true, true},
      {1002, "_NET_WM_WINDOW_TYPE_NORMAL", true, true},
      {1003, "_NET_WM_WINDOW_TYPE_DIALOG", true, true},
      {1004, "_NET_WM_WINDOW_TYPE_DESKTOP", true, true},
      {1005, "_NET_WM_WINDOW_TYPE_DOCK", true, true},
      {1006, nullptr, false, true},
      {1007, nullptr, true, false},
  };
  std::vector<Window> made;
  for (const auto& spec : windows) {
    Window window = XCreateSimpleWindow(client, root, 0, 0, 640, 480, 0, 0, 0);
    unsigned long value = static_cast<unsigned long>(spec.owner);
    XChangeProperty(client, window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    // An untyped window is treated like a normal one, as row 1001 shows, so the property must be
    // truly absent and not set to some default.
    if (spec.type) {
      Atom type = XInternAtom(client, spec.type, False);
      XChangeProperty(client, window, windowType, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&type), 1);
    }
    if (spec.takesClose) XSetWMProtocols(client, window, &deleteWindow, 1);
    if (spec.shown) XMapWindow(client, window);
    made.push_back(window);
  }
  XSync(client, False);

  // Untyped, normal and dialog windows qualify. The desktop and the dock fail by type, 1006 by not
  // taking the close request and 1007 by not being shown.
  EXPECT_EQ(list.closableOwners(), (std::set<pid_t>{1001, 1002, 1003}));
  EXPECT_EQ(list.askToClose({1004, 1005, 1006, 1007}), 0u);
  // Five pids are named but three windows asked: the result counts requests sent, not pids given.
  EXPECT_EQ(list.askToClose({1001, 1002, 1003, 1004, 1005}), 3u);
  for (Window window : made) XDestroyWindow(client, window);
  XCloseDisplay(client);
  EXPECT_TRUE(X11WindowList(std::string(":4095")).closableOwners().empty());
}

TEST(X11WindowList, NoServerGivesNoList) {
  X11WindowList list(std::string(":4095"));
  // nullopt and not an empty list, so a caller can tell "no server to ask" from "no windows open".
  EXPECT_EQ(list.windows(), std::nullopt);
}

}  // namespace
}  // namespace ombrel
