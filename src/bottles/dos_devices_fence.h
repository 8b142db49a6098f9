// Windows paths of a bottle that belongs to another app, mapped through its drives with every
// step kept inside a fence: links are resolved by the fence, and a path whose resolution
// would leave it maps to nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/scan_fence.h"

namespace ombrel::DosDevices {

// The drive's folder is the first of dosdevices' "x:" and "X:" entries that the fence takes
// as a real folder, else for drive C the bottle's drive_c. Then each part is matched as
// entry() matches, ".." never climbing above the drive's root, and the fence resolves the
// path after every step.
std::optional<std::filesystem::path> hostURL(std::string_view windowsPath,
                                             const std::filesystem::path& bottle,
                                             const ScanFence& fence);

}  // namespace ombrel::DosDevices
