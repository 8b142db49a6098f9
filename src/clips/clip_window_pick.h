// Which window is the game's, which display shows it, and which part of that display to
// record. Pure rules over plain records of the window list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

struct ClipTarget;

struct ClipRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const ClipRect&) const = default;
};

namespace ClipWindowPick {

struct Window {
  std::uint32_t id = 0;
  std::int32_t pid = 0;
  // The window's class on X11.
  std::optional<std::string> bundleID;
  ClipRect frame;
  // 0 for ordinary application windows.
  int layer = 0;
  bool onScreen = false;
  bool active = false;
  bool operator==(const Window&) const = default;
};

struct Display {
  std::uint32_t id = 0;
  ClipRect frame;
  bool operator==(const Display&) const = default;
};

// The game-window watch's least size: a window must be wider than this and at least as high.
inline constexpr double minimumWidth = 400;
inline constexpr double minimumHeight = 200;

// The game's largest ordinary on-screen window; an active one wins a tie, else the earliest.
std::optional<Window> window(const std::vector<Window>& windows, const ClipTarget& target);
// Whether the game has an ordinary on-screen window, though none that `window` would pick
// for its size.
bool onlyTooSmall(const std::vector<Window>& windows, const ClipTarget& target);
// The first display holding the frame's centre, else the one it overlaps most.
std::optional<Display> display(const ClipRect& frame, const std::vector<Display>& displays);
// The window's part of its display, relative to the display and grown to whole points; none
// for the whole display.
std::optional<ClipRect> crop(const ClipRect& frame, const ClipRect& display);

}  // namespace ClipWindowPick

}  // namespace ombrel
