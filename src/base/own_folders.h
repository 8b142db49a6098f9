// Opens a folder the app cleans or fills at a fixed place as the app's own: every step below
// the data root (or, for a folder elsewhere, the folder itself) is refused when it is a link,
// another user's or not a plain folder, so listing, pruning and writing through the handle
// never reach the player's files.
#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/file_handle.h"
#include "platform/own_folder.h"

namespace ombrel::Paths {

// A folder of the data root goes through DataFolders::openPath (refused when no row holds it).
std::optional<FileHandle> ownFolder(const std::filesystem::path& folder, OwnFile::Create create,
                                    std::error_code& error);

}  // namespace ombrel::Paths
