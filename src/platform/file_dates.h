// When a file or folder was made, where the file system keeps it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace ombrel {

// The birth time of the item itself (a link is not followed); nullopt when the file system
// or the kernel keeps none, or the item can't be examined.
std::optional<std::chrono::system_clock::time_point> creationTime(
    const std::filesystem::path& item);

}  // namespace ombrel
