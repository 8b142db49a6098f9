// An hour of MangoHud frame logs at 240 frames a second (864,000 rows in 720 chunks of five
// seconds, as the recorder cuts them) read into a capture's input and summarised, as stopping
// a long capture does: reading the chunk texts and the statistics over them together.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "play/frame_statistics.h"
#include "play/mangohud_log.h"

namespace ombrel::PerformanceCapture {
namespace {

std::vector<std::string> hourOfChunks() {
  std::vector<std::string> chunks;
  std::mt19937 random(58);
  std::normal_distribution<double> jitter(1e6 / 240, 400);
  for (int chunk = 0; chunk < 720; ++chunk) {
    std::string text =
        "os,cpu,gpu,ram,kernel,driver,cpuscheduler\n"
        "Debian GNU/Linux 12 (bookworm),AMD EPYC,,24678068,6.1.0-13-amd64,,\n"
        "fps,frametime,cpu_load,gpu_load,cpu_temp,gpu_temp,gpu_core_clock,gpu_mem_clock,"
        "gpu_vram_used,gpu_power,ram_used,elapsed\n";
    double elapsed = 0;
    char row[160];
    for (int k = 0; k < 1200; ++k) {
      double micros = std::max(500.0, jitter(random));
      if ((chunk * 1200 + k) % 9000 == 0) micros = 70000;  // a stutter now and then
      elapsed += micros * 1000;
      std::snprintf(row, sizeof row, "%g,%.0f,37.5,88,61,70,1905,8001,3.25,210,9.87,%.0f\n",
                    1e6 / micros, micros, elapsed);
      text += row;
    }
    chunks.push_back(std::move(text));
  }
  return chunks;
}

void MangoHudHourIntoStatistics(benchmark::State& run) {
  const std::vector<std::string> chunks = hourOfChunks();
  for (auto _ : run) {
    Input input;
    std::int64_t counter = 0;
    for (std::size_t k = 0; k < chunks.size(); ++k)
      readMangoHudLog(chunks[k], {"c.csv", 32, "Game.exe", 1'700'000'000.0 + 5.0 * k}, counter,
                      input);
    Summary made = summary(input, Options{});
    benchmark::DoNotOptimize(made);
    if (counter != 864'000) run.SkipWithError("rows went unread");
  }
  run.counters["rows"] = 864'000;
}
BENCHMARK(MangoHudHourIntoStatistics)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(false);

}  // namespace
}  // namespace ombrel::PerformanceCapture
