// A random (version 4) UUID: the identity of user-added games and of Mach-O builds.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ombrel {

// A random (version 4) UUID.
struct UUID {
  std::array<std::uint8_t, 16> bytes{};

  static UUID random();
  // The standard 36-character form in lower case.
  std::string lowercasedText() const;

  bool operator==(const UUID&) const = default;
};

}  // namespace ombrel
