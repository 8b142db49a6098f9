// Backing up and restoring 1 GB of save files in 10,000 files, beside `zip -r` and `unzip` of
// the same folder. Run from the release preset with --benchmark_repetitions=5; the min,
// median and max rows and the MB/s counter are the figures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/own_folder.h"
#include "saves/save_backup.h"
#include "saves/save_discovery.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrel;

constexpr int fileCount = 10'000;
constexpr std::size_t fileBytes = 100'000;  // 10,000 × 100 kB = 1 GB

// The members are initialised in declaration order, and saves is built from prefix, which is built
// from work, so that order must hold. The prefix callback in context captures this, so a Sample
// must stay at the address where it was constructed.
struct Sample {
  fs::path work;
  fs::path prefix;
  fs::path saves;
  SaveBackupContext context;
  SaveTarget target;

  Sample()
      : work(fs::temp_directory_path() / "ombrel-saves-bench"),
        prefix(work / "data/Bottles/game-bench"),
        saves(prefix / "drive_c/users/player/Saved Games/Bench Game"),
        target{.game = GameID{"bench"},
               .title = "Bench Game",
               .bottle = *BottleID::game("bench"),
               .prefix = prefix} {
    // The tree stays in the temporary folder between runs, and the marker tells a finished one
    // from a partial one. Without it the whole work folder goes, including old backups and
    // zip-r.zip, and the files are written again.
    if (!fs::exists(saves / "done")) {
      fs::remove_all(work);
      // Half of each file repeats, half is noise: save files are part tables, part packed data.
      std::mt19937_64 random(61);
      std::string bytes(fileBytes, '\0');
      for (int i = 0; i < fileCount; ++i) {
        for (std::size_t at = 0; at < fileBytes; at += 8) {
          // In the first half, eight successive words share a value: offsets 0 to 56 give 0, and
          // 64 to 120 give 1. The second half takes fresh words from the fixed-seed generator, so
          // it differs from file to file.
          const std::uint64_t value = at < fileBytes / 2 ? at / 64 : random();
          std::memcpy(bytes.data() + at, &value, std::min<std::size_t>(8, fileBytes - at));
        }
        // A hundred files share a folder: number 1234 becomes slot12/s1234.sav.
        const fs::path file = saves / ("slot" + std::to_string(i / 100)) / ("s" + std::to_string(i) + ".sav");
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      }
      // Written last, so an interrupted fill leaves no marker and is redone next time.
      std::ofstream(saves / "done") << "";
    }
    context = SaveBackupContext{
        .folder = work / "Backups",
        .dataRoot = work / "data",
        .zip = SaveZip::live(),
        .trash = [](const FileHandle& folder, const std::string& name, const EntryIdentity&,
                    const fs::path&) {
          std::error_code error;
          OwnFile::removeAt(folder, name, error);
        },
        .now = [] { return Date::now(); },
        .prefix = [this](const BottleID&) { return prefix; },
        .freeSpace = [](const fs::path&) { return std::optional<std::int64_t>(); }};
  }
};

Sample& sample() {
  // Built on first use and then shared by the benchmarks, which therefore see each other's changes
  // on disk.
  static Sample made;
  return made;
}

void addStatistics(benchmark::internal::Benchmark* bench) {
  bench->ComputeStatistics("min", [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
  });
  bench->ComputeStatistics("max", [](const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
  });
  // Wall time is needed because zip and unzip run as child processes, whose work this process's
  // CPU time would miss. With one iteration per run, the statistics compare repetitions.
  bench->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

void setBytes(benchmark::State& state) {
  // The counter holds the megabytes of one pass, 1000, and is divided by the elapsed time: 4 s
  // gives 250 MB/s. It isn't multiplied by iterations, so it relies on there being just one.
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(fileCount * fileBytes) / 1e6,
                                              benchmark::Counter::kIsRate);
}

void BM_SaveBackup(benchmark::State& state) {
  Sample& s = sample();
  const SaveScan scan = SaveDiscovery::scan(s.target, s.context.dataRoot);
  for (auto _ : state) {
    fs::remove_all(s.context.folder);
    benchmark::DoNotOptimize(SaveBackup::backUp(scan, SaveBackupReason::manual, s.context));
  }
  setBytes(state);
}
BENCHMARK(BM_SaveBackup)->Apply(addStatistics);

void BM_ZipR(benchmark::State& state) {
  Sample& s = sample();
  const fs::path out = s.work / "zip-r.zip";
  // Changing folder first keeps the archived names relative to the saves. The quotes are needed
  // because that path contains spaces.
  const std::string command = "cd '" + s.saves.string() + "' && zip -r -q '" + out.string() + "' .";
  for (auto _ : state) {
    // zip updates an archive that already exists, so the old one is removed to make it start
    // afresh.
    fs::remove(out);
    if (std::system(command.c_str()) != 0) state.SkipWithError("zip -r failed");
  }
  setBytes(state);
}
BENCHMARK(BM_ZipR)->Apply(addStatistics);

void BM_SaveRestore(benchmark::State& state) {
  Sample& s = sample();
  fs::remove_all(s.context.folder);
  const SaveScan scan = SaveDiscovery::scan(s.target, s.context.dataRoot);
  // Made before the loop, while the saves still exist. A later repetition scans the same folder
  // again, so it depends on the previous restore having refilled it.
  const SaveArchive archive = SaveBackup::backUp(scan, SaveBackupReason::manual, s.context);
  for (auto _ : state) {
    state.PauseTiming();
    // Only the restore is timed: the safety backup of what is there is its first step, so
    // the folder is emptied of saves first and the restore has nothing to back up.
    fs::remove_all(s.saves);
    state.ResumeTiming();
    const auto plan = SaveBackup::restorePlan(archive, s.context, {});
    benchmark::DoNotOptimize(SaveBackup::restore(plan, s.context));
  }
  setBytes(state);
}
BENCHMARK(BM_SaveRestore)->Apply(addStatistics);

void BM_Unzip(benchmark::State& state) {
  Sample& s = sample();
  const fs::path in = s.work / "zip-r.zip";
  // The archive is normally the one left by the zip benchmark registered earlier; it is made here,
  // untimed, when this benchmark runs alone.
  if (!fs::exists(in)) {
    const std::string make = "cd '" + s.saves.string() + "' && zip -r -q '" + in.string() + "' .";
    if (std::system(make.c_str()) != 0) state.SkipWithError("zip -r failed");
  }
  const fs::path out = s.work / "unzipped";
  const std::string command = "unzip -q -o '" + in.string() + "' -d '" + out.string() + "'";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
  }
  setBytes(state);
}
BENCHMARK(BM_Unzip)->Apply(addStatistics);

}  // namespace
