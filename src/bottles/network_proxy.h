// Whether a bottle's Windows programs keep the engine's automatic proxy detection, or get
// Internet Settings for a direct connection without it. Detection stays when the player asked
// for it for the bottle or when the computer finds its proxy automatically.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "bottles/registry_file.h"
#include "platform/system_proxy.h"

namespace ombrel::NetworkProxy {

inline constexpr std::string_view key =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
    "Settings\\Connections";
inline constexpr std::string_view valueName = "DefaultConnectionSettings";

// The computer's current settings find a proxy automatically.
bool macFindsProxy(const SystemProxy& proxy);
bool macFindsProxy();
// Auto-discovery, else automatic configuration, is a number equal to 1.
bool findsProxy(const ProxySettings& settings);

// 64 bytes, sixteen 32-bit little-endian numbers: layout version 70, change counter 0, flags
// (1 direct; 9 with automatic detection), three empty lengths and ten zeros.
std::vector<std::uint8_t> settings(bool autoDetect);

// With auto-detect: empty (the engine's settings stay); without: the direct-connection value.
RegistryFile registryFile(bool autoDetect);

}  // namespace ombrel::NetworkProxy
