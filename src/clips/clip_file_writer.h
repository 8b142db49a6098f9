// Writes a clip payload as an MP4 file: the video as it was encoded, the sound in AAC, the
// index at the front. The file is written under a hidden ".partial" name beside the clip and
// moved into place only when whole, never over an existing file. The clips folder and the
// game's folder in it are held open and refused when they are links, and every file is made
// and moved inside the held game folder, so nothing reaches a planted link's target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "clips/clip_payload.h"

namespace ombrel {

namespace ClipFileWriter {

// Free bytes of the volume that holds the folder; none when it can't be read.
using FreeSpace = std::function<std::optional<std::int64_t>(const std::filesystem::path&)>;
std::optional<std::int64_t> freeSpace(const std::filesystem::path& folder);

// Gives the finished partial `from` the name `to` inside the folder open as `folder`, never
// over an existing name; 0, or -1 with errno set, as renameat2 answers.
using Move = std::function<int(int folder, const char* from, const char* to)>;
int moveWithoutReplacing(int folder, const char* from, const char* to);

struct Options {
  FreeSpace free = freeSpace;
  Move move = moveWithoutReplacing;
};

// Blocking; call it off the main thread. `clip` is <clips folder>/<game>/<name>: the clips
// folder's parent is reached as given, the clips folder and the game folder are made when
// missing. Answers the clip's length in seconds; throws a ClipSaveError.
double write(const ClipPayload& payload, const std::filesystem::path& clip, Options options);
inline double write(const ClipPayload& payload, const std::filesystem::path& clip) {
  return write(payload, clip, Options());
}

// ".<name>.mp4.partial": the name a clip has while it is written.
bool isPartialName(std::string_view name);

// Removes the partials that saves killed mid-write left in the game folders of the clips
// folder. A partial a save is still writing is kept, and a linked folder is not entered.
void removeLeftovers(const std::filesystem::path& clipsFolder);

}  // namespace ClipFileWriter

}  // namespace ombrel
