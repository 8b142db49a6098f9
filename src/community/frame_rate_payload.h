// One anonymous record of how a Steam game ran on this machine, the settings it ran under,
// and the constants every step of frame-rate sharing goes by.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "base/date.h"
#include "compat/game_page_facts.h"
#include "core/game.h"
#include "core/game_library.h"
#include "engine/engine_features.h"
#include "model/frame_rate_sharing.h"

namespace ombrel {

namespace FrameRateRules {
inline constexpr double minimumSeconds = 300;
inline constexpr double shareInterval = 86'400;
inline constexpr double pendingLifetime = 604'800;
inline constexpr double forgetRetry = 3'600;
inline constexpr std::int64_t minimumPlayers = 3;
inline constexpr std::int64_t maximumRate = 1000;
inline constexpr std::int64_t maximumHitches = 1'000'000;
inline constexpr double runEndTolerance = 120;

bool mayShare(const std::optional<Date>& lastSent, const Date& now);
// 1 to 1000, rounded half away from zero; none outside [0.5, 1000.5) or not finite.
std::optional<std::int64_t> wholeRate(double rate);
}  // namespace FrameRateRules

namespace FrameRateConditionsRules {
std::string_view rawValue(FrameRateConditions::Upscaling upscaling);
std::optional<FrameRateConditions::Upscaling> upscalingFromRaw(std::string_view text);
// The conditions a launch of the game runs under, read from the entries its graphics
// profile section gets with a 1920 by 1080 canvas.
FrameRateConditions ofLaunch(const Game& game, const GameLibrary& library, bool onBattery,
                             const EngineFeatures& features);
nlohmann::json toJSON(const FrameRateConditions& conditions);
// Throws DecodingError.
FrameRateConditions fromJSON(const nlohmann::json& value);
}  // namespace FrameRateConditionsRules

struct FrameRatePayload {
  std::int64_t appID = 0;
  std::string chip{};
  std::optional<std::int64_t> memoryGB{};
  std::string macOS{};
  std::string engine{};
  std::int64_t played = 0;
  std::int64_t fps = 0;
  std::optional<std::int64_t> low1{};
  std::optional<std::int64_t> hitches{};
  std::int64_t frameLimit = 0;
  FrameRateConditions::Upscaling upscaling = FrameRateConditions::Upscaling::off;
  bool frameGeneration = false;
  bool lowLatency = false;
  std::optional<std::int64_t> width{};
  std::optional<std::int64_t> height{};

  bool operator==(const FrameRatePayload&) const = default;

  // None when the play may not be shared.
  static std::optional<FrameRatePayload> make(const RunContext& context,
                                              const FrameRateConditions& conditions,
                                              const LastRun& lastRun);
  nlohmann::json jsonObject() const;
  // Throws DecodingError when a required key is missing or of another kind.
  static FrameRatePayload fromJSON(const nlohmann::json& value);
};

}  // namespace ombrel
