// Names made from a game's program and title: the program's name without ".exe" where it
// can name a file, the identifier that keys its caches and clips, and the title as a
// shortcut shows it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/brand.h"

namespace ombrel::ProgramNames {

// The identifier prefix of game programs, from the product's identifier.
inline const std::string identifierPrefix = std::string(Brand::bundleID) + ".game.";
// UTF-8 bytes of a program's name without ".exe".
inline constexpr std::size_t maxNameBytes = 200;
// Characters of a display name.
inline constexpr std::size_t maxTitleLength = 80;

// The exe name without a final ".exe" in any letter case; nullopt for an empty name, one
// holding a zero byte, "/" or "\", one that begins with "." or is longer than maxNameBytes.
std::optional<std::string> executableName(std::string_view exeName);
// The exe name without ".exe", with A-Z lower-cased, a-z and 0-9 kept and every other
// character turned into "-".
std::string identifierSuffix(std::string_view exeName);
// identifierPrefix followed by identifierSuffix().
std::string identifier(std::string_view exeName);
// The title with line and paragraph separators and control characters made blanks,
// trimmed, cut to maxTitleLength characters and trimmed again.
std::string displayName(std::string_view title);

}  // namespace ombrel::ProgramNames
