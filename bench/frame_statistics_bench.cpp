// The summary of a one-hour capture at 240 frames a second: 864,000 listed frames in 3,600
// one-second batches of the game's error output, with a helper process beside it and a few
// stutters and pauses, as finishing a long play computes it. The timeline of the same
// capture is timed beside it.
#include <benchmark/benchmark.h>

#include <random>

#include "play/frame_statistics.h"

namespace ombrel::PerformanceCapture {
namespace {

Input hourAt240() {
  Input input;
  std::mt19937 random(58);
  std::normal_distribution<double> jitter(1000.0 / 240, 0.4);
  std::int64_t counter = 0;
  for (int second = 0; second < 3600; ++second) {
    Batch batch;
    batch.time = 1'700'000'000.0 + second;
    batch.pid = 32;
    batch.process = "Game.exe";
    batch.memoryMB = 2048 + second % 7;
    std::vector<Frame> frames(240);
    for (int k = 0; k < 240; ++k) {
      double interval = std::max(0.5, jitter(random));
      if ((second * 240 + k) % 9000 == 0) interval = 70;    // a stutter now and then
      if ((second * 240 + k) % 200000 == 0) interval = 1500;  // a pause
      frames[static_cast<std::size_t>(k)] = {interval, interval * 0.7};
    }
    counter += 240;
    batch.counter = counter;
    batch.frames = std::move(frames);
    input.batches.push_back(std::move(batch));
    if (second % 60 == 0)
      input.batches.push_back({1'700'000'000.0 + second, 40, "helper.exe", second, 20,
                               std::vector<Frame>{{16, 2}}, Source::stderr});
  }
  return input;
}

void FrameStatisticsHour(benchmark::State& run) {
  const Input input = hourAt240();
  for (auto _ : run) {
    Summary made = summary(input, Options{});
    benchmark::DoNotOptimize(made);
    if (made.frames < 860'000) run.SkipWithError("the capture lost frames");
  }
  run.counters["frames"] = 864'000;
}
BENCHMARK(FrameStatisticsHour)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(false);

void FrameTimelineHour(benchmark::State& run) {
  const Input input = hourAt240();
  for (auto _ : run) {
    Timeline chart = timeline(input, Options{});
    benchmark::DoNotOptimize(chart);
  }
}
BENCHMARK(FrameTimelineHour)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ombrel::PerformanceCapture
