/*
 * Checks when the model reads the disk for games and when it can spare the work. HeldScans takes
 * the place of the store and import scans, counting them and, on demand, holding the store scan
 * open. LibraryScan uses it through a live AppModel to see how requests made during a scan are
 * merged into one follow-up. Discovery calls ModelDiscovery::discover directly on a real folder
 * tree, handing each pass the cache of an earlier one, so that changed stamps alone decide which
 * side is read again.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <future>

#include "core/paths.h"
#include "model/discovery.h"
#include "model_fixture.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Scans that count themselves and can be held until the test lets them go.
struct HeldScans {
  // Guards the fields below, which the scans change away from the test's own thread. A scan held
  // on that thread would leave nobody to release it.
  std::mutex lock;
  std::condition_variable changed;
  bool held = false;
  int stores = 0;
  int imports = 0;
  int running = 0;

  // The returned functions hold this, so the HeldScans must outlive every model or pass that uses
  // them.
  ModelDiscovery::Scans scans() {
    ModelDiscovery::Scans out;
    out.stores = [this](const fs::path&, std::vector<SteamDiscovery::Library>&) {
      std::unique_lock guard(lock);
      ++stores;
      ++running;
      changed.notify_all();
      // The wait gives up the lock while held is set, so release() and waitUntilRunning() can get
      // in. When nothing is held it falls straight through.
      changed.wait(guard, [this] { return !held; });
      --running;
      return std::vector<DiscoveredGame>{};
    };
    // Imports are counted but not held; holding the store side is enough to keep a scan
    // unfinished.
    out.imports = [this](const fs::path&, bool) {
      std::scoped_lock guard(lock);
      ++imports;
      return std::vector<ImportCandidate>{};
    };
    return out;
  }
  // Must come before the scan it is meant for: a store scan that has already passed its wait isn't
  // stopped.
  void hold() {
    std::scoped_lock guard(lock);
    held = true;
  }
  void release() {
    {
      std::scoped_lock guard(lock);
      held = false;
    }
    changed.notify_all();
  }
  // Call hold() first, or a quick scan may start and end between two looks at running. Gives false
  // after ten seconds instead of hanging the test.
  bool waitUntilRunning() {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), [this] { return running > 0; });
  }
};

class LibraryScan : public testing::ModelTest {
 protected:
  // The scans go into the setup before a model is made from it, so the model's very first scan is
  // already a counted one.
  LibraryScan() { setup.scans = held.scans(); }
  // Lets the scan that comes with a new model finish, so that a test's own requests start from
  // rest.
  std::shared_ptr<AppModel> settled() {
    auto model = makeLive();
    drainUntil([&] { return !model->scanning; });
    return model;
  }
  long scans() const { return std::count(steps.begin(), steps.end(), "scan"); }
  HeldScans held;
};

// Three requests during one scan fold into the single rescan flag: the held scan plus one
// follow-up makes 2, not 4.
TEST_F(LibraryScan, RequestsDuringAScanGiveExactlyOneMoreScan) {
  auto model = settled();
  const long before = scans();
  held.hold();
  model->scanLibrary(true);
  ASSERT_TRUE(held.waitUntilRunning());
  model->scanLibrary(false);
  model->scanLibrary(false);
  model->scanLibrary(false);
  EXPECT_TRUE(model->rescan);
  held.release();
  ASSERT_TRUE(drainUntil([&] { return !model->scanning && !model->rescan; }));
  // Runs what is still queued, so that a surplus third scan would show in the count.
  main->drain();
  EXPECT_EQ(scans() - before, 2);
}

// The later request with false must not weaken the earlier one with true: the follow-up stays
// fresh, and each side is read twice in all.
TEST_F(LibraryScan, AFreshRequestDuringAScanMakesTheFollowUpFresh) {
  auto model = settled();
  const int storeScans = held.stores;
  const int importScans = held.imports;
  held.hold();
  model->scanLibrary(true);
  ASSERT_TRUE(held.waitUntilRunning());
  model->scanLibrary(true);
  model->scanLibrary(false);
  held.release();
  ASSERT_TRUE(drainUntil([&] { return !model->scanning && !model->rescan; }));
  // Nothing changed on disk: only a scan that ignores the stamps reads both sides again.
  EXPECT_EQ(held.stores - storeScans, 2);
  EXPECT_EQ(held.imports - importScans, 2);
}

// The scan does run, but its result equals the library already published, so subscribers hear
// nothing.
TEST_F(LibraryScan, EqualSourcesPublishNoLibrary) {
  auto model = settled();
  int notices = 0;
  model->library.subscribe([&](const GameLibrary&) { ++notices; });
  model->scanLibrary(true);
  ASSERT_TRUE(drainUntil([&] { return !model->scanning; }));
  EXPECT_EQ(notices, 0);
}

TEST_F(LibraryScan, TheDemoModelNeverScans) {
  auto model = AppModel::makeDemo(setup, DemoRun::Scene{.id = "x", .live = false, .state = {}});
  model->scanLibrary(true);
  EXPECT_FALSE(model->scanning);
  EXPECT_EQ(held.stores, 0);
}

// Discovery by stamps.

class Discovery : public testing::ModelTest {
 protected:
  Discovery() {
    steamapps = Paths::bottles() / "steam/drive_c/Program Files (x86)/Steam/steamapps";
    fs::create_directories(steamapps);
  }
  // Runs one discovery from the given cache. An empty cache stands for a model that has never
  // scanned.
  ModelDiscovery::Result pass(const ModelDiscovery::Cache& cache, bool crossOver = true) {
    return ModelDiscovery::discover(cache, crossOver, Paths::bottles(), held.scans());
  }
  fs::path steamapps;
  HeldScans held;
};

TEST_F(Discovery, TheFirstPassScansBothSidesAndAnUnchangedSecondNeither) {
  auto first = pass({});
  EXPECT_TRUE(first.storesRescanned);
  EXPECT_TRUE(first.importsRescanned);
  EXPECT_TRUE(first.cache.scanned);
  auto second = pass(first.cache);
  EXPECT_FALSE(second.storesRescanned);
  EXPECT_FALSE(second.importsRescanned);
  EXPECT_EQ(second.cache, first.cache);
}

// The cases build on each other: each starts from the files and the cache the one before left, so
// "library list removed" needs the file the first case wrote. The CrossOver folder matters to
// imports alone; the other files are read by both sides.
TEST_F(Discovery, FileChangesRescanTheSidesThatReadThem) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& steamapps)> change;
    bool stores;
    bool imports;
  };
  const std::vector<Case> cases = {
      {"library list added",
       [](const fs::path& apps) { testing::writeFile(apps / "libraryfolders.vdf", "\"libraryfolders\"{}"); },
       true, true},
      {"library list removed", [](const fs::path& apps) { fs::remove(apps / "libraryfolders.vdf"); },
       true, true},
      {"Battle.net database made",
       [](const fs::path&) {
         testing::writeFile(
             Paths::bottles() / "battlenet/drive_c/ProgramData/Battle.net/Agent/product.db", "x");
       },
       true, true},
      {"CrossOver bottle added",
       [this](const fs::path&) { fs::create_directories(root / "elsewhere/crossover/Games"); },
       false, true},
  };
  auto cache = pass({}).cache;
  for (const Case& c : cases) {
    c.change(steamapps);
    auto next = pass(cache);
    EXPECT_EQ(next.storesRescanned, c.stores) << c.name;
    EXPECT_EQ(next.importsRescanned, c.imports) << c.name;
    cache = next.cache;
  }
}

TEST_F(Discovery, AManifestRewrittenInPlaceIsSeen) {
  const fs::path manifest = steamapps / "appmanifest_10.acf";
  testing::writeFile(manifest, "\"AppState\"{\"StateFlags\"\"1026\"}");
  auto cache = pass({}).cache;
  struct stat before {};
  ASSERT_EQ(::stat(manifest.c_str(), &before), 0);
  // Same size, and the modification time put back: only the full stamp tells.
  testing::writeFile(manifest, "\"AppState\"{\"StateFlags\"\"0004\"}");
  // Putting the times back moves the file's change time, which a program can't set, so the rewrite
  // still leaves a trace although size and modification time match.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, manifest.c_str(), times, 0), 0);
  auto next = pass(cache);
  EXPECT_TRUE(next.storesRescanned);
}

// The switch leaves no trace on disk, so the off state is written into the import stamp as a
// marker. The stamp then differs in both directions, and turning the scan back on reads the
// imports again too.
TEST_F(Discovery, SwitchingTheCrossOverScanRescansImportsOnly) {
  auto on = pass({}, true);
  auto off = pass(on.cache, false);
  EXPECT_FALSE(off.storesRescanned);
  EXPECT_TRUE(off.importsRescanned);
  EXPECT_TRUE(off.cache.importStamp.contains(std::string(ModelDiscovery::crossOverOff)));
  auto back = pass(off.cache, true);
  EXPECT_TRUE(back.importsRescanned);
  EXPECT_FALSE(back.cache.importStamp.contains(std::string(ModelDiscovery::crossOverOff)));
}

// Walks one folder through its states. A hidden folder and Steam entries still count as a first
// run; an added entry, a visible bottle folder or the marker file each end it.
TEST_F(Discovery, FirstRunTest) {
  const LibraryEntry steamEntry{.id = GameID::steam(10),
                                .title = "Steam 10",
                                .origin = Origin::steam,
                                .bottle = BottleID::steam(),
                                .launch = LaunchMethod::steam(10)};
  LibraryEntry addedEntry = steamEntry;
  addedEntry.origin = Origin::added;
  fs::remove_all(Paths::bottles());
  EXPECT_TRUE(ModelDiscovery::isFirstRun({}));
  fs::create_directories(Paths::bottles() / ".hidden");
  EXPECT_TRUE(ModelDiscovery::isFirstRun({steamEntry}));
  EXPECT_FALSE(ModelDiscovery::isFirstRun({steamEntry, addedEntry}));
  fs::create_directories(Paths::bottles() / "steam");
  EXPECT_FALSE(ModelDiscovery::isFirstRun({}));
  // Only the hidden folder is left now, so the marker alone must give the answer.
  fs::remove_all(Paths::bottles() / "steam");
  testing::writeFile(Paths::firstRunMarker(), "");
  EXPECT_FALSE(ModelDiscovery::isFirstRun({}));
}

// App 10 is named by both profiles and gets just "new.exe": the later list replaces the earlier
// one and isn't joined to it. App 30 has no program names, so it gets no entry at all.
TEST(SteamExeHints, TheLaterProfileWins) {
  TuningProfile first;
  first.match.steamAppIDs = {10};
  first.match.exeNames = {"old.exe"};
  TuningProfile second;
  second.match.steamAppIDs = {10, 20};
  second.match.exeNames = {"new.exe"};
  TuningProfile none;
  none.match.steamAppIDs = {30};
  const auto hints = ModelDiscovery::steamExeHints({first, second, none});
  EXPECT_EQ(hints, (std::map<std::int64_t, std::vector<std::string>>{{10, {"new.exe"}},
                                                                     {20, {"new.exe"}}}));
}

}  // namespace
}  // namespace ombrel
