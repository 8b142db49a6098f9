// A game's settings as the player set them, as a tuning profile sets them, and merged: what
// a launch compiles into the engine's configuration and what the interface shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_text.h"
#include "base/environment_map.h"

namespace ombrel {

// MetalFX upscaling.
enum class Upscaling { off, quality, balanced, performance };

template <>
struct EnumText<Upscaling> {
  static constexpr std::array cases{
      std::pair{Upscaling::off, "off"}, std::pair{Upscaling::quality, "quality"},
      std::pair{Upscaling::balanced, "balanced"}, std::pair{Upscaling::performance, "performance"}};
};

namespace upscaling {
constexpr const std::array<Upscaling, 4>& allCases() { return ombrel::allCases<Upscaling>(); }
constexpr std::optional<Upscaling> fromRaw(std::string_view text) {
  return enumFromRaw<Upscaling>(text);
}
// The English title; the interface translates it.
std::string title(Upscaling upscaling);
}  // namespace upscaling

void to_json(nlohmann::json& json, Upscaling upscaling);
// Throws DecodingError for a value that is no raw value text.
void from_json(const nlohmann::json& json, Upscaling& upscaling);

using StringMap = std::map<std::string, std::string>;

// What the player set for one game; an absent value leaves the profile's value in force.
struct GameSettings {
  std::optional<bool> rawMouse;
  std::optional<bool> gameMode;
  std::optional<bool> performanceHUD;
  std::optional<bool> hideDX12;
  std::optional<bool> fullscreenCanvas;
  std::optional<std::string> canvasSize;
  std::optional<std::string> arguments;
  std::optional<bool> commandAsControl;
  std::optional<EnvironmentMap> environment;
  std::optional<StringMap> dxmt;
  std::optional<std::int64_t> frameRateLimit;  // 0: no limit
  std::optional<bool> capOnBattery;
  std::optional<bool> lowLatency;
  std::optional<std::int64_t> cpuLimit;  // 0: no limit
  std::optional<bool> largeAddressAware;
  std::optional<Upscaling> upscaling;
  std::optional<bool> tryDirectX12;
  std::optional<bool> leftOptionAlt;
  std::optional<bool> rawClicks;
  std::optional<bool> metalfxDLSS;
  // The version of the MetalFX-for-DLSS confirmation the player gave.
  std::optional<std::int64_t> metalfxDLSSConfirmed;
  std::optional<bool> voice;
  std::optional<bool> frameGeneration;
  std::optional<std::vector<std::string>> modLoaders;

  // What a tuning profile sets for its game; the initial values are the standard defaults
  // for a game without a profile.
  struct Defaults {
    bool rawMouse = false;
    bool gameMode = true;
    bool performanceHUD = false;
    bool hideDX12 = true;
    bool fullscreenCanvas = false;
    bool commandAsControl = false;
    StringMap dxmt = {{"d3d11.shaderCompilerThreads", "8"},
                      {"d3d11.shaderCompilerNormalPriority", "True"}};
    std::optional<std::int64_t> frameRateLimit;
    bool capOnBattery = false;
    bool lowLatency = false;
    std::optional<std::int64_t> cpuLimit;
    bool largeAddressAware = false;
    Upscaling upscaling = Upscaling::off;
    bool tryDirectX12 = false;
    bool leftOptionAlt = true;
    bool rawClicks = false;
    bool metalfxDLSS = false;
    bool voice = false;
    bool frameGeneration = false;

    bool operator==(const Defaults&) const = default;
  };

  // True when nothing is set; a value set to false, 0 or empty counts as set.
  bool isEmpty() const;

  // The player confirmed MetalFX in place of DLSS, in its current version.
  void confirmMetalFXDLSS();

  bool operator==(const GameSettings&) const = default;
};

// The merge of a player's settings over a profile's defaults, with a value for everything.
struct EffectiveSettings {
  bool rawMouse = false;
  bool gameMode = false;
  bool performanceHUD = false;
  bool hideDX12 = false;
  bool fullscreenCanvas = false;
  std::optional<std::string> canvasSize;
  std::string arguments;
  bool commandAsControl = false;
  EnvironmentMap environment;
  StringMap dxmt;
  std::optional<std::int64_t> frameRateLimit;  // absent: no limit
  bool capOnBattery = false;
  bool lowLatency = false;
  std::optional<std::int64_t> cpuLimit;  // absent: no limit
  bool largeAddressAware = false;
  Upscaling upscaling = Upscaling::off;
  bool tryDirectX12 = false;
  bool leftOptionAlt = false;
  bool rawClicks = false;
  bool metalfxDLSS = false;
  bool voice = false;
  bool frameGeneration = false;
  std::vector<std::string> modLoaders;

  // Every value the player set wins; dxmt options are combined, the player's winning per
  // key; a limit of 0 means none; MetalFX in place of DLSS holds only once the player has
  // confirmed its current version.
  static EffectiveSettings merge(const GameSettings::Defaults& defaults,
                                 const GameSettings& settings = GameSettings());

  bool operator==(const EffectiveSettings&) const = default;
};

// Writes the fields that are set. Reading needs a JSON object (else DecodingError) and
// reads each key on its own: a missing, null or ill-typed value leaves only that field
// absent; unknown keys are ignored.
void to_json(nlohmann::json& json, const GameSettings& settings);
void from_json(const nlohmann::json& json, GameSettings& settings);

// Writes every key, the two limits only when present. Reading is strict: every key but
// the two limits is required, and anything missing or ill-typed throws DecodingError.
void to_json(nlohmann::json& json, const GameSettings::Defaults& defaults);
void from_json(const nlohmann::json& json, GameSettings::Defaults& defaults);

}  // namespace ombrel

template <>
struct std::hash<ombrel::GameSettings> {
  std::size_t operator()(const ombrel::GameSettings& settings) const noexcept;
};

template <>
struct std::hash<ombrel::GameSettings::Defaults> {
  std::size_t operator()(const ombrel::GameSettings::Defaults& defaults) const noexcept;
};

template <>
struct std::hash<ombrel::EffectiveSettings> {
  std::size_t operator()(const ombrel::EffectiveSettings& settings) const noexcept;
};
