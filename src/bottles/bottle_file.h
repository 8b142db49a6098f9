// Reading files that other programs left inside a bottle: regular files only, never through
// a symbolic link, never more bytes than a limit, in 64 KiB steps. `within` names the folder
// the file has to stay in (the bottle, or a game's folder): no part of the path below it may
// be a link, so a linked folder can't lead a read out of the bottle. Left empty it is the
// file's own folder. Nothing here throws or logs; a refusal is a false or absent answer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ombrel::BottleFile {

// A file of exactly the limit is accepted.
inline constexpr std::uint64_t maxTextBytes = 4'194'304;
inline constexpr std::uint64_t maxRegistryBytes = 67'108'864;
inline constexpr std::uint64_t maxDatabaseBytes = 268'435'456;
inline constexpr std::size_t bufferBytes = 65'536;

using Chunk = std::span<const std::uint8_t>;

// Hands the file's bytes to `each` chunk by chunk; true only when the end was reached and
// every call answered true.
bool read(const std::filesystem::path& file, std::uint64_t limit,
          const std::function<bool(Chunk)>& each, const std::filesystem::path& within = {});

// The whole file; an empty file gives an empty buffer.
std::optional<std::vector<std::uint8_t>> data(const std::filesystem::path& file,
                                              std::uint64_t limit,
                                              const std::filesystem::path& within = {});

// Copies the source to a new destination file (0600) in a scratch folder of the system's (the
// bottle's file goes out, never in). An existing destination fails at once and is left alone;
// any other failure removes what was written.
bool copy(const std::filesystem::path& source, const std::filesystem::path& destination,
          std::uint64_t limit, const std::filesystem::path& within = {});

// The path exists and is a folder (a link to a folder counts).
bool isDirectory(const std::filesystem::path& path);

// The folder's first entry, in listing order, whose name equals `name` without regard to
// case, in its own spelling.
std::optional<std::filesystem::path> child(std::string_view name,
                                           const std::filesystem::path& folder);

}  // namespace ombrel::BottleFile
