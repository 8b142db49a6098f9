// A game's settings that differ from their defaults, as the short lines each play's record
// and run report carry: "Frame rate limit: 60", "Upscaling: Quality". The names and value texts
// are stored data that later versions compare as text, so they never change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compat/game_setting_key.h"
#include "core/game_settings.h"


namespace ombrel::RunSettingsSummary {

// Lines beyond this many become one "+N more" line.
inline constexpr std::size_t maxLines = 8;

std::vector<std::string> lines(const GameSettingsSnapshot& snapshot);
std::optional<std::string> name(GameSettingKey key);
std::optional<std::string> value(GameSettingKey key, const GameSettingValue& value,
                                 const GameSettingsSnapshot& snapshot);
std::string moreLine(std::size_t count);
// N of a "+N more" line with N above 0; none for any other line.
std::optional<std::int64_t> moreCount(const std::string& line);
std::string upscalingName(Upscaling upscaling);

}  // namespace ombrel::RunSettingsSummary
