// Folders of the app's own at fixed places (logs, downloads, staging): listed, emptied and filled
// through a held descriptor, so a folder swapped for a link to the player's files is refused
// rather than followed, and nothing outside the app's folders is deleted or changed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_handle.h"
#include "platform/own_file.h"

namespace ombrel::OwnFile {

enum class Create { no, yes };

// Opens root / relative. root is reached as given (a data root may sit on another disk behind a
// link); each folder below it is opened without following a link and only when it is this
// user's plain folder (ELOOP for a link, ENOTDIR for anything else, EPERM for another user's).
// With Create::yes missing folders are made with mode 0700.
// With Mounts::refuse a folder below root that is a mount point is refused too (EXDEV).
std::optional<FileHandle> openFolderBelow(const std::filesystem::path& root,
                                          const std::filesystem::path& relative, Create create,
                                          std::error_code& error, Mounts mounts = Mounts::cross);

// The same below an already opened folder.
std::optional<FileHandle> openFolderWithin(const FileHandle& base,
                                           const std::filesystem::path& relative, Create create,
                                           std::error_code& error, Mounts mounts = Mounts::cross);

struct FolderEntry {
  enum class Kind { file, folder, link, other };
  std::string name;
  Kind kind = Kind::other;
  std::uint64_t size = 0;
  // Last change of the contents, in nanoseconds since 1970.
  std::int64_t modifiedNanoseconds = 0;
  nlink_t links = 0;
  uid_t owner = 0;
};

// The entries of an opened folder (without "." and ".."), described without following links.
std::optional<std::vector<FolderEntry>> list(const FileHandle& folder, std::error_code& error);

// The same, with none when the folder can't be listed.
std::vector<FolderEntry> entries(const FileHandle& folder);

// Removes name inside folder: a file or a link itself, or a folder with everything below it;
// a link met on the way is removed, never followed. ENOENT counts as done.
bool removeAt(const FileHandle& folder, std::string_view name, std::error_code& error);

// Removes everything inside folder, keeping the folder.
bool empty(const FileHandle& folder, std::error_code& error);

// Makes mode the folder's permission bits.
bool setMode(const FileHandle& folder, mode_t mode, std::error_code& error);

// Whether name inside folder is still the held folder, not a link or another folder put in its
// place since it was opened.
bool isAt(const FileHandle& folder, std::string_view name, const FileHandle& held);

}  // namespace ombrel::OwnFile
