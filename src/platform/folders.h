// Folder creation with explicit permissions, and the tightening of whole trees.
#pragma once

#include <filesystem>
#include <system_error>

#include "platform/file_handle.h"

namespace ombrel {

// Creates `folder` and any missing folders above it, each new one with `permissions`
// (before the umask); folders that exist are left as they are. Throws
// std::filesystem::filesystem_error with the failing folder and the system's error, so
// folders made before a failure stay.
void makeFolders(const std::filesystem::path& folder,
                 std::filesystem::perms permissions = std::filesystem::perms::owner_all);

// Takes group and world write permission from the folder and everything in it, walked through
// the held folder's descriptor. Links are left alone (their own mode means nothing) and never
// followed, and another mount met below (a folder or file bound there) is left as it is.
// Returns false when an item could not be changed, was left, or the tree could not be walked.
bool removeSharedWrite(const FileHandle& folder);
bool removeSharedWrite(const std::filesystem::path& folder);

}  // namespace ombrel
