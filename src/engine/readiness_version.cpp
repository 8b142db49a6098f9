/*
 * Reads dotted version texts into three numbers, so that the app's and the engine's minimum are
 * compared as numbers and not as text, and the higher one applies.
 */
#include "engine/readiness_version.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace ombrel {

std::string ReadinessVersion::requiredMacOS(const std::string& app,
                                            const std::optional<std::string>& engine) {
  // The chosen text is returned as it was given, the app's on a tie. When the app's doesn't parse,
  // the engine's applies.
  const auto engineVersion = parseVersion(engine);
  if (!engineVersion) return app;
  const auto appVersion = parseVersion(app);
  if (!appVersion) return *engine;
  return isAtLeast(*appVersion, *engineVersion) ? app : *engine;
}

std::optional<SystemVersion> ReadinessVersion::parseVersion(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::vector<std::int64_t> parts;
  std::string_view rest = *text;
  while (true) {
    const auto dot = rest.find('.');
    const std::string_view piece = rest.substr(0, dot);
    std::int64_t value = 0;
    if (piece.empty()) return std::nullopt;
    const auto result = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // from_chars stops at the first character that isn't a digit, so the end test refuses "5b". It
    // reads a minus sign and reports overflow, hence the other two tests.
    if (result.ec != std::errc() || result.ptr != piece.data() + piece.size() || value < 0) {
      return std::nullopt;
    }
    parts.push_back(value);
    if (parts.size() > 3) return std::nullopt;
    if (dot == std::string_view::npos) break;
    // For "26." this leaves an empty rest, which the next turn refuses as an empty piece.
    rest.remove_prefix(dot + 1);
  }
  parts.resize(3, 0);
  return SystemVersion{parts[0], parts[1], parts[2]};
}

std::string ReadinessVersion::versionText(const SystemVersion& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor);
  if (version.patch >= 1) text += "." + std::to_string(version.patch);
  return text;
}

bool ReadinessVersion::isAtLeast(const SystemVersion& version, const SystemVersion& minimum) {
  return version >= minimum;
}

std::optional<SystemVersion> ReadinessVersion::currentMacOS() {
  return SystemFacts::macOSVersion();
}

}  // namespace ombrel
