// A game's compatibility verdict with its evidence: what a scan of its programs found, the
// anti-cheat systems it uses, and when the scan ran. Stored inside other JSON files (above
// all library.json), so reading one never fails on a single field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/enum_text.h"

namespace ombrel {

// Declaration order is the order of the cases everywhere they are listed.
enum class CompatVerdict {
  shouldRun,
  likely,
  slower,
  mayRun,
  onlineMayFail,
  mayNotRun,
  notYet,
  wontRun,
  unknown
};

enum class CompatConfidence { high, medium, low };

enum class GraphicsAPI { d3d8, d3d9, ddraw, d3d10, d3d11, d3d12, vulkan, opengl };

// How an anti-cheat system behaves under Wine.
enum class AntiCheatKind { blocksWine, linuxOptIn, unknownOnMac, harmless };

// The raw values are the case names.
template <>
struct EnumText<CompatVerdict> {
  static constexpr std::array cases{std::pair{CompatVerdict::shouldRun, "shouldRun"},
                                    std::pair{CompatVerdict::likely, "likely"},
                                    std::pair{CompatVerdict::slower, "slower"},
                                    std::pair{CompatVerdict::mayRun, "mayRun"},
                                    std::pair{CompatVerdict::onlineMayFail, "onlineMayFail"},
                                    std::pair{CompatVerdict::mayNotRun, "mayNotRun"},
                                    std::pair{CompatVerdict::notYet, "notYet"},
                                    std::pair{CompatVerdict::wontRun, "wontRun"},
                                    std::pair{CompatVerdict::unknown, "unknown"}};
};

template <>
struct EnumText<CompatConfidence> {
  static constexpr std::array cases{std::pair{CompatConfidence::high, "high"},
                                    std::pair{CompatConfidence::medium, "medium"},
                                    std::pair{CompatConfidence::low, "low"}};
};

template <>
struct EnumText<GraphicsAPI> {
  static constexpr std::array cases{
      std::pair{GraphicsAPI::d3d8, "d3d8"},     std::pair{GraphicsAPI::d3d9, "d3d9"},
      std::pair{GraphicsAPI::ddraw, "ddraw"},   std::pair{GraphicsAPI::d3d10, "d3d10"},
      std::pair{GraphicsAPI::d3d11, "d3d11"},   std::pair{GraphicsAPI::d3d12, "d3d12"},
      std::pair{GraphicsAPI::vulkan, "vulkan"}, std::pair{GraphicsAPI::opengl, "opengl"}};
};

template <>
struct EnumText<AntiCheatKind> {
  static constexpr std::array cases{std::pair{AntiCheatKind::blocksWine, "blocksWine"},
                                    std::pair{AntiCheatKind::linuxOptIn, "linuxOptIn"},
                                    std::pair{AntiCheatKind::unknownOnMac, "unknownOnMac"},
                                    std::pair{AntiCheatKind::harmless, "harmless"}};
};

namespace compat_verdict {
constexpr const std::array<CompatVerdict, 9>& allCases() {
  return ombrel::allCases<CompatVerdict>();
}
constexpr std::optional<CompatVerdict> fromRaw(std::string_view text) {
  return enumFromRaw<CompatVerdict>(text);
}
}  // namespace compat_verdict

namespace compat_confidence {
constexpr const std::array<CompatConfidence, 3>& allCases() {
  return ombrel::allCases<CompatConfidence>();
}
constexpr std::optional<CompatConfidence> fromRaw(std::string_view text) {
  return enumFromRaw<CompatConfidence>(text);
}
}  // namespace compat_confidence

namespace graphics_api {
constexpr const std::array<GraphicsAPI, 8>& allCases() { return ombrel::allCases<GraphicsAPI>(); }
constexpr std::optional<GraphicsAPI> fromRaw(std::string_view text) {
  return enumFromRaw<GraphicsAPI>(text);
}
}  // namespace graphics_api

namespace anti_cheat_kind {
constexpr const std::array<AntiCheatKind, 4>& allCases() {
  return ombrel::allCases<AntiCheatKind>();
}
constexpr std::optional<AntiCheatKind> fromRaw(std::string_view text) {
  return enumFromRaw<AntiCheatKind>(text);
}
}  // namespace anti_cheat_kind

// An anti-cheat system by its display name. Any name is accepted, also ones the table of
// known systems lacks; names compare exactly, letter case included.
struct AntiCheat {
  using Kind = AntiCheatKind;

  std::string rawValue;

  // The kind of a known name; any other name (a known one in other letter case included)
  // is unknownOnMac.
  Kind kind() const;

  static const AntiCheat& easyAntiCheat();
  static const AntiCheat& battlEye();
  static const AntiCheat& riotVanguard();
  static const AntiCheat& ricochet();
  static const AntiCheat& antiCheatExpert();
  static const AntiCheat& faceit();
  static const AntiCheat& eaJavelin();
  static const AntiCheat& hyperion();
  static const AntiCheat& mhyprot();
  static const AntiCheat& nProtectGameGuard();
  static const AntiCheat& xigncode3();
  static const AntiCheat& neteaseAntiCheat();
  static const AntiCheat& nexonGameSecurity();
  static const AntiCheat& equ8();
  static const AntiCheat& vac();
  static const AntiCheat& warden();
  static const AntiCheat& punkBuster();

  bool operator==(const AntiCheat&) const = default;
  auto operator<=>(const AntiCheat&) const = default;
};

struct CompatReport {
  using Verdict = CompatVerdict;
  using Confidence = CompatConfidence;

  // The program key of a report on the installed folder as a whole.
  static constexpr std::string_view installedProgramKey = "installed";

  Verdict verdict = Verdict::unknown;
  Confidence confidence = Confidence::low;
  std::set<GraphicsAPI> apis{};
  // The program that draws the game is a 32-bit image.
  bool is32Bit = false;
  bool dx12Only = false;
  // Those the compatibility database lists, then those found only by file markers.
  std::vector<AntiCheat> antiCheats{};
  // The folder holds the DLSS runtime library.
  bool dlss = false;
  bool hasMacVersion = false;
  // Short English lines, in the order they were found.
  std::vector<std::string> evidence{};
  // Scanner generation × 100,000,000 + database revision; 0 when no database took part.
  std::int64_t scannerVersion = 0;
  Date scannedAt = Date{-Date::kReferenceOffset};  // 1970-01-01T00:00:00Z
  // Which of the game's programs the report describes; callers set it.
  std::optional<std::string> programKey{};

  bool operator==(const CompatReport&) const = default;
};

// Strict forms for a bare value: the raw value text; reading anything else throws
// DecodingError.
void to_json(nlohmann::json& json, CompatVerdict verdict);
void from_json(const nlohmann::json& json, CompatVerdict& verdict);
void to_json(nlohmann::json& json, CompatConfidence confidence);
void from_json(const nlohmann::json& json, CompatConfidence& confidence);
void to_json(nlohmann::json& json, GraphicsAPI api);
void from_json(const nlohmann::json& json, GraphicsAPI& api);

// A bare JSON text; reading anything else throws DecodingError.
void to_json(nlohmann::json& json, const AntiCheat& antiCheat);
void from_json(const nlohmann::json& json, AntiCheat& antiCheat);

// Writes every key, "programKey" only when present; the scan time is a number of seconds
// since 2001-01-01. Reading takes each key on its own, and a key that is missing, null or of
// the wrong kind gives the field's default; only a value that is no JSON object throws
// DecodingError.
void to_json(nlohmann::json& json, const CompatReport& report);
void from_json(const nlohmann::json& json, CompatReport& report);

}  // namespace ombrel

template <>
struct std::hash<ombrel::AntiCheat> {
  std::size_t operator()(const ombrel::AntiCheat& antiCheat) const noexcept {
    return std::hash<std::string>{}(antiCheat.rawValue);
  }
};

template <>
struct std::hash<ombrel::CompatReport> {
  std::size_t operator()(const ombrel::CompatReport& report) const noexcept;
};
