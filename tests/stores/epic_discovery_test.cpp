/*
 * Checks how installed Epic games are found from the launcher's .item files, which hold JSON.
 * Manifest::parse turns the bytes of one file into fields or nothing, and isAddOn separates extra
 * content from games. games reads the manifests folder of a bottle, drops what can't be a game and
 * sorts the rest, and inputs lists the paths it depends on. The fixture writes manifests into a
 * bottle on disk so that links, sizes and folder contents can be tested too.
 */
#include "stores/epic_discovery.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bottles/bottle_file.h"
#include "store_bottle.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::StoreBottle;

// parse takes raw bytes, as read from a file, so the JSON value is written out as text first.
std::vector<std::uint8_t> bytes(const json& value) {
  const std::string text = value.dump();
  return {text.begin(), text.end()};
}

// A file with only the two required fields is enough. The missing ones take defaults: executable
// is true, incomplete is false, the categories are empty and the size is unknown.
TEST(EpicManifest, KeysInAnyCaseAndTheDefaults) {
  auto manifest = EpicDiscovery::Manifest::parse(
      bytes({{"appname", " Fennel "}, {"INSTALLLOCATION", "C:\\Games\\Fennel"}}));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->appName, "Fennel");
  EXPECT_EQ(manifest->installLocation, "C:\\Games\\Fennel");
  EXPECT_FALSE(manifest->incomplete);
  EXPECT_TRUE(manifest->executable);
  EXPECT_TRUE(manifest->categories.empty());
  EXPECT_EQ(manifest->installSize, std::nullopt);
}

// A name that is missing, blank or not text makes the whole manifest unusable, as does JSON that
// is broken or no object. Optional fields are more forgiving: the number 0 counts as false, a
// blank display name as none, a category that isn't text is skipped, and a size written as text is
// ignored.
TEST(EpicManifest, RequiredFieldsAndKinds) {
  EXPECT_FALSE(EpicDiscovery::Manifest::parse(bytes({{"InstallLocation", "C:\\x"}})));
  EXPECT_FALSE(
      EpicDiscovery::Manifest::parse(bytes({{"AppName", "  "}, {"InstallLocation", "C:\\x"}})));
  EXPECT_FALSE(
      EpicDiscovery::Manifest::parse(bytes({{"AppName", 5}, {"InstallLocation", "C:\\x"}})));
  EXPECT_FALSE(EpicDiscovery::Manifest::parse(bytes(json::array({1}))));
  EXPECT_FALSE(EpicDiscovery::Manifest::parse({'{', 'x'}));
  auto sized = EpicDiscovery::Manifest::parse(bytes({{"AppName", "a"},
                                                     {"InstallLocation", "C:\\x"},
                                                     {"InstallSize", 123},
                                                     {"bIsExecutable", 0},
                                                     {"bIsIncompleteInstall", true},
                                                     {"DisplayName", " "},
                                                     {"AppCategories", {"games", 3, "Addons"}}}));
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->installSize, 123);
  EXPECT_FALSE(sized->executable);
  EXPECT_TRUE(sized->incomplete);
  EXPECT_EQ(sized->displayName, std::nullopt);
  EXPECT_EQ(sized->categories, (std::vector<std::string>{"games", "Addons"}));
  auto textSize = EpicDiscovery::Manifest::parse(
      bytes({{"AppName", "a"}, {"InstallLocation", "C:\\x"}, {"InstallSize", "123"}}));
  EXPECT_EQ(textSize->installSize, std::nullopt);
}

TEST(EpicManifest, AddOnRules) {
  auto with = [](json extra) {
    json object = {{"AppName", "Main"}, {"InstallLocation", "C:\\x"}};
    // An empty {} arrives as JSON null, and update throws on anything but an object, so the case
    // without extra fields has to skip the merge.
    if (extra.is_object()) object.update(extra);
    return EpicDiscovery::Manifest::parse(bytes(object))->isAddOn();
  };
  // "MAIN" names the app itself when letter case is ignored, so this is the main game. A different
  // name marks an add-on, and so does the "addons" category unless "games" stands beside it.
  EXPECT_FALSE(with({{"MainGameAppName", "MAIN"}}));
  EXPECT_TRUE(with({{"MainGameAppName", "Other"}}));
  EXPECT_FALSE(with({{"AppCategories", {"games", "addons"}}}));
  EXPECT_TRUE(with({{"AppCategories", {"addons"}}}));
  EXPECT_TRUE(with({{"AppCategories", {"ADDONS"}}}));
  EXPECT_FALSE(with({}));
}

TEST(EpicManifest, TheRealLaunchersFile) {
  const auto fixtures = testing::sharedFixturesDir();
  if (!fixtures) GTEST_SKIP() << "shared sample files are absent";
  auto data =
      BottleFile::data(*fixtures / "store/gamefinder_epic_8AAFB83044E76B812D3D8C9652E8C13C.item",
                       BottleFile::maxTextBytes);
  ASSERT_TRUE(data);
  auto manifest = EpicDiscovery::Manifest::parse(*data);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->appName, "UnrealTournamentDev");
  EXPECT_EQ(manifest->displayName, "Unreal Tournament");
  EXPECT_EQ(manifest->launchExecutable, "Engine/Binaries/Win64/UE4-Win64-Shipping.exe");
  EXPECT_EQ(manifest->namespace_, "ut");
  EXPECT_EQ(manifest->catalogItemID, "b8538c739273426aa35a98220e258d55");
  // This size is above 4,294,967,295, so the field needs more than 32 bits.
  EXPECT_EQ(manifest->installSize, 20771500286);
  EXPECT_TRUE(manifest->incomplete);
  EXPECT_FALSE(manifest->isAddOn());
}

class EpicBottle : public ::testing::Test {
 protected:
  StoreBottle bottle_;
  void manifest(const std::string& name, json object) {
    bottle_.file(fs::path(EpicDiscovery::manifestsPath) / name, object.dump());
  }
  std::vector<DiscoveredGame> games() {
    return EpicDiscovery::games(bottle_.path(), BottleID(Store::epic));
  }
};

TEST_F(EpicBottle, FindsGamesSortedAndSkipsWhatIsNoGame) {
  bottle_.program("Games/Zed/Binaries/Zed.exe");
  bottle_.program("Games/Alpha/alpha.exe");
  bottle_.file("drive_c/Games/Empty/readme.txt", "");
  bottle_.file("drive_c/Games/Pending/readme.txt", "");
  manifest("1.item", {{"AppName", "Zed"},
                      {"InstallLocation", "C:\\Games\\Zed"},
                      {"LaunchExecutable", "Binaries/ZED.exe"},
                      {"CatalogNamespace", "ns"},
                      {"CatalogItemId", "it"},
                      {"InstallSize", 5}});
  manifest(
      "2.ITEM",
      {{"AppName", "alpha"}, {"InstallLocation", "C:\\Games\\Alpha"}, {"DisplayName", "Alpha"}});
  manifest(
      "3.item",
      {{"AppName", "DLC"}, {"InstallLocation", "C:\\Games\\Alpha"}, {"MainGameAppName", "alpha"}});
  manifest("4.item", {{"AppName", "Empty"}, {"InstallLocation", "C:\\Games\\Empty"}});
  manifest("5.item", {{"AppName", "Pending"},
                      {"InstallLocation", "C:\\Games\\Pending"},
                      {"bIsIncompleteInstall", true}});
  manifest("6.item", {{"AppName", "Gone"}, {"InstallLocation", "C:\\Games\\Gone"}});
  manifest("7.item", {{"AppName", "ALPHA"}, {"InstallLocation", "C:\\Games\\Zed"}});
  manifest(".hidden.item", {{"AppName", "Hidden"}, {"InstallLocation", "C:\\Games\\Alpha"}});
  manifest("8.json", {{"AppName", "NotItem"}, {"InstallLocation", "C:\\Games\\Alpha"}});
  bottle_.file(fs::path(EpicDiscovery::manifestsPath) / "9.item", "not json");

  auto found = games();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].title, "Alpha");
  EXPECT_EQ(found[0].id.rawValue, "epic:alpha");
  EXPECT_EQ(found[1].title, "Pending");
  // Pending has no program either, but its unfinished install keeps it in the list, marked as
  // updating and without process names.
  EXPECT_TRUE(found[1].updating);
  EXPECT_TRUE(found[1].processNames.empty());
  EXPECT_EQ(found[2].title, "Zed");
  // The ID is lower case, while the launch request below keeps the manifest's spelling "Zed".
  EXPECT_EQ(found[2].id.rawValue, "epic:zed");
  EXPECT_EQ(found[2].launch, (LaunchMethod{StoreApp{Store::epic, "Zed", "ns", "it"}}));
  EXPECT_EQ(found[2].sizeBytes, 5);
  // The manifest says "ZED.exe"; the process name follows the file on disk.
  EXPECT_EQ(found[2].processNames, std::vector<std::string>{"Zed.exe"});
}

TEST_F(EpicBottle, LinkedOrOversizedManifestsAreSkipped) {
  bottle_.program("Games/A/a.exe");
  const json object = {{"AppName", "A"}, {"InstallLocation", "C:\\Games\\A"}};
  testing::writeFile(bottle_.temp() / "outside.item", object.dump());
  fs::create_directories(bottle_ / EpicDiscovery::manifestsPath);
  fs::create_symlink(bottle_.temp() / "outside.item",
                     bottle_ / EpicDiscovery::manifestsPath / "a.item");
  EXPECT_TRUE(games().empty());
  // The link has to go first, so that the second half tests a plain file whose size is the only
  // thing against it.
  fs::remove(bottle_ / EpicDiscovery::manifestsPath / "a.item");
  std::string big = object.dump();
  // The padding goes in just before the closing brace, so the text stays valid JSON and can't be
  // turned down for its syntax.
  big.insert(big.size() - 1, ",\"pad\":\"" + std::string(BottleFile::maxTextBytes, ' ') + "\"");
  bottle_.file(fs::path(EpicDiscovery::manifestsPath) / "a.item", big);
  EXPECT_TRUE(games().empty());
}

// The manifest is a plain file and its game exists, but a folder further up the path is a link.
// Checking only the last part of the path would let this one through.
TEST_F(EpicBottle, ALinkedDataFolderLeadsNowhere) {
  bottle_.program("Games/A/a.exe");
  testing::writeFile(bottle_.temp() / "elsewhere/Manifests/a.item",
                     json({{"AppName", "A"}, {"InstallLocation", "C:\\Games\\A"}}).dump());
  fs::create_directories(bottle_ / "drive_c/ProgramData/Epic/EpicGamesLauncher");
  fs::create_directory_symlink(bottle_.temp() / "elsewhere",
                               bottle_ / "drive_c/ProgramData/Epic/EpicGamesLauncher/Data");
  EXPECT_TRUE(games().empty());
}

// The files are written as b, then a, and come back sorted. Their content is JSON null, which
// shows that inputs lists manifests without needing them to be valid. A bottle that does not exist
// gives an empty list, not an error.
TEST_F(EpicBottle, InputsAreTheFolderAndEachManifest) {
  manifest("b.item", {});
  manifest("a.item", {});
  const fs::path folder = bottle_ / EpicDiscovery::manifestsPath;
  EXPECT_EQ(EpicDiscovery::inputs(bottle_.path()),
            (std::vector<fs::path>{folder, folder / "a.item", folder / "b.item"}));
  EXPECT_TRUE(EpicDiscovery::games(bottle_ / "missing", BottleID(Store::epic)).empty());
}

}  // namespace
}  // namespace ombrel
