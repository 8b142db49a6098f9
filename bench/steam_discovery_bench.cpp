// Steam discovery of a bottle with 1,000 installed apps across three libraries and an app
// cache of 1,000 apps, made in a temporary folder at start-up; the file cache is warm after
// the first run. The whole scan must stay under 100 ms. The first scan asks the exe finder
// about every game folder; later scans of unchanged folders find its answers in its cache
// and must be cheaper. The model's discovery cache goes further: when no file the store scans
// read has changed, it stamps those files instead of scanning, and must cost well under a
// first discovery.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "compat/exe_finder.h"
#include "model/discovery.h"
#include "stores/steam_discovery.h"
#include "support/appinfo_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrel;

constexpr int appCount = 1000;

fs::path benchRoot() {
  return fs::temp_directory_path() / ("ombrel-steam-bench-" + std::to_string(::getpid()));
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

const fs::path& bottle() {
  static const fs::path prefix = [] {
    const fs::path root = benchRoot();
    fs::remove_all(root);
    // The app's bottles folder, holding the Steam bottle, as the model's discovery reads it.
    const fs::path bottle = root / "bottles" / "steam";
    const fs::path steam = bottle / "drive_c/Program Files (x86)/Steam";
    fs::create_directories(root / "home");
    ::setenv("HOME", (root / "home").c_str(), 1);
    fs::create_directories(bottle / "dosdevices");
    fs::create_symlink("../drive_c", bottle / "dosdevices/c:");
    fs::create_directories(root / "disk-d/Library");
    fs::create_directories(root / "disk-e/Library");
    fs::create_symlink(root / "disk-d", bottle / "dosdevices/d:");
    fs::create_symlink(root / "disk-e", bottle / "dosdevices/e:");
    write(steam / "steamapps/libraryfolders.vdf",
          "\"libraryfolders\"\n{\n"
          "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\n\t}\n"
          "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"D:\\\\Library\"\n\t}\n"
          "\t\"2\"\n\t{\n\t\t\"path\"\t\t\"E:\\\\Library\"\n\t}\n}\n");
    const fs::path libraries[] = {steam / "steamapps", root / "disk-d/Library/steamapps",
                                  root / "disk-e/Library/steamapps"};

    testing::AppInfoWriter appInfo;
    for (int i = 0; i < appCount; ++i) {
      const std::uint32_t id = 100000 + static_cast<std::uint32_t>(i) * 10;
      const std::string name = "Bench Game " + std::to_string(i);
      const std::string folder = "BenchGame" + std::to_string(i);
      appInfo.app(id, [&](auto& tree) {
        tree.open("common").text("name", name).text("type", "game").text("oslist", "windows");
        tree.open("category").text("category_2", "1").text("category_22", "1").close();
        tree.close();
        tree.open("config").text("installdir", folder).open("launch");
        tree.open("0").text("executable", "bin\\Game.exe").open("config");
        tree.text("oslist", "windows").text("osarch", "64").close().close();
        tree.close().close();
      });
      const fs::path apps = libraries[i % 3];
      write(apps / ("appmanifest_" + std::to_string(id) + ".acf"),
            "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::to_string(id) + "\"\n\t\"name\"\t\t\"" +
                name + "\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"" + folder +
                "\"\n\t\"SizeOnDisk\"\t\t\"123456789\"\n\t\"buildid\"\t\t\"42\"\n"
                "\t\"LastUpdated\"\t\t\"1700000000\"\n\t\"BytesToDownload\"\t\t\"0\"\n"
                "\t\"BytesDownloaded\"\t\t\"0\"\n}\n");
      const fs::path game = apps / "common" / folder;
      write(game / "bin/Game.exe", "MZ");
      write(game / "bin/Launcher.exe", "MZ");
      write(game / "Redist/vcredist_x64.exe", "MZ");
      write(game / "data/level.pak", "data");
    }
    write(steam / "appcache/appinfo.vdf", appInfo.text());
    std::atexit([] { fs::remove_all(benchRoot()); });
    return bottle;
  }();
  return prefix;
}

void BM_SteamScanFirst(benchmark::State& state) {
  const fs::path& prefix = bottle();
  SteamDiscovery::scan(prefix);  // warms the file cache
  for (auto _ : state) {
    state.PauseTiming();
    ExeFinder::clearCache();
    state.ResumeTiming();
    auto result = SteamDiscovery::scan(prefix);
    if (result.games.size() != appCount) state.SkipWithError("games missing");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_SteamScanFirst)->Unit(benchmark::kMillisecond);

void BM_SteamScanCached(benchmark::State& state) {
  const fs::path& prefix = bottle();
  ExeFinder::clearCache();
  SteamDiscovery::scan(prefix);
  for (auto _ : state) {
    auto result = SteamDiscovery::scan(prefix);
    if (result.games.size() != appCount) state.SkipWithError("games missing");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_SteamScanCached)->Unit(benchmark::kMillisecond);

// The model's store discovery over the bottles folder. The import offers are left out: they
// read other apps' folders, not the store bottles this measures.
ModelDiscovery::Scans storeScans() {
  ModelDiscovery::Scans scans = ModelDiscovery::Scans::live({});
  scans.imports = [](const fs::path&, bool) { return std::vector<ImportCandidate>{}; };
  return scans;
}

// A discovery with nothing cached: every store scanned, the exe finder asked afresh.
void BM_DiscoveryFirst(benchmark::State& state) {
  const fs::path bottles = bottle().parent_path();
  const ModelDiscovery::Scans scans = storeScans();
  ModelDiscovery::discover({}, false, bottles, scans);  // warms the file cache
  for (auto _ : state) {
    state.PauseTiming();
    ExeFinder::clearCache();
    state.ResumeTiming();
    ModelDiscovery::Result result = ModelDiscovery::discover({}, false, bottles, scans);
    if (!result.storesRescanned || result.cache.games.size() != appCount) {
      state.SkipWithError("the first discovery did not find every game");
    }
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_DiscoveryFirst)->Unit(benchmark::kMillisecond);

// A discovery over the cache the first one left, with no file changed since.
void BM_DiscoveryCached(benchmark::State& state) {
  const fs::path bottles = bottle().parent_path();
  const ModelDiscovery::Scans scans = storeScans();
  const ModelDiscovery::Cache cache = ModelDiscovery::discover({}, false, bottles, scans).cache;
  for (auto _ : state) {
    ModelDiscovery::Result result = ModelDiscovery::discover(cache, false, bottles, scans);
    if (result.storesRescanned || result.cache.games.size() != appCount) {
      state.SkipWithError("the cached discovery scanned again");
    }
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_DiscoveryCached)->Unit(benchmark::kMillisecond);

}  // namespace
