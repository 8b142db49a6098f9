// MangoHud's frame logs as a capture's input. The recorder cuts a game process's log into
// chunks (MangoHud writes a log only when logging stops while the process lives), moves each
// chunk's CSV into the capture folder and lists it, in order, in chunks.ndjson with the
// process and the time logging started. A CSV holds two lines of machine facts, the column
// names ("fps,frametime,…,elapsed"), then one row a presented frame: frametime in
// microseconds, elapsed in nanoseconds since logging started. Nothing here throws: an
// unusable line is counted as malformed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "play/capture_model.h"

namespace ombrel::PerformanceCapture {

inline constexpr std::string_view chunkList = "chunks.ndjson";
// MangoHud's rows of twelve columns, the time in nanoseconds, run to about 75 bytes: an hour at
// 1,000 frames a second is some 270 MB. Of a chunk file larger than this only the whole lines
// up to it are read. A chunk is five seconds, so only a damaged or hostile file comes near.
inline constexpr std::uint64_t maxLogBytes = 256ull * 1024 * 1024;

// One chunk of a process's frame log.
struct Chunk {
  // A plain file name in the capture folder.
  std::string file;
  std::int64_t pid = 0;
  std::string process;
  // When logging started, seconds since 1970.
  double start = 0;
  bool operator==(const Chunk&) const = default;
};

// The chunk as one line of chunks.ndjson, ending in a line feed.
std::string chunkLine(const Chunk& chunk);
// None unless the line is such an object with a plain file name (no folder, not hidden).
std::optional<Chunk> parseChunkLine(std::string_view line);

// What one capture keeps of its MangoHud logs, so a long play or a damaged log can't take the
// machine's memory: each row kept costs 16 bytes and each second of log a batch of about 130.
// An hour at 1,000 frames a second (twice what uncapped games reach on fast machines) is
// 3.6 million rows, about 58 MB; 200,000 batches are over two days of play, about 26 MB. The
// bytes are what one capture reads of its chunk files, all of them together: twice that hour.
struct LogBudget {
  std::uint64_t rows = 3'600'000;
  std::uint64_t batches = 200'000;
  std::uint64_t bytes = 2 * maxLogBytes;
};

// Appends the log's rows as batches of the chunk's process, a batch for each second of log.
// The first row of a chunk is left out (its time reaches back before logging started); it
// still counts in `counter`, the process's running frame count carried from chunk to chunk,
// so each join between two chunks reads as a counter gap rather than as one long frame. A
// last line without its line feed was cut short and counts as malformed; so does a row with a
// frame time over an hour or a time over a week, and every row once the budget is spent.
void readMangoHudLog(std::string_view text, const Chunk& chunk, std::int64_t& counter,
                     Input& into, LogBudget& budget);
// The same with a capture's whole budget.
void readMangoHudLog(std::string_view text, const Chunk& chunk, std::int64_t& counter,
                     Input& into);

// The chunks chunks.ndjson lists, read in its order under one budget; a chunk whose file is
// missing adds nothing, a line that isn't a chunk or that names a file read already counts as
// malformed, and of a file larger than an hour of log, or than what is left of the budget's
// bytes, only the whole lines up to that are read (the cut counts as one malformed line).
void readChunks(const std::filesystem::path& folder, Input& into, LogBudget budget = {});

}  // namespace ombrel::PerformanceCapture
