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
#include "platform/own_file.h"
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

// The folder a caller names for its own file, held for work through the handle: a folder of
// the data root (or the data root itself) as ownFolder opens it, a link in its place refused;
// a folder outside the data root (the player's, or one a test made) as it is given, links
// followed, since it is the caller's choice. With Create::yes missing folders are made 0700.
std::optional<FileHandle> heldFolder(const std::filesystem::path& folder, OwnFile::Create create,
                                     std::error_code& error);

// Writes the file crash-safe through its folder held as heldFolder holds it (made when
// missing). Throws std::filesystem::filesystem_error.
void writeFileAt(const std::filesystem::path& file, std::string_view bytes,
                 const AtomicWrite::Options& options = {});

// Opens the file through its folder held as heldFolder holds it (made when the options create),
// as OwnFile::openAt opens it.
std::optional<FileHandle> openFileAt(const std::filesystem::path& file,
                                     const OwnFile::Options& options, std::error_code& error);

// Removes the file (or a link itself, never a folder) through its folder held as heldFolder
// holds it; a missing file or folder counts as done.
bool removeFileAt(const std::filesystem::path& file, std::error_code& error);

}  // namespace ombrel::Paths
