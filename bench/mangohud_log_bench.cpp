// An hour of MangoHud frame logs in a capture folder, as the recorder leaves it (720 chunks of
// five seconds and their list), read into a capture's input and summarised, as finishing a
// long capture does: at 240 frames a second (864,000 rows) and at 1,000 (3.6 million rows, the
// most a capture keeps). "peak_mb" is the process's peak resident memory after the runs, the
// files having been written one chunk at a time beforehand.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "play/frame_statistics.h"
#include "play/hud_lines.h"
#include "play/mangohud_log.h"

namespace ombrel::PerformanceCapture {
namespace {

namespace fs = std::filesystem;

constexpr int chunks = 720;

// The capture folder with an hour of chunks at `rate` frames a second.
fs::path hourOfChunks(int rate) {
  const fs::path folder = fs::temp_directory_path() / ("mangohud-hour-" + std::to_string(rate));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::mt19937 random(58);
  std::normal_distribution<double> jitter(1e6 / rate, 1e6 / rate / 10);
  std::ofstream list(folder / std::string(chunkList));
  const int rows = rate * 5;
  for (int chunk = 0; chunk < chunks; ++chunk) {
    std::string text =
        "os,cpu,gpu,ram,kernel,driver,cpuscheduler\n"
        "Debian GNU/Linux 12 (bookworm),AMD EPYC,,24678068,6.1.0-13-amd64,,\n"
        "fps,frametime,cpu_load,gpu_load,cpu_temp,gpu_temp,gpu_core_clock,gpu_mem_clock,"
        "gpu_vram_used,gpu_power,ram_used,elapsed\n";
    double elapsed = 0;
    char row[160];
    for (int k = 0; k < rows; ++k) {
      double micros = std::max(200.0, jitter(random));
      if ((chunk * rows + k) % 9000 == 0) micros = 70000;  // a stutter now and then
      elapsed += micros * 1000;
      std::snprintf(row, sizeof row, "%g,%.0f,37.5,88,61,70,1905,8001,3.25,210,9.87,%.0f\n",
                    1e6 / micros, micros, elapsed);
      text += row;
    }
    char name[32];
    std::snprintf(name, sizeof name, "mangohud-%04d.csv", chunk + 1);
    std::ofstream(folder / name) << text;
    list << chunkLine({name, 32, "Game.exe", 1'700'000'000.0 + 5.0 * chunk});
  }
  return folder;
}

void MangoHudHourIntoStatistics(benchmark::State& run) {
  const int rate = static_cast<int>(run.range(0));
  const fs::path folder = hourOfChunks(rate);
  const std::int64_t expected = static_cast<std::int64_t>(rate) * 5 * chunks;
  for (auto _ : run) {
    const Input read = input(folder);
    std::int64_t frames = 0;
    for (const Batch& batch : read.batches)
      frames += static_cast<std::int64_t>(batch.frames->size());
    Summary made = summary(read, Options{});
    benchmark::DoNotOptimize(made);
    // Each chunk's first row is left out.
    if (frames != expected - chunks || read.malformed != 0) run.SkipWithError("rows went unread");
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  run.counters["rows"] = static_cast<double>(expected);
  run.counters["peak_mb"] = static_cast<double>(usage.ru_maxrss) / 1024;
  fs::remove_all(folder);
}
BENCHMARK(MangoHudHourIntoStatistics)
    ->Arg(240)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(false);

}  // namespace
}  // namespace ombrel::PerformanceCapture
