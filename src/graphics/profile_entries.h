// The entries one game gets in its section of the graphics layer's profile: the layer's
// defaults the app always turns on, the player's own options after the key and value rules,
// and what the game's settings and the engine's features call for (frame-rate cap, frame
// latency, spatial upscaling, frame generation, MetalFX upscaling for DLSS games, the
// full-screen canvas).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine_setting_rules.h"
#include "core/game_settings.h"
#include "core/preferences.h"
#include "engine/engine_features.h"

namespace ombrel {

struct Game;

namespace EngineSettingsCompiler {

using Entries = std::map<std::string, std::string>;
// The size to use on the display for a canvas size.
using Fit = std::function<Resolution(std::int64_t width, std::int64_t height)>;

inline constexpr std::int64_t batteryFrameRateCap = 60;
inline constexpr Resolution minimumCanvas{640, 480};

// The eight entries written when defaults are asked for.
const Entries& defaultEntries();
// Keys the player may not set: the device identity keys, then the MetalFX keys.
const std::vector<std::string>& deviceIdentityKeys();

Resolution identityFit(std::int64_t width, std::int64_t height);

// "1.5", "1.7", "2.0", or the empty text for off.
std::string factorText(Upscaling upscaling);

// An optional sign, then digits only, within 64 bits.
std::optional<std::int64_t> decimalInteger(std::string_view text);

// A new section's entries for the game's settings: defaults when asked for, the player's
// options, the timing entries, and the canvas when the full-screen canvas is on.
Entries sectionEntries(const EffectiveSettings& settings, std::int64_t canvasWidth,
                       std::int64_t canvasHeight, bool onBattery, const EngineFeatures& features,
                       bool includeDefaults, const Fit& fit = identityFit);
// Frame rate, latency, upscaling, frame generation and MetalFX entries.
Entries timingEntries(const EffectiveSettings& settings,
                      std::optional<std::int64_t> profileFrameRate, bool onBattery,
                      const EngineFeatures& features);
// None, or the two spatial-upscaling entries; upscaling is active when there are some.
Entries upscalingEntries(Upscaling upscaling, const EngineFeatures& features);
// The game's canvas: the player's size through the fit, else the bottle's, then scaled down
// when upscaling is active.
Resolution canvas(const EffectiveSettings& settings, std::int64_t width, std::int64_t height,
                  const EngineFeatures& features, const Fit& fit = identityFit);
// "2560x1440" (any letter case, empty pieces dropped), 320 to 16384 wide and 200 to 16384
// high.
std::optional<Resolution> canvasSize(std::string_view text);
// Shrunk by the factor but never below 640 x 480 and never grown; both sides even.
std::optional<Resolution> upscaledCanvas(std::int64_t width, std::int64_t height,
                                         Upscaling upscaling);

Entries playerEntries(const StringMap& options);
// The device identity and MetalFX keys, without regard to case. The key and value rules
// themselves are core/engine_setting_rules.h.
bool isManagedKey(std::string_view key);

}  // namespace EngineSettingsCompiler

}  // namespace ombrel
