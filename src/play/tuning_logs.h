// What a tuning session's folder copies of the engine's logs: which raw files belong to the
// game's process, each log read within a hard limit with lines of the wrong shape dropped and
// counted, and a short redacted excerpt of the client log's engine lines. Nothing here throws
// or writes; a file that can't be read counts as absent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/redaction.h"
#include "play/capture_recording.h"

namespace ombrel::TuningSession {

inline constexpr std::uint64_t framesLogLimit = 8'000'000;
inline constexpr std::uint64_t csvLimit = 24'000'000;
inline constexpr std::uint64_t summaryLimit = 1'000'000;
inline constexpr std::uint64_t clientLogReadLimit = 64'000'000;
inline constexpr std::uint64_t excerptLimit = 512'000;
inline constexpr std::size_t excerptLineCharacters = 600;
inline constexpr std::uint64_t markerReserve = 80;

// The engine log files chosen for one session; every field absent when none were.
struct EngineLogs {
  std::optional<std::vector<std::filesystem::path>> shaders;
  std::optional<std::filesystem::path> shadersSummary;
  std::optional<std::vector<std::filesystem::path>> frames;
  std::optional<std::filesystem::path> framesSummary;
  std::optional<std::filesystem::path> pipelineCache;
  std::optional<std::int64_t> pid;
  bool operator==(const EngineLogs&) const = default;
};

struct BoundedLog {
  std::string text;
  bool truncated = false;
  std::int64_t dropped = 0;
  bool operator==(const BoundedLog&) const = default;
};

struct Excerpt {
  std::optional<std::string> text;
  std::int64_t lines = 0;
  bool truncated = false;
  bool operator==(const Excerpt&) const = default;
};

// The raw folder's logs of the game's process: `pid` when it has CSV files, else the biggest
// process whose own summary names one of the game's programs.
EngineLogs engineLogs(const std::filesystem::path& raw, const std::vector<std::string>& exes,
                      std::optional<std::int64_t> pid);

bool hasUnusualCharacters(std::string_view text);
// A frames.log line: a time stamp word, then an overlay line whose payload is only numbers.
bool isFramesLogLine(std::string_view line);
std::optional<BoundedLog> framesLog(const std::filesystem::path& file, std::uint64_t limit);
// The CSV files in order under the first header found, invalid lines dropped and counted.
std::optional<BoundedLog> csv(const std::vector<std::filesystem::path>& files,
                              std::uint64_t limit);

struct HeadAndTail {
  std::vector<std::string> lines;
  bool truncated = false;
};
// All lines when they fit (each counting one byte more for its newline); else a quarter of
// the limit from the start and as much of the end as fits.
HeadAndTail keepHeadAndTail(const std::vector<std::string>& lines, std::uint64_t limit);

// A JSON summary of the named format, redacted; absent when too big or of another format.
std::optional<std::string> summary(const std::filesystem::path& file, std::string_view format,
                                   const Redaction& redaction);

// What the client log received since the mark, its last `limit` bytes from a line start when
// there is more.
std::string clientLogSince(const std::filesystem::path& clientLog,
                           const PerformanceCapture::Recording& mark, std::uint64_t limit);
// A line of Wine's debug channels: its thread (after its time and process where those are
// asked for), its class and channel.
bool isWineDebugLine(std::string_view line);
bool isEngineLogLine(std::string_view line);
Excerpt engineLogExcerpt(std::string_view text, const Redaction& redaction, std::uint64_t limit);

// The text decoded lossily and cut at every line break; empty lines dropped.
std::vector<std::string> textLines(std::string_view bytes);

}  // namespace ombrel::TuningSession
