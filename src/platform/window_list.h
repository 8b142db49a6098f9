// The system's list of windows, as far as watching a game needs it: whose window it is, its
// layer, size, whether it shows and how opaque it is. A fact the system did not give is
// absent, and the callers' rules decide what an absent fact means.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/shared.h"

namespace ombrel {

struct WindowInfo {
  struct Bounds {
    std::optional<double> width;
    std::optional<double> height;
    bool operator==(const Bounds&) const = default;
  };

  std::optional<std::int64_t> ownerPID;
  // 0 for normal top-level windows; menus, tooltips, panels and overlays lie above.
  std::optional<std::int64_t> layer;
  std::optional<Bounds> bounds;
  std::optional<bool> isOnscreen;
  // 0 to 1.
  std::optional<double> alpha;

  bool operator==(const WindowInfo&) const = default;
};

class WindowList {
 public:
  // The layer given to menus, tooltips and other windows that bypass the window manager.
  static constexpr std::int64_t popUpLayer = 101;
  // The layer given to utility windows, toolbars, splash screens and docks.
  static constexpr std::int64_t floatingLayer = 3;

  virtual ~WindowList() = default;

  // Windows on and off screen, without the desktop; nullopt when the system gives no list.
  virtual std::optional<std::vector<WindowInfo>> windows() const = 0;

  // The instance callers use unless handed another; X11WindowList by default.
  static std::shared_ptr<const WindowList> shared();
  static Shared<const WindowList>& sharedHolder();
};

// X11: the window manager's client list (_NET_CLIENT_LIST), else the root window's
// children. The owner is _NET_WM_PID, the opacity _NET_WM_WINDOW_OPACITY, "on screen" a
// viewable map state; override-redirect windows and menu, tooltip and notification types
// lie in popUpLayer. One connection per call, so a server that went away costs nothing.
class X11WindowList final : public WindowList {
 public:
  // The display to ask; $DISPLAY at each call when absent.
  explicit X11WindowList(std::optional<std::string> display = std::nullopt)
      : display_(std::move(display)) {}
  std::optional<std::vector<WindowInfo>> windows() const override;

  // Asks the shown top-level windows whose owner is one of the pids to close, as a window
  // manager's close button does (WM_DELETE_WINDOW, to windows that take it; never the desktop
  // or a panel, which have no such button); gives how many were asked. Ends nothing: the
  // program decides.
  std::size_t askToClose(const std::set<pid_t>& pids) const;
  // The owners of the windows askToClose would ask; empty without a server.
  std::set<pid_t> closableOwners() const;

 private:
  std::optional<std::string> display_;
};

// A fixed list, for tests; nullopt stands for a system that gives none.
class FixedWindowList final : public WindowList {
 public:
  explicit FixedWindowList(std::optional<std::vector<WindowInfo>> windows)
      : windows_(std::move(windows)) {}
  std::optional<std::vector<WindowInfo>> windows() const override { return windows_; }

 private:
  std::optional<std::vector<WindowInfo>> windows_;
};

}  // namespace ombrel
