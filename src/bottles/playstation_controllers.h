// The experimental switch that makes PlayStation controllers reach games as Xbox controllers:
// one value under the engine's controller-bus key for Sony's devices.
#pragma once

#include <string>
#include <string_view>

#include "bottles/registry_file.h"

namespace ombrel::ControllerMapping {

inline constexpr std::string_view devicesKey =
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\winebus\\Devices";
// 054C: Sony's USB vendor id.
inline constexpr std::string_view sonyDevicesKey =
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\winebus\\Devices\\054C";

// On: "Hidraw" = dword 0 under the Sony key; off: nothing (an earlier value is left to the
// registry import of bottle-wide keys).
RegistryFile registryFile(bool playStationAsXbox);

// The diagnostics summary line.
std::string summary(bool playStationAsXbox);

}  // namespace ombrel::ControllerMapping
