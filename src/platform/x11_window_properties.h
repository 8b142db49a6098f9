// Reading the window properties clips need from the raw bytes the X server hands back:
// _NET_WM_PID, WM_CLASS, window lists and atom lists. Bytes from other programs, so every
// length is checked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ombrel::X11WindowProperties {

// Xlib hands 32-bit items back as longs; `itemSize` is that size in bytes.
struct Reply {
  std::span<const std::uint8_t> bytes;
  int format = 0;            // 8, 16 or 32
  unsigned long count = 0;   // items
  std::size_t itemSize = sizeof(long);
};

// 32-bit items (windows, atoms, cardinals); nothing for another format or short bytes.
std::vector<std::uint32_t> cardinals(const Reply& reply);
// A process id from _NET_WM_PID: the first cardinal when it is a plausible pid.
std::optional<std::int32_t> pid(const Reply& reply);
// The instance name of WM_CLASS (the first of its two NUL-ended texts), when it is valid
// UTF-8 without control characters.
std::optional<std::string> windowClass(const Reply& reply);

}  // namespace ombrel::X11WindowProperties
