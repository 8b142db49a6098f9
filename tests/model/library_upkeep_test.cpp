/*
 * Drives the work a live AppModel does on its own after discoveries and during play: compatibility
 * checks, icons, disk use, sizes, missing library issues and learned program names. Tests write a
 * library file, build a model on it and let the main queue run until the outcome is stored. The
 * disk work goes through replaceable functions in model->upkeep, some of which a test can hold or
 * make fail. They run away from the test's thread, so what they record is read under the fixture's
 * lock. Flags and files a model needs from its start must be set before it is made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "core/compat_evidence.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "upkeep_fixture.h"

namespace ombrel {
namespace {

using testing::addedGame;
using testing::currentReport;

// Builds a Steam entry whose id reads "steam:" plus the app number, the form the tests below use
// to look up stored entries.
LibraryEntry steamEntry(std::int64_t appID) {
  return LibraryEntry{
      .id = GameID::steam(appID),
      .title = "Steam " + std::to_string(appID),
      .origin = Origin::steam,
      .bottle = BottleID::steam(),
      .launch = LaunchMethod::steam(appID),
      .installDir = HostPath::inBottle("drive_c/Steam/common/" + std::to_string(appID)),
      .number = 1};
}

// ---- Which key a report must carry, and when an entry needs a scan ----

struct KeyCase {
  // One row for compatKey: direct picks an added game over a Steam one, discovered says whether
  // the store's finding is passed at all, and onDisk is the key of the program found in the
  // folder. An empty expected means that no key can be given.
  const char* name;
  bool direct;
  bool discovered;
  bool updating;
  std::optional<std::string> buildKey;
  std::optional<std::string> onDisk;
  std::optional<std::string> expected;
};

class CompatKeyTest : public ::testing::TestWithParam<KeyCase> {
 protected:
  // An added game's program is looked for under the data root: the test's own.
  testing::TempDataRoot root;
};

// For a store game the answers have an order. An undiscovered or updating game has no key, even
// with "b1" and "12|34" both at hand; otherwise the store's build comes first, then the program on
// disk, then the plain word "installed". A directly started game uses its program alone.
TEST_P(CompatKeyTest, FollowsTheLaunchAndWhatTheStoreSays) {
  const KeyCase& c = GetParam();
  LibraryEntry entry = c.direct ? testing::addedGame("key") : steamEntry(10);
  std::map<GameID, std::string> programs;
  if (c.onDisk) programs[entry.id] = *c.onDisk;
  DiscoveredGame game = DiscoveredGame::steam(10, "Ten");
  game.updating = c.updating;
  game.buildKey = c.buildKey;
  EXPECT_EQ(AppModel::compatKey(entry, c.discovered ? &game : nullptr, programs), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CompatKeyTest,
    ::testing::Values(
        KeyCase{"DirectWithProgram", true, false, false, std::nullopt, "12|34", "12|34"},
        KeyCase{"DirectWithoutProgram", true, false, false, std::nullopt, std::nullopt,
                std::nullopt},
        KeyCase{"StoreGameNotDiscovered", false, false, false, "b1", "12|34", std::nullopt},
        KeyCase{"StoreGameUpdating", false, true, true, "b1", "12|34", std::nullopt},
        KeyCase{"StoreBuild", false, true, false, "b1", "12|34", "b1"},
        KeyCase{"StoreProgramOnDisk", false, true, false, std::nullopt, "12|34", "12|34"},
        KeyCase{"StoreInstalled", false, true, false, std::nullopt, std::nullopt, "installed"}),
    [](const auto& param) { return std::string(param.param.name); });

// With 4 as the current scanner version, a report from version 3 is too old even if its key
// matches. A current report is kept if the keys agree or if no key is known now, since there is
// then nothing to hold against it. A report without a key doesn't match a known one.
TEST(CompatScanNeed, MissingOldOrOtherKeyedReportsNeedAScan) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> version;  // none: no report
    std::optional<std::string> reportKey;
    std::optional<std::string> key;
    bool needs;
  };
  for (const Case& c :
       std::vector<Case>{{"no report", std::nullopt, std::nullopt, "a", true},
                         {"old scanner", 3, "a", "a", true},
                         {"current, same key", 4, "a", "a", false},
                         {"current, other key", 4, "b", "a", true},
                         {"current, report without key", 4, std::nullopt, "a", true},
                         {"current, no key known", 4, "b", std::nullopt, false}}) {
    LibraryEntry entry = steamEntry(10);
    if (c.version) {
      entry.compat = CompatReport{};
      entry.compat->scannerVersion = *c.version;
      entry.compat->programKey = c.reportKey;
    }
    EXPECT_EQ(AppModel::needsCompatScan(entry, c.key, 4), c.needs) << c.name;
  }
}

// ---- Compatibility scans after discoveries ----

class CompatScans : public testing::UpkeepTest {};

// Counts how often one step was noted; the cast is there because std::count gives a signed number.
std::size_t stepCount(const std::vector<std::string>& steps, const std::string& step) {
  return static_cast<std::size_t>(std::count(steps.begin(), steps.end(), step));
}

// The first check is held, so one scan has begun although three games are due: the games of a
// batch are checked one after another. The reports must then be stored together, since each edit
// of the library file brings a rescan with it.
TEST_F(CompatScans, OneBatchChecksEveryDueGameAndItsReportsLandAsOneEditAndOneRescan) {
  writeLibrary({addedGame("one"), addedGame("two"), addedGame("three")});
  holdScans = true;
  // Only the discoveries the test asks for.
  measureNothing = true;
  auto model = settledModel();
  ASSERT_TRUE(waitForScans(1));

  // The batch still runs: a discovery meanwhile starts no second one.
  model->scanLibrary(true);
  settle(*model);
  EXPECT_EQ(scanCount(), 1u);
  // Taken while the batch is held, so that the differences below come from its reports alone.
  const std::uint64_t edits = model->libraryEdits;
  const std::int64_t revision = LibraryStore::shared()->revision();
  const std::size_t scans = stepCount(steps, "scan");

  releaseScans();
  // Waits for the three reports and also for the discovery their storing sets off, so the "scan"
  // count is final when it is compared.
  ASSERT_TRUE(drainUntil([&] {
    for (const char* id : {"one", "two", "three"})
      if (!storedEntry(id) || !storedEntry(id)->compat) return false;
    return !model->scanning;
  }));
  EXPECT_EQ(model->libraryEdits, edits + 1);
  EXPECT_EQ(LibraryStore::shared()->revision(), revision + 1);
  EXPECT_EQ(stepCount(steps, "scan"), scans + 1);
  {
    std::scoped_lock guard(lock);
    EXPECT_EQ(scanned, (std::vector<std::string>{"one", "two", "three"}));
  }
  // Storing the reports started a discovery; none scans again.
  model->scanLibrary(true);
  settle(*model);
  EXPECT_EQ(scanCount(), 3u);
  EXPECT_EQ(storedEntry("two")->compat->scannerVersion, currentReport().scannerVersion);
}

// The failure of "two" is remembered for the run. It has no report and would look due again, yet
// after another discovery the count is still 3.
TEST_F(CompatScans, ACheckThatFailsLeavesTheOthersAndIsNotRetriedThisRun) {
  writeLibrary({addedGame("one"), addedGame("two"), addedGame("three")});
  measureNothing = true;
  auto model = makeLive();
  // Swapped in before settle() lets the first discovery land and start the checks.
  model->upkeep.scan = [this](const CompatScanInput& input) {
    {
      std::scoped_lock guard(lock);
      scanned.push_back(input.title);
    }
    if (input.title == "two") throw std::runtime_error("unreadable program");
    return currentReport();
  };
  settle(*model);
  ASSERT_TRUE(drainUntil([&] {
    return storedEntry("one")->compat && storedEntry("three")->compat && !model->scanning;
  }));
  EXPECT_FALSE(storedEntry("two")->compat);
  model->scanLibrary(true);
  settle(*model);
  EXPECT_EQ(scanCount(), 3u);
}

// With 300 games a batch takes 300 / 4 = 75, so four batches do it. The limits leave a little room
// above that for other edits and the scans around them, while still failing if each game or small
// group made its own edit.
TEST_F(CompatScans, ABigLibraryIsCheckedInAFewBatchesWhateverItsSize) {
  std::vector<LibraryEntry> entries;
  for (int i = 0; i < 300; ++i) entries.push_back(addedGame("game" + std::to_string(i)));
  writeLibrary(entries);
  measureNothing = true;
  auto model = makeLive();
  model->upkeep.scan = [this](const CompatScanInput& input) {
    std::scoped_lock guard(lock);
    scanned.push_back(input.title);
    return currentReport();
  };
  ASSERT_TRUE(drainUntil(
      [&] {
        for (const LibraryEntry& entry : stored().entries)
          if (!entry.compat) return false;
        return !model->scanning;
      },
      std::chrono::seconds(60)));
  EXPECT_EQ(scanCount(), entries.size());
  // Every batch is one edit; their number must not follow the number of games.
  EXPECT_LE(model->libraryEdits, 5u);
  EXPECT_LE(stepCount(steps, "scan"), 7u);
}

// A batch takes max(64, a quarter of the library) games whenever that many wait: not fewer
// (which would make the first start's upkeep take a rescan per few games) and not more.
TEST_F(CompatScans, ABatchTakesItsWholeShareWhenThatManyWait) {
  struct Case {
    int games;
    std::size_t batch;
  };
  // A quarter of 100 is 25, so the floor of 64 applies; a quarter of 300 is 75, above the floor;
  // with 40 games fewer wait than the floor, so all of them go.
  for (const Case& c : {Case{100, 64}, Case{300, 75}, Case{40, 40}}) {
    SCOPED_TRACE(c.games);
    {
      std::scoped_lock guard(lock);
      // The fixture lives through all the cases. Names left from the last one would let the wait
      // below end before this case's batch has begun.
      scanned.clear();
    }
    std::vector<LibraryEntry> entries;
    for (int i = 0; i < c.games; ++i) entries.push_back(addedGame("game" + std::to_string(i)));
    writeLibrary(entries);
    holdScans = true;
    measureNothing = true;
    auto model = settledModel();
    ASSERT_TRUE(waitForScans(1));
    // Holds the whole batch from its start, not just the game being checked, so its size can be
    // read while the first check is held.
    EXPECT_EQ(model->compatScanning.size(), c.batch);
    releaseScans();
    ASSERT_TRUE(drainUntil([&] { return !model->compatBatchRunning && !model->scanning; },
                           std::chrono::seconds(60)));
    // The old model and what it queued must be gone before the next case writes a new library.
    model.reset();
    main->drain();
  }
}

// Any launch holds the checks back, here one of a game that isn't in the library. Once the
// launches are empty, the next discovery finds the game still due and checks it once.
TEST_F(CompatScans, NoScanStartsWhileAGameIsStarting) {
  writeLibrary({addedGame("one")});
  auto model = makeLive();
  model->upkeep.scan = [this](const CompatScanInput& input) {
    std::scoped_lock guard(lock);
    scanned.push_back(input.title);
    return currentReport();
  };
  model->launches.modify([](auto& launches) { launches["other"] = LaunchProgress{}; });
  settle(*model);
  model->scanLibrary(true);
  settle(*model);
  EXPECT_TRUE(model->compatScanning.empty());

  model->launches.modify([](auto& launches) { launches.clear(); });
  model->scanLibrary(true);
  settle(*model);
  EXPECT_EQ(model->compatScanning.size(), 1u);
  ASSERT_TRUE(drainUntil([&] { return storedEntry("one") && storedEntry("one")->compat; }));
  EXPECT_EQ(scanCount(), 1u);
}

// A check already under way is finished and its report kept; the batch ends before the next game.
// That leaves "one" with a report and a count of 1.
TEST_F(CompatScans, AGameStartingStopsTheBatchAndTheRestAreCheckedOnceNoneIsLeft) {
  writeLibrary({addedGame("one"), addedGame("two"), addedGame("three")});
  holdScans = true;
  measureNothing = true;
  auto model = settledModel();
  ASSERT_TRUE(waitForScans(1));

  model->launches.modify([](auto& launches) { launches["other"] = LaunchProgress{}; });
  // The model notices the launch when it handles a snapshot, so this must come before the held
  // check is let go.
  model->applySnapshot(model->running.get(), 1);
  releaseScans();
  ASSERT_TRUE(drainUntil([&] { return !model->compatBatchRunning && !model->scanning; }));
  EXPECT_TRUE(storedEntry("one")->compat);
  EXPECT_FALSE(storedEntry("two")->compat);
  EXPECT_FALSE(storedEntry("three")->compat);
  EXPECT_EQ(scanCount(), 1u);

  model->launches.modify([](auto& launches) { launches.clear(); });
  // No discovery is asked for here: a snapshot with no launch left is enough to take up the two
  // remaining games. The total of 3 shows that "one" isn't checked again.
  model->applySnapshot(model->running.get(), 2);
  ASSERT_TRUE(drainUntil([&] {
    return storedEntry("two")->compat && storedEntry("three")->compat && !model->scanning;
  }));
  EXPECT_EQ(scanCount(), 3u);
}

// The build key is known but withheld while files are still arriving. The stored report thus has
// no key, and by the rule in CompatScanNeed a later known key makes the game due again.
TEST_F(CompatScans, ADownloadingSteamGameGetsNoKeyAndItsReportSaysSo) {
  LibraryEntry entry = steamEntry(4000);
  writeLibrary({entry});
  DiscoveredGame game = DiscoveredGame::steam(4000, "Steam 4000");
  game.updating = true;
  game.buildKey = "build-7";
  game.anotherRenderer = true;
  discovered = {game};
  auto model = settledModel();
  ASSERT_TRUE(
      drainUntil([&] { return storedEntry("steam:4000") && storedEntry("steam:4000")->compat; }));
  const CompatReport report = *storedEntry("steam:4000")->compat;
  EXPECT_EQ(report.programKey, std::nullopt);
  EXPECT_NE(std::find(report.evidence.begin(), report.evidence.end(),
                      "read while the store was downloading it"),
            report.evidence.end());
  EXPECT_NE(std::find(report.evidence.begin(), report.evidence.end(),
                      "another program in its folder may draw the game"),
            report.evidence.end());
}

// Takes a listed app from the program's own table, so the test follows that table as long as it
// isn't empty. The listed game gets no key where the other one gets "installed", which leaves its
// report open to another check in a later run.
TEST_F(CompatScans, ASteamGameThatMayTryDirectX12KeepsNoKeyWithoutTheStoresDirectXLine) {
  const std::int64_t listed = *compat_report::directX12SteamApps().begin();
  writeLibrary({steamEntry(listed), steamEntry(30)});
  discovered = {DiscoveredGame::steam(listed, "Listed"), DiscoveredGame::steam(30, "Other")};
  auto model = settledModel();
  const std::string listedID = "steam:" + std::to_string(listed);
  ASSERT_TRUE(drainUntil([&] {
    return storedEntry(listedID)->compat && storedEntry("steam:30")->compat && !model->scanning;
  }));
  EXPECT_EQ(storedEntry(listedID)->compat->programKey, std::nullopt);
  EXPECT_EQ(storedEntry("steam:30")->compat->programKey, "installed");
  // Within this run the game is not scanned again.
  model->scanLibrary(true);
  settle(*model);
  EXPECT_EQ(scanCount(), 2u);
}

// ---- Program icons and the storage report ----

class ArtCounter final : public ArtResolverStandIn {
 public:
  // Notes each request as "id:program file" and makes no icon, so the model sees a game for which
  // none could be had.
  std::optional<std::filesystem::path> programIcon(const std::string& key,
                                                   const std::filesystem::path& exe) override {
    std::scoped_lock guard(lock);
    asked.push_back(key + ":" + exe.filename().string());
    return std::nullopt;
  }
  std::vector<std::string> seen() {
    std::scoped_lock guard(lock);
    return asked;
  }
  // Guards asked, which the model's worker fills.
  std::mutex lock;
  std::vector<std::string> asked;
};

class Icons : public testing::UpkeepTest {};

// The game counts as done even though no icon came back: neither the direct call nor a new
// discovery asks again. The Steam game isn't asked for at all.
TEST_F(Icons, EachInstalledDirectGameIsAskedOncePerRun) {
  auto art = std::make_shared<ArtCounter>();
  // Must be in the setup before the model is made, since the first discovery already asks for
  // icons.
  setup.ports.art = art;
  writeLibrary({addedGame("one"), steamEntry(40)});
  auto model = settledModel();
  ASSERT_TRUE(drainUntil([&] { return art->seen().size() == 1; }));
  EXPECT_EQ(model->iconsMade, std::set<std::string>{"one"});
  model->makeProgramIcons();
  model->scanLibrary(true);
  settle(*model);
  // Saved under the game's id, which the label cover asks for.
  EXPECT_EQ(art->seen(), std::vector<std::string>{"one:one.exe"});
}

TEST_F(Icons, TheStorageReportListsTheBottleFoldersWithoutHiddenOnes) {
  writeLibrary({addedGame("one")});
  std::filesystem::create_directories(Paths::bottles() / ".staging");
  std::filesystem::create_directories(Paths::bottles() / "steam");
  auto model = settledModel();
  std::vector<std::string> bottles;
  // Replaces the disk measurement and records which bottles it was given. It writes to this test's
  // own list from another thread, hence the lock here and at the comparison.
  model->upkeep.report = [&](const DiskUsage::ReportInputs& inputs) {
    std::scoped_lock guard(lock);
    for (const BottleID& bottle : inputs.bottles) bottles.push_back(bottle.rawValue());
    DiskUsage::Report report;
    report.games.push_back(DiskUsage::Item{.kind = DiskUsage::Item::GameFolder{GameID{"one"}},
                                           .title = "one",
                                           .bytes = 10,
                                           .mayShareSpace = false});
    return report;
  };
  model->measureDiskUsage();
  ASSERT_TRUE(drainUntil([&] { return model->diskUsage->has_value(); }));
  EXPECT_EQ(model->diskUsage.get()->games.size(), 1u);
  std::scoped_lock guard(lock);
  EXPECT_EQ(bottles, (std::vector<std::string>{"games", "steam"}));
}

// ---- Size checks ----

class SizeChecks : public testing::UpkeepTest {};

// The time of a check is noted even if it found nothing to measure; otherwise an empty library
// would be gone through at every call. The limit itself counts as due: 599 s is too early, 600 s
// runs.
TEST_F(SizeChecks, AreAtMostSixHundredSecondsApartEvenWhenNothingWasMeasured) {
  struct Case {
    const char* name;
    bool firstFindsEntries;
    double later;
    bool secondRuns;
  };
  for (const Case& c : std::vector<Case>{{"599 s after a measurement", true, 599, false},
                                         {"600 s after a measurement", true, 600, true},
                                         {"599 s after nothing to measure", false, 599, false},
                                         {"an hour after nothing to measure", false, 3600, true}}) {
    SCOPED_TRACE(c.name);
    writeLibrary({});
    auto model = settledModel();
    LibraryFile due;
    due.entries = {addedGame("sized")};
    // Forgets the check made while the model settled, so that the first call below is due.
    model->lastSizeCheck.reset();
    const Date start = now;
    model->checkSizes(c.firstFindsEntries ? due : LibraryFile{});
    EXPECT_EQ(model->lastSizeCheck, start);
    now = start.adding(c.later);
    model->checkSizes(due);
    EXPECT_EQ(model->lastSizeCheck, c.secondRuns ? now : start);
    // The clock belongs to the fixture, so the next case must find it where this one did.
    now = start;
  }
}

// Of the three entries only "sized" is measured, in one call: the hidden game is passed over, and
// so is the Steam game that already has a size.
TEST_F(SizeChecks, MeasuredSizesAreStoredWithTheCheckTime) {
  LibraryEntry hidden = addedGame("hidden");
  hidden.hidden = true;
  LibraryEntry steamSized = steamEntry(20);
  steamSized.sizeBytes = 1;
  writeLibrary({addedGame("sized"), hidden, steamSized});
  auto model = settledModel();
  ASSERT_TRUE(drainUntil([&] {
    const auto sized = storedEntry("sized");
    return sized && sized->sizeBytes;
  }));
  EXPECT_EQ(storedEntry("sized")->sizeBytes, 4096);
  EXPECT_EQ(storedEntry("sized")->sizeCheckedAt, now);
  std::scoped_lock guard(lock);
  ASSERT_EQ(measured.size(), 1u);
  EXPECT_EQ(measured[0], std::vector<std::string>{"sized"});
}

// ---- Missing Steam libraries ----

class MissingLibraries : public testing::UpkeepTest {
 protected:
  // By default a library whose drive isn't connected and which has no folder. With found set it
  // has both, and must raise no issue.
  static SteamDiscovery::Library missing(std::string windowsPath, bool found = false) {
    SteamDiscovery::Library library;
    library.windowsPath = std::move(windowsPath);
    library.label = "Games";
    library.driveConnected = found;
    if (found) library.url = "/somewhere";
    return library;
  }
  std::vector<std::string> issueIDs(const AppModel& model) const {
    std::vector<std::string> ids;
    for (const Issue& issue : model.tasks->issues) ids.push_back(issue.id);
    return ids;
  }
};

// The first two paths differ only in letter case and make one issue, whose id carries the path in
// lower case. The connected library makes none.
TEST_F(MissingLibraries, OneIssuePerWindowsPathClearedWhenTheLibraryComesBack) {
  writeLibrary({});
  missingLibraries = {missing("E:\\SteamLibrary"), missing("e:\\steamlibrary"),
                      missing("F:\\Found", true)};
  auto model = settledModel();
  EXPECT_EQ(issueIDs(*model),
            std::vector<std::string>{"driveMissing@store:steam#e:\\steamlibrary"});

  // The next rescan reports nothing missing: the issue goes.
  {
    // The lock ends with this block, before the rescan, whose worker needs it to read the list.
    std::scoped_lock guard(lock);
    missingLibraries.clear();
  }
  model->scanLibrary(true);
  settle(*model);
  EXPECT_TRUE(issueIDs(*model).empty());
  EXPECT_TRUE(model->missingLibraryIssues.empty());
}

// ---- Changing the library file ----

class LibraryEdits : public testing::UpkeepTest {};

// An edit that leaves the file as it was returns false, keeps the revision and starts nothing. A
// real one shows in the model's library as soon as the call returns, with a discovery already
// running.
TEST_F(LibraryEdits, OnlyAChangeRebuildsTheLibraryAndDiscoversAgain) {
  writeLibrary({addedGame("one")});
  auto model = settledModel();
  // Storing the compatibility report is itself an edit. Waiting for it keeps the revision still
  // for the comparison below.
  ASSERT_TRUE(drainUntil([&] { return storedEntry("one")->compat && !model->scanning; }));
  const std::int64_t revision = LibraryStore::shared()->revision();

  EXPECT_FALSE(model->editLibrary([](LibraryFile&) {}));
  EXPECT_FALSE(model->scanning);
  EXPECT_EQ(LibraryStore::shared()->revision(), revision);

  EXPECT_TRUE(model->editLibrary([](LibraryFile& file) { file.entries[0].title = "Renamed"; }));
  EXPECT_TRUE(model->scanning);
  EXPECT_EQ(model->library->game(GameID{"one"})->title, "Renamed");
  settle(*model);
}

// ---- Learning programs from play ----

class Learning : public testing::UpkeepTest {};

// "ONE.EXE" matches the stored "one.exe" and "launcher.exe" the "Launcher.exe" just before it, so
// two of the four names are added, each in the spelling seen first. They are logged as one event
// with the names joined by a comma.
TEST_F(Learning, AddsNewNamesOnceWithoutRegardToCaseAndLogsThem) {
  writeLibrary({addedGame("one")});
  auto model = settledModel();
  runningNames = {"Launcher.exe", "ONE.EXE", "launcher.exe", "Worker.exe"};
  model->learnFromPlay({"one"}, now);
  ASSERT_TRUE(drainUntil([&] { return model->learning.empty(); }));
  EXPECT_EQ(storedEntry("one")->processNames,
            (std::vector<std::string>{"one.exe", "Launcher.exe", "Worker.exe"}));
  const auto learned = testing::loggedEvents("library", "learned-from-play");
  ASSERT_EQ(learned.size(), 1u);
  EXPECT_EQ(learned[0]["game"], "one");
  EXPECT_EQ(learned[0]["names"], "Launcher.exe,Worker.exe");
}

// The interval counts from the last look, not the last call: the call at 14 s neither looks nor
// moves the time, so the one at 15 s looks again.
TEST_F(Learning, LooksAtARunningGameAtMostEveryFifteenSeconds) {
  writeLibrary({addedGame("one")});
  auto model = settledModel();
  const Date start = now;
  struct Step {
    double at;
    bool looks;
  };
  Date lastLook = start;
  for (const Step& step : std::vector<Step>{{0, true}, {14, false}, {15, true}}) {
    const Date at = start.adding(step.at);
    model->learnFromPlay({"one"}, at);
    if (step.looks) lastLook = at;
    EXPECT_EQ(model->learnChecks.at("one"), lastLook) << step.at;
    EXPECT_EQ(model->learning.contains("one"), step.looks) << step.at;
    // The look must be over before the next step, or the game would still be in learning and hide
    // whether that step started one.
    ASSERT_TRUE(drainUntil([&] { return model->learning.empty(); }));
  }
  std::scoped_lock guard(lock);
  EXPECT_EQ(lookedIn.size(), 2u);
  // A game that stopped running is forgotten.
  model->learnFromPlay({}, start);
  EXPECT_TRUE(model->learnChecks.empty());
}

// An error must still take the game out of learning and leave its stored names as they were; a
// game left in there could not be looked at again.
TEST_F(Learning, AFailedLookLeavesTheGameFreeForTheNextOne) {
  writeLibrary({addedGame("one")});
  auto model = settledModel();
  model->upkeep.programNames = [](const Game&,
                                  const std::filesystem::path&) -> std::vector<std::string> {
    throw std::runtime_error("The process table can't be read.");
  };
  model->learnFromPlay({"one"}, now);
  ASSERT_TRUE(drainUntil([&] { return model->learning.empty(); }));
  EXPECT_EQ(storedEntry("one")->processNames, std::vector<std::string>{"one.exe"});
  model->learnFromPlay({"one"}, now.adding(AppModel::learnInterval));
  EXPECT_TRUE(model->learning.contains("one"));
  // Lets the second look, which fails too, come to its end while the model still exists.
  ASSERT_TRUE(drainUntil([&] { return model->learning.empty(); }));
}

// Neither game gets a look, and no time is noted for them either, so learnChecks holds only games
// that were really looked at.
TEST_F(Learning, SkipsGamesWithoutAFolderOrOutsideTheLibrary) {
  LibraryEntry folderless = addedGame("folderless");
  folderless.installDir.reset();
  writeLibrary({folderless});
  auto model = settledModel();
  model->learnFromPlay({"folderless", "unknown"}, now);
  EXPECT_TRUE(model->learning.empty());
  EXPECT_TRUE(model->learnChecks.empty());
}

}  // namespace
}  // namespace ombrel
