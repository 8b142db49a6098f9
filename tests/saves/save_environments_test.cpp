/*
 * Checks the backup of whole Windows environments, one per bottle. SaveEnvironments::plan turns
 * each bottle it can reach into a scan of its users' save folders, Steam accounts and registry,
 * and names in uncovered what it can't take whole. The plan also works out the space needed, and
 * backUp then writes one archive per scan or records why that one failed. Most tests start from
 * inputs() and change a single limit or filter. The order of bottles matters, because a folder
 * that several of them share goes to the first.
 */
#include "saves/save_environments.h"

#include <gtest/gtest.h>

#include "saves/save_test_context.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using K = SaveLocation::Kind;

// Pairs the kind with the path, in the plan's order, so that one comparison checks what was found,
// how it was classed and where it stands.
std::vector<std::pair<K, std::string>> placesOf(const SaveScan& scan) {
  std::vector<std::pair<K, std::string>> places;
  for (const auto& location : scan.locations) places.emplace_back(location.kind, location.relativePath);
  return places;
}

class SaveEnvironmentsTest : public ::testing::Test, protected testing::SaveContextTest {
 protected:
  // Free space is reported as unknown, and a plan with unknown space counts as fitting, so the
  // disk running the tests can't change a result.
  SaveEnvironments::PlanInputs inputs() {
    return {.bottles = root.path() / "bottles",
            .dataRoot = root.path(),
            .folder = context.folder,
            .freeSpace = [](const fs::path&) { return std::optional<std::int64_t>(); }};
  }
  // The registry file lies in the prefix beside drive_c, not inside the drive. The default text is
  // 13 bytes long, a size the first plan test checks.
  void writeRegistry(const fs::path& prefix, std::string_view text = "WINE REGISTRY") {
    testing::writeFile(prefix / "user.reg", text);
  }
};

TEST_F(SaveEnvironmentsTest, PlansEveryUserSaveRootSteamAccountAndTheRegistry) {
  bottle.file("users/player/Documents/Any/a.sav", "aa");
  bottle.file("users/player/Saved Games/B/b.sav", "bbb");
  bottle.file("users/player/AppData/Local/C/c.sav");
  bottle.file("users/player/AppData/LocalLow/D/d.sav");
  bottle.file("users/player/AppData/Roaming/E/e.sav");
  bottle.file("users/Public/Documents/F/f.sav");
  bottle.file("users/Public/Saved Games/G/g.sav");  // only Public's Documents count
  bottle.folder("users/player/Music");              // no files: not a location
  // A Steam account is planned as one folder, userdata/1234, with every game in it. The accounts 0
  // and 12a below are left out: 0 is no real account, and 12a is not all digits.
  bottle.file("Program Files (x86)/Steam/userdata/1234/570/remote/s.dat");
  bottle.file("Program Files (x86)/Steam/userdata/0/x.dat");
  bottle.file("Program Files (x86)/Steam/userdata/12a/x.dat");
  writeRegistry(bottle.prefix());

  const SaveEnvironments::Plan plan = SaveEnvironments::plan(inputs());
  ASSERT_EQ(plan.scans.size(), 1u);
  const SaveScan& scan = plan.scans[0];
  EXPECT_EQ(scan.target.game.rawValue, SaveTargets::everythingKey(testing::bottleNamed("b1")));
  EXPECT_TRUE(SaveTargets::isEverything(scan.target.game.rawValue));
  EXPECT_EQ(scan.target.title, "game-b1 environment");
  // The order is fixed: a user's folders by kind, then Public, then Steam, with the registry last.
  // The checks by index below rely on it.
  EXPECT_EQ(placesOf(scan),
            (std::vector<std::pair<K, std::string>>{
                {K::documents, "users/player/Documents"},
                {K::savedGames, "users/player/Saved Games"},
                {K::appDataLocal, "users/player/AppData/Local"},
                {K::appDataLocalLow, "users/player/AppData/LocalLow"},
                {K::appDataRoaming, "users/player/AppData/Roaming"},
                {K::documents, "users/Public/Documents"},
                {K::steamUserdata, "Program Files (x86)/Steam/userdata/1234"},
                {K::registry, "user.reg"}}));
  EXPECT_EQ(scan.locations[0].files, 1);
  EXPECT_EQ(scan.locations[0].bytes, 2);
  EXPECT_EQ(scan.locations[7].files, 1);
  EXPECT_EQ(scan.locations[7].bytes, 13);
  EXPECT_TRUE(plan.uncovered.empty());
}

TEST_F(SaveEnvironmentsTest, AFolderReachedTwiceIsPlannedOnceUnderTheFirstBottle) {
  testing::SaveBottle second{root.path(), "game-b2"};
  // The folder lies in the data root but outside both bottles. Links to it are therefore followed,
  // and its real path is what shows that four links lead to one place.
  const fs::path shared = root.path() / "home" / "Documents";
  testing::writeFile(shared / "Game/s.sav", "shared");
  for (const auto* each : {&bottle, &second}) {
    fs::create_directories(each->user());
    fs::create_directory_symlink(shared, each->user() / "Documents");
    fs::create_directory_symlink(shared, each->user() / "My Documents");
    writeRegistry(each->prefix());
  }
  const SaveEnvironments::Plan plan = SaveEnvironments::plan(inputs());
  ASSERT_EQ(plan.scans.size(), 2u);
  EXPECT_EQ(placesOf(plan.scans[0]), (std::vector<std::pair<K, std::string>>{
                                         {K::documents, "users/player/Documents"},
                                         {K::registry, "user.reg"}}));
  // The second bottle still gets its scan, with its own registry, though its Documents were
  // already planned with the first.
  EXPECT_EQ(placesOf(plan.scans[1]),
            (std::vector<std::pair<K, std::string>>{{K::registry, "user.reg"}}));
}

TEST_F(SaveEnvironmentsTest, FoldersWhoseNamesDifferOnlyInCaseAreBothPlanned) {
  // Two users whose Documents lead to two real folders that differ only in case: on Linux
  // those are two folders, and the second would be lost with its bottle if it counted as seen.
  const fs::path home = root.path() / "home";
  // The two names have to stay two folders, so this test needs a case-sensitive file system; on
  // another one both files would land in the same place.
  testing::writeFile(home / "Docs/a.sav", "a");
  testing::writeFile(home / "docs/b.sav", "b");
  fs::create_directories(bottle.user("one"));
  fs::create_directories(bottle.user("two"));
  fs::create_directory_symlink(home / "Docs", bottle.user("one") / "Documents");
  fs::create_directory_symlink(home / "docs", bottle.user("two") / "Documents");
  const SaveEnvironments::Plan plan = SaveEnvironments::plan(inputs());
  ASSERT_EQ(plan.scans.size(), 1u);
  EXPECT_EQ(plan.scans[0].locations.size(), 2u);
}

TEST_F(SaveEnvironmentsTest, WithinKeepsOnlyFoldersThatReallyLieThereAndNoRegistry) {
  const fs::path home = root.path() / "home";
  testing::writeFile(home / "Documents/Game/s.sav", "linked");
  fs::create_directory_symlink(home / "Documents", bottle.user() / "Documents");
  bottle.file("users/player/Saved Games/Game/own.sav");  // in the bottle itself
  writeRegistry(bottle.prefix());
  SaveEnvironments::PlanInputs in = inputs();
  // The filter goes by where a folder really lies, while the plan still names it by its path in
  // the bottle. Saved Games is a real folder inside the bottle and drops out, and so does the
  // registry.
  in.within = home;
  const SaveEnvironments::Plan plan = SaveEnvironments::plan(in);
  ASSERT_EQ(plan.scans.size(), 1u);
  EXPECT_EQ(placesOf(plan.scans[0]),
            (std::vector<std::pair<K, std::string>>{{K::documents, "users/player/Documents"}}));
}

TEST_F(SaveEnvironmentsTest, BottlesWithoutAReachableDriveOrOtherThanOnlyGiveNoScan) {
  testing::TempDir outside;
  testing::writeFile(outside.path() / "users/player/Documents/a.sav", "x");
  const fs::path linked = root.path() / "bottles" / "game-out";
  fs::create_directories(linked);
  fs::create_directory_symlink(outside.path(), linked / "drive_c");
  // Both broken bottles get a registry, so it is the unreachable drive and not a lack of things to
  // save that leaves them without a scan.
  writeRegistry(linked);
  fs::create_directories(root.path() / "bottles" / "game-nodrive");
  writeRegistry(root.path() / "bottles" / "game-nodrive");
  testing::SaveBottle other{root.path(), "game-b2"};
  other.file("users/player/Documents/G/g.sav");
  bottle.file("users/player/Documents/G/g.sav");

  SaveEnvironments::PlanInputs in = inputs();
  EXPECT_EQ(SaveEnvironments::plan(in).scans.size(), 2u);
  // A bottle without a reachable drive is passed over in silence; uncovered doesn't mention it.
  EXPECT_TRUE(SaveEnvironments::plan(in).uncovered.empty());
  in.only = testing::bottleNamed("b2");
  const auto only = SaveEnvironments::plan(in);
  ASSERT_EQ(only.scans.size(), 1u);
  EXPECT_EQ(only.scans[0].target.bottle, testing::bottleNamed("b2"));
}

TEST_F(SaveEnvironmentsTest, AFolderThatCantBeWalkedWholeIsNamedAndTheRestIsPlanned) {
  bottle.file("users/player/Saved Games/Big/1.sav");
  bottle.file("users/player/Saved Games/Big/2.sav");
  bottle.file("users/player/Saved Games/Big/3.sav");
  fs::path deep = "users/player/AppData/Roaming";
  // Far more levels than a walk goes down, so Roaming fails by its depth while Saved Games fails
  // by its 3 files against the limit of 2.
  for (int level = 0; level < 34; ++level) deep /= "d";
  bottle.file(deep / "deep.sav");
  bottle.file("users/player/Documents/Small/s.sav");
  SaveEnvironments::PlanInputs in = inputs();
  in.fileLimit = 2;
  const SaveEnvironments::Plan plan = SaveEnvironments::plan(in);
  ASSERT_EQ(plan.scans.size(), 1u);
  EXPECT_EQ(placesOf(plan.scans[0]),
            (std::vector<std::pair<K, std::string>>{{K::documents, "users/player/Documents"}}));
  ASSERT_EQ(plan.uncovered.size(), 2u);
  EXPECT_NE(plan.uncovered[0].find("game-b1’s Windows environment holds more files than a backup "
                                   "takes, so it isn’t backed up."),
            std::string::npos)
      << plan.uncovered[0];
  // A gap alone is enough to need attention, even though free space is unknown here.
  EXPECT_TRUE(plan.needsAttention());
}

// Space needed is the sum of the scans and gameBytes plus a margin of a tenth, but at least
// 1'000'000 bytes: 100 bytes need 1'000'100, and 2'000'000'000 need 2'200'000'000. An empty plan
// needs 0, with no margin.
TEST(SaveEnvironmentPlan, NeedFitsBigAndAttention) {
  const auto scanOf = [](std::int64_t bytes) {
    return SaveScan{.target = testing::saveTarget("G"),
                    .locations = {SaveLocation{.files = 1, .bytes = bytes}}};
  };
  struct Case {
    const char* name;
    SaveEnvironments::Plan plan;
    std::int64_t needed;
    bool fits, big, attention;
  };
  // On another disk the largest scan is added once more before the margin: 20 + 30 + 10 million is
  // 60, another 30 makes 90, and a tenth on top gives 99 million.
  const Case cases[] = {
      {"empty", {}, 0, true, false, false},
      {"empty with a gap", {.uncovered = {"x"}}, 0, true, false, true},
      {"small, free unknown", {.scans = {scanOf(100)}}, 1'000'100, true, false, false},
      {"small, too little free", {.scans = {scanOf(100)}, .free = 1'000'099}, 1'000'100, false,
       false, true},
      {"another disk adds the largest once",
       {.scans = {scanOf(20'000'000), scanOf(30'000'000)}, .gameBytes = 10'000'000,
        .free = 99'000'000, .sameDisk = false},
       99'000'000, true, false, false},
      {"exactly the big line", {.scans = {scanOf(2'000'000'000)}}, 2'200'000'000, true, false,
       false},
      {"above the big line", {.scans = {scanOf(2'000'000'001)}}, 2'200'000'001, true, true,
       false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(each.plan.needed(), each.needed);
    // Free space equal to the need is enough, as with 99'000'000, and one byte less is not, as
    // with 1'000'099.
    EXPECT_EQ(each.plan.fits(), each.fits);
    // The line is drawn on the bytes to save and not on the need: 2'000'000'000 is not yet big,
    // one byte more is.
    EXPECT_EQ(each.plan.isBig(), each.big);
    // Being big doesn't call for attention; a gap or too little space does.
    EXPECT_EQ(each.plan.needsAttention(), each.attention);
  }
}

TEST_F(SaveEnvironmentsTest, EachEnvironmentIsOneWholeArchiveOrItsOwnFailure) {
  testing::SaveBottle second{root.path(), "game-b2"};
  bottle.file("users/player/Documents/G/g.sav", "one");
  writeRegistry(bottle.prefix());
  // With the smallest margin this environment needs 3'000'000 bytes, more than the 2'500'000 free.
  // The first holds 16 bytes and needs 1'000'016, so it fits.
  second.file("users/player/Documents/H/h.sav", std::string(2'000'000, 'x'));
  SaveEnvironments::Plan plan = SaveEnvironments::plan(inputs());
  ASSERT_EQ(plan.scans.size(), 2u);
  plan.sameDisk = true;
  // Room for the small environment only: the check runs per environment.
  context.freeSpace = [](const fs::path&) { return std::optional<std::int64_t>(2'500'000); };
  const SaveBackupOutcome outcome =
      SaveEnvironments::backUp(plan, context, SaveBackupReason::removingGame, "Quill");
  ASSERT_EQ(outcome.written.size(), 1u);
  const SaveManifest& manifest = outcome.written[0].manifest;
  // Compared with a set optional, so a manifest that leaves the field out fails as surely as one
  // that says false.
  EXPECT_EQ(manifest.wholeEnvironment, std::optional(true));
  EXPECT_EQ(manifest.removedGame, std::optional<std::string>("Quill"));
  EXPECT_EQ(manifest.reason, SaveBackupReason::removingGame);
  ASSERT_EQ(manifest.locations.size(), 2u);
  EXPECT_EQ(manifest.locations[1].kind, K::registry);

  testing::TempDir out;
  context.zip.unpack(outcome.written[0].url, testing::openedFolder(out.path()), 1 << 20);
  // The number is the location's place in the manifest, and the rest of the path starts below that
  // location: Documents itself doesn't appear. The registry is a single file and keeps its own
  // name.
  EXPECT_EQ(testing::readFile(out / "files/0/G/g.sav"), "one");
  EXPECT_EQ(testing::readFile(out / "files/1/user.reg"), "WINE REGISTRY");

  // Failures are kept under the environment's own key, so the one that failed can be told from the
  // one already written.
  const std::string key = plan.scans[1].target.game.rawValue;
  ASSERT_TRUE(outcome.failed.contains(key));
  EXPECT_EQ(outcome.failed.at(key),
            "There isn’t room to back up the game-b2 environment. It needs about 3 MB, and 2.5 MB "
            "is free.");
  // The environment that didn't fit leaves nothing behind that is listed as a backup, and its
  // failure doesn't undo the first archive.
  EXPECT_EQ(SaveBackup::archives(context.folder).size(), 1u);
}

}  // namespace
}  // namespace ombrel
