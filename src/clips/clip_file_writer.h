// Writes a clip payload as an MP4 file: the video as it was encoded, the sound in AAC, the
// index at the front. The file is written under a hidden ".partial" name beside the clip
// and moved into place only when whole, never over an existing file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "clips/clip_payload.h"

namespace ombrel {

namespace ClipFileWriter {

// Free bytes of the volume that holds the folder; none when it can't be read.
using FreeSpace = std::function<std::optional<std::int64_t>(const std::filesystem::path&)>;
std::optional<std::int64_t> freeSpace(const std::filesystem::path& folder);

struct Options {
  FreeSpace free = freeSpace;
};

// Blocking; call it off the main thread. Answers the clip's length in seconds; throws a
// ClipSaveError.
double write(const ClipPayload& payload, const std::filesystem::path& clip, Options options);
inline double write(const ClipPayload& payload, const std::filesystem::path& clip) {
  return write(payload, clip, Options());
}

}  // namespace ClipFileWriter

}  // namespace ombrel
