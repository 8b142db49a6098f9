// Bringing a process's window to the front, for an installer or client the player has to
// answer. The X11 form finds the process's shown top-level window by _NET_WM_PID; with a
// window manager it asks for the window to be activated (_NET_ACTIVE_WINDOW), without one
// (as under Xvfb) it raises the window and gives it the input focus itself. Without an X
// server there is nothing to bring forward.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/shared.h"

namespace ombrel {

class WindowActivation {
 public:
  virtual ~WindowActivation() = default;
  // True when the process had a shown window and it was brought forward.
  virtual bool activate(pid_t pid) const = 0;

  // X11WindowActivation by default.
  static std::shared_ptr<const WindowActivation> shared();
  static Shared<const WindowActivation>& sharedHolder();
};

// Implemented beside X11WindowList, whose connection and error routing it shares.
class X11WindowActivation final : public WindowActivation {
 public:
  // The display to ask; $DISPLAY at each call when absent.
  explicit X11WindowActivation(std::optional<std::string> display = std::nullopt)
      : display_(std::move(display)) {}
  bool activate(pid_t pid) const override;

 private:
  std::optional<std::string> display_;
};

}  // namespace ombrel
