// Where a capture's inputs stand (recording.json), finishing a capture into hud.ndjson,
// frames.log and summary.json, and finishing the captures a crash or a quit left behind.
// Every file step here is best-effort: a failure is ignored and the next step runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "play/capture_model.h"
#include "play/capture_summary.h"

namespace ombrel::PerformanceCapture {

struct Recording {
  std::optional<std::string> clientLog;
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> inode;
  std::optional<std::uint64_t> end;
  std::optional<std::int32_t> stream;
  std::optional<std::uint64_t> streamStarted;
  bool operator==(const Recording&) const = default;

  // Compact, in field order, absent values left out.
  std::string encoded() const;
  // None unless "offset" is an unsigned integer and every other key present has its type.
  static std::optional<Recording> decoded(std::string_view text);
};

std::optional<Recording> recording(const std::filesystem::path& folder);
void writeRecording(const Recording& recording, const std::filesystem::path& folder);
std::uint64_t fileSize(const std::filesystem::path& file);
std::optional<std::uint64_t> inode(const std::filesystem::path& file);

// What the client log received since the recording's position, across its rotated files
// (".1", ".2"), oldest first.
std::string clientLogData(const std::filesystem::path& clientLog, const Recording& since);

// Cleans hud.raw into hud.ndjson, stamps the client log's overlay lines into frames.log,
// writes summary.json and removes recording.json. `zone` as in hud_lines.h.
Summary finish(const std::filesystem::path& folder, const Recording& recording,
               const Options& options, std::string_view zone);

// Finishes every capture folder of the root that still holds recording.json and that no
// capture of this run records into; the folders finished, in order.
std::vector<std::filesystem::path> finishLeftovers(const std::filesystem::path& root,
                                                   const Options& options);

// The captures this run records into: folder path to stream process id (0 for none).
void addActive(const std::filesystem::path& folder, std::int32_t stream);
void removeActive(const std::filesystem::path& folder);
bool isActive(const std::filesystem::path& folder);

// Notes where each running capture's client log stands, so that the next leftover pass reads
// no further than the app saw. Registered with atexit by the first capture.
void stopStreamsAtExit();

}  // namespace ombrel::PerformanceCapture
