// Folder creation with explicit permissions, and the removal and tightening of whole trees.
#pragma once

#include <filesystem>
#include <system_error>

namespace ombrel {

// Creates `folder` and any missing folders above it, each new one with `permissions`
// (before the umask); folders that exist are left as they are. Throws
// std::filesystem::filesystem_error with the failing folder and the system's error, so
// folders made before a failure stay.
void makeFolders(const std::filesystem::path& folder,
                 std::filesystem::perms permissions = std::filesystem::perms::owner_all);

// Removes the item and, for a folder, everything in it, like std::filesystem::remove_all,
// but first gives the owner read, write and search permission on every folder in the tree,
// so a read-only folder (as an archive may unpack one) can't keep its contents. Links are
// removed, never followed. Returns the number of items removed; the first failure is left
// in `error` and the rest of the tree stays.
std::uintmax_t removeTree(const std::filesystem::path& item, std::error_code& error);

// Takes group and world write permission from the folder and everything in it. Links are
// left alone (their own mode means nothing) and never followed. Returns false when an item
// could not be changed or the tree could not be walked.
bool removeSharedWrite(const std::filesystem::path& folder);

}  // namespace ombrel
