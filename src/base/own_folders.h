// Opens a folder the app cleans or fills at a fixed place as the app's own: every step below
// the data root (or, for a folder elsewhere, the folder itself) is refused when it is a link,
// another user's or not a plain folder, so listing, pruning and writing through the handle
// never reach the player's files.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/atomic_write.h"
#include "platform/file_handle.h"
#include "platform/own_folder.h"

namespace ombrel::Paths {

// A folder of the data root goes through DataFolders::openPath (refused when no row holds it).
std::optional<FileHandle> ownFolder(const std::filesystem::path& folder, OwnFile::Create create,
                                    std::error_code& error);

// Writes the file crash-safe through its folder, opened (and made) as DataFolders::openPath
// opens it: a link or another user's folder in the folder's place is refused, never written
// through. Throws std::filesystem::filesystem_error.
void writeOwnFile(const std::filesystem::path& file, std::string_view bytes,
                  const AtomicWrite::Options& options = {});

// Removes the entry (a file, a link itself, or a folder with everything below it) through its
// folder, opened as ownFolder opens it: a link or another user's folder in the folder's place is
// refused, never removed through. A missing entry or folder counts as done.
bool removeOwnEntry(const std::filesystem::path& entry, std::error_code& error);

}  // namespace ombrel::Paths
