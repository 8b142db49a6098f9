/*
 * Checks which engine version is put to use, from the choice among releases
 * (EngineRelease::choose) to the lookup that also reads the runtimes folder and records its answer
 * (versionInUse, EngineChoice::compute). The fixture points the shared feed state and runtime at
 * in-memory objects and installs small engines in a temporary data root. Tests compare the
 * returned version with what was written to the state, since chosenVersion and pinnedOwnVersion
 * from one lookup steer the next. RuntimeMemo's generation is shared by the whole process, so the
 * fixture invalidates it before a test starts.
 */
#include "engine/engine_choice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_health.h"
#include "engine/engine_release.h"
#include "engine/feed_memo.h"
#include "engine/feed_runtime.h"
#include "engine/feed_state.h"
#include "engine/runtime_manifest.h"
#include "engine/runtime_memo.h"
#include "runtimes_fixture.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::makeEngine;
using testing::readFile;
using testing::runtimesAt;

// Known releases fixed by the test, whatever the app carries.
class ListFeedMemo final : public FeedMemo {
 public:
  View view() const override { return {}; }
  std::vector<EngineRelease> releases(const std::vector<EngineRelease>&) const override {
    return list;
  }
  std::vector<EngineRelease> list;
};

// The digest is made up from the version and matches no manifest on disk; the tests rely on a
// bundled engine being usable all the same. Without an id the version doubles as one.
EngineRelease bundled(const std::string& version, const std::string& id = "") {
  EngineRelease release = EngineRelease::local(version);
  release.id = id.empty() ? version : id;
  release.runtimeArchive = "engine-" + version + ".tar.gz";
  release.runtimeSHA256 = "digest-" + version;
  return release;
}

// A data root with the feed seams replaced by in-memory ones.
class EngineChoiceTest : public ::testing::Test {
 protected:
  EngineChoiceTest() {
    // The build number that minimumApp is held against: an item asking for 101 is too new by one.
    runtime->build = 100;
    RuntimeMemo::invalidate();
  }
  // EngineChoice::install() hooks into settings writes, and the hook is process-wide. Left in
  // place it would go on moving the generation in later tests.
  ~EngineChoiceTest() override { Preferences::setAfterWrite(nullptr); }

  // A feed engine installed and recorded, usable unless the test spoils it.
  EngineRelease installFeed(const std::string& version, const std::string& kind = "engine",
                            const std::vector<std::string>& features = {}) {
    const fs::path engine = makeEngine(Paths::runtimes(), version, features);
    FeedItem item;
    item.path = EngineHealthTracker::recordPath(version);
    item.sha256 = "archive-" + version;
    item.version = version;
    item.kind = kind;
    item.title = "Feed " + version;
    item.runtimeSHA256 = sha256(RuntimeManifest::file(engine));
    item.features = features;
    FeedState::Record record;
    record.path = item.path;
    record.installedAt = Date::now();
    state->change(false, [&](FeedState::State& document) { document.records[item.path] = record; });
    // The record now exists twice, in the state and next to the item in the runtime. They are
    // separate copies, and a test that changes one leaves the other as it was.
    runtime->items.push_back({item, record});
    return *EngineRelease::fromFeedItem(item);
  }

  // Changes the runtime's copy of the record; the state keeps the unspoiled one. A version that
  // isn't installed changes nothing.
  void spoilRecord(const std::string& version, void (*spoil)(FeedState::Record&)) {
    for (InstalledFeedItem& installed : runtime->items) {
      if (installed.item.version == version) spoil(installed.record);
    }
  }

  FeedState::State document() const { return state->current(); }

  std::optional<std::string> inUse(const Preferences& settings,
                                   const std::vector<EngineRelease>& releases) {
    return EngineRelease::versionInUse(settings, releases, RuntimeFolder::live());
  }

  testing::TempDataRoot root;
  std::shared_ptr<InMemoryFeedState> state = std::make_shared<InMemoryFeedState>();
  std::shared_ptr<FixedFeedRuntime> runtime = std::make_shared<FixedFeedRuntime>();
  // Declared after the objects they point to, and so undone before those and the data root go
  // away. Tests that override again do so in a narrower scope, which ends first.
  Shared<FeedState>::Override stateScope = FeedState::sharedHolder().override(state);
  Shared<const FeedRuntime>::Override runtimeScope = FeedRuntime::sharedHolder().override(runtime);
  // The stand-in memo, whatever an earlier test left.
  Shared<const FeedMemo>::Override memoScope = FeedMemo::sharedHolder().override(nullptr);
};

TEST_F(EngineChoiceTest, ThePlayersPickWinsEvenExperimentalAndNotInstalled) {
  EngineRelease experimental = EngineRelease::local("ombrel-20270101.1");
  experimental.id = "experimental-dx12";
  const std::vector<EngineRelease> releases = {bundled("1.0", "stable"), experimental};
  Preferences settings;
  settings.engineID = "experimental-dx12";
  EXPECT_EQ(EngineRelease::choose(settings, releases), experimental);
  // An unknown id falls through to the normal choice. That is the older 1.0, because an
  // experimental release has to be picked by hand.
  settings.engineID = "no-such-release";
  EXPECT_EQ(EngineRelease::choose(settings, releases)->id, "stable");
}

TEST_F(EngineChoiceTest, APinnedVersionComesBeforeTheNewest) {
  // 0.9 is older than 1.0 and is a plain local release, so nothing but the pin can bring it to the
  // front.
  state->change(false, [](FeedState::State& d) { d.pinnedOwnVersion = "0.9"; });
  const std::vector<EngineRelease> releases = {bundled("1.0", "stable"),
                                               EngineRelease::local("0.9")};
  EXPECT_EQ(EngineRelease::choose({}, releases)->id, "0.9");
  Preferences settings;
  settings.engineID = "stable";
  EXPECT_EQ(EngineRelease::choose(settings, releases)->id, "stable");
  settings.engineID = "gone";
  EXPECT_EQ(EngineRelease::choose(settings, releases)->id, "0.9");
}

TEST_F(EngineChoiceTest, TheNewestCandidateWinsAndTheFirstOfEqualVersions) {
  const EngineRelease feed = installFeed("ombrel-20260301.2");
  EXPECT_EQ(EngineRelease::choose({}, {bundled("ombrel-20260101.1"), feed}), feed);
  // "-dev" orders equal to the release: the one listed first wins.
  EXPECT_EQ(EngineRelease::choose({}, {bundled("ombrel-20260301.2-dev", "built-in"), feed})->id,
            "built-in");
  EXPECT_EQ(EngineRelease::choose({}, {feed, bundled("ombrel-20260301.2-dev", "built-in")}), feed);
  EXPECT_EQ(EngineRelease::choose({}, {}), std::nullopt);
}

TEST_F(EngineChoiceTest, ReleasesThatAreNoCandidates) {
  // The base is the oldest of the seven, so a release let through by mistake would win over it and
  // fail the test.
  const EngineRelease base = bundled("ombrel-20260101.1");
  EngineRelease experimental = bundled("ombrel-20290101.1", "experimental-next");
  const EngineRelease failed = installFeed("ombrel-20260201.1");
  spoilRecord("ombrel-20260201.1", [](FeedState::Record& r) { r.health.failedHere = true; });
  const EngineRelease trial = installFeed("ombrel-20260301.1", "experimental");
  const EngineRelease withdrawn = installFeed("ombrel-20260401.1");
  // back() is the item installed on the line above. The release is already made, so the choice has
  // to look the state up in the runtime.
  runtime->items.back().item.state = "withdrawn";
  const EngineRelease tooNew = installFeed("ombrel-20260501.1");
  runtime->items.back().item.minimumApp = 101;
  const EngineRelease local = EngineRelease::local("ombrel-20260601.1");
  makeEngine(Paths::runtimes(), local.runtimeVersion);

  const std::vector<EngineRelease> releases = {base,      experimental, failed, trial,
                                               withdrawn, tooNew,       local};
  EXPECT_EQ(EngineRelease::choose({}, releases), base);
  // The player can still pick the engine that failed here.
  Preferences settings;
  settings.engineID = failed.id;
  EXPECT_EQ(EngineRelease::choose(settings, releases), failed);
}

TEST_F(EngineChoiceTest, AnInstalledChoiceIsUsedAndRecordedOnce) {
  makeEngine(Paths::runtimes(), "1.0");
  const std::vector<EngineRelease> releases = {bundled("1.0", "stable")};
  const std::int64_t before = RuntimeMemo::generation();
  EXPECT_EQ(inUse({}, releases), "1.0");
  EXPECT_EQ(document().chosenVersion, "1.0");
  // Recording the choice takes one write and moves the generation, so memos that hold an older
  // answer compute again. The second lookup finds the same version already recorded and writes
  // nothing.
  EXPECT_EQ(state->writes(), 1);
  EXPECT_GT(RuntimeMemo::generation(), before);
  EXPECT_EQ(inUse({}, releases), "1.0");
  EXPECT_EQ(state->writes(), 1);
}

TEST_F(EngineChoiceTest, AChoiceNotInstalledYetIsNoEngine) {
  EXPECT_EQ(inUse({}, {bundled("1.0")}), std::nullopt);
  EXPECT_EQ(state->writes(), 0);
  EXPECT_EQ(inUse({}, {}), std::nullopt);
}

TEST_F(EngineChoiceTest, ThePreviousEngineWhenAskedAndThereIsOne) {
  makeEngine(Paths::runtimes(), "2.0");
  makeEngine(Paths::runtimes(), "0.9");
  Preferences settings;
  settings.usePreviousEngine = true;
  EXPECT_EQ(inUse(settings, {bundled("2.0")}), "0.9");
  EXPECT_EQ(state->writes(), 0);
}

TEST_F(EngineChoiceTest, NoPreviousEngineFallsBackToTheChoice) {
  makeEngine(Paths::runtimes(), "2.0");
  Preferences settings;
  settings.usePreviousEngine = true;
  EXPECT_EQ(inUse(settings, {bundled("2.0")}), "2.0");
  EXPECT_EQ(document().chosenVersion, "2.0");
}

TEST_F(EngineChoiceTest, PreviousVersionRules) {
  EngineRelease chosen = bundled("3.0");
  chosen.previous = EngineRelease::Previous{"1.0", "One"};
  const std::vector<EngineRelease> releases = {chosen, bundled("2.5")};
  const RuntimeFolder folder = RuntimeFolder::live();
  makeEngine(Paths::runtimes(), "3.0");
  makeEngine(Paths::runtimes(), "2.5");  // bundled: never the previous engine
  // 3.0 is the chosen engine itself and 2.5 is bundled, so two installed folders still give no
  // previous engine.
  EXPECT_EQ(EngineRelease::previousVersion(releases, chosen, folder), std::nullopt);

  makeEngine(Paths::runtimes(), "0.5");
  makeEngine(Paths::runtimes(), "1.0");
  // The chosen release's previous version comes first, whatever the listing's order.
  EXPECT_EQ(EngineRelease::previousVersion(releases, chosen, folder), "1.0");

  // A version the verified index withdrew is skipped.
  FeedItem withdrawn;
  withdrawn.version = "1.0";
  withdrawn.state = "withdrawn";
  runtime->index = FeedIndex{1, 1, "index", {withdrawn}};
  EXPECT_EQ(EngineRelease::previousVersion(releases, chosen, folder), "0.5");
  // With the index gone 1.0 is eligible again, so the next step shows the effect of the record
  // alone.
  runtime->index.reset();

  // A feed record without a receipt makes a folder ineligible.
  state->change(false, [](FeedState::State& d) {
    d.records[EngineHealthTracker::recordPath("1.0")] = FeedState::Record{};
  });
  EXPECT_EQ(EngineRelease::previousVersion(releases, chosen, folder), "0.5");

  // A folder that fails its quick check is skipped.
  testing::writeFile(RuntimeManifest::file(*Paths::runtime("0.5")),
                     R"({"version":"0.4","files":{}})");
  EXPECT_EQ(EngineRelease::previousVersion(releases, chosen, folder), std::nullopt);
}

TEST_F(EngineChoiceTest, PreviousFeedEnginesMustBeUsable) {
  const RuntimeFolder folder = RuntimeFolder::live();
  const EngineRelease chosen = bundled("3.0");
  // Installed through the feed, so besides the record in the state the runtime lists the item with
  // its health; the bare record of the test above had no such item.
  installFeed("1.0");
  EXPECT_EQ(EngineRelease::previousVersion({chosen}, chosen, folder), "1.0");
  spoilRecord("1.0", [](FeedState::Record& r) { r.health.failedHere = true; });
  EXPECT_EQ(EngineRelease::previousVersion({chosen}, chosen, folder), std::nullopt);
}

TEST_F(EngineChoiceTest, TheShaderPackGuard) {
  const RuntimeFolder folder = RuntimeFolder::live();
  makeEngine(Paths::runtimes(), "1.0", {"shader-pack-v2"});
  EngineRelease chosen = bundled("3.0");
  // The chosen engine states its features and shader-pack-v2 isn't among them, while the installed
  // 1.0 has it: going back is refused. An empty list says nothing about the chosen engine and
  // refuses nothing, and neither does having no chosen release.
  chosen.features = {"pipeline-cache"};
  EXPECT_EQ(EngineRelease::previousVersion({chosen}, chosen, folder), std::nullopt);
  chosen.features = {};
  EXPECT_EQ(EngineRelease::previousVersion({chosen}, chosen, folder), "1.0");
  chosen.features = {"shader-pack-v2"};
  EXPECT_EQ(EngineRelease::previousVersion({chosen}, chosen, folder), "1.0");
  EXPECT_EQ(EngineRelease::previousVersion({chosen}, std::nullopt, folder), "1.0");
}

TEST_F(EngineChoiceTest, ThePlayersOwnBuildUnderAFeedVersionStaysInUse) {
  const EngineRelease older = installFeed("ombrel-20260101.1");
  EXPECT_EQ(inUse({}, {older}), older.runtimeVersion);
  EXPECT_EQ(document().chosenVersion, older.runtimeVersion);

  // The player replaces the engine's files; a newer feed engine arrives.
  makeEngine(Paths::runtimes(), older.runtimeVersion, {}, "the player's own build");
  const EngineRelease newer = installFeed("ombrel-20260301.1");
  const std::vector<EngineRelease> releases = {older, newer};
  EXPECT_EQ(inUse({}, releases), older.runtimeVersion);
  EXPECT_EQ(document().pinnedOwnVersion, older.runtimeVersion);
  const int writes = state->writes();
  EXPECT_EQ(inUse({}, releases), older.runtimeVersion);
  EXPECT_EQ(state->writes(), writes);

  // Picking an engine turns the pinned check off.
  Preferences settings;
  settings.engineID = newer.id;
  EXPECT_EQ(inUse(settings, releases), newer.runtimeVersion);
  EXPECT_EQ(document().chosenVersion, newer.runtimeVersion);
  EXPECT_EQ(document().pinnedOwnVersion, older.runtimeVersion);
}

TEST_F(EngineChoiceTest, TheFeedsOwnEngineUnderTheChosenVersionIsNotPinned) {
  const EngineRelease older = installFeed("ombrel-20260101.1");
  EXPECT_EQ(inUse({}, {older}), older.runtimeVersion);
  // The folder still matches the feed's digest, so the lookup is free to move on to the newer
  // engine and leaves no pin.
  const EngineRelease newer = installFeed("ombrel-20260301.1");
  EXPECT_EQ(inUse({}, {older, newer}), newer.runtimeVersion);
  EXPECT_EQ(document().chosenVersion, newer.runtimeVersion);
  EXPECT_EQ(document().pinnedOwnVersion, std::nullopt);
}

TEST_F(EngineChoiceTest, AFeedItemWithoutAManifestDigestPins) {
  const EngineRelease older = installFeed("ombrel-20260101.1");
  // Must come before the newer engine is installed, while back() is still the older item. Without
  // a digest the feed can't vouch for the folder, and the engine is treated as the player's own.
  runtime->items.back().item.runtimeSHA256.reset();
  state->change(false, [&](FeedState::State& d) { d.chosenVersion = older.runtimeVersion; });
  const EngineRelease newer = installFeed("ombrel-20260301.1");
  EXPECT_EQ(inUse({}, {older, newer}), older.runtimeVersion);
  EXPECT_EQ(document().pinnedOwnVersion, older.runtimeVersion);
}

TEST_F(EngineChoiceTest, ComputeReadsTheFeedItIsHandedNotTheSharedOne) {
  const EngineRelease feedEngine = installFeed("ombrel-20260301.1");
  // The inputs carry their own pointers to the state and the runtime, so the overrides below don't
  // change what compute() sees.
  const EngineChoice::Inputs inputs{
      {}, {feedEngine}, RuntimeFolder::live(), {state, runtime, std::make_shared<ListFeedMemo>()}};
  // The shared feed knows nothing of the engine.
  auto emptyState = std::make_shared<InMemoryFeedState>();
  auto sharedState = FeedState::sharedHolder().override(emptyState);
  auto sharedRuntime = FeedRuntime::sharedHolder().override(std::make_shared<FixedFeedRuntime>());

  EXPECT_EQ(EngineChoice::compute(inputs), feedEngine.runtimeVersion);
  EXPECT_EQ(document().chosenVersion, feedEngine.runtimeVersion);
  // The same release through the shared feed gives no engine: there is no record or item behind it
  // there. The installed folder alone isn't enough.
  EXPECT_EQ(EngineRelease::versionInUse({}, {feedEngine}, RuntimeFolder::live()), std::nullopt);
  EXPECT_EQ(emptyState->writes(), 0);
}

TEST_F(EngineChoiceTest, AnotherRuntimesFolderRecordsNothing) {
  testing::TempDir other;
  const RuntimeFolder folder = runtimesAt(other.path());
  makeEngine(folder.url, "1.0");
  makeEngine(folder.url, "0.9");
  const std::vector<EngineRelease> releases = {bundled("1.0"), EngineRelease::local("0.9")};
  EXPECT_EQ(EngineRelease::versionInUse({}, releases, folder), "1.0");
  // The choice is recorded for the live runtimes folder. Recording one made for another folder
  // would change later lookups in the live one.
  EXPECT_EQ(state->writes(), 0);
  // The pinned version still steers the choice.
  state->change(false, [](FeedState::State& d) { d.pinnedOwnVersion = "0.9"; });
  EXPECT_EQ(EngineRelease::versionInUse({}, releases, folder), "0.9");
  EXPECT_EQ(document().chosenVersion, std::nullopt);
}

TEST_F(EngineChoiceTest, ARecordThatCantBeWrittenIsLoggedAndTheAnswerStands) {
  Paths::createFolders();
  makeEngine(Paths::runtimes(), "1.0");
  state->failWrites(std::make_exception_ptr(std::runtime_error("read-only")));
  EXPECT_EQ(inUse({}, {bundled("1.0")}), "1.0");
  // The log is searched as raw text, so the order of the fields counts as well as their values.
  const std::string log = readFile(Log::fileURL());
  EXPECT_NE(log.find(R"("event":"state.save-failed","error":"read-only","what":"chosen")"),
            std::string::npos)
      << log;
}

TEST_F(EngineChoiceTest, AnUnreadableManifestIsNotPinned) {
  const EngineRelease older = installFeed("ombrel-20260101.1");
  state->change(false, [&](FeedState::State& d) { d.chosenVersion = older.runtimeVersion; });
  const EngineRelease newer = installFeed("ombrel-20260301.1");
  // An unreadable manifest proves neither the feed's build nor the player's own. It sets no pin,
  // and the lookup goes on to the newer engine.
  testing::makeManifestUnreadable(*Paths::runtime(older.runtimeVersion));
  EXPECT_EQ(inUse({}, {older, newer}), newer.runtimeVersion);
}

TEST_F(EngineChoiceTest, ThePruneKeepsWhatTheChoiceAndTheFeedNeed) {
  EngineRelease app = bundled("ombrel-20270101.1");
  app.previous = EngineRelease::Previous{"ombrel-20260601.1", "June"};
  makeEngine(Paths::runtimes(), app.runtimeVersion);
  const EngineRelease failed = installFeed("ombrel-20260101.1");
  spoilRecord(failed.runtimeVersion, [](FeedState::Record& r) { r.health.failedHere = true; });
  const EngineRelease good = installFeed("ombrel-20260201.1");
  spoilRecord(good.runtimeVersion, [](FeedState::Record& r) { r.health.knownGood = true; });
  makeEngine(Paths::runtimes(), "own");

  Preferences settings;
  const std::vector<EngineRelease> releases = {app, failed, good};
  // Kept are the chosen engine, its previous version though it isn't installed, the feed engine
  // known to be good, and "own", which no release mentions. The failed feed engine is the one left
  // out.
  EXPECT_EQ(
      RuntimeFolder::live().versionsToKeep(settings, releases),
      (std::set<std::string>{app.runtimeVersion, "ombrel-20260601.1", good.runtimeVersion, "own"}));
  settings.engineID = "picked";
  EXPECT_TRUE(RuntimeFolder::live().versionsToKeep(settings, releases).contains("picked"));
}

// The memo, the known releases and the features, through the shared seams.
class EngineChoiceMemoTest : public EngineChoiceTest {
 protected:
  std::shared_ptr<ListFeedMemo> memo = std::make_shared<ListFeedMemo>();
  // Laid over the null override of the base class and undone before it, as the derived members are
  // destroyed first.
  Shared<const FeedMemo>::Override memoScope = FeedMemo::sharedHolder().override(memo);
};

TEST_F(EngineChoiceMemoTest, TheMemoRemembersUntilSomethingChanges) {
  EngineRelease release = bundled("1.0");
  memo->list = {release};
  makeEngine(Paths::runtimes(), "1.0");
  RuntimeMemo local(root.path());
  EXPECT_EQ(local.value([] { return EngineChoice::compute(); }), "1.0");
  // Recording the choice moved the generation: one more computation, then it settles.
  EXPECT_EQ(local.value([] { return EngineChoice::compute(); }), "1.0");
  EXPECT_EQ(local.value([] { return EngineChoice::compute(); }), "1.0");
  // First call: miss, and recording 1.0 moves the generation. Second: miss, but nothing is left to
  // record. Third: hit. That makes 2 misses and 1 hit.
  EXPECT_EQ(local.stats().misses, 2);
  EXPECT_EQ(local.stats().hits, 1);

  // Settings writes move the generation once the engine choice is installed.
  EngineChoice::install();
  Preferences settings;
  settings.engineID = "nothing";
  const std::int64_t before = RuntimeMemo::generation();
  EXPECT_TRUE(settings.save());
  EXPECT_EQ(RuntimeMemo::generation(), before + 1);
  EXPECT_EQ(local.value([] { return EngineChoice::compute(); }), "1.0");
  EXPECT_EQ(local.stats().misses, 3);
}

TEST_F(EngineChoiceMemoTest, FeaturesOfTheChosenReleaseBeforeItIsInstalled) {
  EngineRelease release = bundled("2.0");
  release.features = {"frame-summary"};
  memo->list = {release};
  // 2.0 isn't installed, so there is no manifest to read and the release's own list has to answer.
  EXPECT_EQ(EngineFeatures::inUseOrChosen(), EngineFeatures({"frame-summary"}));
  EXPECT_EQ(EngineFeatures::current(), EngineFeatures({"frame-summary"}));
  EXPECT_EQ(EngineRelease::chosen(), release);

  // Installed, the engine's own manifest speaks.
  makeEngine(Paths::runtimes(), "2.0", {"frame-summary", "pipeline-cache"});
  RuntimeMemo::invalidate();
  EXPECT_EQ(EngineFeatures::current(), EngineFeatures({"frame-summary", "pipeline-cache"}));
}

TEST_F(EngineChoiceMemoTest, WithoutAnyReleaseTheNewestInstalledEngine) {
  makeEngine(Paths::runtimes(), "0.9", {"game-env"});
  RuntimeMemo::invalidate();
  // With no release there is nothing in use and nothing chosen. current() goes on to look at the
  // installed engines.
  EXPECT_EQ(EngineFeatures::inUseOrChosen(), EngineFeatures::none());
  EXPECT_EQ(EngineFeatures::current(), EngineFeatures({"game-env"}));
}

TEST_F(EngineChoiceMemoTest, PreviousAvailableAndInUse) {
  memo->list = {bundled("2.0")};
  makeEngine(Paths::runtimes(), "2.0");
  makeEngine(Paths::runtimes(), "1.0");
  EXPECT_EQ(EngineRelease::previousAvailable(), "1.0");
  // 2.0 and 1.0 are both installed, but having a previous engine is not the same as using it: that
  // takes the saved setting.
  EXPECT_FALSE(EngineRelease::previousInUse());
  Preferences settings;
  settings.usePreviousEngine = true;
  ASSERT_TRUE(settings.save());
  EXPECT_TRUE(EngineRelease::previousInUse());
}

}  // namespace
}  // namespace ombrel
