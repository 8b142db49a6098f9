// The three settings presets (competitive, balanced, battery): what each writes for a game,
// whether one is in effect, and which are worth offering at all.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "base/enum_text.h"
#include "compat/game_setting_key.h"

namespace ombrel {

enum class GameSettingsPreset { competitive, balanced, battery };

template <>
struct EnumText<GameSettingsPreset> {
  static constexpr std::array cases{std::pair{GameSettingsPreset::competitive, "competitive"},
                                    std::pair{GameSettingsPreset::balanced, "balanced"},
                                    std::pair{GameSettingsPreset::battery, "battery"}};
};

namespace game_settings_preset {

// The five keys presets touch: frameRateLimit, capOnBattery, lowLatency, upscaling,
// frameGeneration.
const std::vector<GameSettingKey>& keys();

// What the preset sets, key by key; balanced sets every key back to its default and battery
// leaves upscaling alone.
const GameSettingChanges& values(GameSettingsPreset preset);

// The preset's values for the keys the game shows and the player may change; empty when
// applying it would write nothing.
GameSettingChanges apply(GameSettingsPreset preset, const GameSettingsSnapshot& snapshot);

// The preset writes something, and every key it writes already has the preset's value once
// defaults are resolved.
bool isInEffect(GameSettingsPreset preset, const GameSettingsSnapshot& snapshot);

// Balanced, and competitive and battery where they would change a resolved default; none
// when balanced writes nothing or fewer than two presets are left.
std::vector<GameSettingsPreset> offered(const GameSettingsSnapshot& snapshot);

// The first offered preset in effect.
std::optional<GameSettingsPreset> current(const GameSettingsSnapshot& snapshot);

}  // namespace game_settings_preset

}  // namespace ombrel
