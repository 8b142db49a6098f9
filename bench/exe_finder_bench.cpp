// The exe finder on a game folder of 20,000 files in 2,000 folders: the first search walks
// and scores everything, the second finds the result in the cache. The cache must make the
// second search at least 20 times faster.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "compat/exe_finder.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrel;

// 40 top folders with 49 subfolders each make 2,000 folders; every folder holds 10 files,
// and every tenth folder one program among them.
const fs::path& gameFolder() {
  static const fs::path folder = [] {
    fs::path root = fs::temp_directory_path() / ("ombrel-exe-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    int folders = 0;
    auto fill = [&folders](const fs::path& dir) {
      fs::create_directories(dir);
      const bool withProgram = folders++ % 10 == 0;
      for (int i = 0; i < 10; ++i) {
        std::string name = (withProgram && i == 0) ? "Program" + std::to_string(folders) + ".exe"
                                                   : "data" + std::to_string(i) + ".pak";
        std::ofstream(dir / name) << std::string(static_cast<std::size_t>(64 + folders), 'x');
      }
    };
    for (int top = 0; top < 40; ++top) {
      fs::path topFolder = root / "Game" / ("Area" + std::to_string(top));
      fill(topFolder);
      for (int sub = 0; sub < 49; ++sub) fill(topFolder / ("Part" + std::to_string(sub)));
    }
    std::atexit([] {
      fs::remove_all(fs::temp_directory_path() /
                     ("ombrel-exe-bench-" + std::to_string(::getpid())));
    });
    return root / "Game";
  }();
  return folder;
}

// Deep and wide enough that the walk looks at every entry.
ExeFinder::Hints wholeFolder() {
  ExeFinder::Hints hints;
  hints.title = "Bench Game";
  hints.maxDepth = 8;
  hints.maxFiles = 30000;
  return hints;
}

void BM_FirstSearch(benchmark::State& state) {
  const fs::path& folder = gameFolder();
  const ExeFinder::Hints hints = wholeFolder();
  std::size_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ExeFinder::clearCache();
    state.ResumeTiming();
    found = ExeFinder::find(folder, hints).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["programs"] = static_cast<double>(found);
}
BENCHMARK(BM_FirstSearch)->Unit(benchmark::kMillisecond);

void BM_CachedSearch(benchmark::State& state) {
  const fs::path& folder = gameFolder();
  const ExeFinder::Hints hints = wholeFolder();
  ExeFinder::clearCache();
  (void)ExeFinder::find(folder, hints);
  for (auto _ : state) benchmark::DoNotOptimize(ExeFinder::find(folder, hints).size());
}
BENCHMARK(BM_CachedSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
