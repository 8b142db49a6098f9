// Building the game library at start from the start-up benches' library of 1,000, 2,000 and
// 5,000 added games: the disk facts (none of the programs exist), and the build from the file,
// the facts and the bundled catalog.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "compat/catalog_store.h"
#include "library/library_merge.h"
#include "startup_library.h"

namespace {

using namespace ombrel;

// Times two steps of the start over a library filled in memory: gathering the disk facts, and
// building the library from them. The build needs the facts as input, so its bench gathers them
// once before the loop and leaves their cost out. Both steps get this same bottles folder and the
// current catalog profiles.
const std::filesystem::path bottles = "/nonexistent/ombrel-bench/bottles";

LibraryFile sample(int games) {
  LibraryFile file;
  bench::fillStartupLibrary(file, games);
  return file;
}

void DiskFacts(benchmark::State& state) {
  const LibraryFile file = sample(static_cast<int>(state.range(0)));
  // Fetched once and held through the loop, which dereferences it in every pass.
  const auto profiles = CatalogStore::currentProfiles();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        LibraryMerge::diskFacts(file, *profiles, LibraryMerge::DiskFactsInputs{.bottles = bottles}));
  }
}
BENCHMARK(DiskFacts)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void Build(benchmark::State& state) {
  const LibraryFile file = sample(static_cast<int>(state.range(0)));
  const auto profiles = CatalogStore::currentProfiles();
  const LibraryMerge::DiskFacts disk =
      LibraryMerge::diskFacts(file, *profiles, LibraryMerge::DiskFactsInputs{.bottles = bottles});
  // No discovered games are passed, so the build works from the file's entries and the catalog
  // alone.
  const std::vector<DiscoveredGame> none;
  const Preferences preferences;
  for (auto _ : state) {
    const GameLibrary library = LibraryMerge::library({.file = file,
                                                       .discovered = none,
                                                       .preferences = preferences,
                                                       .disk = disk,
                                                       .profiles = *profiles,
                                                       .bottles = bottles});
    // Only a shortfall is an error: the build is also given the catalog's profiles, so more games
    // than the file has entries is accepted.
    if (library.games().size() < file.entries.size())
      state.SkipWithError("the library lost games");
    benchmark::DoNotOptimize(library);
  }
  state.counters["profiles"] = static_cast<double>(profiles->size());
}
BENCHMARK(Build)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
