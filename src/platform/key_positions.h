// The keyboard positions the clip shortcut is stored by (the key codes of the ANSI layout
// the preferences keep) and the X keysyms of those keys, one table both ways.
#pragma once

#include <cstdint>
#include <optional>

namespace ombrel::KeyPositions {

// The X keysym of a stored key code; none for a code without a key here.
std::optional<std::uint32_t> keysym(std::uint32_t keyCode);
// The stored key code of an X keysym (either case of a letter); none for another key.
std::optional<std::uint32_t> keyCode(std::uint32_t keysym);

}  // namespace ombrel::KeyPositions
