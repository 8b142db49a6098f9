/*
 * Tests which engines are kept and how the others go to the trash. versionsToKeep turns a Facts
 * record and the installed engines into a set of version names; prune takes such a set and,
 * holding the install lock, tries to trash the installed engines outside it. The two are tested
 * apart, so the prune tests write their keep set by hand. The fixture's engines are little more
 * than a runtime.json, and its sets running and refused steer the in-use test and the trash, whose
 * effects are read from the disk, trashed and the event log.
 */
#include "engine/engine_pruning.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/runtime_folder.h"
#include "engine/runtime_memo.h"
#include "platform/trash.h"
#include "platform/user_folders.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using EnginePruning::Facts;
using EnginePruning::FeedEngine;
using nlohmann::json;
using testing::TempDataRoot;
using testing::writeFile;

std::vector<json> events(const std::string& name) { return testing::loggedEvents("engine", name); }

// A runtimes folder whose engines a test makes, a trash that records, and a set of engines
// that count as running.
class EnginePruningTest : public ::testing::Test {
 protected:
  EnginePruningTest() { fs::create_directories(runtimes); }

  // An installed engine declaring the features.
  fs::path engine(const std::string& version, const std::vector<std::string>& features = {}) {
    fs::path made = runtimes / version;
    // An empty file list is enough here, as these tests never verify an engine. The features
    // matter to the shader-pack-v2 rule.
    json manifest = {{"version", version}, {"files", json::object()}, {"features", features}};
    writeFile(made / "runtime.json", manifest.dump());
    return made;
  }
  // The feed's record of an installed engine, unchanged on disk.
  FeedEngine feedInstall(const std::string& version, double installedAt = 0,
                         bool knownGood = false) {
    // The digest is read from the disk now, so the engine must be made first. Changing either side
    // afterwards makes the engine count as changed on disk.
    return FeedEngine{version, sha256(runtimes / version / "runtime.json"), Date{installedAt},
                      knownGood};
  }
  std::vector<std::string> engineNames() const {
    std::vector<std::string> names;
    // Keeps the order in which the folder lists its engines, which the prune test uses as its
    // expected order.
    for (const auto& installed : folder.installed()) names.push_back(installed.version);
    return names;
  }

  TempDataRoot root;
  // Has to stay between root and folder, because it is built from the one and the other is built
  // from it.
  fs::path runtimes = root / "runtimes";
  std::vector<fs::path> trashed;
  std::set<fs::path> running;
  std::set<fs::path> refused;
  RuntimeFolder folder{runtimes, &RuntimeFolder::defaultMove,
                       [this](const fs::path& item, const EntryIdentity&) {
                         if (refused.count(item) != 0) {
                           throw fs::filesystem_error(
                               "Could not move to the trash", item,
                               std::make_error_code(std::errc::permission_denied));
                         }
                         trashed.push_back(item);
                         fs::remove_all(item);
                       },
                       [this](const fs::path& item) { return running.count(item) != 0; }};
};

TEST(LacksShaderPackV2, OnlyADeclaredListWithoutIt) {
  // An empty list counts as nothing declared, not as a declaration without the feature, so it
  // answers false.
  EXPECT_FALSE(EnginePruning::lacksShaderPackV2({}));
  EXPECT_TRUE(EnginePruning::lacksShaderPackV2({"frame-summary"}));
  EXPECT_FALSE(EnginePruning::lacksShaderPackV2({"frame-summary", "shader-pack-v2"}));
}

// Each rule of the keep set, alone, keeps "a" among two unchanged feed installs.
struct Rule {
  // Also becomes the end of the generated test's name, so it must be unique and made of letters,
  // digits or underscores.
  const char* name;
  std::function<void(Facts&)> apply;
};

// GoogleTest finds this by its name and argument type and prints a failing parameter with it,
// instead of the raw bytes of the struct.
void PrintTo(const Rule& rule, std::ostream* out) { *out << rule.name; }

class KeepRule : public EnginePruningTest, public ::testing::WithParamInterface<Rule> {};

TEST_P(KeepRule, KeepsTheVersionItNames) {
  engine("a");
  engine("b");
  Facts facts;
  facts.feedEngines = {feedInstall("a"), feedInstall("b")};
  // The starting point: unchanged feed installs that no rule names are not kept. It ties the
  // result after apply to that one rule.
  EXPECT_EQ(folder.versionsToKeep(facts), std::set<std::string>{});
  GetParam().apply(facts);
  EXPECT_EQ(folder.versionsToKeep(facts), std::set<std::string>{"a"});
}

// The entries that edit feedEngines[0] change the record of "a", the first in the list. Erasing
// that record leaves "a" installed without one, so it is kept as an engine that didn't come from
// the feed.
INSTANTIATE_TEST_SUITE_P(
    Rules, KeepRule,
    ::testing::Values(
        Rule{"appOwn", [](Facts& f) { f.appOwnVersions = {"a"}; }},
        Rule{"previous", [](Facts& f) { f.previousVersions = {"a"}; }},
        Rule{"fallback", [](Facts& f) { f.fallbackVersion = "a"; }},
        Rule{"inUse", [](Facts& f) { f.versionInUse = "a"; }},
        Rule{"engineID", [](Facts& f) { f.engineID = "a"; }},
        Rule{"knownGood", [](Facts& f) { f.feedEngines[0].knownGood = true; }},
        Rule{"changedOnDisk", [](Facts& f) { f.feedEngines[0].runtimeSHA256 = "0000"; }},
        Rule{"feedDigestMissing", [](Facts& f) { f.feedEngines[0].runtimeSHA256 = std::nullopt; }},
        Rule{"noFeedRecord", [](Facts& f) { f.feedEngines.erase(f.feedEngines.begin()); }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(EnginePruningTest, KeepsVersionsThatAreNotInstalledToo) {
  Facts facts;
  facts.appOwnVersions = {"app"};
  facts.previousVersions = {"older"};
  facts.engineID = "gone";
  // None of these is on disk, so the keep set may name versions that prune won't find.
  EXPECT_EQ(folder.versionsToKeep(facts), (std::set<std::string>{"app", "gone", "older"}));
}

TEST_F(EnginePruningTest, OnlyTheNewestKnownGoodFeedEngineIsKept) {
  engine("old-good");
  engine("new-good");
  engine("newest-untested");
  Facts facts;
  // The newest of all, at 300, isn't known good, so the choice falls on the record at 200, and the
  // good one at 100 is not kept.
  facts.feedEngines = {feedInstall("old-good", 100, true), feedInstall("new-good", 200, true),
                       feedInstall("newest-untested", 300, false)};
  EXPECT_EQ(folder.versionsToKeep(facts), std::set<std::string>{"new-good"});
  // The newest known-good record names no version: it keeps nothing, and the older one
  // does not step in ("new-good" now has no record, so it stays as any local engine).
  facts.feedEngines[1].version = std::nullopt;
  EXPECT_EQ(folder.versionsToKeep(facts), std::set<std::string>{"new-good"});
}

TEST_F(EnginePruningTest, AChosenEngineWithoutShaderPackV2UnprotectsEnginesThatDeclareIt) {
  engine("chosen", {"frame-summary"});
  engine("app-own", {"shader-pack-v2"});
  engine("player-pick", {"shader-pack-v2"});
  engine("plain");
  Facts facts;
  // This engine declares shader-pack-v2 as well, yet stays: the app's own versions are exempt from
  // the guard.
  facts.appOwnVersions = {"app-own"};
  facts.chosen = EnginePruning::Chosen{"chosen", {"frame-summary"}};
  facts.versionInUse = "chosen";
  facts.engineID = "player-pick";
  // Both stay under the guard: "plain" declares no features, and "not-installed" has no manifest
  // on disk that could declare any.
  facts.previousVersions = {"plain", "not-installed"};
  // "player-pick" is missing although engineID names it and it has no feed record, so the guard
  // overrides both of those reasons to keep it.
  EXPECT_EQ(folder.versionsToKeep(facts),
            (std::set<std::string>{"app-own", "chosen", "not-installed", "plain"}));

  // A chosen release that declares no features at all leaves the guard out.
  facts.chosen->features = {};
  EXPECT_EQ(folder.versionsToKeep(facts).count("player-pick"), 1u);
  // So does one that isn't installed.
  facts.chosen = EnginePruning::Chosen{"elsewhere", {"frame-summary"}};
  EXPECT_EQ(folder.versionsToKeep(facts).count("player-pick"), 1u);
}

TEST_F(EnginePruningTest, TrashesWhatNoRuleKeepsNewestFirst) {
  engine("1.0");
  engine("2.0");
  engine("3.0");
  std::int64_t generation = RuntimeMemo::generation();
  std::vector<std::string> expected;
  // Takes the expected order from the folder's own listing, so the test doesn't depend on how
  // close together the engines were made.
  for (const std::string& version : engineNames()) {
    if (version != "2.0") expected.push_back(version);
  }

  // "9.9" isn't installed: it changes nothing on disk but still appears in the event's list of
  // kept versions.
  EXPECT_EQ(folder.prune({"2.0", "9.9"}), expected);
  EXPECT_EQ(engineNames(), std::vector<std::string>{"2.0"});
  EXPECT_EQ(trashed.size(), 2u);
  // The generation has to rise when engines are trashed, so that what was remembered before can be
  // told from the present state.
  EXPECT_GT(RuntimeMemo::generation(), generation);
  ASSERT_EQ(events("prune.done").size(), 1u);
  EXPECT_EQ(events("prune.done")[0]["trashed"], expected[0] + ", " + expected[1]);
  EXPECT_EQ(events("prune.done")[0]["kept"], "2.0, 9.9");
  EXPECT_TRUE(folder.tryLock().has_value()) << "the lock was not released";
}

TEST_F(EnginePruningTest, NeverTrashesAnEngineInUse) {
  engine("1.0");
  fs::path busy = engine("2.0");
  // The keep set below is empty, so the in-use test alone saves this engine.
  running.insert(busy);
  EXPECT_EQ(folder.prune({}), std::vector<std::string>{"1.0"});
  EXPECT_TRUE(fs::exists(busy / "runtime.json"));
  ASSERT_EQ(events("prune.skipped").size(), 1u);
  EXPECT_EQ(events("prune.skipped")[0]["version"], "2.0");
  EXPECT_EQ(events("prune.skipped")[0]["reason"], "it is running");
}

TEST_F(EnginePruningTest, WithoutAnInUseTestNothingIsTrashed) {
  engine("1.0");
  engine("2.0");
  // With no way to tell what is running, prune gives up as a whole: a single event at error level,
  // not one for each engine.
  folder.enginesRunning = nullptr;
  EXPECT_EQ(folder.prune({}), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(runtimes / "1.0/runtime.json"));
  EXPECT_TRUE(fs::exists(runtimes / "2.0/runtime.json"));
  ASSERT_EQ(events("prune.skipped").size(), 1u);
  EXPECT_EQ(events("prune.skipped")[0]["lvl"], "error");
  // Nor is the lock left held.
  EXPECT_TRUE(folder.tryLock().has_value());
}

TEST_F(EnginePruningTest, GivesUpAtOnceWhileAnInstallHoldsTheLock) {
  engine("1.0");
  // Held in a local until the test ends. prune must return at once here; if it waited for the
  // lock, this thread would never get to release it.
  RuntimeFolder::Lock install = folder.lock();
  EXPECT_EQ(folder.prune({}), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(runtimes / "1.0"));
  ASSERT_EQ(events("prune.skipped").size(), 1u);
  EXPECT_EQ(events("prune.skipped")[0]["reason"], "an install is running");
  EXPECT_TRUE(events("prune.done").empty());
}

TEST_F(EnginePruningTest, AnEngineTheTrashRefusesStaysAndTheOthersGo) {
  engine("1.0");
  fs::path stuck = engine("2.0");
  refused.insert(stuck);
  // The failure of one engine doesn't end the run, and the result names just those that were
  // really trashed.
  EXPECT_EQ(folder.prune({}), std::vector<std::string>{"1.0"});
  EXPECT_TRUE(fs::exists(stuck / "runtime.json"));
  ASSERT_EQ(events("prune.failed").size(), 1u);
  EXPECT_EQ(events("prune.failed")[0]["lvl"], "error");
  EXPECT_EQ(events("prune.failed")[0]["version"], "2.0");
  // The text comes from the error code in the exception that the fixture's trash throws, so this
  // shows that the cause reaches the log.
  EXPECT_NE(events("prune.failed")[0]["error"].get<std::string>().find("Permission denied"),
            std::string::npos);
}

TEST_F(EnginePruningTest, NothingToTrashLogsNoDoneEvent) {
  engine("1.0");
  EXPECT_EQ(folder.prune({"1.0"}), std::vector<std::string>{});
  // The done event stands for engines actually trashed, not for a completed run.
  EXPECT_TRUE(events("prune.done").empty());
}

TEST_F(EnginePruningTest, TheLiveTrashActionPutsEnginesInTheUsersTrash) {
  fs::path dataHome = root / "xdg-data";
  {
    // Held in locals of this block, so the user folders and the trash go back to what they were
    // when it ends.
    auto folders = UserFolders::sharedHolder().override(
        std::make_shared<FixedUserFolders>(root / "home", dataHome, root / "v"));
    auto trash = Trash::sharedHolder().override(nullptr);
    engine("1.0");
    // Uses the real RuntimeFolder::moveToTrash in place of the fixture's recording one.
    RuntimeFolder live(runtimes, &RuntimeFolder::defaultMove, &RuntimeFolder::moveToTrash,
                       [](const fs::path&) { return false; });
    EXPECT_EQ(live.prune({}), std::vector<std::string>{"1.0"});
  }
  // In the freedesktop layout, files/ holds the trashed item and info/ holds a .trashinfo file of
  // the same name, whose Path entry gives the original place in escaped form.
  EXPECT_TRUE(fs::exists(dataHome / "Trash/files/1.0/runtime.json"));
  EXPECT_NE(testing::readFile(dataHome / "Trash/info/1.0.trashinfo")
                .find("Path=" + FreedesktopTrash::escapedPath((runtimes / "1.0").string())),
            std::string::npos);
}

}  // namespace
}  // namespace ombrel
