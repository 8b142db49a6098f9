// The values of one performance capture: the frames the overlay lists, the batches its log
// lines carry, start and stop marks, the options a summary is made with and the chart data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/enum_text.h"

namespace ombrel::PerformanceCapture {

inline constexpr int schema = 1;
inline constexpr std::string_view hudPrefix = "metal-HUD:";
inline constexpr double defaultSkipSeconds = 10.0;
inline constexpr double pauseMS = 1000.0;
inline constexpr double maxPairSeconds = 5.0;
inline constexpr double p99Fraction = 0.99;
inline constexpr double gpuBoundRatio = 0.8;
inline constexpr double cpuBoundRatio = 0.6;

struct Frame {
  double interval = 0;  // ms since the previous frame
  double gpu = 0;       // ms
  bool operator==(const Frame&) const = default;
};

// Where a batch came from: the game's error output, the system log, or MangoHud's frame log
// (which gives no GPU time or memory).
enum class Source { stderr, log, mangohud };

struct Batch {
  double time = 0;  // seconds since 1970
  std::int64_t pid = 0;
  std::string process;
  std::int64_t counter = 0;
  double memoryMB = 0;
  std::optional<std::vector<Frame>> frames;
  Source source = Source::stderr;
  bool operator==(const Batch&) const = default;
};

struct Mark {
  double time = 0;
  bool start = false;
  bool operator==(const Mark&) const = default;
};

struct Input {
  std::vector<Batch> batches;
  std::vector<Mark> marks;
  std::int64_t malformed = 0;
  bool operator==(const Input&) const = default;
};

struct Options {
  std::optional<std::string> process;
  bool all = false;
  std::optional<double> skipSeconds;
  bool operator==(const Options&) const = default;
};

struct Prefix {
  std::int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  double fraction = 0;
  std::string process;
  std::int64_t pid = 0;
  bool operator==(const Prefix&) const = default;
};

struct ProcessEntry {
  std::int64_t pid = 0;
  std::string process;
  std::int64_t frames = 0;
  bool operator==(const ProcessEntry&) const = default;
};

struct TimedFrame {
  double time = 0;      // seconds since the capture's first frame
  double interval = 0;  // ms
  bool operator==(const TimedFrame&) const = default;
};

struct TimedRate {
  double time = 0;  // seconds since the capture's first batch
  double fps = 0;
  bool operator==(const TimedRate&) const = default;
};

// The chart of a capture: per-frame times, counter rates, or nothing to draw.
struct Timeline {
  struct Frames {
    std::vector<TimedFrame> points;
    bool operator==(const Frames&) const = default;
  };
  struct Rates {
    std::vector<TimedRate> points;
    bool operator==(const Rates&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  std::variant<None, Frames, Rates> value;
  bool operator==(const Timeline&) const = default;
};

// One or more ASCII digits, optionally "." and one or more digits; nothing else.
bool isPlainNumber(std::string_view text);

// The text cut at every line break (LF, VT, FF, CR, CR LF as one, U+0085, U+2028, U+2029,
// U+001C to U+001E); after maxSplits cuts the rest is the last piece.
std::vector<std::string_view> split(std::string_view text, std::size_t maxSplits,
                                    bool omittingEmpty);
// The non-empty lines of the text, whatever their line endings.
std::vector<std::string_view> lines(std::string_view text);

}  // namespace ombrel::PerformanceCapture

namespace ombrel {
template <>
struct EnumText<PerformanceCapture::Source> {
  static constexpr std::array cases{std::pair{PerformanceCapture::Source::stderr, "stderr"},
                                    std::pair{PerformanceCapture::Source::log, "log"},
                                    std::pair{PerformanceCapture::Source::mangohud, "mangohud"}};
};
}  // namespace ombrel
