// Reading a whole file into memory, up to a cap the caller chooses, for the readers that
// parse a file at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace ombrel {

// The file's bytes when it holds at most `cap` of them. Absent, with `error` set, when the
// file can't be opened or read, is a folder (EISDIR) or holds more (EFBIG). The file is opened
// without blocking, so a FIFO at the path can't hang the caller.
// A file of the app's own below the data root is read only when it is a plain file of this
// user (a link at its name fails with ELOOP, a FIFO or device with EINVAL, another user's file
// with EPERM), and in a folder of the data root's table (base/data_folders.h) only when no
// folder on its way is a link. Files elsewhere, and in Wine's tree of a bottle, are foreign:
// links to them are followed as the player or Wine made them.
std::optional<std::string> readWholeFileText(const std::filesystem::path& path, std::uint64_t cap,
                                             std::error_code& error);
// The same without the reason. "Text" names the container: the bytes are not decoded.
std::optional<std::string> readWholeFileText(const std::filesystem::path& path, std::uint64_t cap);
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path,
                                                       std::uint64_t cap);

}  // namespace ombrel
