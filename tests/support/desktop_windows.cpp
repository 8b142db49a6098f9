/*
 * Opens its own X connection, maps one window per owner and waits until the root window's
 * _NET_CLIENT_LIST holds them all. The constructor does the whole wait, so a test checks up()
 * right after it; without a display, or after 30 seconds, it stays false. The windows live as long
 * as the connection.
 */
#include "support/desktop_windows.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/process.h"
#include "support/process_end.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ombrel::testing {

namespace {

std::vector<Window> clientList(Display* display, Atom list) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), list, 0, 1024, False,
                                        XA_WINDOW, &type, &format, &count, &after, &data);
  // Frees the data on each way out, including the early return.
  std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  if (status != Success || type != XA_WINDOW || format != 32 || !data) return {};
  // Xlib hands out 32-bit items as longs, 8 bytes each on a 64-bit system, so they must not be
  // read as 32-bit integers.
  const auto* items = reinterpret_cast<const unsigned long*>(data);
  return std::vector<Window>(items, items + count);
}

}  // namespace

DesktopWindows::DesktopWindows(const std::vector<pid_t>& owners) {
  client_ = XOpenDisplay(nullptr);
  if (!client_) return;
  const Window root = DefaultRootWindow(client_);
  const Atom pid = XInternAtom(client_, "_NET_WM_PID", False);
  const Atom list = XInternAtom(client_, "_NET_CLIENT_LIST", False);
  // Each change of the client list wakes the wait below.
  XSelectInput(client_, root, PropertyChangeMask);
  int offset = 0;
  for (pid_t owner : owners) {
    const Window window = XCreateSimpleWindow(client_, root, offset, offset, 400, 300, 0, 0, 0);
    offset += 40;
    // A long for the same reason as in clientList(): Xlib reads one for each 32-bit item.
    auto value = static_cast<unsigned long>(owner);
    XChangeProperty(client_, window, pid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    XStoreName(client_, window, ("window of " + std::to_string(owner)).c_str());
    XMapWindow(client_, window);
    ids_.push_back(window);
  }
  XSync(client_, False);
  // A generous bound for a busy machine.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < limit) {
    const std::vector<Window> listed = clientList(client_, list);
    // With no owners this holds at the first look.
    up_ = std::all_of(ids_.begin(), ids_.end(), [&](unsigned long id) {
      return std::find(listed.begin(), listed.end(), id) != listed.end();
    });
    if (up_) break;
    // Events Xlib has already read no longer show on the socket, so they are taken out before the
    // poll. The list is read again after at most a second in any case.
    while (XPending(client_) > 0) {
      XEvent event{};
      XNextEvent(client_, &event);
    }
    pollfd wait{ConnectionNumber(client_), POLLIN, 0};
    ::poll(&wait, 1, 1000);
  }
}

DesktopWindows::~DesktopWindows() {
  if (!client_) return;
  // Closing the connection makes the X server destroy the windows made through it.
  XCloseDisplay(client_);
}

bool DesktopWindows::activate(unsigned long window) {
  Process run = Process::start({.executable = "/usr/bin/xdotool",
                                .arguments = {"windowactivate", "--sync", std::to_string(window)},
                                .lifetime = ChildLifetime::endsWithApp});
  // --sync waits until the window is active: for good where it never becomes so.
  const std::optional<ExitStatus> status = endsWithin(run, std::chrono::seconds(30));
  if (!status) {
    ADD_FAILURE() << "xdotool windowactivate " << window << " didn't end within 30 s.";
    return false;
  }
  // A process ended by a signal has no exit code, so that is ruled out before the number is
  // compared with 0.
  return !status->wasSignalled() && status->number == 0;
}

}  // namespace ombrel::testing
