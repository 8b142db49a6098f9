// Helpers for tests of the model's add-game actions: a machine whose readiness facts the test
// sets, library.json changed the way the model changes it, and work a test lets go by hand.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "base/error.h"
#include "engine/readiness.h"
#include "library/library_store.h"

namespace ombrel::testing {

struct MachineFacts {
  std::int64_t freeBytes = std::int64_t{1} << 40;
  bool rosetta = true;
  std::optional<SystemVersion> macOS = std::nullopt;
};

// Every fact but the ones given is that of a machine ready for anything.
inline Readiness::Probe machineProbe(MachineFacts facts = {}) {
  Readiness::Probe probe;
  probe.appleSilicon = [] { return true; };
  probe.macOS = [version = facts.macOS] { return version; };
  probe.rosetta = [rosetta = facts.rosetta](std::stop_token) { return rosetta; };
  probe.volume = [](const std::filesystem::path&) {
    return std::optional<Readiness::Volume>(Readiness::Volume{"ext4", false, true, true});
  };
  DiskSpace::Probe disk;
  disk.available = [free = facts.freeBytes](const std::filesystem::path&) {
    return std::optional<std::int64_t>(free);
  };
  probe.disk = DiskSpace(disk);
  probe.translocated = [] { return false; };
  probe.otherCopyRunning = [] { return false; };
  probe.openRosettaCheck = [] {};
  probe.chip = [] { return std::string("Test CPU"); };
  probe.memoryBytes = [] { return std::uint64_t{16} << 30; };
  return probe;
}

// Changes library.json through the shared library store and tells whether it changed.
inline std::function<bool(const std::function<void(LibraryFile&)>&)> storeEditor() {
  return [](const std::function<void(LibraryFile&)>& change) {
    const LibraryFile before = LibraryStore::shared()->load();
    return LibraryStore::shared()->update(change) != before;
  };
}

// Work that waits until the test lets it go, or its stop is asked.
struct Latch {
  std::mutex lock;
  std::condition_variable_any changed;
  bool released = false;
  int entered = 0;

  void release() {
    std::scoped_lock guard(lock);
    released = true;
    changed.notify_all();
  }
  // Throws CancellationError when the stop comes first.
  void wait(std::stop_token stop) {
    std::unique_lock guard(lock);
    ++entered;
    changed.notify_all();
    if (!changed.wait(guard, stop, [this] { return released; })) throw CancellationError();
  }
  int enteredCount() {
    std::scoped_lock guard(lock);
    return entered;
  }
};

}  // namespace ombrel::testing
