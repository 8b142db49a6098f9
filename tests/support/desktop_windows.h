// Top-level windows of the test's own on the display $DISPLAY names, each naming an owner
// process (_NET_WM_PID) as an app's window does, shown and listed by the window manager before
// they count as up; made active as a pager would, through xdotool.
#pragma once

#include <sys/types.h>

#include <vector>

struct _XDisplay;

namespace ombrel::testing {

class DesktopWindows {
 public:
  // One window for each owner; up once the window manager's client list holds them all.
  explicit DesktopWindows(const std::vector<pid_t>& owners);
  ~DesktopWindows();
  DesktopWindows(const DesktopWindows&) = delete;
  DesktopWindows& operator=(const DesktopWindows&) = delete;

  bool up() const { return up_; }
  const std::vector<unsigned long>& ids() const { return ids_; }
  // Asks the window manager to make the window active and waits until the root names it
  // (xdotool windowactivate --sync); false when xdotool failed.
  static bool activate(unsigned long window);

 private:
  _XDisplay* client_ = nullptr;
  std::vector<unsigned long> ids_;
  bool up_ = false;
};

}  // namespace ombrel::testing
