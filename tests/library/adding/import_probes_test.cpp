/*
 * Builds small folder trees in a temporary directory and checks what the import probes report
 * about them, from folder listings and China markers to the recorded region and the inputs of a
 * stamp. The trees live below root_, a canonical path, so results compare directly with expected
 * paths. The edition and region probes answer with an optional, and the tests keep an empty answer
 * apart from false. Environment and user folder overrides must outlive the calls they affect.
 */
#include "library/adding/import_probes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/user_folders.h"
#include "stores/battlenet_discovery.h"
#include "stores/steam_discovery.h"
#include "support/test_support.h"

namespace ombrel::ImportSources {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

class ImportProbes : public ::testing::Test {
 protected:
  // canonical resolves links in the temporary path, so fences and expected paths built from root_
  // use the resolved spelling.
  ImportProbes() : root_(fs::canonical(dir_.path())) {}
  // Declared before root_ because members are built in declaration order and root_ is initialized
  // from this path.
  testing::TempDir dir_;
  fs::path root_;
};

TEST_F(ImportProbes, SubfoldersAreVisibleRealFoldersInReadingOrder) {
  EXPECT_TRUE(subfolders(root_ / "missing").empty());
  // Made out of order, so the listing has to sort. The hidden folder, the plain file and the link
  // to A must all be left out.
  for (const char* name : {"b", "A", "c", ".hidden"}) fs::create_directories(root_ / name);
  writeFile(root_ / "file", "x");
  fs::create_symlink(root_ / "A", root_ / "link");
  EXPECT_EQ(subfolders(root_), (std::vector<fs::path>{root_ / "A", root_ / "b", root_ / "c"}));
}

TEST_F(ImportProbes, ChinaMarkersInAnyLetterCase) {
  fs::create_directories(root_ / "game");
  EXPECT_FALSE(hasChinaMarker(root_ / "game"));
  EXPECT_FALSE(hasChinaMarker(root_ / "missing"));
  writeFile(root_ / "game/NEACSAFE64.SYS", "x");
  EXPECT_TRUE(hasChinaMarker(root_ / "game"));
  EXPECT_EQ(chinaMarkers(),
            (std::set<std::string>{"neacsafe64.sys", "neacloader.exe", "owneacclient.exe"}));
}

TEST_F(ImportProbes, TheChinaEditionIsSeenInTheFolderAndItsDirectSubfoldersOnly) {
  const fs::path game = root_ / "game";
  writeFile(game / "bin/deep/neacloader.exe", "x");
  // The only marker so far is two levels down, in bin/deep. It is not found, and finding none
  // gives an empty answer rather than false.
  EXPECT_EQ(isChinaEdition(game, std::nullopt), std::nullopt);
  writeFile(game / "bin/OwnEACClient.exe", "x");
  EXPECT_EQ(isChinaEdition(game, std::nullopt), true);
  EXPECT_EQ(isChinaEdition(game, ScanFence{root_.string()}), true);
  // Outside the fence there is no answer at all.
  EXPECT_EQ(isChinaEdition(game, ScanFence{(root_ / "elsewhere").string()}), std::nullopt);
}

TEST_F(ImportProbes, ALinkedSubfolderIsLookedIntoOnlyWhenTheFenceAdmitsItsTarget) {
  const fs::path inside = root_ / "inside";
  writeFile(root_ / "marked/neacsafe64.sys", "x");
  fs::create_directories(inside / "game");
  fs::create_symlink(root_ / "marked", inside / "game/outside");
  const ScanFence fence{inside.string()};
  EXPECT_EQ(isChinaEdition(inside / "game", fence), std::nullopt);
  // Without a fence a link in another app's folder is never followed.
  EXPECT_EQ(isChinaEdition(inside / "game", std::nullopt), std::nullopt);

  writeFile(inside / "shared/neacsafe64.sys", "x");
  // A relative target is resolved from the folder holding the link, so ../shared in inside/game
  // means inside/shared, which the fence admits.
  fs::create_symlink("../shared", inside / "game/inside");
  EXPECT_EQ(isChinaEdition(inside / "game", fence), true);
  EXPECT_EQ(isChinaEdition(inside / "game", std::nullopt), std::nullopt);
  // A game folder that links out of the fence has no answer.
  fs::create_symlink(root_ / "marked", inside / "game-link");
  EXPECT_EQ(isChinaEdition(inside / "game-link", fence), std::nullopt);
}

TEST_F(ImportProbes, TheRegionTheLauncherRecorded) {
  struct Case {
    const char* text;
    // True for cn or CN, false for another string, even an empty one, and nullopt when the file
    // gives no single string value under the key.
    std::optional<bool> china;
  };
  const std::vector<Case> cases = {
      {R"({"battlenet_region": "CN"})", true},
      {R"({"battlenet_region": "cn", "other": 1})", true},
      {R"({"battlenet_region": "eu"})", false},
      {R"({"battlenet_region": ""})", false},
      {R"({"battlenet_region": 86})", std::nullopt},
      {R"({"region": "cn"})", std::nullopt},
      {R"(["battlenet_region", "cn"])", std::nullopt},
      {R"({"battlenet_region": "cn", "battlenet_region": "cn"})", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    writeFile(root_ / "state.json", c.text);
    EXPECT_EQ(isChinaRegion(root_), c.china);
  }
  // Tests the absent file and also frees the name, since create_symlink fails on an existing path.
  fs::remove(root_ / "state.json");
  EXPECT_EQ(isChinaRegion(root_), std::nullopt);
  // A state file that is a link is not read.
  writeFile(root_ / "real.json", R"({"battlenet_region": "cn"})");
  fs::create_symlink(root_ / "real.json", root_ / "state.json");
  EXPECT_EQ(isChinaRegion(root_), std::nullopt);
}

TEST_F(ImportProbes, RootsComeFromAbsoluteEnvironmentValuesElseTheHomeFolder) {
  auto home = UserFolders::sharedHolder().override(
      std::make_shared<FixedUserFolders>("/home/player", "/data", "/videos"));
  {
    testing::ScopedEnv crossOver("OMBREL_CROSSOVER_BOTTLES", "/x/CrossOver/./Bottles/");
    testing::ScopedEnv quarlo("OMBREL_QUARLO_ROOT", "/y/Quarlo");
    EXPECT_EQ(crossOverRoot(), "/x/CrossOver/Bottles");
    EXPECT_EQ(quarloRoot(), "/y/Quarlo");
  }
  // A relative value counts as no value, so both roots fall back to folders below /home/player,
  // the home set by the override.
  testing::ScopedEnv crossOver("OMBREL_CROSSOVER_BOTTLES", "relative/Bottles");
  testing::ScopedEnv quarlo("OMBREL_QUARLO_ROOT", std::nullopt);
  EXPECT_EQ(crossOverRoot(), "/home/player/.cxoffice");
  EXPECT_EQ(quarloRoot(), "/home/player/Library/Application Support/Velmorin");
}

TEST_F(ImportProbes, StampInputsFollowTheRootsAndTheOwnBottles) {
  const fs::path crossOver = root_ / "CrossOver";
  fs::create_directories(crossOver / "Games");
  fs::create_directories(crossOver / "Apps");
  // This variable hides the function crossOverRoot until the end of the test.
  testing::ScopedEnv crossOverRoot("OMBREL_CROSSOVER_BOTTLES", crossOver.string());
  testing::ScopedEnv quarlo("OMBREL_QUARLO_ROOT", (root_ / "Quarlo").string());
  const fs::path bottles = root_ / "bottles";

  // Order matters in the comparison: the CrossOver folder, its bottles by name although Games was
  // made first, then the Quarlo prefix and the three own bottles.
  std::vector<fs::path> expected{crossOver};
  for (const fs::path& prefix :
       {crossOver / "Apps", crossOver / "Games", root_ / "Quarlo/environment", bottles / "steam",
        bottles / "battlenet", bottles / "battlenet-cn"}) {
    for (const auto& input : SteamDiscovery::libraries(prefix)) expected.push_back(input);
    for (const auto& input : BattlenetDiscovery::sources(prefix)) expected.push_back(input);
  }
  EXPECT_EQ(stampInputs(bottles), expected);
  // One input for each of the six prefixes plus the root would make 7, so this proves the
  // discovery lists are not nearly empty.
  EXPECT_GT(expected.size(), 7u);
}

TEST(ImportRefusal, NamesTheProduct) {
  EXPECT_EQ(ownDataRefusal(),
            "That folder is part of Ombrel\u2019s own data. Choose a folder from another app.");
}

}  // namespace
}  // namespace ombrel::ImportSources
