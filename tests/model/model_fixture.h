// A model over a fresh data root, driven by a manually drained main queue, fake clocks and
// a fake process snapshot; every port is a stand-in unless a test sets its own fake.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "library/library_store.h"
#include "model/app_model.h"
#include "platform/removable_drives.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel::testing {

// A machine with room for everything (or the free bytes given) and nothing in the way.
Readiness::Probe roomyMachine(std::int64_t freeBytes = std::int64_t{1} << 40);

// Answers with what the test sets; never reads the desktop. Where the test lets it watch
// Game Mode, the watch is the handler the model gave, which the test calls where GameMode's
// daemon came or went.
class FixedMacFacts final : public MacFactsProbe {
 public:
  MacFacts probe() override {
    std::scoped_lock guard(lock);
    return facts;
  }
  std::shared_ptr<void> watchGameMode(std::function<void()> changed) override {
    std::scoped_lock guard(lock);
    if (!watches) return nullptr;
    gameModeChanged = std::move(changed);
    return std::make_shared<int>(0);
  }
  // The model's handler once it watches; empty before.
  std::function<void()> watching() {
    std::scoped_lock guard(lock);
    return gameModeChanged;
  }
  std::mutex lock;
  MacFacts facts;
  bool watches = false;
  std::function<void()> gameModeChanged;
};

// Keeps the handlers the model installs so a test can fire them.
class FakeAppEvents final : public AppEvents {
 public:
  void onSleep(std::function<void(bool)> handler) override { sleep = std::move(handler); }
  void onDidBecomeActive(std::function<void()> handler) override { active = std::move(handler); }
  void onUpdateBadge(std::function<void(UpdateBadge)> handler) override {
    badge = std::move(handler);
  }
  void onFeedActivity(std::function<void(std::optional<ActivityItem>)> handler) override {
    feed = std::move(handler);
  }
  bool isActive() const override { return appActive; }

  std::function<void(bool)> sleep;
  std::function<void()> active;
  std::function<void(UpdateBadge)> badge;
  std::function<void(std::optional<ActivityItem>)> feed;
  bool appActive = false;
};

class CountingSaves final : public SavesCenter {
 public:
  void backUpAutomatically(SaveBackupReason) override { ++backups; }
  int backups = 0;
};

// Keeps the workers that ask it waiting until the test lets them go.
class WorkerHold {
 public:
  void wait();
  void release();
  // How many workers wait now.
  int waiting();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool released_ = false;
  int waiting_ = 0;
};

class ModelTest : public ::testing::Test {
 protected:
  ModelTest();
  ~ModelTest() override;

  TempDataRoot root;
  // The setup every model of the test is made with; tests change it before making one.
  ModelSetup setup;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<FakeAppEvents> events = std::make_shared<FakeAppEvents>();
  std::vector<std::string> steps;
  Date now{800000000};
  ContinuousClock::time_point continuous{std::chrono::hours(1)};
  SuspendingClock::time_point suspending{std::chrono::hours(1)};
  Processes::Snapshot snapshot;
  std::optional<std::string> engine = std::string("ombrel-9.0");

  std::shared_ptr<AppModel> makeLive();
  // Drains the main queue until the condition holds or the time is up.
  bool drainUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The model at rest: no worker alive (read before the queue, as a worker posts before it
  // ends), nothing left on the main queue and the store's writes on disk. The start's own
  // workers (the engine's facts, the system check, the first discovery) answer at any moment
  // before this, so a test that counts changes or compares a fact with a later read waits here.
  void rest(AppModel& model);
  // Holds the start's workers that ask for the engine (the engine's facts, the system check)
  // until the hold is released, as a busy machine may run them after everything else of the
  // start; the main thread never waits. Called before the model is made; the test releases
  // the hold before the model goes, as the model waits for its workers.
  std::shared_ptr<WorkerHold> holdEngineWorkers();

 private:
  std::mutex lock_;
  std::optional<ScopedEnv> scene_;
  std::optional<ScopedEnv> select_;
  std::optional<ScopedEnv> crossOver_;
  std::optional<ScopedEnv> quarlo_;
  Shared<LibraryStore>::Override library_{
      LibraryStore::sharedHolder().override(std::make_shared<LibraryStore>(root / "library.json"))};
  Shared<const RemovableDrives>::Override drives_{
      RemovableDrives::sharedHolder().override(std::make_shared<FixedRemovableDrives>(
          std::vector<std::filesystem::path>{root / "Volumes"}))};
};

// A snapshot in which `game` runs with the pids.
Processes::Snapshot running(const std::string& game, std::vector<pid_t> pids,
                            const std::string& exe = "game.exe");

}  // namespace ombrel::testing
