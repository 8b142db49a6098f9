// The rules a graphics-layer option must follow before it may reach the engine's dxmt.conf:
// shared by the tuning-profile reader, the settings sheet and the graphics configuration.
#pragma once

#include <string_view>

namespace ombrel::EngineSettingsCompiler {

// True for "d3d11.", "d3d10.", "dxgi." or "dxmt." (letter case counting) followed by one
// or more ASCII letters and digits, so a key can never open a second section or line.
bool isConfigKey(std::string_view key);

// True for 1 to 64 ASCII letters, digits, "_", "." and "-".
bool isPlainName(std::string_view text);

}  // namespace ombrel::EngineSettingsCompiler
