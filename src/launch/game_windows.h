// Whether a running game shows a window, and the two watches the poll loop keeps per game:
// closing (its window went away while its process still runs) and windowless (it has shown
// no window for a long time). The watches are values that read no clock: the caller passes
// the current instant.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <set>
#include <vector>

#include "platform/monotonic_clocks.h"
#include "platform/window_list.h"

namespace ombrel {

namespace GameWindows {

// A game window is wider than this (400 itself is not enough) ...
inline constexpr double minWidth = 400.0;
// ... and at least this high.
inline constexpr double minHeight = 200.0;
// The least width and height of any window of the game that counts as visible.
inline constexpr double minVisibleSide = 64.0;

enum class State { onScreen, offScreen, none };

// The system's windows, on and off screen; nothing when it gives no list.
std::optional<std::vector<WindowInfo>> windowList(
    const WindowList& list = *WindowList::shared());
// none for no pids or no window list.
State state(const std::set<pid_t>& pids, const WindowList& list = *WindowList::shared());
State state(const std::vector<WindowInfo>& windows, const std::set<pid_t>& pids);
// A layer-0 window of one of the pids, wider than minWidth and at least minHeight high.
bool isGameWindow(const WindowInfo& window, const std::set<pid_t>& pids);
// 1 when the window gives none.
double alpha(const WindowInfo& window);
// A game window (on or off screen), or any window of the pids that shows, is not
// transparent and is at least minVisibleSide on each side.
bool showsWindow(const std::vector<WindowInfo>& windows, const std::set<pid_t>& pids);

}  // namespace GameWindows

struct ClosingWatch {
  static constexpr std::chrono::seconds grace{3};

  bool hadWindow = false;
  // When the game was first seen without a window after it had one.
  std::optional<ContinuousClock::time_point> windowlessSince;

  // True while a game that had a window has had none for `grace` or more.
  bool update(GameWindows::State windows, bool running,
              ContinuousClock::time_point now = ContinuousClock::now());

  bool operator==(const ClosingWatch&) const = default;
};

struct WindowlessWatch {
  static constexpr std::chrono::seconds limit{180};

  // The last time the game was not running or showed a window.
  SuspendingClock::time_point lastShown;

  explicit WindowlessWatch(SuspendingClock::time_point shownAt = SuspendingClock::now())
      : lastShown(shownAt) {}

  // True once the game has run for `limit` or more without showing a window; time asleep
  // does not count.
  bool update(bool showsWindow, bool running, SuspendingClock::time_point now);

  bool operator==(const WindowlessWatch&) const = default;
};

}  // namespace ombrel
