// What is in front on the desktop: the active window's owner process and whether it is the
// desktop itself. On X11 from the window manager's _NET_ACTIVE_WINDOW; without a display,
// or a window manager that names no active window (Wayland, bare Xvfb), it is unknown.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/shared.h"

namespace ombrel {

struct FrontWindow {
  unsigned long window = 0;
  // _NET_WM_PID of the window; none when it names none.
  std::optional<pid_t> pid;
  // _NET_WM_WINDOW_TYPE_DESKTOP: the file manager's desktop.
  bool desktop = false;
  bool operator==(const FrontWindow&) const = default;
};

class FrontApp {
 public:
  virtual ~FrontApp() = default;
  // None when it can't be told.
  virtual std::optional<FrontWindow> front() const = 0;

  // X11FrontApp by default.
  static std::shared_ptr<const FrontApp> shared();
  static Shared<const FrontApp>& sharedHolder();
};

// Implemented beside X11WindowList, whose connection and error routing it shares.
class X11FrontApp final : public FrontApp {
 public:
  // The display to ask; $DISPLAY at each call when absent.
  explicit X11FrontApp(std::optional<std::string> display = std::nullopt)
      : display_(std::move(display)) {}
  std::optional<FrontWindow> front() const override;

 private:
  std::optional<std::string> display_;
};

}  // namespace ombrel
