/*
 * Decides what the TV sheet offers and says, and where a window goes when couch mode is left. For
 * the sheet, tvChoices() builds the rows, defaultRow() and matchingRow() place the focus, and
 * TVSetup::of() sorts the displays into a case that text() words. For the window,
 * CouchSavedFrame::make() stores its place relative to the screen, and CouchLeave::decide() later
 * has CouchScreen::place() work out the position again. Nothing is kept here between calls.
 */
#include "controllers/tv_display.h"

#include <algorithm>
#include <cmath>

#include "core/localizer.h"

namespace ombrel {

namespace {
std::string n(long long value) { return std::to_string(value); }

}  // namespace

// A size of 1920 by 1080 at 60 gives "Looks like 1920 × 1080, 60 Hz". A refresh rate below 1 drops
// out, and so does the size when either side is 0 or less; with neither left the text is empty.
std::string TVDisplay::detail() const {
  if (width > 0 && height > 0) {
    std::string size = localized("%@ × %@", "A display's width and height", {n(width), n(height)});
    if (refreshRate < 1) return localized("Looks like %@", "A display's size", {size});
    return localized("Looks like %@, %@ Hz", "A display's size and refresh rate",
                     {size, n(refreshRate)});
  }
  if (refreshRate >= 1) return localized("%@ Hz", "A display's refresh rate", {n(refreshRate)});
  return {};
}

std::optional<std::uint32_t> TVRow::displayID() const {
  if (const auto* open = std::get_if<OpenOn>(&value)) return open->id;
  return std::nullopt;
}

std::string TVRow::title() const {
  if (const auto* open = std::get_if<OpenOn>(&value)) {
    return localized("Open Couch Mode on %@", "A display's name", {open->name});
  }
  return localized("Done");
}

// With main display 1 and couch mode on 2, the row for 1 is chosen; with couch mode on 1 or on no
// display, it is Done. An empty list also gives 0, so the result does not prove that a row exists.
int TVRow::defaultRow(const std::vector<TVRow>& rows, const std::vector<TVDisplay>& displays,
                      std::optional<std::uint32_t> couchDisplay) {
  auto main = std::find_if(displays.begin(), displays.end(), [](const TVDisplay& d) { return d.main; });
  if (couchDisplay && main != displays.end() && main->id != *couchDisplay) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].displayID() == main->id) return static_cast<int>(i);
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (std::holds_alternative<Done>(rows[i].value)) return static_cast<int>(i);
  }
  return 0;
}

int TVRow::matchingRow(int focused, const std::vector<TVRow>& from, const std::vector<TVRow>& to,
                       int fallback) {
  if (focused >= 0 && focused < static_cast<int>(from.size()) && !to.empty()) {
    const TVRow& old = from[static_cast<std::size_t>(focused)];
    for (std::size_t i = 0; i < to.size(); ++i) {
      // Two Done rows match as well, both having no id: focus on Done at index 2 of {2, 3, Done}
      // moves to index 1 of {3, Done}.
      if (to[i].displayID() == old.displayID()) return static_cast<int>(i);
    }
  }
  // Must precede the clamp, whose upper bound would be -1, below its lower bound, which std::clamp
  // does not allow.
  if (to.empty()) return 0;
  return std::clamp(fallback, 0, static_cast<int>(to.size()) - 1);
}

namespace TVDisplays {
std::vector<TVRow> tvChoices(const std::vector<TVDisplay>& displays,
                             std::optional<std::uint32_t> except) {
  std::vector<TVRow> rows;
  if (displays.size() >= 2) {
    // Two passes put the main display first and keep the others in their given order. Displays
    // that mirror another get no row.
    for (bool mains : {true, false}) {
      for (const TVDisplay& display : displays) {
        if (display.main != mains || display.mirrors) continue;
        if (except && display.id == *except) continue;
        rows.push_back(TVRow::openOn(display.id, display.name));
      }
    }
  }
  rows.push_back(TVRow::done());
  return rows;
}
}  // namespace TVDisplays

std::optional<TVSetup> TVSetup::of(const std::vector<TVDisplay>& displays) {
  if (displays.empty()) return std::nullopt;
  auto mainAt = std::find_if(displays.begin(), displays.end(), [](const TVDisplay& d) { return d.main; });
  const TVDisplay& main = mainAt != displays.end() ? *mainAt : displays.front();
  if (displays.size() == 1) return TVSetup{Single{displays.front()}};
  auto mirroring = [](const TVDisplay& d) { return d.mirrors.has_value(); };
  // Tested before the main display matters, so any mirroring decides the case.
  if (std::any_of(displays.begin(), displays.end(), mirroring)) {
    auto tv = std::find_if(displays.begin(), displays.end(),
                           [&](const TVDisplay& d) { return mirroring(d) && !d.builtIn; });
    if (tv != displays.end()) return TVSetup{Mirrored{*tv}};
    // Only built-in displays mirror here, so the one being copied is named: built-in 1 mirroring 2
    // gives Mirrored with 2. If 2 is not in the list, the built-in one stands in.
    const TVDisplay& first = *std::find_if(displays.begin(), displays.end(), mirroring);
    auto source = std::find_if(displays.begin(), displays.end(),
                               [&](const TVDisplay& d) { return d.id == *first.mirrors; });
    return TVSetup{Mirrored{source != displays.end() ? *source : first}};
  }
  if (!main.builtIn &&
      std::any_of(displays.begin(), displays.end(), [](const TVDisplay& d) { return d.builtIn; })) {
    return TVSetup{OtherIsMain{main}};
  }
  // What remains is a built-in main display or external ones only. Built-in main 1 with external 2
  // gives 2 as the other; main itself stands in when no other id exists.
  auto other = std::find_if(displays.begin(), displays.end(),
                            [&](const TVDisplay& d) { return d.id != main.id; });
  return TVSetup{Extended{other != displays.end() ? *other : main, main}};
}

std::string TVSetup::text() const {
  if (const auto* single = std::get_if<Single>(&value)) {
    if (single->display.builtIn) {
      return localized("No TV connected yet. When you connect one, it shows here.");
    }
    return localized("Games open on %@, your only display.", "A display's name",
                     {single->display.name});
  }
  if (const auto* mirrored = std::get_if<Mirrored>(&value)) {
    return localized("%@ shows the same picture as your computer, so games show there too.",
                     "A display's name", {mirrored->display.name});
  }
  if (const auto* main = std::get_if<OtherIsMain>(&value)) {
    return localized("Games open on %@, your main display.", "A display's name",
                     {main->display.name});
  }
  // The last case: std::get throws for any other alternative, so a new one needs its own branch
  // above.
  const auto& extended = std::get<Extended>(value);
  return localized(
      "Games open on %@, your main display. To play on %@, mirror your screen, or make %@ the "
      "main display in your desktop’s display settings.",
      "Display names: the main one, then the other one twice",
      {extended.main.name, extended.other.name, extended.other.name});
}

namespace TVCopy {
std::string title() { return localized("Play on TV"); }
std::string intro() {
  return localized("Connect your computer to the TV, then choose where Couch Mode opens.");
}
std::string cableTitle() { return localized("With a cable"); }
std::string cableBody() {
  return localized(
      "HDMI, or USB-C to HDMI. Best for playing, since only the TV adds delay. Turn on the TV’s "
      "game mode.");
}
std::string noController() {
  return localized(
      "No controller connected. Pair one in your desktop’s Bluetooth settings. The arrow keys "
      "work too.");
}
std::string streaming() {
  return localized("Streaming or sharing your game? Read Stream your game in Help.");
}
std::string couchOn(const std::string& display, const std::optional<std::string>& gamesOn) {
  if (!gamesOn) return localized("Couch Mode is on %@.", "A display's name", {display});
  return localized("Couch Mode is on %@. Games still open on %@.",
                   "The display couch mode is on, then the main display", {display, *gamesOn});
}
std::string connected(const std::string& display) {
  return localized("%@ connected. Choose Play on TV in the menu to use it.", "A display's name",
                   {display});
}
}  // namespace TVCopy

namespace {

// A screen that reports no real size (NaN, infinities) places nothing.
bool finite(const CouchRect& rect) {
  return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
         std::isfinite(rect.height);
}

}  // namespace

CouchSavedFrame CouchSavedFrame::make(std::optional<CouchRect> frame, std::uint32_t display,
                                      const CouchRect& screenFrame) {
  if (frame && (!finite(*frame) || !finite(screenFrame))) frame.reset();
  if (frame) {
    // A window at x 2020 on a screen starting at 1920 is saved as 100, which still holds if the
    // screen's origin moves.
    frame->x -= screenFrame.x;
    frame->y -= screenFrame.y;
  }
  return {frame, display};
}

std::optional<CouchRect> CouchScreen::place(const CouchRect& relative) const {
  if (!finite(relative) || !finite(frame) || !finite(visible)) return std::nullopt;
  if (relative.width > visible.width || relative.height > visible.height) return std::nullopt;
  CouchRect placed = relative;
  placed.x += frame.x;
  placed.y += frame.y;
  // Pulls the window inside the visible area. With screen and visible area both spanning 1920 to
  // 3840, a saved x of 1500 and a width of 800 give 3420, cut to 3040. The size check above keeps
  // the upper limit from falling below visible.x.
  placed.x = std::min(std::max(placed.x, visible.x), visible.maxX() - placed.width);
  placed.y = std::min(std::max(placed.y, visible.y), visible.maxY() - placed.height);
  return placed;
}

CouchLeave CouchLeave::decide(bool entered, bool moved, const std::optional<CouchSavedFrame>& saved,
                              const std::map<std::uint32_t, CouchScreen>& screens) {
  if (moved && saved && !screens.empty()) {
    // The saved display may be gone by now; the result is then the same as if nothing had moved.
    if (auto screen = screens.find(saved->display); screen != screens.end()) {
      std::optional<CouchRect> frame;
      // The frame stays empty when entered is false, none was saved, or it no longer fits; Restore
      // then still names the display.
      if (entered && saved->frame) frame = screen->second.place(*saved->frame);
      return {Restore{frame, saved->display, !entered}};
    }
  }
  if (entered) return {ExitFullScreen{}};
  return {Nothing{}};
}

}  // namespace ombrel
