// The DLLs a player may load beside a game as mod loaders.
#pragma once

#include <string>
#include <vector>

namespace ombrel::ModLoaders {

// Normalises names as a player typed them (trimmed, lower-cased, without ".dll") and keeps
// the known loaders among them, each once, in the fixed order winhttp, version, dinput8,
// winmm. Everything else is dropped.
std::vector<std::string> dllNames(const std::vector<std::string>& names);

}  // namespace ombrel::ModLoaders
