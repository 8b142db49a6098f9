// The evidence lines of compatibility reports that code tests for, and what is read back
// from them: the Steam DirectX line, the Unreal Engine program, and whether a report turns
// Try DirectX 12 on by default. Lines are compared as whole texts, letter case included.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/compat_report.h"

namespace ombrel {

namespace CompatScanner::Evidence {

inline constexpr std::string_view denuvo = "Steam: uses Denuvo Anti-tamper (DRM)";
inline constexpr std::string_view onlyD3D12Renderer = "d3d12.dll is its only renderer";
inline constexpr std::string_view exportsD3D12SDK = "exports D3D12SDKVersion";
inline constexpr std::string_view unity = "Unity (UnityPlayer.dll)";
inline constexpr std::string_view unrealPrefix = "Unreal Engine (";
inline constexpr std::string_view steamDirectXPrefix = "Steam: DirectX ";
inline constexpr std::string_view anotherRenderer =
    "another program in its folder may draw the game";
inline constexpr std::string_view readWhileUpdating = "read while the store was downloading it";

// "Unreal Engine (" + the program's file name + ")".
std::string unreal(std::string_view programName);
// "Steam: DirectX " + the version in decimal.
std::string steamDirectX(std::int64_t version);

}  // namespace CompatScanner::Evidence

namespace compat_report {

// The scanner generation whose reports may turn DirectX 12 on.
inline constexpr std::int64_t scannerGeneration = 4;

// The Steam apps whose reports may turn DirectX 12 on by their SDK export alone.
const std::set<std::int64_t>& directX12SteamApps();

// The number of the first "Steam: DirectX " line whose rest is a decimal integer.
std::optional<std::int64_t> steamDirectX(const CompatReport& report);

// The text inside the first "Unreal Engine (…)" line with something between the brackets.
std::optional<std::string> unrealProgram(const CompatReport& report);

// Whether a game without a tuning profile of its own starts with Try DirectX 12 on: only
// for a 64-bit, DirectX-12-only report of the current scanner generation, read while the
// store was not updating it, whose only renderer is d3d12.dll with no other program that
// may draw, or, for the listed Steam apps, that exports the SDK marker over a DirectX 11
// program of neither Unity nor Unreal Engine.
bool triesDirectX12ByDefault(const CompatReport& report, std::optional<std::int64_t> steamAppID);

}  // namespace compat_report

}  // namespace ombrel
