// What is in front on the desktop: the active window's owner process and whether it is the
// desktop itself. On X11 from the window manager's _NET_ACTIVE_WINDOW; without a display,
// or a window manager that names no active window (Wayland, bare Xvfb), it is unknown.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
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
  // The front window alone, for noticing that it changed: where the system announces the
  // changes, this asks it nothing until one came. front()'s window unless overridden.
  virtual std::optional<unsigned long> activeWindow() const {
    const std::optional<FrontWindow> now = front();
    return now ? std::optional<unsigned long>(now->window) : std::nullopt;
  }

  // X11FrontApp by default.
  static std::shared_ptr<const FrontApp> shared();
  static Shared<const FrontApp>& sharedHolder();
};

// Implemented beside X11WindowList, whose property reading and error routing it shares. One
// connection is kept from the first question on, watching the root window's properties, so
// activeWindow() makes no round trip until the window manager changed _NET_ACTIVE_WINDOW. A
// thread of the connection's own reads what the server sends as it comes, so the root's
// changes never pile up in the server between questions. A server that went away ends that
// connection, not the app: the next question opens a new one. Safe from any thread; the
// questions take turns.
class X11FrontApp final : public FrontApp {
 public:
  // The display to ask; $DISPLAY at each call when absent (a new one there opens anew).
  explicit X11FrontApp(std::optional<std::string> display = std::nullopt);
  ~X11FrontApp() override;
  X11FrontApp(const X11FrontApp&) = delete;
  X11FrontApp& operator=(const X11FrontApp&) = delete;

  std::optional<FrontWindow> front() const override;
  std::optional<unsigned long> activeWindow() const override;

 private:
  struct Link;
  // The kept connection for the display the question names; null without one. Lock held.
  Link* link() const;

  std::optional<std::string> display_;
  mutable std::mutex lock_;
  mutable std::unique_ptr<Link> link_;
};

}  // namespace ombrel
