// The main thread's share of a Play press (of an added game, and of a Steam game whose launch
// options file changed) and of a removal at 1,000 and 5,000 games: the call the press or the
// menu makes on the main thread, up to the point where the work goes to a worker. The start
// itself, the timeline's file and the removal's files are the workers' and are not timed.
// Each case runs a fixed number of presses, never Google Benchmark's minimum time: "Time" is
// a press's wall time and "CPU" the main thread's processor time (the mark: under 3 ms and
// 2 ms at 5,000 games).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/error.h"
#include "base/main_queue.h"
#include "bottles/bottle.h"
#include "library/library_store.h"
#include "model/app_model.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// A live model over a scratch data root holding `count` added games, none of them running.
struct Rig {
  explicit Rig(int count) {
    root = fs::temp_directory_path() / ("ombrel-press-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    ::setenv("OMBREL_DATA_ROOT", root.c_str(), 1);
    ::setenv("OMBREL_OFFLINE", "1", 1);
    library.emplace(LibraryStore::sharedHolder(),
                    std::make_shared<LibraryStore>(root / "library.json"));
    LibraryStore::shared()->update([count](LibraryFile& file) {
      for (int i = 0; i < count; ++i) {
        file.entries.push_back(LibraryEntry{
            .id = GameID{"user:" + std::to_string(i)},
            .title = "Game " + std::to_string(i),
            .origin = Origin::added,
            .bottle = BottleID::games(),
            .launch = LaunchMethod::direct(
                {.exe = HostPath::inBottle("drive_c/Games/g" + std::to_string(i) + "/g.exe")}),
            .processNames = {"g.exe"},
            .number = i});
      }
    });
    LibraryStore::shared()->flush();
    ModelSetup setup;
    setup.main = main;
    setup.startPolling = false;
    setup.engineVersion = [] { return std::optional<std::string>("ombrel-9.0"); };
    setup.engineFeatures = [] { return std::set<std::string>{}; };
    setup.profiles = [] { return std::vector<TuningProfile>{}; };
    setup.snapshot = [](const GameLibrary&) { return Processes::Snapshot{}; };
    setup.removeImportLeftovers = [] {};
    model = AppModel::makeLive(setup);
    settle();
    // Starts go nowhere: the worker's half ends at once.
    const AppModel::GameStarter nowhere = [](const Game&, const GameLibrary&, const fs::path&,
                                             const Preferences&, Timeline*, LaunchControl*,
                                             const ProgressCallback&, std::stop_token) {
      throw CancellationError();
    };
    model->starters.direct = nowhere;
    model->starters.store = nowhere;
  }
  ~Rig() {
    model.reset();
    main->drain();
    library.reset();
    fs::remove_all(root);
  }
  // Lets the workers finish and lands what they post.
  void settle() {
    for (int round = 0; round < 200; ++round) {
      main->drain();
      if (model->works.empty() && model->launches->empty() && model->busyWorkers() == 0) return;
      main->waitForWork(std::chrono::milliseconds(5));
    }
  }

  fs::path root;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::optional<Shared<LibraryStore>::Override> library;
  std::shared_ptr<AppModel> model;
};

void BM_PlayPressOnTheMainThread(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  const std::vector<Game>& games = rig.model->library->games();
  if (games.empty()) {
    state.SkipWithError("the library came up empty");
    return;
  }
  std::size_t next = 0;
  for (auto _ : state) {
    const Game game = games[next++ % games.size()];
    rig.model->start(game);
    state.PauseTiming();
    rig.settle();
    state.ResumeTiming();
  }
}
constexpr int presses = 100;

BENCHMARK(BM_PlayPressOnTheMainThread)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(presses)
    ->Unit(benchmark::kMillisecond);

// A Play press of a Steam game whose account's launch-options file (20 MB, as on a large
// account) changed since it was last read: the press hands the parse to a worker.
void BM_SteamPlayPressOnTheMainThread(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  const fs::path config = Bottle(BottleID(Store::steam)).prefix() /
                          "drive_c/Program Files (x86)/Steam/userdata/22202/config/localconfig.vdf";
  fs::create_directories(config.parent_path());
  std::error_code error;
  fs::copy_file(OMBREL_KV_BENCH_FILE, config, fs::copy_options::overwrite_existing, error);
  if (error) {
    state.SkipWithError("the 20 MB sample is missing");
    return;
  }
  const Game game = testing::gameWith({.id = GameID{"steam:620"},
                                       .title = "Portal",
                                       .bottle = BottleID(Store::steam),
                                       .launch = LaunchMethod::steam(620),
                                       .store = Store::steam,
                                       .steamAppID = 620});
  auto modified = fs::last_write_time(config);
  for (auto _ : state) {
    state.PauseTiming();
    // Changed since the last parse, as after Steam wrote it.
    modified += std::chrono::seconds(1);
    fs::last_write_time(config, modified);
    state.ResumeTiming();
    rig.model->start(game);
    state.PauseTiming();
    for (int round = 0; round < 2000 && !rig.model->launchOptionReads.empty(); ++round) {
      rig.main->drain();
      rig.main->waitForWork(std::chrono::milliseconds(5));
    }
    rig.settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SteamPlayPressOnTheMainThread)
    ->Arg(5000)
    ->Iterations(presses / 4)
    ->Unit(benchmark::kMillisecond);

void BM_RemovalOnTheMainThread(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  int next = 0;
  for (auto _ : state) {
    // Removed from the library only: the folder is left, as the menu's reference case does.
    rig.model->removeGame("user:" + std::to_string(next++), false, false, [](std::exception_ptr) {});
    state.PauseTiming();
    rig.settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RemovalOnTheMainThread)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(presses)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ombrel
