/*
 * Sets up the surroundings in which model tests run and the tools to steer them. The constructor
 * fills one ModelSetup with fakes that read the fixture's members, and makeLive builds a model
 * from it. Work posted to the main queue runs only when a test drains it, through drainUntil or
 * rest, while WorkerHold parks background workers to force a late answer.
 */
#include "model_fixture.h"

#include <filesystem>

#include "core/paths.h"
#include "support/debian_wine.h"

namespace ombrel::testing {

Readiness::Probe roomyMachine(std::int64_t freeBytes) {
  Readiness::Probe probe;
  probe.appleSilicon = [] { return false; };
  probe.macOS = [] { return std::optional<SystemVersion>{}; };
  probe.rosetta = [](std::stop_token) { return true; };
  probe.volume = [](const std::filesystem::path&) {
    return std::optional<Readiness::Volume>(Readiness::Volume{"ext4", false, true, true});
  };
  DiskSpace::Probe disk;
  // The number is captured by value, as the probe is used after this function has returned.
  disk.available = [freeBytes](const std::filesystem::path&) {
    return std::optional<std::int64_t>(freeBytes);
  };
  probe.disk = DiskSpace(disk);
  probe.translocated = [] { return false; };
  probe.otherCopyRunning = [] { return false; };
  probe.openRosettaCheck = [] {};
  probe.chip = [] { return std::string("Test CPU"); };
  // This is 16 GiB, 17179869184 bytes; the shift is done in 64 bits because an int couldn't hold
  // the result.
  probe.memoryBytes = [] { return std::uint64_t{16} << 30; };
  return probe;
}

ModelTest::ModelTest() {
  scene_.emplace("OMBREL_SCENE", std::nullopt);
  select_.emplace("OMBREL_SELECT", std::nullopt);
  std::filesystem::create_directories(root / "elsewhere");
  crossOver_.emplace("OMBREL_CROSSOVER_BOTTLES", (root / "elsewhere/crossover").string());
  quarlo_.emplace("OMBREL_QUARLO_ROOT", (root / "elsewhere/quarlo").string());
  setup.main = main;
  setup.ports.events = events;
  setup.ports.macFacts = std::make_shared<FixedMacFacts>();
  // The clocks are read at each call, so a test can move time after the model is made.
  setup.now = [this] { return now; };
  setup.continuousNow = [this] { return continuous; };
  setup.suspendingNow = [this] { return suspending; };
  setup.snapshot = [this](const GameLibrary&) {
    std::scoped_lock guard(lock_);
    return snapshot;
  };
  setup.windows = std::make_shared<FixedWindowList>(std::vector<WindowInfo>{});
  setup.engineVersion = [this] { return engine; };
  // The folder follows the engine member: "ombrel-9.0" gives runtimes/ombrel-9.0 under the root,
  // and no engine gives no folder.
  setup.engineFolder = [this]() -> std::optional<std::filesystem::path> {
    if (!engine) return std::nullopt;
    return root / "runtimes" / *engine;
  };
  setup.engineFeatures = [] { return std::set<std::string>{}; };
  setup.profiles = [] { return std::vector<TuningProfile>{}; };
  setup.removeImportLeftovers = [] {};
  setup.startPolling = false;
  setup.trace = [this](const std::string& step) {
    std::scoped_lock guard(lock_);
    steps.push_back(step);
  };
}

// Before the data root goes: no Wine program of the test's bottles outlives it.
ModelTest::~ModelTest() { endBottleSessions(root.path()); }

std::shared_ptr<AppModel> ModelTest::makeLive() { return AppModel::makeLive(setup); }

// The queue is drained before the condition is tested, and the condition before the deadline, so
// work that finishes in the last round still counts and even a zero limit gets one try.
bool ModelTest::drainUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    main->drain();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    main->waitForWork(std::chrono::milliseconds(20));
  }
}

void ModelTest::rest(AppModel& model) {
  // A failed assertion leaves only this function: the flush is skipped, but the calling test goes
  // on.
  ASSERT_TRUE(drainUntil([&] {
    return !model.scanning && !model.rescan && model.busyWorkers() == 0 && main->pending() == 0;
  }));
  LibraryStore::shared()->flush();
}

// The count rises before the wait, so a test can see that a worker has arrived. A release is
// lasting: later callers pass straight through.
void WorkerHold::wait() {
  std::unique_lock guard(lock_);
  ++waiting_;
  changed_.notify_all();
  changed_.wait(guard, [this] { return released_; });
  --waiting_;
}

void WorkerHold::release() {
  std::scoped_lock guard(lock_);
  released_ = true;
  changed_.notify_all();
}

int WorkerHold::waiting() {
  std::scoped_lock guard(lock_);
  return waiting_;
}

std::shared_ptr<WorkerHold> ModelTest::holdEngineWorkers() {
  auto hold = std::make_shared<WorkerHold>();
  // The capture copies the current function before the assignment replaces it, so a fake the test
  // set earlier is still the one that answers after the hold.
  setup.engineVersion = [hold, queue = main, version = setup.engineVersion] {
    if (!queue->isMain()) hold->wait();
    return version();
  };
  setup.engineFolder = [hold, queue = main, folder = setup.engineFolder] {
    if (!queue->isMain()) hold->wait();
    return folder();
  };
  return hold;
}

Processes::Snapshot running(const std::string& game, std::vector<pid_t> pids,
                            const std::string& exe) {
  Processes::Snapshot snapshot;
  snapshot.games.insert(game);
  for (pid_t pid : pids)
    snapshot.programs.push_back(Processes::Program{.pid = pid, .exe = exe, .bottle = std::nullopt});
  // The pids are moved only now, as the loop above still reads them. With pids 10 and 11 the
  // snapshot holds two programs of the same exe and both pids under the game.
  snapshot.gamePIDs[game] = std::move(pids);
  return snapshot;
}

}  // namespace ombrel::testing
