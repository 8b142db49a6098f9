// Writes a clip payload as an MP4 file: the video as it was encoded, the sound in AAC, the
// index at the front. The file is written under a hidden ".partial" name beside the clip and
// moved into place only when whole and durable, never over an existing file. A finished clip
// is never deleted because it couldn't get its name: it is kept under another one, and the
// error says where. The clips folder and the
// game's folder in it are held open and refused when they are links, and every file is made
// and moved inside the held game folder, so nothing reaches a planted link's target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "clips/clip_payload.h"

namespace ombrel {

namespace ClipFileWriter {

// Free bytes of the volume that holds the folder; none when it can't be read.
using FreeSpace = std::function<std::optional<std::int64_t>(const std::filesystem::path&)>;
std::optional<std::int64_t> freeSpace(const std::filesystem::path& folder);

// The file steps of a save once the clip is encoded, so tests can fail or watch any one.
enum class Step {
  sync,        // the partial made durable, before it gets a name
  move,        // a rename that refuses a taken name
  link,        // a hard link, where that rename isn't known
  reserve,     // an empty file of the app's own made at the name
  rename,      // the partial renamed over that reserved file
  syncFolder,  // the folder made durable after the name
};
// Called before each step with the name it works on (the partial's for sync, the folder's
// for syncFolder, else the name being given); a non-zero errno makes the step fail with it.
using FailStep = std::function<int(Step, const std::string& name)>;

struct Options {
  FreeSpace free = freeSpace;
  FailStep failStep{};
};

// Blocking; call it off the main thread. `clip` is <clips folder>/<game>/<name>: the clips
// folder's parent is reached as given, the clips folder and the game folder are made when
// missing. Answers the clip's length in seconds; throws a ClipSaveError, a keptAs one when the
// finished clip had to keep another name.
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
