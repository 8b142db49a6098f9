// How couch mode labels the buttons that drive it: one glyph per button, the four buttons
// couch mode reads, and the current controller's name with its glyphs.
#pragma once

#include <optional>
#include <string>

namespace ombrel {

struct CouchGlyph {
  // The name of a symbol that draws the button; none when the controller reports none.
  std::optional<std::string> symbol;
  // The button's name in words: drawn when there is no symbol, and spoken.
  std::string name;

  bool operator==(const CouchGlyph&) const = default;
};

struct CouchGlyphs {
  CouchGlyph a;     // primary
  CouchGlyph b;     // back
  CouchGlyph y;     // settings
  CouchGlyph menu;  // menu

  // What the keyboard shows when no controller is current: Return, Esc, the settings
  // shortcut and Esc again.
  static const CouchGlyphs& keyboard();

  bool operator==(const CouchGlyphs&) const = default;
};

struct GamepadInfo {
  std::string name;
  CouchGlyphs glyphs;

  bool operator==(const GamepadInfo&) const = default;
};

}  // namespace ombrel
