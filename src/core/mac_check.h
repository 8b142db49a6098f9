// The facts of this computer that onboarding and the game check show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/enum_text.h"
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
  // Where the system needs no Rosetta: whether Wine's 32-bit half and 32-bit graphics
  // drivers are there (empty where not asked).
  std::optional<bool> wine32{};
  std::optional<bool> graphics32{};

  bool operator==(const MacCheck&) const = default;

  // What the check warns about, in the order shown.
  enum class Warning { rosettaMissing, macOSTooOld, macOSNewerThanTested, lowSpace, lowMemory };

  static constexpr std::int64_t lowMemoryGB = 16;
  // Decimal bytes.
  static constexpr std::int64_t lowSpaceBytes = 60'000'000'000;

  // The check has finished.
  bool isComplete() const { return rosetta.has_value(); }
  // The player may go on from the system step.
  bool ready() const { return rosetta.value_or(false) && macOSSupported; }
  // No memory figure (0) warns about nothing.
  bool lowMemory() const { return memoryGB >= 1 && memoryGB < lowMemoryGB; }
  bool lowSpace() const { return freeBytes && *freeBytes < lowSpaceBytes; }
  std::vector<Warning> warnings() const {
    std::vector<Warning> found;
    if (rosetta == false) found.push_back(Warning::rosettaMissing);
    if (!macOSSupported) found.push_back(Warning::macOSTooOld);
    if (macOSBeta) found.push_back(Warning::macOSNewerThanTested);
    if (lowSpace()) found.push_back(Warning::lowSpace);
    if (lowMemory()) found.push_back(Warning::lowMemory);
    return found;
  }
};

// The raw value is the case name.
template <>
struct EnumText<MacCheck::Warning> {
  static constexpr std::array cases{
      std::pair{MacCheck::Warning::rosettaMissing, "rosettaMissing"},
      std::pair{MacCheck::Warning::macOSTooOld, "macOSTooOld"},
      std::pair{MacCheck::Warning::macOSNewerThanTested, "macOSNewerThanTested"},
      std::pair{MacCheck::Warning::lowSpace, "lowSpace"},
      std::pair{MacCheck::Warning::lowMemory, "lowMemory"},
  };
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
                                check.macOSBeta, check.rosetta, check.freeBytes, check.wine32,
                                check.graphics32);
  }
};
