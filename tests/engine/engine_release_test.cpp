/*
 * Pins down how an EngineRelease is decoded from JSON, read as a list, encoded again, built from a
 * feed item and merged with other sources into the list of known engines. The early tests work on
 * single values or small files, while the EngineReleaseCollect fixture makes engine folders on
 * disk, fills a feed view with records, installed items and receipts, and passes both with a
 * baseline list to EngineRelease::collect. The resources folder, the cached built-in list and the
 * environment are shared by the whole process. Tests that change them therefore put them back, and
 * have to reset the cached list after a change before reading it again.
 */
#include "engine/engine_release.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/brand.h"
#include "core/app_bundle.h"
#include "engine/engine_health.h"
#include "engine/readiness.h"
#include "engine/runtime_manifest.h"
#include "runtimes_fixture.h"
#include "support/string_table.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::makeEngine;
using testing::runtimesAt;
using testing::writeFile;

// Keeps the order and any repeats, so comparing the result checks the sequence of a list and not
// just its members.
std::vector<std::string> ids(const std::vector<EngineRelease>& releases) {
  std::vector<std::string> result;
  for (const EngineRelease& release : releases) result.push_back(release.id);
  return result;
}

TEST(EngineReleaseDecode, OnlyTheRequiredKeys) {
  const auto release = EngineRelease::decode(json{
      {"runtimeVersion", "1.0"}, {"runtimeArchive", "engine.tar.gz"}, {"runtimeSHA256", "ab"}});
  ASSERT_TRUE(release);
  // With neither id nor title given, both fall back to the runtime version.
  EXPECT_EQ(release->id, "1.0");
  EXPECT_EQ(release->title, "1.0");
  EXPECT_TRUE(release->features.empty());
  EXPECT_FALSE(release->previous);
  EXPECT_FALSE(release->minimumMacOS);
  EXPECT_FALSE(release->installedBytes);
}

TEST(EngineReleaseDecode, DefaultsForWrongKinds) {
  // An optional key of the wrong kind counts as absent and does not fail the element. The number 7
  // is no id, so id becomes "2.0", and the null title then follows it.
  const auto release = EngineRelease::decode(json{{"id", 7},
                                                  {"title", nullptr},
                                                  {"runtimeVersion", "2.0"},
                                                  {"runtimeArchive", ""},
                                                  {"runtimeSHA256", ""},
                                                  {"minimumMacOS", 27},
                                                  {"installedBytes", 1.5},
                                                  {"features", json::array({"a", 1})},
                                                  {"previous", json{{"title", "Old"}}}});
  ASSERT_TRUE(release);
  EXPECT_EQ(release->id, "2.0");
  EXPECT_EQ(release->title, "2.0");
  EXPECT_FALSE(release->minimumMacOS);
  // A fraction is not rounded: 1.5 bytes is treated as no size at all.
  EXPECT_FALSE(release->installedBytes);
  // One element that is no string discards the whole list; "a" is not kept on its own.
  EXPECT_TRUE(release->features.empty());
  // A previous release needs its runtimeVersion; a title alone is not enough to make one.
  EXPECT_FALSE(release->previous);

  const auto titled = EngineRelease::decode(json{{"id", "stable"},
                                                 {"runtimeVersion", "2.0"},
                                                 {"runtimeArchive", ""},
                                                 {"runtimeSHA256", ""},
                                                 {"previous", json{{"runtimeVersion", "1.0"}}}});
  ASSERT_TRUE(titled);
  // The title falls back to the id before the version: here the id is "stable" and the version
  // "2.0", and "stable" wins. The first case could not show this, as its id was itself taken from
  // the version.
  EXPECT_EQ(titled->title, "stable");
  // The previous release fills its missing title from its own version, not from the outer release.
  EXPECT_EQ(titled->previous, (EngineRelease::Previous{"1.0", "1.0"}));
}

TEST(EngineReleaseDecode, MissingRequiredKeysDropTheElement) {
  const json full{{"runtimeVersion", "1.0"}, {"runtimeArchive", "a"}, {"runtimeSHA256", "b"}};
  for (const char* key : {"runtimeVersion", "runtimeArchive", "runtimeSHA256"}) {
    // Each round starts again from the full object, so exactly one key is at fault and the failure
    // message names it.
    json missing = full;
    missing.erase(key);
    EXPECT_FALSE(EngineRelease::decode(missing)) << key;
    json wrong = full;
    // Unlike the optional keys, a required key of the wrong kind has no fallback and rejects the
    // element.
    wrong[key] = 1;
    EXPECT_FALSE(EngineRelease::decode(wrong)) << key;
  }
  EXPECT_FALSE(EngineRelease::decode(json::array()));
}

TEST(EngineReleaseList, BrokenElementsAreDroppedAlone) {
  testing::TempDir folder;
  const fs::path file = folder / "engines.json";
  // The second element lacks its digest and the third is no object. Both vanish while their
  // neighbours survive in file order.
  writeFile(file, R"([
    {"id": "a", "runtimeVersion": "1.0", "runtimeArchive": "a.tar.gz", "runtimeSHA256": "x"},
    {"id": "b", "runtimeVersion": "1.1", "runtimeArchive": "b.tar.gz"},
    "not a release",
    {"id": "c", "runtimeVersion": "1.2", "runtimeArchive": "c.tar.gz", "runtimeSHA256": "y"}
  ])");
  EXPECT_EQ(ids(EngineRelease::readList(file)), (std::vector<std::string>{"a", "c"}));

  // Valid JSON with an object at the top, cut-off JSON and a missing file all give an empty list
  // and no exception, so a caller can't tell them apart by the result.
  writeFile(file, R"({"id": "a"})");
  EXPECT_TRUE(EngineRelease::readList(file).empty());
  writeFile(file, "[{");
  EXPECT_TRUE(EngineRelease::readList(file).empty());
  EXPECT_TRUE(EngineRelease::readList(folder / "missing.json").empty());
}

TEST(EngineReleaseEncode, LeavesOutWhatIsAbsent) {
  EngineRelease release = EngineRelease::local("1.0");
  // The comparison is exact: an absent minimumMacOS, installedBytes or previous must leave no key
  // behind, not even a null, while empty features are still written as an array.
  EXPECT_EQ(release.encode(), (json{{"id", "1.0"},
                                    {"title", "1.0"},
                                    {"runtimeVersion", "1.0"},
                                    {"runtimeArchive", ""},
                                    {"runtimeSHA256", ""},
                                    {"features", json::array()}}));
  release.minimumMacOS = "26.5";
  // Larger than a signed 32-bit integer can hold, so narrowing anywhere on the way through JSON
  // would break the round trip below.
  release.installedBytes = 3'000'000'000;
  release.features = {"shader-pack-v2"};
  release.previous = EngineRelease::Previous{"0.9", "Old"};
  EXPECT_EQ(EngineRelease::decode(release.encode()), release);
}

TEST(EngineReleaseDerived, KindExperimentalAndNeededBytes) {
  EngineRelease release = EngineRelease::local("1.0");
  // The kind depends on whether the release names an archive. A local release names none, so it
  // reports "feed" although no feed delivered it.
  EXPECT_EQ(release.kind(), "feed");
  release.runtimeArchive = "engine.tar.gz";
  EXPECT_EQ(release.kind(), "bundled");

  release.id = "experimental-dx12";
  EXPECT_TRUE(release.isExperimental());
  // Only an id that begins with the word counts; the same text further along does not.
  release.id = "stable-experimental-dx12";
  EXPECT_FALSE(release.isExperimental());

  // With no installed size the need is a flat 2,000,000,000 bytes. With one, 1,000,000,000 is
  // added to it, so 3,000,000,000 gives 4,000,000,000.
  EXPECT_EQ(release.neededBytes(), 2'000'000'000);
  release.installedBytes = 3'000'000'000;
  EXPECT_EQ(release.neededBytes(), 4'000'000'000);
  // A size near the 64-bit limit (from a feed item or engines.json) holds at the limit
  // instead of wrapping to a small need that any disk meets.
  for (std::int64_t huge : {std::numeric_limits<std::int64_t>::max(),
                            std::numeric_limits<std::int64_t>::max() - 999'999'999}) {
    // The second value is the smallest size that overflows: max - 999,999,999 + 1,000,000,000 is
    // max + 1. An off-by-one in the limit check would show there and not at max itself.
    release.installedBytes = huge;
    EXPECT_EQ(release.neededBytes(), std::numeric_limits<std::int64_t>::max()) << huge;
  }
  release.installedBytes = 3'000'000'000;

  release.features = {"pipeline-cache", "shader-pack-v2"};
  EXPECT_TRUE(release.featureSet().hasShaderPackV2());
  EXPECT_TRUE(release.featureSet().hasPipelineCache());
  EXPECT_EQ(std::hash<EngineRelease>{}(release), std::hash<EngineRelease>{}(release));
}

TEST(EngineReleaseFromFeedItem, TakesTheItemsFields) {
  FeedItem item;
  item.path = "engines/ombrel-20260301.2.tar.gz";
  item.sha256 = "archive-digest";
  item.version = "ombrel-20260301.2";
  item.title = "March";
  // The item carries two digests, given different texts here so that the checks below can tell
  // which one the release takes.
  item.runtimeSHA256 = "manifest-digest";
  item.installedBytes = 5;
  item.minimumMacOS = "26.5";
  const auto release = EngineRelease::fromFeedItem(item);
  ASSERT_TRUE(release);
  EXPECT_EQ(release->id, "ombrel-20260301.2");
  EXPECT_EQ(release->title, "March");
  EXPECT_EQ(release->runtimeVersion, "ombrel-20260301.2");
  // No archive name is taken over, although the item has a path, so kind() reports "feed" for such
  // a release.
  EXPECT_EQ(release->runtimeArchive, "");
  // This is the digest of the downloaded archive, not the item's runtimeSHA256. Mixing them up
  // would compare an archive with the digest of a manifest.
  EXPECT_EQ(release->runtimeSHA256, "archive-digest");
  EXPECT_EQ(release->installedBytes, 5);
  EXPECT_EQ(release->minimumMacOS, "26.5");
  EXPECT_TRUE(release->features.empty());

  // A feed item must have a title. There is no fallback to the version as there is in decode.
  item.title.reset();
  EXPECT_FALSE(EngineRelease::fromFeedItem(item));
}

TEST(EngineReleaseArchive, EnvironmentResourcesOrNothing) {
  testing::TempDir resources;
  AppBundle::setResourcesFolder(resources.path());
  EngineRelease release = EngineRelease::local("1.0");
  {
    // Clears the variable for this block, so that a value set in the developer's own shell can't
    // decide the result.
    testing::ScopedEnv unset("OMBREL_RUNTIME_ARCHIVE", std::nullopt);
    EXPECT_EQ(release.bundledArchiveURL(), std::nullopt);
    release.runtimeArchive = "engine.tar.gz";
    // The archive was never written to the folder, so the path is built without asking whether the
    // file exists.
    EXPECT_EQ(release.bundledArchiveURL(), resources / "engine.tar.gz");
  }
  {
    // The variable supplies the path by itself, even though the release names no archive.
    testing::ScopedEnv set("OMBREL_RUNTIME_ARCHIVE", "/somewhere/test-engine.tar.gz");
    release.runtimeArchive = "";
    EXPECT_EQ(release.bundledArchiveURL(), fs::path("/somewhere/test-engine.tar.gz"));
  }
  // This folder was never created. With the same archive name as before the result is now nothing,
  // so it is the resources folder that has to exist.
  AppBundle::setResourcesFolder(resources / "gone");
  {
    testing::ScopedEnv unset("OMBREL_RUNTIME_ARCHIVE", std::nullopt);
    release.runtimeArchive = "engine.tar.gz";
    EXPECT_EQ(release.bundledArchiveURL(), std::nullopt);
  }
  // Drops the folder set above; otherwise later tests in this process would look inside a
  // temporary folder that is gone.
  AppBundle::setResourcesFolder(std::nullopt);

  const OmbrelError error = EngineRelease::missingArchiveText();
  EXPECT_EQ(error.message(), std::string("The engine is missing from this copy of ") + Brand::name +
                                 ". Download the app again.");
  EXPECT_EQ(error.code(), IssueCode::engineMissing);
  // The same call gave plain text a moment ago and gives bracketed text now, so the message is
  // made on each call and not stored. The brackets enclose the finished sentence, brand name
  // included.
  const auto shown = testing::bracketed();
  EXPECT_EQ(EngineRelease::missingArchiveText().message(),
            std::string("[The engine is missing from this copy of ") + Brand::name +
                ". Download the app again.]");
}

TEST(EngineReleaseBuiltIn, ReadFromTheResourcesOnceUntilReset) {
  testing::TempDir resources;
  testing::writeFile(resources / "engines.json",
                     nlohmann::json::array({EngineRelease::local("1.0").encode()}).dump());
  AppBundle::setResourcesFolder(resources.path());
  // An earlier test may have filled the cache already, and without this the new folder would never
  // be read.
  EngineRelease::resetBuiltInForTesting();
  ASSERT_EQ(EngineRelease::builtIn().size(), 1u);
  EXPECT_EQ(EngineRelease::builtIn()[0].runtimeVersion, "1.0");

  // With the file gone, a list of one can only come from the cache. After the reset the file is
  // looked for again, and its absence gives an empty list.
  fs::remove(resources / "engines.json");
  EXPECT_EQ(EngineRelease::builtIn().size(), 1u);
  EngineRelease::resetBuiltInForTesting();
  EXPECT_TRUE(EngineRelease::builtIn().empty());

  AppBundle::setResourcesFolder(std::nullopt);
  // Clearing the folder alone would leave the last list read in the cache for later tests.
  EngineRelease::resetBuiltInForTesting();
}

TEST(EngineReleaseBuiltIn, AFileNamedByTheEnvironmentStandsInForTheResources) {
  // How ./run hands over the release it made beside its archive, leaving the carried list as
  // it is.
  testing::TempDir resources;
  testing::TempDir made;
  testing::writeFile(resources / "engines.json",
                     nlohmann::json::array({EngineRelease::local("carried").encode()}).dump());
  testing::writeFile(made / "engines.json",
                     nlohmann::json::array({EngineRelease::local("made").encode()}).dump());
  AppBundle::setResourcesFolder(resources.path());
  struct Case {
    std::optional<std::string> value;
    const char* version;
  };
  // Only the first case points the variable at a file; the other two fall through to the list in
  // the resources folder. The versions "made" and "carried" tell which file was read.
  for (const Case& c : {Case{(made / "engines.json").string(), "made"},
                        Case{std::nullopt, "carried"}, Case{"", "carried"}}) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    testing::ScopedEnv releases("OMBREL_ENGINE_RELEASES", c.value);
    // Needed in every round, after the variable is set: the list stays cached, so "made" from the
    // first case would otherwise come back for the other two.
    EngineRelease::resetBuiltInForTesting();
    const std::vector<EngineRelease> builtIn = EngineRelease::builtIn();
    ASSERT_EQ(builtIn.size(), 1u);
    EXPECT_EQ(builtIn[0].runtimeVersion, c.version);
  }
  AppBundle::setResourcesFolder(std::nullopt);
  EngineRelease::resetBuiltInForTesting();
}

// The merge of the built-in list, installed feed engines and local engine folders.
class EngineReleaseCollect : public ::testing::Test {
 protected:
  // The baseline's id "stable" deliberately differs from its version "1.0", so tests can see which
  // of the two the merge compares. System 27.0.0 and app build 100 are the marks that the "newer
  // system" (28) and "newer app" (101) cases exceed.
  EngineReleaseCollect() : runtimes(runtimesAt(folder / "runtimes")) {
    EngineRelease bundled = EngineRelease::local("1.0");
    bundled.id = "stable";
    bundled.runtimeArchive = "engine-1.0.tar.gz";
    bundled.runtimeSHA256 = "bundled-digest";
    baseline = {bundled};
    view.system = {27, 0, 0};
    view.appBuild = 100;
  }

  // A feed engine installed and recorded; `intact` false gives it a broken manifest.
  InstalledFeedItem feedEngine(const std::string& version, bool intact = true) {
    const fs::path engine = makeEngine(runtimes.url, version);
    // Taken before the manifest may be overwritten. A broken engine thus keeps the digest of its
    // good manifest, and the file on disk no longer matches it.
    const std::string digest = sha256(RuntimeManifest::file(engine));
    if (!intact) writeFile(RuntimeManifest::file(engine), R"({"version":"other","files":{}})");
    FeedItem item;
    item.path = EngineHealthTracker::recordPath(version);
    item.sha256 = "archive-" + version;
    item.version = version;
    item.kind = "engine";
    item.title = "Feed " + version;
    item.runtimeSHA256 = digest;
    FeedState::Record record;
    record.path = item.path;
    // Besides returning the engine, this writes a record into the view, so a test that clears the
    // view must do so before calling. Adding the engine to installed and receipts is left to the
    // caller, which lets a test alter the returned copy without touching the stored record.
    view.records[item.path] = record;
    return {item, record};
  }

  std::vector<EngineRelease> collect() { return EngineRelease::collect(baseline, view, runtimes); }

  // Must stay declared before runtimes: members are initialised in declaration order, and the
  // constructor builds runtimes from this folder.
  testing::TempDir folder;
  RuntimeFolder runtimes;
  std::vector<EngineRelease> baseline;
  FeedMemo::View view;
};

TEST_F(EngineReleaseCollect, BuiltInFirstThenUsableFeedEngines) {
  // This folder has the version of the built-in release, so it must not appear a second time as a
  // local engine.
  makeEngine(runtimes.url, "1.0");
  const InstalledFeedItem feed = feedEngine("2.0");
  view.installed = {feed};
  view.receipts = {feed};
  const std::vector<EngineRelease> known = collect();
  EXPECT_EQ(ids(known), (std::vector<std::string>{"stable", "2.0"}));
  EXPECT_EQ(known[1].title, "Feed 2.0");
  EXPECT_EQ(known[1].runtimeSHA256, "archive-2.0");
  EXPECT_EQ(known[1].kind(), "feed");
}

TEST_F(EngineReleaseCollect, FeedEnginesThatCantBeUsedAreLeftOut) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas can't capture anything and get all they change
    // through the two parameters.
    void (*spoil)(InstalledFeedItem&, FeedMemo::View&);
  };
  const std::vector<Case> cases = {
      {"disabled", [](InstalledFeedItem& e, FeedMemo::View&) { e.record.disabled = true; }},
      {"withdrawn", [](InstalledFeedItem& e, FeedMemo::View&) { e.item.state = "withdrawn"; }},
      {"withdrawn in the index",
       [](InstalledFeedItem& e, FeedMemo::View& v) {
         // The installed item itself stays unchanged here; only its copy in the index is
         // withdrawn, and that has to be enough to leave the engine out.
         FeedItem listed = e.item;
         listed.state = "withdrawn";
         v.index = FeedIndex{1, 1, "index", {listed}};
       }},
      {"newer app", [](InstalledFeedItem& e, FeedMemo::View&) { e.item.minimumApp = 101; }},
      {"newer system", [](InstalledFeedItem& e, FeedMemo::View&) { e.item.minimumMacOS = "28"; }},
      {"no version", [](InstalledFeedItem& e, FeedMemo::View&) { e.item.version.reset(); }},
  };
  for (const Case& c : cases) {
    // A case may alter the view, as the index one does, so each round rebuilds the view and the
    // folders from nothing.
    view = {};
    view.system = {27, 0, 0};
    view.appBuild = 100;
    fs::remove_all(runtimes.url);
    InstalledFeedItem feed = feedEngine("2.0");
    // Has to come before the copy into view.installed, or the list would hold the engine
    // unspoiled.
    c.spoil(feed, view);
    view.installed = {feed};
    // The folder matches its receipt, so it is no local engine either.
    view.receipts = {feedEngine("2.0")};
    EXPECT_EQ(ids(collect()), (std::vector<std::string>{"stable"})) << c.name;
  }
}

TEST_F(EngineReleaseCollect, NoMacOSMinimumJudgesAFeedEngineWhereTheSystemIsNoMacOS) {
  for (const char* minimum : {"27.1", "28", "99", "99.9.9"}) {
    view = {};
    // Asks for the system of the machine instead of the fixture's fixed 27.0.0, under which a
    // minimum of 28 leaves the engine out. The value given here has to satisfy even 99.9.9.
    view.system = Readiness::currentMacOS();
    view.appBuild = 100;
    fs::remove_all(runtimes.url);
    InstalledFeedItem feed = feedEngine("2.0");
    feed.item.minimumMacOS = minimum;
    view.installed = {feed};
    view.receipts = {feed};
    EXPECT_EQ(ids(collect()), (std::vector<std::string>{"stable", "2.0"})) << minimum;
  }
}

TEST_F(EngineReleaseCollect, IndexItemsOfOtherStatesDoNotBlock) {
  InstalledFeedItem feed = feedEngine("2.0");
  FeedItem listed = feed.item;
  listed.state = "current";
  // This entry shares path and digest with the installed engine and differs only in version and
  // state. Standing first in the index, it would block 2.0 if the lookup went by path or digest
  // alone.
  FeedItem other = feed.item;
  other.version = "3.0";
  other.state = "withdrawn";
  view.index = FeedIndex{1, 1, "index", {other, listed}};
  view.installed = {feed};
  view.receipts = {feed};
  EXPECT_EQ(ids(collect()), (std::vector<std::string>{"stable", "2.0"}));
}

TEST_F(EngineReleaseCollect, AFeedEngineMustBeInstalledAndIntact) {
  const InstalledFeedItem broken = feedEngine("2.0", false);
  InstalledFeedItem missing = feedEngine("3.0");
  // Only the folder goes; record and receipt remain, so bookkeeping without files must not list
  // the engine.
  fs::remove_all(runtimes.url / "3.0");
  view.installed = {broken, missing};
  view.receipts = view.installed;
  // The broken folder differs from its receipt, so it is listed as a local engine.
  const std::vector<EngineRelease> known = collect();
  ASSERT_EQ(ids(known), (std::vector<std::string>{"stable", "2.0"}));
  // Equal to a plain local release, so the feed's title "Feed 2.0" and its archive digest are not
  // carried over.
  EXPECT_EQ(known[1], EngineRelease::local("2.0"));
}

TEST_F(EngineReleaseCollect, AFolderOfABuiltInVersionIsListedOnce) {
  makeEngine(runtimes.url, "1.0");
  // Version 1.0 now exists as a built-in release, a feed engine and a folder. The single result
  // "stable" shows that duplicates are found by version, since the ids "stable" and "1.0" differ,
  // and that the built-in entry wins.
  const InstalledFeedItem feed = feedEngine("1.0");
  view.installed = {feed};
  view.receipts = {feed};
  EXPECT_EQ(ids(collect()), (std::vector<std::string>{"stable"}));
}

TEST_F(EngineReleaseCollect, LocalEngines) {
  // No record, no receipt: a local engine.
  makeEngine(runtimes.url, "own");
  // A record but no verified receipt: neither feed nor local.
  feedEngine("recorded");
  // A receipt whose runtime.json digest differs: the player's own build under that name.
  InstalledFeedItem changed = feedEngine("changed");
  // Only the returned copy changes; the folder on disk keeps its real manifest, so the two no
  // longer agree.
  changed.item.runtimeSHA256 = "something else";
  // A receipt that matches but whose record is disabled: not listed.
  InstalledFeedItem disabled = feedEngine("disabled");
  disabled.record.disabled = true;
  view.installed = {disabled};
  view.receipts = {changed, disabled};

  std::vector<std::string> found = ids(collect());
  // Stops the test on an empty list, where front() and begin() + 1 below would be undefined.
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front(), "stable");
  // The sort starts after the first entry: the built-in release must lead, while the order of the
  // local engines is left open.
  std::sort(found.begin() + 1, found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"stable", "changed", "own"}));
  for (const EngineRelease& release : collect()) {
    if (release.id != "stable") {
      EXPECT_EQ(release, EngineRelease::local(release.id));
    }
  }
}

TEST_F(EngineReleaseCollect, AnUnreadableManifestHasNoDigest) {
  InstalledFeedItem feed = feedEngine("2.0");
  // The engine is never added to view.installed, so it could only show up as a local engine, and
  // that is what the digest comparison decides.
  feed.item.runtimeSHA256.reset();
  view.receipts = {feed};
  // Both digests missing count as equal: not a local engine.
  testing::makeManifestUnreadable(runtimes.url / "2.0");
  EXPECT_EQ(ids(collect()), (std::vector<std::string>{"stable"}));
}

}  // namespace
}  // namespace ombrel
