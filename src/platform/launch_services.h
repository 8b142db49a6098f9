// The system's register of apps, which must know an app before the system treats it as one
// (Game Mode looks an app up there).
#pragma once

#include <cstdint>
#include <filesystem>

namespace ombrel::LaunchServices {

// Registers the app bundle, updating an older registration; returns the system's status,
// 0 when it was accepted. Linux keeps no such register: every app is accepted as it is.
std::int32_t registerApp(const std::filesystem::path& app);

}  // namespace ombrel::LaunchServices
