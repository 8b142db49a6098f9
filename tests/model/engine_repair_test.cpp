/*
 * Runs the engine repair of a live model against an HTTPS server on this machine, a signed feed
 * index and two small staged engines, and checks which engine ends up installed and what is
 * recorded. The fixture's constructor installs the feed's engine and signs an index that describes
 * it; make() then builds a model whose repair services read the fixture's members. A test changes
 * those members or the installed folder to steer the repair, and runRepair() starts it and drains
 * the main queue until it ends. The repair either downloads the feed's engine again, unpacks the
 * app's own one or runs the normal install, and the end title, the download count and the install
 * count tell these apart.
 */
#include "model/engine_repair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>

#include "core/paths.h"
#include "engine/runtime_manifest.h"
#include "feed/feed_index_text.h"
#include "feed/feed_signer.h"
#include "feed/sha256.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "support/fake_engine.h"
#include "support/https_server.h"
#include "support/logged_events.h"
#include "support/string_table.h"
#include "support/test_archive.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view feedVersion = "ombrel-20260301.1";
constexpr std::string_view ownVersion = "ombrel-20260101.1";

// A volume with a terabyte free, whatever the machine has.
DiskSpace roomyDisk() {
  // Only the free space is replaced; the other probes stay live. The shift is done on a 64-bit
  // value because 1 << 40 doesn't fit an int.
  DiskSpace::Probe disk = DiskSpace::Probe::live();
  disk.available = [](const fs::path&) {
    return std::optional<std::int64_t>(std::int64_t{1} << 40);
  };
  return DiskSpace(disk);
}

// An engine folder of the version, staged outside the runtimes folder, and its archive.
struct StagedEngine {
  fs::path folder;
  fs::path archive;
  // Digest of the manifest file inside the folder, not of the archive. The feed item declares it
  // as runtimeSHA256, and the repair compares it with the installed manifest.
  std::string manifestDigest;
  // Digest of the packed archive, which is what a download or an unpack is checked against.
  std::string archiveDigest;
};

// The order matters: the manifest is written before the folder is packed, so the archive carries
// it, and both digests are taken once nothing changes any more.
StagedEngine stageEngine(const fs::path& staging, std::string_view version) {
  StagedEngine staged;
  staged.folder = staging / version;
  writeFile(staged.folder / "bin/wine", std::string("wine of ") + std::string(version));
  writeFile(staged.folder / "lib/kernel32.dll", "MZ");
  FakeEngine::writeManifest(staged.folder, version, {});
  staged.archive = staging / (std::string(version) + ".tar.gz");
  packFolder(staged.folder, staged.archive);
  staged.manifestDigest = sha256(RuntimeManifest::file(staged.folder));
  staged.archiveDigest = sha256(staged.archive);
  return staged;
}

// Holds everything the repair reaches through its services. The service lambdas capture the
// fixture and read its members when called, so a change made after make() still counts for the
// next repair.
class EngineRepairTest : public ModelTest {
 public:
  EngineRepairTest() {
    // The engine in use is the feed's, so a repair starts from the feed unless a test says
    // otherwise.
    engine = std::string(feedVersion);
    server.server().Get(R"(/engines/(.*))",
                        [this](const httplib::Request& request, httplib::Response& response) {
                          {
                            // Counted before the hold and before a refusal, so a request that is
                            // held or answered with 404 is a download too. The lock is let go
                            // before the wait; a test polling the count under the same lock would
                            // otherwise block until the release.
                            std::scoped_lock guard(lock);
                            ++downloads;
                          }
                          if (holding) server.waitForRelease();
                          std::scoped_lock guard(lock);
                          if (!serving) {
                            response.status = 404;
                            return;
                          }
                          const auto file = files.find(request.path);
                          if (file == files.end()) {
                            response.status = 404;
                            return;
                          }
                          response.set_content(file->second, "application/octet-stream");
                        });
    feedEngine = stageEngine(root / "staging", feedVersion);
    ownEngine = stageEngine(root / "staging", ownVersion);
    // The feed's engine is installed as the feed delivered it.
    fs::create_directories(root / "runtimes");
    // A plain copy keeps the manifest byte for byte, so its digest equals the item's runtimeSHA256
    // and the feed is the repair's source. Tests that want the own engine instead overwrite this
    // manifest.
    fs::copy(feedEngine.folder, root / "runtimes" / feedVersion, fs::copy_options::recursive);
    // The key has the leading slash of a request path; the item's path below is the same without
    // it.
    files["/engines/" + std::string(feedVersion) + ".tar.gz"] = readAll(feedEngine.archive);

    json item = engineItem(std::string(feedVersion));
    item["path"] = "engines/" + std::string(feedVersion) + ".tar.gz";
    item["sha256"] = feedEngine.archiveDigest;
    item["size"] = static_cast<std::int64_t>(fs::file_size(feedEngine.archive));
    item["runtimeSHA256"] = feedEngine.manifestDigest;
    indexText = signer.sign(indexPayload(1, 1'770'000'000, json::array({item}), json::array()));
    // The item is read back from the signed text, so the installed item and the index kept in its
    // record agree as they would after a real delivery.
    std::optional<FeedIndex> index =
        parseFeedIndex(indexText, ringOf({&signer}), KeyAcceptance::lenient);
    EXPECT_TRUE(index && !index->engines.empty());
    // A failed EXPECT doesn't stop the constructor, and ASSERT can't be used in one, so the access
    // to the index is guarded again.
    if (index && !index->engines.empty()) installed.item = index->engines.front();
    installed.record.index = indexText;
    installed.record.path = installed.item.path;

    // Here runtimeSHA256 is the digest of the archive, while the feed item's field of that name
    // holds the manifest's. The archive name only has to be non-empty: archiveOf answers with the
    // staged file whatever the name is.
    baseline = EngineRelease{.id = "own-1",
                             .title = "Own engine",
                             .runtimeVersion = std::string(ownVersion),
                             .runtimeArchive = "own.tar.gz",
                             .runtimeSHA256 = ownEngine.archiveDigest,
                             .minimumMacOS = std::nullopt,
                             .installedBytes = std::nullopt,
                             .features = {},
                             .previous = std::nullopt};
  }

  // Makes a fresh live model and points each repair service it sets at the fixture. Tables of
  // cases call it once per case and reset the model at the end, so no issue or activity carries
  // over.
  std::shared_ptr<AppModel> make() {
    model = makeLive();
    model->runner().readiness =
        std::make_shared<Readiness>(ombrel::testing::roomyMachine(), root.path(), "1.0");
    EngineRepairServices& services = model->engineRepair;
    services.feedItems = [this] { return std::vector<InstalledFeedItem>{installed}; };
    services.keyRing = [this] { return ringOf({&signer}); };
    services.baseline = [this] { return std::vector<EngineRelease>{baseline}; };
    services.releases = [this] { return releases; };
    // An empty archive name stands for a release whose archive the app doesn't have.
    services.archiveOf = [this](const EngineRelease& release) -> std::optional<fs::path> {
      if (release.runtimeArchive.empty()) return std::nullopt;
      return ownEngine.archive;
    };
    services.downloader = [this] {
      FeedDownloader downloader;
      downloader.session = server.client({"127.0.0.1"});
      downloader.baseURL = server.url("");
      downloader.directory = root / "downloads" / "feeds";
      return downloader;
    };
    services.feedState = [this] { return feedState; };
    services.runtimes = [this] {
      return RuntimeFolder(root / "runtimes", RuntimeFolder::defaultMove,
                           RuntimeFolder::moveToTrash, RuntimeFolder::defaultEnginesRunning);
    };
    // Accepts whatever file it is given, as the staged engines hold only stub files.
    services.check = [](const FileHandle&) {};
    services.disk = roomyDisk();
    // Installs nothing and only counts, so a test can tell that the repair took the normal install
    // and not one of the two archives.
    services.installChosen = [this](const ProgressCallback&, std::stop_token) { ++normalInstalls; };
    services.serverRunning = [this](Store store) { return runningServers.contains(store); };
    // Records the store and engine folder instead of stopping anything.
    services.stopBottle = [this](Store store, const fs::path& engineFolder, const Preferences&,
                                 std::stop_token) {
      std::scoped_lock guard(lock);
      stopped.emplace_back(store, engineFolder);
    };
    services.settleWait = std::chrono::milliseconds(0);
    services.info = [this] { return info; };
    return model;
  }

  static std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The activity of the repair once it ended well, or its issue once it failed.
  struct Outcome {
    std::optional<std::string> endTitle;
    std::optional<Issue> issue;
  };
  // Starts the repair and waits for its end. A title or an issue alone isn't enough: the task may
  // still be running when it appears, so the running count must be zero as well. The outcome keeps
  // what an earlier poll saw, even if the activity has left the list since. Needs a model without
  // old issues, as one of those would be taken for this repair's.
  Outcome runRepair() {
    model->repairEngine();
    Outcome outcome;
    const bool ended = drainUntil([&] {
      for (const ActivityItem& activity : model->tasks->activities)
        if (activity.scope.isEngine() && activity.finished) outcome.endTitle = activity.title;
      for (const Issue& issue : model->tasks->issues) outcome.issue = issue;
      return (outcome.endTitle || outcome.issue) && model->runner().runningCount() == 0;
    });
    EXPECT_TRUE(ended);
    // Runs what the finished task may still have posted, so the checks that follow see the final
    // state.
    main->drain();
    return outcome;
  }

  LoopbackHttpsServer server;
  IndexSigner signer;
  std::string indexText;
  StagedEngine feedEngine;
  StagedEngine ownEngine;
  InstalledFeedItem installed;
  EngineRelease baseline;
  std::vector<EngineRelease> releases;
  std::shared_ptr<InMemoryFeedState> feedState =
      std::make_shared<InMemoryFeedState>(FeedState::State{}, root / "feeds");
  std::mutex lock;
  // Request path to response body; a path not in here is answered with 404.
  std::map<std::string, std::string> files;
  bool serving = true;
  // While true, the server's answers wait for server.release().
  std::atomic<bool> holding{false};
  int downloads = 0;
  std::atomic<int> normalInstalls{0};
  // The stores whose Wine server is reported as running; the repair should stop those bottles and
  // no others.
  std::set<Store> runningServers;
  std::vector<std::pair<Store, fs::path>> stopped;
  EngineInfo info;
  // Declared last and so destroyed first, while the members its services read through the fixture
  // still exist.
  std::shared_ptr<AppModel> model;
};

TEST(EngineRepairSource, FeedOnlyWhenTheManifestIsTheItems) {
  struct Case {
    std::string name;
    std::optional<std::string> manifest;
    std::optional<std::string> item;
    EngineRepair::Source expected;
  };
  // The two digests are compared as optionals: "aa" with "aa" gives the feed, "ab" with "aa" the
  // baseline. Two missing digests count as equal, but one missing digest never matches a present
  // one, so an unreadable manifest leads to the own engine.
  const std::vector<Case> cases = {
      {"same digest", "aa", "aa", EngineRepair::Source::feed},
      {"edited manifest", "ab", "aa", EngineRepair::Source::baseline},
      {"neither to compare", std::nullopt, std::nullopt, EngineRepair::Source::feed},
      {"item declares none", "aa", std::nullopt, EngineRepair::Source::baseline},
      {"manifest unreadable", std::nullopt, "aa", EngineRepair::Source::baseline},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EngineRepair::sourceFor(c.manifest, c.item), c.expected) << c.name;
}

TEST_F(EngineRepairTest, RefusedWithoutATaskWhileAnythingUsesTheEngine) {
  struct Case {
    std::string name;
    std::function<void(AppModel&)> busy;
  };
  const std::vector<Case> cases = {
      {"a launch under way",
       [](AppModel& m) {
         m.launches.modify([](auto& launches) { launches["steam:1"] = LaunchProgress{}; });
       }},
      {"a game running", [](AppModel& m) { m.running.set(running("steam:1", {4242})); }},
      {"a store client open",
       [](AppModel& m) {
         Processes::Snapshot clients;
         clients.clients.insert(Store::steam);
         m.running.set(clients);
       }},
  };
  for (const Case& c : cases) {
    make();
    c.busy(*model);
    model->repairEngine();
    // A second press while still refused must not add a second issue.
    model->repairEngine();
    main->drain();
    ASSERT_EQ(model->tasks->issues.size(), 1u) << c.name;
    EXPECT_EQ(model->tasks->issues.front().code, IssueCode::quitBeforeRepair) << c.name;
    EXPECT_TRUE(model->tasks->activities.empty()) << c.name;
    EXPECT_EQ(model->runner().runningCount(), 0u) << c.name;
    EXPECT_TRUE(model->runner().retries.empty()) << c.name;
    model.reset();
  }
}

TEST_F(EngineRepairTest, AnUnchangedFeedEngineIsDownloadedAgainAndReinstalled) {
  make();
  // A file the feed's engine never had: the reinstall takes it away.
  writeFile(root / "runtimes" / feedVersion / "lib/stray.dll", "stray");
  // Of the stores, only this one reports a running Wine server.
  runningServers = {Store::steam};
  info.previousVersion = "ombrel-20250101.1";
  const Outcome outcome = runRepair();
  EXPECT_EQ(outcome.endTitle, "The engine is repaired");
  // The end of a good repair refreshes the engine facts.
  EXPECT_TRUE(
      drainUntil([&] { return model->engineInfo->previousVersion == info.previousVersion; }));
  EXPECT_FALSE(outcome.issue);
  EXPECT_EQ(downloads, 1);
  EXPECT_FALSE(fs::exists(root / "runtimes" / feedVersion / "lib/stray.dll"));
  EXPECT_TRUE(feedState->current().records.contains(installed.item.path));
  // Reinstalling the feed's engine is not a change of choice, so no settings are written and no
  // engine ID is set.
  EXPECT_FALSE(fs::exists(Paths::settingsFile()));
  EXPECT_FALSE(model->settings().engineID);
  // Only the bottle whose Wine server ran was stopped, with the engine in use.
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].first, Store::steam);
  EXPECT_EQ(stopped[0].second, root / "runtimes" / feedVersion);
  EXPECT_TRUE(loggedEvents("feed", "feed.skip").empty());
}

TEST_F(EngineRepairTest, AnEditedManifestFallsBackToTheOwnEngineAndEveryRecordAgrees) {
  make();
  // The digest no longer equals the item's, so the own engine is chosen before anything is
  // requested: the download count stays at 0.
  writeFile(RuntimeManifest::file(root / "runtimes" / feedVersion), "{\"edited\": true}");
  const Outcome outcome = runRepair();
  EXPECT_EQ(outcome.endTitle, "Using the bundled engine");
  EXPECT_EQ(downloads, 0);
  EXPECT_TRUE(fs::exists(RuntimeManifest::file(root / "runtimes" / ownVersion)));

  const Preferences stored = Preferences::load();
  EXPECT_EQ(stored.engineID, "own-1");
  EXPECT_FALSE(stored.usePreviousEngine);
  // The model's copy has to follow the file. With the old value still in memory, the next save of
  // any setting would write it back and undo the fallback.
  EXPECT_EQ(model->settings().engineID, "own-1");
  EXPECT_FALSE(model->settings().usePreviousEngine);
  EXPECT_EQ(feedState->current().chosenVersion, std::string(ownVersion));
  EXPECT_FALSE(feedState->current().pinnedOwnVersion);

  // A later change of another setting saves the model's settings: the choice stays.
  Preferences later = model->settings();
  later.debugLogging = !later.debugLogging;
  model->setSettings(later);
  EXPECT_EQ(Preferences::load().engineID, "own-1");
}

TEST_F(EngineRepairTest, AFeedThatCantDeliverFallsBackToTheOwnEngine) {
  struct Case {
    std::string name;
    std::function<void(EngineRepairTest&)> breakFeed;
    // Whether the fallback leaves a feed.skip event: the refused download does, the index that
    // fails to verify doesn't.
    bool skipLogged;
  };
  const std::vector<Case> cases = {
      {"download refused", [](EngineRepairTest& t) { t.serving = false; }, true},
      {"index no longer verifies",
       [](EngineRepairTest& t) { t.installed.record.index = t.indexText + "x"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the engine installed by the case before, so finding its manifest below proves
    // this case's install.
    fs::remove_all(root / "runtimes" / ownVersion);
    // The log grows across the cases, so only the difference is compared.
    const std::size_t skipsBefore = loggedEvents("feed", "feed.skip").size();
    c.breakFeed(*this);
    make();
    const Outcome outcome = runRepair();
    EXPECT_EQ(outcome.endTitle, "Using the bundled engine");
    EXPECT_TRUE(fs::exists(RuntimeManifest::file(root / "runtimes" / ownVersion)));
    const auto skips = loggedEvents("feed", "feed.skip");
    ASSERT_EQ(skips.size(), skipsBefore + (c.skipLogged ? 1 : 0));
    if (c.skipLogged) {
      EXPECT_EQ(skips.back()["reason"], "repair-using-baseline");
    }
    // Undoes what breakFeed changed, so each case has a single fault.
    serving = true;
    installed.record.index = indexText;
    model.reset();
  }
}

TEST_F(EngineRepairTest, WithoutAFeedEngineTheChosenEngineIsInstalledOrTheOwnOneReplacesALocalOne) {
  struct Case {
    std::string name;
    std::optional<std::string> inUse;
    std::vector<EngineRelease> known;
    std::string endTitle;
    int normalInstalls;
  };
  EngineRelease local = EngineRelease::local("ombrel-20250101.1");
  // Same version as the local one, but with an archive name and digest. That difference alone
  // turns the fallback to the own engine into a normal install. Neither version is the feed
  // item's, so the feed isn't asked and downloads stay at 0.
  EngineRelease carried = local;
  carried.runtimeArchive = "carried.tar.gz";
  carried.runtimeSHA256 = "ab";
  const std::vector<Case> cases = {
      {"no engine in use", std::nullopt, {}, "The engine is repaired", 1},
      {"a local engine the app doesn't carry",
       local.runtimeVersion,
       {local},
       "Using the bundled engine",
       0},
      {"an engine the app carries", carried.runtimeVersion, {carried}, "The engine is repaired", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine = c.inUse;
    releases = c.known;
    normalInstalls = 0;
    make();
    const Outcome outcome = runRepair();
    EXPECT_EQ(outcome.endTitle, c.endTitle);
    EXPECT_EQ(normalInstalls.load(), c.normalInstalls);
    EXPECT_EQ(downloads, 0);
    model.reset();
  }
}

// The repair's titles go through the string table, whichever way it ends.
TEST_F(EngineRepairTest, ItsTitlesAreLookedUp) {
  // The table puts brackets round each text looked up, so a title that bypassed it would show up
  // without them.
  const auto texts = bracketed();
  EngineRelease local = EngineRelease::local("ombrel-20250101.1");
  struct Case {
    std::string name;
    std::optional<std::string> inUse;
    std::vector<EngineRelease> known;
    std::string endTitle;
  };
  const std::vector<Case> cases = {
      {"no engine in use", std::nullopt, {}, "[The engine is repaired]"},
      {"a local engine the app doesn't carry",
       local.runtimeVersion,
       {local},
       "[Using the bundled engine]"},
  };
  // Outlives every model the cases make.
  std::set<std::string> titles;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine = c.inUse;
    releases = c.known;
    make();
    titles.clear();
    // runRepair() keeps only the title of a finished activity, so the one shown while the repair
    // runs has to be gathered from the changes as they happen.
    model->tasks.subscribe([&](const TaskCenter& centre) {
      for (const ActivityItem& activity : centre.activities) titles.insert(activity.title);
    });
    const Outcome outcome = runRepair();
    EXPECT_EQ(outcome.endTitle, c.endTitle);
    EXPECT_TRUE(titles.contains("[Repairing the engine]"));
    model.reset();
  }
}

TEST_F(EngineRepairTest, CancellingDuringTheDownloadLeavesNothingBehind) {
  holding = true;
  make();
  model->repairEngine();
  // The request is counted before it is held, so a count of 1 means the download is under way and
  // can't finish yet.
  ASSERT_TRUE(drainUntil([&] {
    std::scoped_lock guard(lock);
    return downloads == 1;
  }));
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  const std::string key = model->tasks->activities.front().id;
  // Cancelled before the release: the other way round, the download could complete and the repair
  // go on to install.
  EXPECT_TRUE(model->runner().cancel(key));
  server.release();
  ASSERT_TRUE(drainUntil([&] { return model->runner().runningCount() == 0; }));
  main->drain();
  EXPECT_TRUE(model->tasks->activities.empty());
  EXPECT_TRUE(model->tasks->issues.empty());
  // A cancelled download is not a feed that failed, so there is no skip event and the own engine
  // isn't unpacked in its place.
  EXPECT_TRUE(loggedEvents("feed", "feed.skip").empty());
  EXPECT_FALSE(fs::exists(root / "runtimes" / ownVersion));
}

TEST_F(EngineRepairTest, NoOwnArchiveWhenItIsNeededFailsAsMissing) {
  // With no archive name archiveOf returns nothing, and the changed manifest below rules out the
  // feed, so neither source is left.
  baseline.runtimeArchive.clear();
  make();
  writeFile(RuntimeManifest::file(root / "runtimes" / feedVersion), "{}");
  const Outcome outcome = runRepair();
  ASSERT_TRUE(outcome.issue);
  EXPECT_EQ(outcome.issue->code, IssueCode::engineMissing);
  EXPECT_FALSE(outcome.endTitle);
  // The failure keeps the repair as its retry.
  EXPECT_TRUE(model->runner().retries.contains(outcome.issue->id));
}

TEST_F(EngineRepairTest, AGameFoundByTheTasksOwnLookFailsTheRepair) {
  make();
  // Only the snapshot the task takes shows the game; model->running is left alone, so the check
  // made at the press lets the repair start. It then has to fail before a download or the stop of
  // a bottle.
  snapshot = running("steam:1", {4242});
  const Outcome outcome = runRepair();
  ASSERT_TRUE(outcome.issue);
  EXPECT_EQ(outcome.issue->code, IssueCode::quitBeforeRepair);
  EXPECT_EQ(downloads, 0);
  EXPECT_TRUE(stopped.empty());
}

TEST_F(EngineRepairTest, EngineInfoIsWrittenOnlyWhenItChanged) {
  make();
  info.previousVersion = "ombrel-20250101.1";
  model->refreshEngineInfo();
  ASSERT_TRUE(drainUntil([&] { return model->engineInfo->previousVersion.has_value(); }));
  // The info service names only the previous version here, yet the published facts also carry the
  // engine in use.
  EXPECT_EQ(model->engineInfo->version, std::string(feedVersion));

  int published = 0;
  model->engineInfo.subscribe([&](const EngineInfo&) { ++published; });
  // Set back after subscribing, so a call made by the subscription itself isn't counted.
  published = 0;
  model->refreshEngineInfo();
  // The worker answered and its post ran.
  rest(*model);
  // Without the wait above, 0 would also hold for a refresh that hadn't answered yet.
  EXPECT_EQ(published, 0);
}

}  // namespace
}  // namespace ombrel::testing
