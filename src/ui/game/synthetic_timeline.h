// A plausible timeline for a capture known only by its summary, as demo scenes show the
// performance result: steady frames around the average, a slower stretch in the middle of
// the run, rare spikes and as many stutters as the summary counts. The same summary and seed
// always give the same timeline. Pure; any thread.
#pragma once

#include <cstdint>

#include "model/ports/capture_timeline.h"
#include "model/ports/performance_records.h"

namespace ombrel::PerformanceDemo {

// Knuth's MMIX generator, seeded with the seed times the 64-bit golden ratio, lowest bit set.
class Draws {
 public:
  explicit Draws(std::int64_t seed);
  // One step; the new state's top 53 bits as a fraction in [0, 1).
  double next();
  std::uint64_t state() const { return state_; }
  void setState(std::uint64_t state) { state_ = state; }
  static double fraction(std::uint64_t state);
  static std::uint64_t step(std::uint64_t state);

 private:
  std::uint64_t state_;
};

// None without an average above 0 or a length above 0; rates about once a second for a
// capture without frame times; frames otherwise.
CaptureTimeline timeline(const CaptureNumbers& summary, std::int64_t seed);

}  // namespace ombrel::PerformanceDemo
