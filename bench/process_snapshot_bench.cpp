// One poll cycle's process snapshot with 500 real Windows-program-like children of the
// engine: copies of sleep under a temporary runtimes folder, started with Windows paths as
// their first argument and a WINEPREFIX in one of the bottles, among the machine's own
// processes. The target is a snapshot within 1.5x of its own floor: the bare reads of every
// engine process's command line and environment that it can't do without
// (BM_SnapshotOverFloor reports the ratio as "floor_ratio").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "core/game_library.h"
#include "core/paths.h"
#include "launch/processes.h"
#include "platform/process.h"
#include "platform/running_programs.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrel;

constexpr int kChildren = 500;
constexpr int kGames = 200;

Game libraryGame(int number) {
  std::string exe = "game" + std::to_string(number) + ".exe";
  return Game{.id = GameID{"user:game-" + std::to_string(number)},
              .title = "Game " + std::to_string(number),
              .bottle = number % 2 == 0 ? BottleID::games() : BottleID::steam(),
              .launch = std::nullopt,
              .store = std::nullopt,
              .profile = std::nullopt,
              .mainExe = exe,
              .processNames = {exe, "launcher" + std::to_string(number) + ".exe"},
              .state = InstallState::installed(),
              .settings = EffectiveSettings::merge(GameSettings::Defaults()),
              .compat = std::nullopt,
              .steamAppID = std::nullopt,
              .sizeBytes = std::nullopt,
              .origin = Origin::added,
              .number = number,
              .lastPlayedAt = std::nullopt,
              .installDir = std::nullopt,
              .artwork = std::nullopt,
              .inYourGames = true};
}

// The children and the data root they run in, made once for every benchmark.
class World {
 public:
  World() {
    root_ = fs::temp_directory_path() / ("ombrel-bench-" + std::to_string(::getpid()));
    fs::create_directories(root_);
    ::setenv("OMBREL_DATA_ROOT", root_.c_str(), 1);
    ::unsetenv("OMBREL_PROCESS_LOG");
    Paths::resetDataRootForTesting();
    fs::path program = *Paths::runtime("9.0") / "lib/wine/wine64";
    fs::create_directories(program.parent_path());
    fs::copy_file("/bin/sleep", program);
    fs::create_directories(Paths::bottle(BottleID::games()));
    fs::create_directories(Paths::bottle(BottleID::steam()));

    std::vector<Game> games;
    for (int i = 0; i < kGames; ++i) games.push_back(libraryGame(i));
    library_ = std::make_unique<GameLibrary>(std::move(games));

    const char* helpers[] = {"C:\\windows\\system32\\services.exe",
                             "C:\\windows\\system32\\winedevice.exe", "C:\\windows\\explorer.exe",
                             "C:\\Program Files (x86)\\Steam\\steam.exe",
                             "C:\\Program Files (x86)\\Steam\\bin\\steamservice.exe"};
    for (int i = 0; i < kChildren; ++i) {
      std::string command;
      if (i % 5 == 0) {
        command = helpers[(i / 5) % 5];
      } else if (i % 5 == 1) {
        command = "C:\\Games\\Unknown " + std::to_string(i) + "\\tool.exe";
      } else {
        command = "C:\\Games\\Game " + std::to_string(i % kGames) + "\\game" +
                  std::to_string(i % kGames) + ".exe";
      }
      BottleID bottle = i % 2 == 0 ? BottleID::games() : BottleID::steam();
      children_.push_back(Process::start(
          {.executable = "/bin/bash",
           .arguments = {"-c", "exec -a \"$1\" \"$2\" 3600", "bash", command, program.string()},
           .environment = std::map<std::string, std::string>{
               {"WINEPREFIX", Paths::bottle(bottle).string()}, {"HOME", root_.string()}}}));
    }
    fs::path expected = fs::canonical(program);
    for (Process& child : children_) {
      while (RunningPrograms::executable(child.pid()) != expected) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  ~World() {
    for (Process& child : children_) child.kill();
    for (Process& child : children_) child.wait();
    fs::remove_all(root_);
  }

  const GameLibrary& library() const { return *library_; }

 private:
  fs::path root_;
  std::unique_ptr<GameLibrary> library_;
  std::vector<Process> children_;
};

World& world() {
  static World instance;
  return instance;
}

void BM_SnapshotWithLibrary(benchmark::State& state) {
  const GameLibrary& library = world().library();
  std::size_t programs = 0;
  for (auto _ : state) {
    Processes::Snapshot snapshot = Processes::snapshot(library);
    programs = snapshot.programs.size();
    benchmark::DoNotOptimize(snapshot);
  }
  state.counters["programs"] = static_cast<double>(programs);
}
BENCHMARK(BM_SnapshotWithLibrary)->Unit(benchmark::kMillisecond);

void BM_SnapshotWithoutGames(benchmark::State& state) {
  world();
  for (auto _ : state) {
    Processes::Snapshot snapshot = Processes::snapshot();
    benchmark::DoNotOptimize(snapshot);
  }
}
BENCHMARK(BM_SnapshotWithoutGames)->Unit(benchmark::kMillisecond);

// One pass of bare system calls: the exe link of every process, then the given files of each
// process whose program lies under the runtimes folder.
void readEngineProcesses(std::initializer_list<const char*> files) {
  const std::string prefix = Paths::runtimesPrefix();
  char buffer[16384];
  for (pid_t pid : RunningPrograms::processIDs().value_or(std::vector<pid_t>{})) {
    std::string base = "/proc/" + std::to_string(pid) + "/";
    ssize_t length = ::readlink((base + "exe").c_str(), buffer, sizeof buffer);
    if (length <= 0 ||
        std::string_view(buffer, static_cast<std::size_t>(length)).find(prefix) != 0) {
      continue;
    }
    for (const char* file : files) {
      int fd = ::open((base + file).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
      ::close(fd);
    }
  }
}

// A listing that reads everything of each engine process: stat, cmdline and environ.
void BM_SystemCallsAlone(benchmark::State& state) {
  world();
  for (auto _ : state) readEngineProcesses({"stat", "cmdline", "environ"});
}
BENCHMARK(BM_SystemCallsAlone)->Unit(benchmark::kMillisecond);

// The reads a snapshot can't do without: each engine process's command line and environment
// (the snapshot skips the environment of helpers, and reads a parent only where a process's
// own prefix and name don't place it).
void BM_SnapshotReadsAlone(benchmark::State& state) {
  world();
  for (auto _ : state) readEngineProcesses({"cmdline", "environ"});
}
BENCHMARK(BM_SnapshotReadsAlone)->Unit(benchmark::kMillisecond);

// The snapshot and its floor in turn, under the same load, so their ratio is not skewed by a
// machine that got busier between two benchmarks. The time shown is the snapshot's.
void BM_SnapshotOverFloor(benchmark::State& state) {
  const GameLibrary& library = world().library();
  using Clock = std::chrono::steady_clock;
  Clock::duration snapshots{};
  Clock::duration floors{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    readEngineProcesses({"cmdline", "environ"});
    const Clock::time_point middle = Clock::now();
    Processes::Snapshot snapshot = Processes::snapshot(library);
    benchmark::DoNotOptimize(snapshot);
    const Clock::time_point end = Clock::now();
    floors += middle - start;
    snapshots += end - middle;
    state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
  }
  if (floors.count() > 0) {
    state.counters["floor_ratio"] = std::chrono::duration<double>(snapshots).count() /
                                    std::chrono::duration<double>(floors).count();
  }
}
BENCHMARK(BM_SnapshotOverFloor)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
