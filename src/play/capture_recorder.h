// Capture folders under logs/perf, the read-only views of a finished capture, and the
// recorder that runs one capture while its game plays.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "model/ports/performance_capture.h"
#include "play/capture_recording.h"
#include "play/capture_summary.h"

namespace ombrel::PerformanceCapture {

std::filesystem::path root();
// root/<slug>-<yyyyMMdd-HHmmss in local time>; not created.
std::filesystem::path folder(std::string_view game, const Date& date);
// Lower-cased, every scalar other than a-z and 0-9 made "-"; "game" when empty.
std::string folderSlug(std::string_view text);
// The game's finished captures, newest first.
std::vector<std::filesystem::path> captures(std::string_view game);
std::optional<Summary> summary(const std::filesystem::path& folder);
// engine.txt's first 256 bytes, trimmed; none when empty or unreadable.
std::optional<std::string> engine(const std::filesystem::path& folder);

class Recorder final : public CaptureRecorder {
 public:
  Recorder(std::filesystem::path folder, std::optional<std::filesystem::path> clientLog,
           std::optional<std::string> engineText);

  // Throws std::filesystem::filesystem_error when the folder or hud.raw can't be made.
  void start(bool hud);
  // Finishes the capture in the zone the client log's times are read in ("" for the
  // system's).
  Summary stop(const Options& options, std::string_view zone);

  // The live app's calls: the overlay stream asked for, default options, the current zone.
  void start() override { start(true); }
  void stop() override { stop(Options{}, ""); }
  std::filesystem::path folder() const override { return folder_; }

  const Recording& recording() const { return recording_; }
  // The summary once stopped.
  const std::optional<Summary>& result() const { return result_; }

 private:
  std::filesystem::path folder_;
  std::optional<std::filesystem::path> clientLog_;
  Recording recording_;
  std::optional<Summary> result_;
};

// The live app's recorders: a folder for the game and the press, the game's program log as
// the client log.
MakeCaptureRecorder recorders();

}  // namespace ombrel::PerformanceCapture
