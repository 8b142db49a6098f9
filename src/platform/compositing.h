// Whether a compositing manager runs on the X display: the owner of the display's
// _NET_WM_CM_S<screen> selection, as window managers announce it. Without one, the
// see-through pixels of a window show black.
#pragma once

#include <optional>
#include <string>

namespace ombrel::Compositing {

// For the display named (DISPLAY's when empty); nothing when no X display opens.
std::optional<bool> managerRunning(const std::string& display = {});

}  // namespace ombrel::Compositing
