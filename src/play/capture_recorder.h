// Capture folders under logs/perf, the read-only views of a finished capture, and the
// recorder that runs one capture while its game plays.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/date.h"
#include "model/ports/performance_capture.h"
#include "play/capture_recording.h"
#include "play/capture_summary.h"
#include "play/mangohud_log.h"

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
// The recorder's note on why the capture recorded no frames of a program it watched (a
// 32-bit game without the 32-bit MangoHud), kept in the folder as this file.
inline constexpr std::string_view noteFile = "note.txt";
// note.txt's first 1,024 bytes, trimmed; none when absent, empty or unreadable.
std::optional<std::string> note(const std::filesystem::path& folder);

// How long each chunk of a game's MangoHud log runs before it is cut and kept: a game that
// quits loses at most this much, as MangoHud writes a log only when logging stops.
inline constexpr std::chrono::milliseconds defaultChunk{5000};

// The frame summary a capture keeps while its game plays, from each chunk of MangoHud's log as
// it is kept, so the session's frame rate can be told before the game ends. It counts as the
// finished capture does (a process's frames after its first ten seconds, pauses left out) but
// keeps running totals only, so a long play costs no more than a short one: what it can tell
// is the frames, their seconds and the average rate. The finished capture's summary replaces it.
class LiveFrameSummary {
 public:
  struct File {
    // The name in the frames folder, the finished summary's own.
    std::string name;
    std::string text;
    bool operator==(const File&) const = default;
  };

  // Counts the rows of a chunk just kept, the process's chunks in order.
  void add(std::string_view log, const Chunk& chunk);
  // The summary of the process with the most frames logged (ties to the lower pid), the one
  // the finished capture measures, as updated at `updated`; none before a frame of it counts.
  std::optional<File> file(double updated) const;

 private:
  struct Process {
    std::string exe;
    // When logging of its first chunk started, and its first frame.
    double started = 0;
    std::optional<double> firstFrame;
    // MangoHud's running frame count, carried from chunk to chunk.
    std::int64_t counter = 0;
    // The frames read, and those that count.
    std::int64_t listed = 0;
    std::int64_t frames = 0;
    double milliseconds = 0;
  };
  std::map<std::int64_t, Process> processes_;
};

class Recorder final : public CaptureRecorder {
 public:
  Recorder(std::filesystem::path folder, std::optional<std::filesystem::path> clientLog,
           std::optional<std::string> engineText, std::chrono::milliseconds chunk = defaultChunk);
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Throws std::filesystem::filesystem_error when the folder or hud.raw can't be made.
  // With MangoHud installed, a worker then logs the game's frames through each program's
  // control socket, chunk by chunk, into the folder.
  void start(bool hud);
  // Finishes the capture in the zone the client log's times are read in ("" for the
  // system's). A program still running has its last chunk cut and kept first.
  Summary stop(const Options& options, std::string_view zone);

  // The live app's calls: the overlay stream asked for, default options, the current zone.
  void start() override { start(true); }
  void stop() override { stop(Options{}, ""); }
  std::filesystem::path folder() const override { return folder_; }
  void watch(std::vector<CapturedProgram> programs) override;

  // Cuts and keeps the running chunks and ends the frame log, for a stop of the game through
  // the app: once the game is stopped its running chunk is gone. stop() does this first too.
  void endLogging() override;
  // Why the capture records no frames of a program it watches, as a sentence for the capture
  // rows: a 32-bit game without the 32-bit MangoHud.
  std::optional<std::string> note() const;

  const Recording& recording() const { return recording_; }
  // The summary once stopped.
  const std::optional<Summary>& result() const { return result_; }
  // The chunks kept so far, in order; read once stopped.
  const std::vector<Chunk>& chunks() const { return chunks_; }

 private:
  struct Live;
  void run(std::stop_token stop);
  // Stops the program's logging, keeps the log MangoHud wrote, and starts the next chunk
  // when `again`.
  void cut(Live& live, bool again);
  void endWorker();

  std::filesystem::path folder_;
  std::optional<std::filesystem::path> clientLog_;
  std::chrono::milliseconds chunk_;
  Recording recording_;
  std::optional<Summary> result_;

  mutable std::mutex lock_;
  // endLogging (on a worker) and stop (on the main thread) may both end the worker.
  std::mutex ending_;
  std::condition_variable_any changed_;
  std::vector<CapturedProgram> programs_;
  std::vector<Chunk> chunks_;
  // Kept by the worker as each chunk is.
  LiveFrameSummary live_;
  std::optional<std::string> note_;
  std::jthread worker_;
};

// The frame-summary file of a finished capture, as the game page and the frame-rate ledger
// read them: the measured program, from the first chunk's start to `updated`. None without
// a measured program or frames.
std::optional<std::string> frameSummaryText(const Summary& summary, double started,
                                            double updated);

// The live app's recorders: a folder for the game and the press, the game's program log as
// the client log.
MakeCaptureRecorder recorders();

}  // namespace ombrel::PerformanceCapture
