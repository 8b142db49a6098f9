// The DLLs a player may load beside a game as mod loaders.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::ModLoaders {

// The loader DLLs a player may choose, in their fixed order. None of them is a DLL of the
// graphics layer (d3d*, dxgi, winemetal, nvngx, nvapi), which a mod loader must never replace.
inline constexpr std::array<std::string_view, 4> knownNames = {"winhttp", "version", "dinput8",
                                                               "winmm"};

// Normalises names as a player typed them (trimmed, lower-cased, without ".dll") and keeps
// the known loaders among them, each once, in the fixed order winhttp, version, dinput8,
// winmm. Everything else is dropped.
std::vector<std::string> dllNames(const std::vector<std::string>& names);

}  // namespace ombrel::ModLoaders
