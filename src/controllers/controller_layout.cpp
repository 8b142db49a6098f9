/*
 * Gives controls their names and marks, and puts the state of sticks, triggers and buttons into
 * words. One table holds the texts of the controls, and the lookups, the list of cases and the
 * standard layout are drawn from it. The table's order therefore carries meaning and must match
 * the enum. A state's text takes triggers from value(), sticks from their position and the rest
 * from whether they are pressed.
 */
#include "controllers/controller_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/localizer.h"

namespace ombrel {

namespace ControllerControls {

namespace {
struct Row {
  ControllerControl control;
  std::string_view raw;
  std::string_view mark;
  std::string_view name;
};
using C = ControllerControl;
// row() uses the enum's value as the index, so the rows must stand in the enum's order; a
// misplaced row would give a control the texts of another.
constexpr std::array<Row, count> rows{{
    {C::a, "a", "A", "A"},
    {C::b, "b", "B", "B"},
    {C::x, "x", "X", "X"},
    {C::y, "y", "Y", "Y"},
    {C::leftShoulder, "leftShoulder", "LB", "Left shoulder"},
    {C::rightShoulder, "rightShoulder", "RB", "Right shoulder"},
    {C::leftTrigger, "leftTrigger", "LT", "Left trigger"},
    {C::rightTrigger, "rightTrigger", "RT", "Right trigger"},
    {C::leftStick, "leftStick", "LS", "Left stick"},
    {C::rightStick, "rightStick", "RS", "Right stick"},
    {C::dpadUp, "dpadUp", "↑", "D-pad up"},
    {C::dpadDown, "dpadDown", "↓", "D-pad down"},
    {C::dpadLeft, "dpadLeft", "←", "D-pad left"},
    {C::dpadRight, "dpadRight", "→", "D-pad right"},
    {C::menu, "menu", "☰", "Menu"},
    {C::options, "options", "⧉", "Options"},
    {C::home, "home", "⌂", "Home"},
    {C::share, "share", "⇪", "Share"},
    {C::touchpad, "touchpad", "▭", "Touchpad"},
    {C::paddle1, "paddle1", "P1", "Paddle 1"},
    {C::paddle2, "paddle2", "P2", "Paddle 2"},
    {C::paddle3, "paddle3", "P3", "Paddle 3"},
    {C::paddle4, "paddle4", "P4", "Paddle 4"},
}};
const Row& row(ControllerControl control) { return rows[static_cast<std::size_t>(control)]; }
}  // namespace

const std::array<ControllerControl, count>& allCases() {
  static const std::array<ControllerControl, count> cases = [] {
    std::array<ControllerControl, count> all{};
    for (std::size_t i = 0; i < count; ++i) all[i] = rows[i].control;
    return all;
  }();
  return cases;
}

std::string_view rawValue(ControllerControl control) { return row(control).raw; }

std::optional<ControllerControl> fromRaw(std::string_view raw) {
  for (const Row& r : rows) {
    if (r.raw == raw) return r.control;
  }
  return std::nullopt;
}

std::string_view mark(ControllerControl control) { return row(control).mark; }

// The comparison relies on the four face buttons being the first values of the enum.
std::string name(ControllerControl control) {
  // The face-button letters are printed on the pads and stay as they are.
  if (static_cast<int>(control) <= static_cast<int>(C::y)) return std::string(row(control).name);
  return localized(row(control).name, "The name of a controller's control");
}

}  // namespace ControllerControls

const ControllerLayout& ControllerLayout::standard() {
  static const ControllerLayout layout = [] {
    ControllerLayout made;
    for (ControllerControl control : ControllerControls::allCases()) {
      made.glyphs.emplace(control, CouchGlyph{std::nullopt, ControllerControls::name(control)});
      // The break comes after the insertion, so menu is the last control included; options, home,
      // share, the touchpad and the paddles stay out.
      if (control == ControllerControl::menu) break;
    }
    return made;
  }();
  return layout;
}

// A control the layout doesn't list, such as a paddle in the standard one, still gets a glyph with
// its name.
CouchGlyph ControllerLayout::glyph(ControllerControl control) const {
  if (auto found = glyphs.find(control); found != glyphs.end()) return found->second;
  return {std::nullopt, ControllerControls::name(control)};
}

// Halves go away from zero: 0.125 becomes 0.13 and -0.125 becomes -0.13.
float roundedToHundredths(float value) {
  return static_cast<float>(std::round(static_cast<double>(value) * 100) / 100);
}

// Capped because a stick reporting 1 on both axes would have a length of about 1.41, which text()
// would show as 141%.
float StickPosition::magnitude() const {
  return std::min(1.0f, std::sqrt(x * x + y * y));
}

// Positive y is up. With x and y at 0.5 the length is about 0.71 and the angle an eighth of a
// turn, giving "Up right, 71%".
std::string StickPosition::text() const {
  float length = magnitude();
  if (length < deadZone) return localized("Centered", "A controller stick at rest");
  double angle = std::atan2(static_cast<double>(y), static_cast<double>(x));
  long eighth = std::lround(angle / (std::numbers::pi / 4));
  // atan2 also gives negative angles, so the eighths run from -4 to 4 and are wrapped to an index
  // from 0 to 7. Straight down is -2 and becomes 6; -4 and 4 both become 4, "Left".
  eighth = ((eighth % 8) + 8) % 8;
  static constexpr std::array<std::string_view, 8> words{
      "Right", "Up right", "Up", "Up left", "Left", "Down left", "Down", "Down right"};
  std::string word = localized(words[static_cast<std::size_t>(eighth)], "A stick's direction");
  long percent = std::lround(static_cast<double>(length) * 100);
  return localized("%@, %@%", "A stick's direction and how far it's pushed",
                   {word, std::to_string(percent)});
}

StickPosition StickPosition::rounded() const {
  return {roundedToHundredths(x), roundedToHundredths(y)};
}

// For a stick this is 1 when it is pressed in, whatever its direction; only the triggers give
// values in between.
float ControllerState::value(ControllerControl control) const {
  if (control == ControllerControl::leftTrigger) return leftTrigger;
  if (control == ControllerControl::rightTrigger) return rightTrigger;
  return isPressed(control) ? 1.0f : 0.0f;
}

std::string ControllerState::text(ControllerControl control) const {
  switch (control) {
    case ControllerControl::leftTrigger:
    case ControllerControl::rightTrigger: {
      // value() passes the trigger on unclamped, so the limit to 0…1 is applied here; a pull of
      // 0.256 reads as 26%.
      double pull = std::clamp(static_cast<double>(value(control)), 0.0, 1.0);
      return localized("%@%", "A trigger's pull", {std::to_string(std::lround(pull * 100))});
    }
    case ControllerControl::leftStick:
    case ControllerControl::rightStick: {
      const StickPosition& stick = control == ControllerControl::leftStick ? leftStick : rightStick;
      // Pressing a stick doesn't hide its position: at rest and pressed it reads "Centered, pushed
      // in".
      if (!isPressed(control)) return stick.text();
      return localized("%@, pushed in", "A stick's position while it is pressed in",
                       {stick.text()});
    }
    default:
      return isPressed(control) ? localized("Pressed") : localized("Not pressed");
  }
}

}  // namespace ombrel
