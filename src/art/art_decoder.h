// Image files and downloaded bytes decoded at no more pixels than the view needs, turned
// upright by the orientation they carry. The bytes are outside input: only raster formats are
// read, the format is told from the content (never the name), and a picture that declares
// more pixels than a cover or hero can use is refused before any pixel is decoded. Any
// thread, several at once.
#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "art/art_size.h"

namespace ombrel::ArtDecoder {

// A file past this is not read at all.
inline constexpr std::uint64_t maxFileBytes = 32 * 1024 * 1024;
// The most pixels a declared picture may have. JPEG decodes straight at the reduced size, so
// a large photo costs only what is shown; every other format decodes whole first and gets the
// smaller cap (Steam's largest heroes are 3840 × 1240).
inline constexpr std::int64_t maxPixels = 64'000'000;
inline constexpr std::int64_t maxWholePixels = 16'777'216;
inline constexpr int maxSide = 16'384;
// What one decode may allocate, whatever the format reports first.
inline constexpr int allocationLimitMegabytes = 192;

struct Picture {
  QImage image;
  // As displayed, after the orientation.
  int nativeWidth = 0;
  int nativeHeight = 0;
};

// Read as a whole image because no size could be read first; no native size.
struct Whole {
  QImage image;
};
using Loaded = std::variant<Picture, Whole>;

// Decodes bytes at the size; none for anything that is no readable raster picture. A refusal
// writes one "art" log line, naming `origin` when it is given.
std::optional<Picture> picture(std::span<const std::uint8_t> bytes, const ArtSize& size,
                               std::string_view origin = {});
// The file's bytes (a regular file, not a link, at most maxFileBytes; below `within` when it
// is given, with no link on the way) decoded at the size. A missing file is no log line.
std::optional<Picture> picture(const std::filesystem::path& file, const ArtSize& size,
                               const std::filesystem::path& within = {});
// picture(file), or the file read whole when its size can't be read first.
std::optional<Loaded> load(const std::filesystem::path& file, const ArtSize& size);
// The bytes hold a raster picture of an allowed format.
bool isImage(std::span<const std::uint8_t> bytes);

// The file's bytes under the same rules, for callers that keep them.
std::optional<std::vector<std::uint8_t>> fileBytes(const std::filesystem::path& file,
                                                   const std::filesystem::path& within = {});

}  // namespace ombrel::ArtDecoder
