// The result of one performance capture and its summary.json: every key written, absent
// values as null, read back leniently key by key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "play/capture_model.h"

namespace ombrel::PerformanceCapture {

struct Summary {
  std::int64_t schema = PerformanceCapture::schema;
  std::string source = "none";
  bool perFrame = false;
  std::optional<std::string> process;
  std::optional<std::int64_t> pid;
  std::vector<ProcessEntry> processes;
  bool marked = false;
  std::int64_t windows = 0;
  double skipSeconds = 0;
  std::int64_t frames = 0;
  double seconds = 0;
  std::optional<double> avgFPS;
  std::optional<double> low1PctFPS;
  std::optional<double> low01PctFPS;
  std::optional<double> medianMS;
  std::optional<double> p95MS;
  std::optional<double> p99MS;
  std::optional<double> maxMS;
  std::optional<std::int64_t> stuttersOver50ms;
  std::optional<std::int64_t> stuttersOver100ms;
  std::optional<double> stuttersOver50msPerMin;
  std::optional<double> stuttersOver100msPerMin;
  std::optional<double> gpuMedianMS;
  std::optional<double> minFPS1s;
  std::optional<double> peakMemoryMB;
  std::int64_t excludedFirstSeconds = 0;
  std::int64_t excludedPauses = 0;
  std::int64_t counterGaps = 0;
  std::int64_t malformedLines = 0;
  std::optional<double> counterFPS;
  std::int64_t counterFrames = 0;
  double counterSeconds = 0;
  std::optional<double> listedCoverage;
  std::optional<double> gpuBoundFrac;
  std::optional<double> cpuBoundFrac;

  bool operator==(const Summary&) const = default;

  static Summary empty() { return {}; }

  // summary.json: pretty-printed, keys sorted; none when a figure is not a finite number.
  std::optional<std::string> encoded() const;
  // None when the text is no JSON object; otherwise every key of the right type is taken.
  static std::optional<Summary> decoded(std::string_view text);
};

}  // namespace ombrel::PerformanceCapture
