// A model over a fresh data root whose library.json the test writes first, with the outside
// work of the upkeep and the settings actions replaced by recording fakes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "compat/compat_db.h"
#include "core/paths.h"
#include "library/library_store.h"
#include "model_fixture.h"

namespace ombrel::testing {

// A game the player added, started directly from `drive_c/Games/<id>/<id>.exe` of the games
// bottle, whose folder and program exist.
inline LibraryEntry addedGame(const std::string& id) {
  const std::string folder = "drive_c/Games/" + id;
  std::filesystem::create_directories(Paths::bottles() / "games" / folder);
  std::ofstream(Paths::bottles() / "games" / folder / (id + ".exe")) << "MZ";
  return LibraryEntry{
      .id = GameID{id},
      .title = id,
      .origin = Origin::added,
      .bottle = BottleID::games(),
      .launch = LaunchMethod::direct({.exe = HostPath::inBottle(folder + "/" + id + ".exe")}),
      .processNames = {id + ".exe"},
      .installDir = HostPath::inBottle(folder),
      .number = 1};
}

// The report a current scan gives.
inline CompatReport currentReport() {
  CompatReport report;
  const auto database = CompatDB::current();
  report.scannerVersion = database ? database->scannerVersion() : 0;
  return report;
}

class UpkeepTest : public ModelTest {
 protected:
  UpkeepTest() {
    setup.scans = ModelDiscovery::Scans{
        .stores =
            [this](const std::filesystem::path&, std::vector<SteamDiscovery::Library>& missing) {
              std::unique_lock guard(lock);
              if (holdDiscoveries) ++heldDiscoveries;
              changed.wait(guard, [this] { return !holdDiscoveries; });
              missing = missingLibraries;
              return discovered;
            },
        .imports = [this](const std::filesystem::path&, bool) {
          ++importScans;
          return std::vector<ImportCandidate>{};
        }};
  }

  void writeLibrary(std::vector<LibraryEntry> entries,
                    std::map<std::string, GameSettings> settings = {}) {
    LibraryStore::shared()->update([&](LibraryFile& file) {
      file.entries = std::move(entries);
      file.settings = std::move(settings);
    });
  }
  LibraryFile stored() const { return LibraryStore::shared()->load(); }
  std::optional<LibraryEntry> storedEntry(const std::string& id) const {
    for (const LibraryEntry& entry : stored().entries)
      if (entry.id.rawValue == id) return entry;
    return std::nullopt;
  }

  // A model whose first discovery ended, with the fakes set in before it ended.
  std::shared_ptr<AppModel> settledModel() {
    auto model = makeLive();
    model->upkeep.scan = [this](const CompatScanInput& input) {
      std::unique_lock guard(lock);
      scanned.push_back(input.title);
      changed.notify_all();
      changed.wait(guard, [this] { return !holdScans; });
      return currentReport();
    };
    model->upkeep.measure = [this](const std::vector<LibraryEntry>& entries, const Date& at) {
      std::scoped_lock guard(lock);
      std::vector<std::string> ids;
      for (const LibraryEntry& entry : entries) ids.push_back(entry.id.rawValue);
      measured.push_back(ids);
      std::map<GameID, DiskUsage::Measured> sizes;
      if (measureNothing) return sizes;
      for (const LibraryEntry& entry : entries) sizes[entry.id] = {.bytes = 4096, .at = at};
      return sizes;
    };
    model->upkeep.programNames = [this](const Game&, const std::filesystem::path& folder) {
      std::scoped_lock guard(lock);
      lookedIn.push_back(folder);
      return runningNames;
    };
    settle(*model);
    return model;
  }
  void settle(AppModel& model) {
    ASSERT_TRUE(drainUntil([&] { return !model.scanning; }));
  }
  // The reads of the import sources' offers.
  std::atomic<int> importScans{0};
  // Sizes found edit the library, which starts a discovery of its own.
  bool measureNothing = false;
  std::size_t scanCount() {
    std::scoped_lock guard(lock);
    return scanned.size();
  }
  bool waitForScans(std::size_t count) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10),
                            [&] { return scanned.size() >= count; });
  }
  void releaseDiscoveries() {
    {
      std::scoped_lock guard(lock);
      holdDiscoveries = false;
    }
    changed.notify_all();
  }
  void releaseScans() {
    {
      std::scoped_lock guard(lock);
      holdScans = false;
    }
    changed.notify_all();
  }

  // Guards every field below, which the fakes touch from the model's workers.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<DiscoveredGame> discovered;
  std::vector<SteamDiscovery::Library> missingLibraries;
  bool holdScans = false;
  // The store side of a discovery waits while this holds.
  bool holdDiscoveries = false;
  int heldDiscoveries = 0;
  std::vector<std::string> scanned;
  std::vector<std::vector<std::string>> measured;
  std::vector<std::filesystem::path> lookedIn;
  std::vector<std::string> runningNames;
};

}  // namespace ombrel::testing
