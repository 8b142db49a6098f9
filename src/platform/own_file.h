// The one opener for the app's own files at fixed places (logs, keys, locks, part files,
// keychain items). Such a path can be swapped for a link, a FIFO or another user's file by
// anything that can write the folder: an open never follows a link at the last component,
// never waits on a FIFO or a device, and hands back only a regular file of this user that no
// other name shares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_handle.h"

namespace ombrel::OwnFile {

enum class Access { read, readWrite, append };

// What to do when the path holds something other than a regular file of ours (a link, a
// FIFO, a device, a hard-linked file, another user's file).
enum class Foreign {
  refuse,   // fail with ELOOP (link), EPERM (not ours, hard-linked) or EINVAL (not a file)
  replace,  // remove that name and create a fresh, empty file in its place
};

struct Options {
  Access access = Access::read;
  // Creates the file (mode 0600) when nothing is at the path.
  bool create = false;
  Foreign foreign = Foreign::refuse;
  // Empties the file once it is known to be ours.
  bool truncate = false;
};

// Opens path. The descriptor is blocking again once the checks have passed.
std::optional<FileHandle> open(const std::filesystem::path& path, const Options& options,
                               std::error_code& error);

// Opens name inside an already opened folder, so a folder swapped after it was checked is
// not followed. name is one plain component.
std::optional<FileHandle> openAt(const FileHandle& folder, std::string_view name,
                                 const Options& options, std::error_code& error);

// Opens a folder of the app's own (not a link, owned by this user) for openAt.
std::optional<FileHandle> openFolder(const std::filesystem::path& path, std::error_code& error);
// Whether a folder opened may be another mount's (a volume or a bind mount in a folder's
// place): the app's own folders below the data root never are, so there one is refused (EXDEV).
enum class Mounts { cross, refuse };

// The same for the folder name inside an already opened folder, for walks that follow no link.
std::optional<FileHandle> openFolderAt(const FileHandle& folder, std::string_view name,
                                       std::error_code& error, Mounts mounts = Mounts::cross);

// The whole file's bytes through open(), when it holds at most cap of them (EFBIG beyond).
std::optional<std::string> readText(const std::filesystem::path& path, std::uint64_t cap,
                                    std::error_code& error);
std::optional<std::string> readTextAt(const FileHandle& folder, std::string_view name,
                                      std::uint64_t cap, std::error_code& error);

}  // namespace ombrel::OwnFile
