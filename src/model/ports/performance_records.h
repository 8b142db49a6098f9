// The recorded performance captures of a game, as the performance result sheet reads them:
// the newest folders, each one's numbers and date, its timeline, and this machine's
// description. Every call reads files: never on the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "model/ports/capture_timeline.h"

namespace ombrel {

// The figures of a capture's summary the sheet shows.
struct CaptureNumbers {
  bool perFrame = false;
  std::int64_t frames = 0;
  double seconds = 0;
  std::optional<double> avgFPS;
  std::optional<double> low1PctFPS;
  std::optional<double> stuttersOver50msPerMin;
  double skipSeconds = 0;
  std::optional<double> minFPS1s;
  bool operator==(const CaptureNumbers&) const = default;
};

struct RecordedCapture {
  Date date;
  CaptureNumbers summary;
  std::optional<std::filesystem::path> folder;
  std::optional<std::string> engine;
  // Why the capture holds no frames of a program it watched, as the recorder said it.
  std::optional<std::string> note{};
  bool operator==(const RecordedCapture&) const = default;
};

class PerformanceRecords {
 public:
  virtual ~PerformanceRecords() = default;
  // The game's capture folders that hold a summary, newest first.
  virtual std::vector<std::filesystem::path> folders(const std::string& gameID) const = 0;
  // None when the folder's summary is missing or unreadable.
  virtual std::optional<RecordedCapture> capture(const std::filesystem::path& folder) const = 0;
  virtual CaptureTimeline timeline(const std::filesystem::path& folder) const = 0;
  // The hardware model and the processor, joined by ", ".
  virtual std::string machine() const = 0;
};

}  // namespace ombrel
