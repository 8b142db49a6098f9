// The physical controls of a game controller, which of them one controller has and how
// each is drawn and named, and a snapshot of its sticks, triggers and pressed buttons.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "controllers/couch_glyphs.h"

namespace ombrel {

enum class ControllerControl {
  a, b, x, y,
  leftShoulder, rightShoulder, leftTrigger, rightTrigger, leftStick, rightStick,
  dpadUp, dpadDown, dpadLeft, dpadRight, menu,
  options, home, share, touchpad,
  paddle1, paddle2, paddle3, paddle4,
};

namespace ControllerControls {
inline constexpr std::size_t count = 23;
const std::array<ControllerControl, count>& allCases();
std::string_view rawValue(ControllerControl control);
std::optional<ControllerControl> fromRaw(std::string_view raw);
// The short printed mark: "A", "LB", "↑", "☰", "P1", …
std::string_view mark(ControllerControl control);
// "A", "Left shoulder", "D-pad up", …
std::string name(ControllerControl control);
}  // namespace ControllerControls

struct ControllerLayout {
  std::map<ControllerControl, CouchGlyph> glyphs;

  // The fifteen controls from A to Menu, each named without a symbol.
  static const ControllerLayout& standard();

  bool has(ControllerControl control) const { return glyphs.contains(control); }
  // The layout's glyph, or a plain one with the control's name.
  CouchGlyph glyph(ControllerControl control) const;

  bool operator==(const ControllerLayout&) const = default;
};

struct StickPosition {
  static constexpr float deadZone = 0.1f;
  float x = 0;
  float y = 0;  // positive upwards

  static constexpr StickPosition centered() { return {0, 0}; }

  // The distance from the centre, at most 1.
  float magnitude() const;
  // "Centered", or the direction and how far it is pushed ("Up left, 40%").
  std::string text() const;
  // Both axes to hundredths, halves away from zero.
  StickPosition rounded() const;

  bool operator==(const StickPosition&) const = default;
};

struct ControllerState {
  std::set<ControllerControl> pressed;
  float leftTrigger = 0;
  float rightTrigger = 0;
  StickPosition leftStick;
  StickPosition rightStick;

  // Nothing pressed, triggers at 0, sticks centred.
  static ControllerState neutral() { return {}; }

  bool isPressed(ControllerControl control) const { return pressed.contains(control); }
  // A trigger's pull; 1 or 0 for every other control.
  float value(ControllerControl control) const;
  // "40%", "Up, 100%, pushed in", "Pressed", "Not pressed".
  std::string text(ControllerControl control) const;

  bool operator==(const ControllerState&) const = default;
};

// To hundredths, halves away from zero.
float roundedToHundredths(float value);

}  // namespace ombrel
