// Which environment variables may go into a game's own environment file, which the engine
// applies to the game's program. Only a fixed set of names is allowed, so nothing from a
// catalog or a setting can change how Wine itself or the loader behaves.
#pragma once

#include <array>
#include <string_view>

namespace ombrel::GameEnvironment {

inline constexpr std::array<std::string_view, 5> allowedNames = {
    "DXMT_DISPLAY_LOG", "MTL_DEBUG_LAYER", "WINENCPU", "WINE_LARGE_ADDRESS_AWARE",
    "ROSETTA_ADVERTISE_AVX"};

inline constexpr std::array<std::string_view, 5> allowedPrefixes = {
    "DXMT_PIPELINE_CACHE_", "MTL_HUD_", "WINEMAC_MOUSELOOK_", "DXMT_CANVAS_",
    "OMBREL_PIPELINE_CACHE_"};

// True for a name of "A"-"Z", "0"-"9" and "_" that is one of the allowed names, or starts
// with an allowed prefix and is longer than it.
bool isAllowedKey(std::string_view key);

// True when the value holds no NUL, line feed or carriage return (the file is one variable
// per line); the empty value passes.
bool isAllowedValue(std::string_view value);

}  // namespace ombrel::GameEnvironment
