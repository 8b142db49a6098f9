// Reading the items of a folder that came from outside (an unpacked engine) by paths that
// came with it: a path may not leave the folder, go through a link, or open anything but a
// regular file, and an open never waits on a FIFO or a device.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_handle.h"

namespace ombrel::ContainedFile {

// A relative path of plain components joined by "/": not empty, no leading "/", and no
// empty, "." or ".." component or zero byte anywhere.
bool isPlainRelativePath(std::string_view path);

// Opens folder/path for reading. Fails with `error` set (and nothing opened) when the path
// is not plain, a folder on the way is a link or no folder, or the item itself is a link
// or anything other than a regular file.
std::optional<FileHandle> openRegularFile(const std::filesystem::path& folder,
                                          std::string_view path, std::error_code& error);
// The same below a held folder.
std::optional<FileHandle> openRegularFile(const FileHandle& folder, std::string_view path,
                                          std::error_code& error);

// The destination text of the link at folder/path, with the same rules for the folders on
// the way; fails when the item is no link.
std::optional<std::string> readLink(const std::filesystem::path& folder, std::string_view path,
                                    std::error_code& error);
std::optional<std::string> readLink(const FileHandle& folder, std::string_view path,
                                    std::error_code& error);

}  // namespace ombrel::ContainedFile
