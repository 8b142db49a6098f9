// Checking a large installer by its pinned digest: how long it takes, and how much memory
// of its own the check takes while it runs (the file is mapped, so its pages belong to the
// file, not to the process's anonymous memory).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "formats/authenticode.h"
#include "formats/authenticode_digest.h"
#include "formats/shared_bytes.h"

namespace {

namespace fs = std::filesystem;
namespace A = ombrel::Authenticode;

// RssAnon of /proc/self/status, in bytes.
std::int64_t anonymousBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("RssAnon:", 0) == 0) return std::stoll(line.substr(8)) * 1024;
  }
  return 0;
}

// The most anonymous memory seen while it lives, sampled every millisecond.
class PeakWatch {
 public:
  PeakWatch() : base_(anonymousBytes()), peak_(base_) {
    thread_ = std::thread([this] {
      while (!done_) {
        std::int64_t now = anonymousBytes();
        if (now > peak_) peak_ = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~PeakWatch() { stop(); }
  std::int64_t growth() {
    stop();
    return peak_ - base_;
  }

 private:
  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::int64_t base_;
  std::atomic<std::int64_t> peak_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

void BM_VerifyPinnedInstaller(benchmark::State& state) {
  // The check logs its verdict; keep that out of the user's own data folder.
  const fs::path root = fs::temp_directory_path() / ("ombrel-bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  ::setenv("OMBREL_DATA_ROOT", root.c_str(), 1);
  const auto size = static_cast<std::uintmax_t>(state.range(0)) << 20;
  const fs::path file =
      fs::temp_directory_path() / ("ombrel-bench-installer-" + std::to_string(::getpid()) + ".exe");
  {
    std::ofstream out(file, std::ios::binary);
    out << "MZ not really a program";
  }
  fs::resize_file(file, size);
  const std::string digest = ombrel::hexString(
      A::digest(ombrel::SharedBytes::mapped(file)->span(), A::DigestAlgorithm::sha256));
  std::int64_t peak = 0;
  for (auto _ : state) {
    PeakWatch watch;
    A::Verdict verdict =
        A::verify(file, std::nullopt, {digest}, std::nullopt, ombrel::Date::now(), std::nullopt);
    benchmark::DoNotOptimize(verdict);
    peak = std::max(peak, watch.growth());
  }
  fs::remove(file);
  fs::remove_all(root);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(size));
  state.counters["anonymousPeakMB"] = static_cast<double>(peak) / 1e6;
}
BENCHMARK(BM_VerifyPinnedInstaller)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
