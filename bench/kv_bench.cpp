// Text key-values: parsing speed over a 20 MB localconfig-style file that
// bench/make-localconfig writes at build time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "base/whole_file.h"
#include "formats/kv.h"

namespace {

// The generated 20 MB file, or the one OMBREL_KV_BENCH_SAMPLE names (bench/kv-peers).
const char* samplePath() {
  const char* chosen = std::getenv("OMBREL_KV_BENCH_SAMPLE");
  return chosen != nullptr && *chosen != '\0' ? chosen : OMBREL_KV_BENCH_FILE;
}

const std::string& sample() {
  static const std::string text = [] {
    auto bytes = ombrel::readWholeFileText(samplePath(), 256 << 20);
    if (!bytes) std::abort();
    return *bytes;
  }();
  return text;
}

void KVParseLocalconfig(benchmark::State& state) {
  const std::string& text = sample();
  for (auto _ : state) {
    auto tree = ombrel::KeyValues::parse(std::string_view(text));
    if (!tree) state.SkipWithError("the generated file did not parse");
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(KVParseLocalconfig)->Unit(benchmark::kMillisecond);

// The same without the cost of freeing the tree, which happens with the clock stopped.
void KVParseLocalconfigWithoutFreeing(benchmark::State& state) {
  const std::string& text = sample();
  for (auto _ : state) {
    auto tree = ombrel::KeyValues::parse(std::string_view(text));
    if (!tree) state.SkipWithError("the generated file did not parse");
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(KVParseLocalconfigWithoutFreeing)->Unit(benchmark::kMillisecond);

// The file's bytes held by the tree, which views them instead of copying its texts.
void KVParseLocalconfigBytes(benchmark::State& state) {
  const ombrel::SharedBytes bytes = ombrel::SharedBytes::copy(std::string_view(sample()));
  for (auto _ : state) {
    auto tree = ombrel::KeyValues::parse(bytes);
    if (!tree) state.SkipWithError("the generated file did not parse");
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(KVParseLocalconfigBytes)->Unit(benchmark::kMillisecond);

void KVPlaceWholeFile(benchmark::State& state) {
  const std::string& text = sample();
  const std::vector<std::string> path = {"UserLocalConfigStore", "friends", "missing"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ombrel::KeyValues::place(path, text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(KVPlaceWholeFile)->Unit(benchmark::kMillisecond);

// Reading the file as discovery does: the bytes from disk (the page cache) and the tree.
void KVReadLocalconfig(benchmark::State& state) {
  for (auto _ : state) {
    auto tree = ombrel::KeyValues::read(samplePath());
    if (!tree) state.SkipWithError("the generated file did not parse");
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample().size()));
}
BENCHMARK(KVReadLocalconfig)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Discovery's read of the file beside a parse of the same bytes already held, in turn, so both
// meet the same state of the heap: the time shown is the read's, and "read_over_parse" is the
// read and parse over the parse alone.
void KVReadOverParse(benchmark::State& state) {
  const ombrel::SharedBytes bytes = ombrel::SharedBytes::copy(std::string_view(sample()));
  using Clock = std::chrono::steady_clock;
  Clock::duration reads{};
  Clock::duration parses{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    {
      auto tree = ombrel::KeyValues::parse(bytes);
      if (!tree) state.SkipWithError("the generated file did not parse");
      benchmark::DoNotOptimize(tree);
    }
    const Clock::time_point middle = Clock::now();
    {
      auto tree = ombrel::KeyValues::read(samplePath());
      if (!tree) state.SkipWithError("the generated file did not parse");
      benchmark::DoNotOptimize(tree);
    }
    const Clock::time_point end = Clock::now();
    parses += middle - start;
    reads += end - middle;
    state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
  }
  if (parses.count() > 0) {
    state.counters["read_over_parse"] = std::chrono::duration<double>(reads).count() /
                                        std::chrono::duration<double>(parses).count();
  }
}
BENCHMARK(KVReadOverParse)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
