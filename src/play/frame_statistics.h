// A capture's input turned into its summary and its chart: which process is the game, which
// frames count (marked windows, the first seconds, pauses), and the figures over them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "play/capture_model.h"
#include "play/capture_summary.h"

namespace ombrel::PerformanceCapture {

// A half-open time range [start, end); either end may be infinite.
struct Window {
  double start = 0;
  double end = 0;
  bool operator==(const Window&) const = default;
};

struct Windows {
  std::vector<Window> windows;
  bool marked = false;
};
Windows windows(const std::vector<Mark>& marks);

struct CounterFigures {
  std::int64_t counted = 0;
  std::int64_t listed = 0;
  double seconds = 0;
  bool operator==(const CounterFigures&) const = default;
};
// Over consecutive frame-listed batches: the frames the counter says, the frames the lists
// hold and the seconds covered, for the pairs that count.
CounterFigures counterFigures(const std::vector<const Batch*>& batches,
                              const std::vector<Window>& windows, bool all, double start,
                              double skip);

// The frame rate of the slowest 1/divisor of the frames.
double lowFPS(std::vector<double> intervals, std::int64_t divisor);
double median(std::vector<double> values);
double percentile(std::vector<double> values, double fraction);
double gpuBoundFraction(const std::vector<double>& intervals, const std::vector<double>& gpu);
std::optional<double> cpuBoundFraction(const std::vector<double>& intervals,
                                       const std::vector<double>& gpu,
                                       const std::vector<std::int64_t>& batches);

Summary summary(const Input& input, const Options& options);
Timeline timeline(const Input& input, const Options& options);
Summary summary(const std::filesystem::path& folder, const Options& options);
Timeline timeline(const std::filesystem::path& folder, const Options& options);

}  // namespace ombrel::PerformanceCapture
