/*
 * Decides from a list of window records whether a set of pids has a window, and times how long one
 * has been missing. state() counts only windows that pass isGameWindow(); showsWindow() builds on
 * it and also accepts smaller visible ones. The two watches take such answers with an instant and
 * keep their timing between calls.
 */
#include "launch/game_windows.h"

#include <cstdint>

namespace ombrel {

namespace GameWindows {

namespace {

bool ownedBy(const WindowInfo& window, const std::set<pid_t>& pids) {
  if (!window.ownerPID) return false;
  std::int64_t owner = *window.ownerPID;
  // The range check comes before the narrowing cast: an owner of 4294967297 would otherwise wrap
  // to pid 1 and could match.
  return owner >= INT32_MIN && owner <= INT32_MAX && pids.contains(static_cast<pid_t>(owner));
}

}  // namespace

std::optional<std::vector<WindowInfo>> windowList(const WindowList& list) { return list.windows(); }

State state(const std::set<pid_t>& pids, const WindowList& list) {
  if (pids.empty()) return State::none;
  auto windows = windowList(list);
  if (!windows) return State::none;
  return state(*windows, pids);
}

bool isGameWindow(const WindowInfo& window, const std::set<pid_t>& pids) {
  if (!ownedBy(window, pids)) return false;
  if (!window.layer || *window.layer != 0) return false;
  if (!window.bounds || !window.bounds->width || !window.bounds->height) return false;
  // The limits differ: 400 x 200 fails, 401 x 200 passes.
  return *window.bounds->width > minWidth && *window.bounds->height >= minHeight;
}

double alpha(const WindowInfo& window) { return window.alpha.value_or(1.0); }

State state(const std::vector<WindowInfo>& windows, const std::set<pid_t>& pids) {
  State result = State::none;
  for (const WindowInfo& window : windows) {
    if (!isGameWindow(window, pids)) continue;
    if (window.isOnscreen.value_or(false)) {
      if (alpha(window) > 0) return State::onScreen;
      // A fully transparent window counts as off screen, and the search goes on because a later
      // window may be visible.
      result = State::offScreen;
    } else {
      result = State::offScreen;
    }
  }
  return result;
}

bool showsWindow(const std::vector<WindowInfo>& windows, const std::set<pid_t>& pids) {
  if (state(windows, pids) != State::none) return true;
  for (const WindowInfo& window : windows) {
    // Layer doesn't matter here, so a visible 300 x 150 window counts although state() gives none.
    if (!ownedBy(window, pids) || !window.isOnscreen.value_or(false) || alpha(window) <= 0) {
      continue;
    }
    if (!window.bounds || !window.bounds->width || !window.bounds->height) continue;
    if (*window.bounds->width >= minVisibleSide && *window.bounds->height >= minVisibleSide) {
      return true;
    }
  }
  return false;
}

}  // namespace GameWindows

bool ClosingWatch::update(GameWindows::State windows, bool running,
                          ContinuousClock::time_point now) {
  if (!running) {
    windowlessSince.reset();
    return false;
  }
  if (windows != GameWindows::State::none) {
    hadWindow = true;
    windowlessSince.reset();
    return false;
  }
  if (!hadWindow) return false;
  // Only the first windowless call sets the start: from 10 s, the answer turns true at 13 s.
  if (!windowlessSince) windowlessSince = now;
  return now - *windowlessSince >= grace;
}

bool WindowlessWatch::update(bool showsWindow, bool running, SuspendingClock::time_point now) {
  if (!running || showsWindow) {
    lastShown = now;
    return false;
  }
  return now - lastShown >= limit;
}

}  // namespace ombrel
