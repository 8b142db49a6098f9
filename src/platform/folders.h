// Folder creation with explicit permissions.
#pragma once

#include <filesystem>

namespace ombrel {

// Creates `folder` and any missing folders above it, each new one with `permissions`
// (before the umask); folders that exist are left as they are. Throws
// std::filesystem::filesystem_error with the failing folder and the system's error, so
// folders made before a failure stay.
void makeFolders(const std::filesystem::path& folder,
                 std::filesystem::perms permissions = std::filesystem::perms::owner_all);

}  // namespace ombrel
