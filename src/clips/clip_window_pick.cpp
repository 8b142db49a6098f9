/*
 * Works out what to record in three steps: `window` picks the game's window, `display` finds the
 * screen for a frame, and `crop` turns the two frames into a part of that screen. No state is kept
 * between calls. Window and display frames must share one coordinate space, since centres and
 * overlaps are compared directly.
 */
#include "clips/clip_window_pick.h"

#include <algorithm>
#include <cmath>

#include "clips/clip_capture_model.h"

namespace ombrel::ClipWindowPick {

namespace {

// Rectangles that merely touch, such as x 0 to 100 beside x 100 to 200, give the all-zero
// rectangle, so no size comes out negative.
ClipRect intersection(const ClipRect& a, const ClipRect& b) {
  const double left = std::max(a.x, b.x);
  const double top = std::max(a.y, b.y);
  const double right = std::min(a.x + a.width, b.x + b.width);
  const double bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

}  // namespace

std::optional<Window> window(const std::vector<Window>& windows, const ClipTarget& target) {
  std::optional<Window> best;
  for (const Window& candidate : windows) {
    if (!target.owns(candidate.pid, candidate.bundleID)) continue;
    if (candidate.layer != 0 || !candidate.onScreen) continue;
    // The negated comparisons also turn away a NaN size.
    if (!(candidate.frame.width > minimumWidth) || !(candidate.frame.height >= minimumHeight)) {
      continue;
    }
    if (!best) {
      best = candidate;
      continue;
    }
    const double area = candidate.frame.width * candidate.frame.height;
    const double bestArea = best->frame.width * best->frame.height;
    if (area > bestArea || (area == bestArea && !best->active && candidate.active)) {
      best = candidate;
    }
  }
  return best;
}

bool onlyTooSmall(const std::vector<Window>& windows, const ClipTarget& target) {
  if (window(windows, target)) return false;
  return std::any_of(windows.begin(), windows.end(), [&](const Window& candidate) {
    return target.owns(candidate.pid, candidate.bundleID) && candidate.layer == 0 &&
           candidate.onScreen;
  });
}

std::optional<Display> display(const ClipRect& frame, const std::vector<Display>& displays) {
  if (displays.empty()) return std::nullopt;
  const double cx = frame.x + frame.width / 2;
  const double cy = frame.y + frame.height / 2;
  for (const Display& candidate : displays) {
    const ClipRect& d = candidate.frame;
    // Right and bottom edges are excluded: with screens at x 0 to 1920 and 1920 to 3840, a centre
    // at 1920 belongs to the second.
    if (cx >= d.x && cx < d.x + d.width && cy >= d.y && cy < d.y + d.height) return candidate;
  }
  // A frame overlapping no display still gets the first one.
  const Display* best = &displays.front();
  double bestArea = -1;
  for (const Display& candidate : displays) {
    const ClipRect overlap = intersection(frame, candidate.frame);
    const double area = overlap.width * overlap.height;
    if (area > bestArea) {
      bestArea = area;
      best = &candidate;
    }
  }
  return *best;
}

std::optional<ClipRect> crop(const ClipRect& frame, const ClipRect& display) {
  const ClipRect moved{frame.x - display.x, frame.y - display.y, frame.width, frame.height};
  const ClipRect inside = intersection(moved, {0, 0, display.width, display.height});
  if (!(inside.width > 0) || !(inside.height > 0)) return std::nullopt;
  // Less than a whole point of slack, or exactly one, still counts as the full display.
  if (inside.width >= display.width - 1 && inside.height >= display.height - 1) return std::nullopt;
  // Rounds outwards: x 100.5 with width 800 becomes 100 to 901, so 801 wide.
  const double left = std::floor(inside.x);
  const double top = std::floor(inside.y);
  const double right = std::ceil(inside.x + inside.width);
  const double bottom = std::ceil(inside.y + inside.height);
  return ClipRect{left, top, right - left, bottom - top};
}

}  // namespace ombrel::ClipWindowPick
