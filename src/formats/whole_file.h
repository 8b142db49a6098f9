// Reading a whole file into memory for the readers that parse a file at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace ombrel {

// The file's bytes, or absent when it cannot be opened or read (a folder included).
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path);

}  // namespace ombrel
