// The facts of this computer that onboarding and the game check show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/hashing.h"

namespace ombrel {

struct MacCheck {
  std::string chip;
  std::int64_t memoryGB = 0;
  // The system as shown.
  std::string macOS;
  bool macOSSupported = false;
  bool macOSBeta = false;
  // Empty while not yet known.
  std::optional<bool> rosetta;
  std::optional<std::int64_t> freeBytes;

  bool operator==(const MacCheck&) const = default;
};

namespace MacCheckProbe {

// A byte count in whole gibibytes, halves up.
constexpr std::int64_t gigabytes(std::uint64_t bytes) {
  constexpr std::uint64_t half = std::uint64_t{1} << 29;
  constexpr std::uint64_t gib = std::uint64_t{1} << 30;
  return static_cast<std::int64_t>(bytes / gib + ((bytes % gib) >= half ? 1 : 0));
}

}  // namespace MacCheckProbe

}  // namespace ombrel

template <>
struct std::hash<ombrel::MacCheck> {
  std::size_t operator()(const ombrel::MacCheck& check) const noexcept {
    return ombrel::hashing::all(check.chip, check.memoryGB, check.macOS, check.macOSSupported,
                                check.macOSBeta, check.rosetta, check.freeBytes);
  }
};
