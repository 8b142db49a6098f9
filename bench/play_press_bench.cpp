// The main thread's share of a Play press (of an added game, and of a Steam game whose launch
// options file changed) and of a removal at 1,000 and 5,000 games. A press is counted from
// the press to the first view state that shows it (the game starting), counting all the
// press puts on the main thread on the way: the call itself and everything it and its
// workers post back, the view state's rebuild among it. The start waits there until it is
// cancelled; the cancel and what follows are not counted. A removal is counted from the
// press until the model is at rest again, with the game gone from the view and the library. Each case runs a fixed number of
// presses, never Google Benchmark's minimum time: "Time" is a press's wall time to the shown
// state and "main_cpu_ms" the main thread's processor time over it, each reported min /
// median / max with a pass/fail line against the mark at 5,000 games (a press under 3 ms of
// wall time and 2 ms of processor time, a removal under 3 and 2 as well).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/error.h"
#include "base/main_queue.h"
#include "bottles/bottle.h"
#include "core/game_item.h"
#include "library/library_store.h"
#include "model/app_model.h"
#include "model/task_runner.h"
#include "model/view/view_state.h"
#include "support/adding_games.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The main thread's queue, run one piece of work at a time so the bench sees the first
// published view that shows the press, not only the last. Timed work never comes due, as
// with the tests' manual queue.
class SteppedMainQueue final : public MainQueue {
 public:
  void post(std::function<void()> work) override {
    {
      std::scoped_lock guard(lock_);
      work_.push_back(std::move(work));
    }
    posted_.notify_all();
  }
  void postAfter(std::chrono::nanoseconds, std::stop_token, std::function<void()>) override {}
  // Runs queued work until `done` holds after a piece of it, or nothing is left.
  bool runUntil(const std::function<bool()>& done) {
    while (true) {
      std::function<void()> next;
      {
        std::scoped_lock guard(lock_);
        if (work_.empty()) return false;
        next = std::move(work_.front());
        work_.pop_front();
      }
      next();
      if (done && done()) return true;
    }
  }
  void drain() { runUntil(nullptr); }
  bool empty() {
    std::scoped_lock guard(lock_);
    return work_.empty();
  }
  bool waitForWork(std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    return posted_.wait_for(guard, timeout, [this] { return !work_.empty(); });
  }

 private:
  // Guards work_.
  std::mutex lock_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> work_;
};

// This thread's processor time so far, in milliseconds.
double cpuNow() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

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
    // Starts wait until the bench cancels them, so the start's first state stays shown.
    const AppModel::GameStarter waiting = [](const Game&, const GameLibrary&, const fs::path&,
                                             const Preferences&, Timeline*, LaunchControl*,
                                             const ProgressCallback&, std::stop_token stop) {
      std::mutex lock;
      std::condition_variable_any wake;
      std::unique_lock guard(lock);
      wake.wait(guard, stop, [] { return false; });
      throw CancellationError();
    };
    model->starters.direct = waiting;
    model->starters.store = waiting;
    // A machine and engine that are ready, so the start goes on to the starter.
    model->runner().readiness = std::make_shared<Readiness>(testing::machineProbe(), root, "26.5");
    model->runner().prepareEngine = [folder = root / "engine"](std::stop_token) { return folder; };
    model->engineReady.set(true);
    settle();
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

  // Runs the main thread's work until the published view shows what `shown` looks for,
  // waiting for workers between; how long and how much of the main thread's processor it
  // took, from before `press` ran.
  struct Cost {
    double wallMS = 0;
    double cpuMS = 0;
    bool shown = false;
  };
  Cost timed(const std::function<void()>& press, const std::function<bool(const ViewState&)>& shown) {
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = cpuNow();
    press();
    Cost cost;
    const auto seen = [&] { return shown(*model->view.shared()); };
    cost.shown = seen();
    for (int round = 0; round < 20'000 && !cost.shown; ++round) {
      if ((cost.shown = main->runUntil(seen))) break;
      main->waitForWork(std::chrono::milliseconds(1));
    }
    cost.cpuMS = cpuNow() - cpuStart;
    cost.wallMS = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    return cost;
  }

  // Runs the main thread's work, waiting for workers between, until the model is at rest:
  // nothing queued for the main thread, no worker busy, no work or start under way. How long
  // and how much of the main thread's processor it took from before `press` ran, and whether
  // the view published at rest shows what `shown` looks for.
  Cost timedToRest(const std::function<void()>& press,
                   const std::function<bool(const ViewState&)>& shown) {
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = cpuNow();
    press();
    const auto atRest = [&] {
      return main->empty() && model->busyWorkers() == 0 && model->works.empty() &&
             model->launches->empty() && !model->viewPending;
    };
    for (int round = 0; round < 20'000 && !atRest(); ++round) {
      main->drain();
      if (atRest()) break;
      main->waitForWork(std::chrono::milliseconds(1));
    }
    Cost cost;
    cost.cpuMS = cpuNow() - cpuStart;
    cost.wallMS = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    cost.shown = atRest() && shown(*model->view.shared());
    return cost;
  }

  fs::path root;
  std::shared_ptr<SteppedMainQueue> main = std::make_shared<SteppedMainQueue>();
  std::optional<Shared<LibraryStore>::Override> library;
  std::shared_ptr<AppModel> model;
};

bool starting(const ViewState& view, const std::string& id) {
  const GameItem* row = view.game(id);
  return row && row->state.is<GameState::Starting>();
}

struct Spread {
  double min = 0, median = 0, max = 0;
};
Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return {values.front(), n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values.back()};
}

// The presses' figures, reported min / median / max with the mark's verdict at 5,000 games.
struct Costs {
  std::vector<double> wall, cpu;
  int unseen = 0;
  void add(benchmark::State& state, const Rig::Cost& cost) {
    wall.push_back(cost.wallMS);
    cpu.push_back(cost.cpuMS);
    if (!cost.shown) ++unseen;
    state.SetIterationTime(cost.wallMS / 1e3);
  }
  void report(benchmark::State& state, const char* what, std::optional<double> wallMark, double cpuMark) {
    if (wall.empty()) return;
    const auto w = spread(wall), c = spread(cpu);
    state.counters["main_cpu_ms"] = c.median;
    state.counters["wall_max_ms"] = w.max;
    state.counters["main_cpu_max_ms"] = c.max;
    const long games = static_cast<long>(state.range(0));
    std::printf("%s at %ld games, %zu presses, load %.1f: wall %.2f / %.2f / %.2f ms, main-thread processor "
                "%.2f / %.2f / %.2f ms (min / median / max)%s\n",
                what, games, wall.size(), loadAverage(), w.min, w.median, w.max, c.min, c.median, c.max,
                unseen ? ", some never shown" : "");
    if (games == 5000) {
      const bool pass = unseen == 0 && (!wallMark || w.median < *wallMark) && c.median < cpuMark;
      std::printf("%s: %s at 5,000 games, median wall %.2f ms", pass ? "PASS" : "FAIL", what, w.median);
      if (wallMark) std::printf(" (mark %.0f)", *wallMark);
      std::printf(", main-thread processor %.2f ms (mark %.0f)\n", c.median, cpuMark);
    }
    std::fflush(stdout);
  }
  static double loadAverage() {
    double one = 0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
      if (std::fscanf(file, "%lf", &one) != 1) one = 0;
      std::fclose(file);
    }
    return one;
  }
};

void BM_PlayPressOnTheMainThread(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  const std::vector<Game> games = rig.model->library->games();
  if (games.empty()) {
    state.SkipWithError("the library came up empty");
    return;
  }
  std::size_t next = 0;
  Costs costs;
  for (auto _ : state) {
    const Game game = games[next++ % games.size()];
    const std::string id = game.id.rawValue;
    costs.add(state, rig.timed([&] { rig.model->start(game); },
                               [&](const ViewState& view) { return starting(view, id); }));
    rig.model->cancelLaunch(id);
    rig.settle();
  }
  costs.report(state, "Play press", 3, 2);
}
constexpr int presses = 100;

BENCHMARK(BM_PlayPressOnTheMainThread)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(presses)
    ->UseManualTime()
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
  Costs costs;
  for (auto _ : state) {
    // Changed since the last parse, as after Steam wrote it.
    modified += std::chrono::seconds(1);
    fs::last_write_time(config, modified);
    // The game has no row of the library's: its start is shown once the view state built
    // after the start's first state is out.
    costs.add(state, rig.timed([&] { rig.model->start(game); },
                               [&](const ViewState&) {
                                 return rig.model->launches->contains("steam:620") && !rig.model->viewPending;
                               }));
    rig.model->cancelLaunch("steam:620");
    rig.settle();
  }
  // The parse is a worker's: its wall time is not the main thread's, so only the main
  // thread's processor time is marked.
  costs.report(state, "Steam Play press", std::nullopt, 2);
}
BENCHMARK(BM_SteamPlayPressOnTheMainThread)
    ->Arg(5000)
    ->Iterations(presses / 4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_RemovalOnTheMainThread(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  int next = 0;
  Costs costs;
  for (auto _ : state) {
    const std::string id = "user:" + std::to_string(next++);
    // Removed from the library only: the folder is left, as the menu's reference case does.
    // Counted until the model is at rest: the library's and the view's rebuilds and all the
    // removal's landing causes after the first view without the game.
    bool failed = false;
    costs.add(state, rig.timedToRest(
                         [&] {
                           rig.model->removeGame(id, false, false, [&failed](std::exception_ptr error) {
                             failed = error != nullptr;
                           });
                         },
                         [&](const ViewState& view) {
                           return !failed && view.game(id) == nullptr && !rig.model->library->game(GameID{id});
                         }));
  }
  costs.report(state, "Removal", 3, 2);
}
BENCHMARK(BM_RemovalOnTheMainThread)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(presses)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ombrel
