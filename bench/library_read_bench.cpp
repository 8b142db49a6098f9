// Reading library.json at start, whole and step by step (the bytes, the parse, the reading
// of the entries), over the start-up benches' library of 1,000, 2,000 and 5,000 games.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "base/json_read.h"
#include "base/json_store.h"
#include "core/library_file.h"
#include "library/library_store.h"
#include "startup_library.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrel;

// The library files of the run, each written once as the app writes it, removed at the end.
struct Samples {
  // The process id in the name keeps two runs at the same time out of each other's files.
  fs::path folder =
      fs::temp_directory_path() / ("ombrel-library-read-" + std::to_string(::getpid()));
  // Keyed by the number of games. A map's nodes don't move, so a path handed out by reference
  // stays valid when another size is added.
  std::map<int, fs::path> written;

  ~Samples() {
    // With an error code a failed removal is reported instead of thrown, and an exception leaving
    // a destructor would end the program.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

const fs::path& sample(int games) {
  // Made at the first call and destroyed at normal exit, so the files outlast every bench that
  // reads them.
  static Samples samples;
  auto found = samples.written.find(games);
  // The benches share one file per size: whichever asks first for 1,000 games has it written, and
  // the later ones get the same path.
  if (found != samples.written.end()) return found->second;
  const fs::path folder = samples.folder / std::to_string(games);
  fs::create_directories(folder);
  const fs::path file = folder / "library.json";
  {
    // The block ends the store's life before the path is handed out, so the benches read a flushed
    // file that no store still holds.
    LibraryStore store(file);
    store.update([games](LibraryFile& library) { bench::fillStartupLibrary(library, games); });
    store.flush();
  }
  return samples.written.emplace(games, file).first->second;
}

std::string bytesOf(const fs::path& file) {
  // Binary mode keeps the bytes as they are on disk, with no newline translation.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WholeLoad(benchmark::State& state) {
  const fs::path& file = sample(static_cast<int>(state.range(0)));
  const JSONStore store(file, std::make_shared<JSONStoreState>());
  for (auto _ : state) {
    auto loaded = LibraryFile::load(store);
    // The count must match exactly, so a load that drops entries can't pass as a fast one.
    if (!loaded || loaded->file.entries.size() != static_cast<std::size_t>(state.range(0)))
      state.SkipWithError("the library did not read whole");
    benchmark::DoNotOptimize(loaded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(fs::file_size(file)));
}
BENCHMARK(WholeLoad)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void Parse(benchmark::State& state) {
  const std::string text = bytesOf(sample(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    std::vector<std::string> repeated;
    benchmark::DoNotOptimize(JSONRead::parse(text, repeated));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Parse)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void ReadEntries(benchmark::State& state) {
  std::vector<std::string> repeated;
  // Parsed once before the loop, so the time is that of turning the document into a library file,
  // without disk or parser.
  const nlohmann::json document =
      JSONRead::parse(bytesOf(sample(static_cast<int>(state.range(0)))), repeated);
  for (auto _ : state) benchmark::DoNotOptimize(LibraryFile::read(document));
}
BENCHMARK(ReadEntries)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
