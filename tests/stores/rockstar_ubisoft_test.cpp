/*
 * Checks how Rockstar and Ubisoft games are found in a Wine bottle's registry and how the two
 * stores describe themselves. The installs tests hand parsed registry keys straight to the
 * discovery code, so name rules, launcher folders and duplicates are checked without files. The
 * games tests write registry text and programs into a StoreBottle and follow the whole path to
 * sorted games. The store tests compare launch requests, installer arguments and settings of the
 * descriptions.
 */
#include <gtest/gtest.h>

#include "store_bottle.h"
#include "stores/rockstar_discovery.h"
#include "stores/ubisoft_discovery.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::regKey;
using testing::StoreBottle;
using WineRegistryText::Key;

// Neither store has a case of its own; the tests lend them one.
constexpr Store kLent = Store::gog;

// The value name is lower case, unlike the InstallFolder that the bottle tests write as registry
// text. Without a folder the key has no such value at all, which is a different input from a blank
// one; both must be dropped.
Key rockstarKey(const std::string& name, std::optional<std::string> folder) {
  Key key{"Software\\Rockstar Games\\" + name, {}};
  if (folder) key.values["installfolder"] = *folder;
  return key;
}

std::vector<std::string> ids(const std::vector<RockstarDiscovery::Install>& installs) {
  std::vector<std::string> out;
  for (const auto& install : installs) out.push_back(install.id);
  return out;
}

// Launcher names are refused in whatever case they come, and so are folders at, above or inside
// the launcher's own. That folder is the default one under Program Files, plus the one the
// Launcher key gives: "Inside Own" falls to D:\Rockstar\Launcher. Launcher2 only shares the
// beginning of the path, so "Sibling" stays. A name may have 120 characters but not 121, and no
// tab inside.
TEST(RockstarInstalls, NamesThatAreNeverGamesAndLauncherFolders) {
  auto installs = RockstarDiscovery::installs(std::vector<Key>{
      rockstarKey("Launcher", "D:\\Rockstar\\Launcher"),
      rockstarKey("SOCIAL CLUB", "C:\\Games\\SC"),
      rockstarKey("Rockstar Games Launcher", "C:\\Games\\RGL"),
      rockstarKey("Inside Default", "C:\\Program Files\\Rockstar Games\\Launcher\\Game"),
      rockstarKey("Parent", "C:\\Program Files\\Rockstar Games"),
      rockstarKey("Inside Own", "D:\\Rockstar\\Launcher\\X"),
      rockstarKey("Sibling", "C:\\Program Files\\Rockstar Games\\Launcher2"),
      rockstarKey(" Padded ", "C:\\Games\\Padded"), rockstarKey("   ", "C:\\Games\\Blank"),
      rockstarKey("Tab\tInside", "C:\\Games\\Tab"),
      rockstarKey(std::string(120, 'a'), "C:\\Games\\Long"),
      rockstarKey(std::string(121, 'b'), "C:\\Games\\Longer"),
      rockstarKey("No Folder", std::nullopt), rockstarKey("Empty Folder", " "),
      rockstarKey("padded", "C:\\Games\\Again")});
  // The order of the keys is kept. " Padded " is trimmed but keeps its case, and the later
  // "padded" counts as the same name, so the first one wins.
  EXPECT_EQ(ids(installs), (std::vector<std::string>{"Sibling", "Padded", std::string(120, 'a')}));
}

// Five keys give two games. "GTA Twice" names the folder of "Grand Theft" in another case, "Empty"
// has a folder without a program, and "Deep" lies one level below a game's key. Max Payne is
// written first, under Wow6432Node, yet comes second after sorting.
TEST(RockstarGames, FoundOncePerFolderSortedWithTheLentStore) {
  StoreBottle bottle;
  bottle.program("Games/GTA/gta.exe");
  bottle.program("Games/Max/max.exe");
  bottle.file("drive_c/Games/Empty/readme.txt", "");
  bottle.systemReg(
      regKey("Software\\Wow6432Node\\Rockstar Games\\Max Payne",
             {{"InstallFolder", "C:\\Games\\Max"}}) +
      regKey("Software\\Rockstar Games\\Grand Theft", {{"InstallFolder", "C:\\Games\\GTA"}}) +
      regKey("Software\\Rockstar Games\\GTA Twice", {{"InstallFolder", "C:\\GAMES\\gta"}}) +
      regKey("Software\\Rockstar Games\\Empty", {{"InstallFolder", "C:\\Games\\Empty"}}) +
      regKey("Software\\Rockstar Games\\Max Payne\\Deep", {{"InstallFolder", "C:\\Games\\Max"}}));
  auto games = RockstarDiscovery::games(bottle.path(), BottleID(kLent), kLent);
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0].title, "Grand Theft");
  // The id joins the lent store's name and the key's name in lower case, while the title keeps its
  // capitals.
  EXPECT_EQ(games[0].id.rawValue, "gog:grand theft");
  EXPECT_EQ(games[1].title, "Max Payne");
  // A bottle folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(RockstarDiscovery::games(bottle / "missing", BottleID(kLent), kLent).empty());
}

TEST(RockstarStore, DescriptionOpensTheLauncher) {
  auto description = RockstarStore::description(kLent, "https://example.invalid/setup.exe");
  EXPECT_TRUE(description.playOpensStore);
  EXPECT_FALSE(description.offered);
  // Play opens the launcher here, so there is no request for a single game.
  EXPECT_EQ(description.request(StoreApp{kLent, "x", std::nullopt, std::nullopt}, false),
            std::nullopt);
  EXPECT_EQ(description.discoveryInputs("/b"), std::vector<fs::path>{"/b/system.reg"});
  // The installer gets no switches, unlike Ubisoft's, which is run with /S.
  EXPECT_EQ(description.installer.arguments("/d/i.exe"), std::vector<std::string>{"/d/i.exe"});
  EXPECT_NE(description.sourcesLine().find(
                " installs the Rockstar Games Launcher in its own space. You sign in there."),
            std::string::npos);
}

// The parent is a parameter because Ubisoft games are read from two places: the install keys give
// id and folder, the uninstall keys give title and icon.
Key ubiKey(const std::string& parent, const std::string& name,
           std::map<std::string, std::string> values) {
  return Key{parent + "\\" + name, std::move(values)};
}

// An id is one to twelve digits, so "12a" and the thirteen-digit one go. Install 5 is a parent of
// the default launcher folder and 6 is the client folder passed as the last argument; both are
// dropped, while a game in the launcher's games folder stays. Uninstall names match in either case
// and with spaces after the id, and the first match gives the title.
TEST(UbisoftInstalls, IdsFoldersAndUninstallEntries) {
  const std::string installs = "Software\\Ubisoft\\Launcher\\Installs";
  const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  auto found = UbisoftDiscovery::installs(
      {ubiKey(installs, "123", {{"installdir", "C:\\Games\\A"}}),
       ubiKey(installs, "12a", {{"installdir", "C:\\Games\\B"}}),
       ubiKey(installs, "1234567890123", {{"installdir", "C:\\Games\\C"}}),
       ubiKey(
           installs, "123456789012",
           {{"installdir", "C:\\Program Files (x86)\\Ubisoft\\Ubisoft Game Launcher\\games\\D"}}),
       ubiKey(installs, "5", {{"installdir", "C:\\Program Files (x86)\\Ubisoft"}}),
       ubiKey(installs, "6", {{"installdir", "E:\\Client"}}),
       ubiKey(installs, "7", {{"installdir", " "}}),
       ubiKey(installs, "123", {{"installdir", "C:\\Games\\Again"}})},
      {ubiKey(uninstall, "uplay install 123  ",
              {{"displayname", " Alpha "}, {"displayicon", "\"C:\\Games\\A\\bin\\a.exe\",0"}}),
       ubiKey(uninstall, "Uplay Install 123", {{"displayname", "Second"}}),
       ubiKey(uninstall, "Uplay Install ", {{"displayname", "Nothing"}})},
      std::string("E:\\Client"));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (UbisoftDiscovery::Install{"123", "C:\\Games\\A", "Alpha",
                                                 "C:\\Games\\A\\bin\\a.exe"}));
  EXPECT_EQ(found[1].id, "123456789012");
  // Without an uninstall entry the title stays open; the games test shows the folder's name used
  // instead.
  EXPECT_EQ(found[1].title, std::nullopt);
}

// A comma and a number after the path, negative too, are cut off along with quotes and outer
// spaces. Other text after the comma, or a file that is not an .exe, gives no path.
TEST(UbisoftInstalls, ProgramPathOfADisplayIcon) {
  EXPECT_EQ(UbisoftDiscovery::programPath("\"C:\\G\\a.exe\",0"), "C:\\G\\a.exe");
  EXPECT_EQ(UbisoftDiscovery::programPath("C:\\G\\a.exe,-101"), "C:\\G\\a.exe");
  EXPECT_EQ(UbisoftDiscovery::programPath("C:\\G\\a.exe,icon"), std::nullopt);
  EXPECT_EQ(UbisoftDiscovery::programPath("C:\\G\\a.ico"), std::nullopt);
  EXPECT_EQ(UbisoftDiscovery::programPath(" C:\\G\\A.EXE "), "C:\\G\\A.EXE");
}

// Installs 2 and 3 share a folder and both stay, since their ids differ; Rockstar games are
// instead kept once per folder. Install 4 points at the parent of the launcher's folder and has no
// program there, so it gives no game.
TEST(UbisoftGames, FromTheBottlesRegistryWithTheIconAsHint) {
  StoreBottle bottle;
  bottle.program("Games/A/bin/a.exe");
  bottle.program("Games/A/zzz_bigger_helper.exe");
  bottle.program("Games/B/b.exe");
  bottle.systemReg(
      regKey("Software\\Wow6432Node\\Ubisoft\\Launcher\\Installs\\1",
             {{"InstallDir", "C:\\Games\\A"}}) +
      regKey("Software\\Ubisoft\\Launcher\\Installs\\2", {{"InstallDir", "C:\\Games\\B"}}) +
      regKey("Software\\Ubisoft\\Launcher\\Installs\\3", {{"InstallDir", "C:\\Games\\B"}}) +
      regKey("Software\\Ubisoft\\Launcher\\Installs\\4", {{"InstallDir", "C:\\Client"}}) +
      regKey("Software\\Ubisoft\\Launcher", {{"InstallDir", "C:\\Client\\Launcher"}}) +
      regKey("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Uplay Install 1",
             {{"DisplayName", "Zeta"}, {"DisplayIcon", "C:\\Games\\A\\bin\\a.exe,0"}}));
  auto games = UbisoftDiscovery::games(bottle.path(), BottleID(kLent), kLent);
  ASSERT_EQ(games.size(), 3u);
  EXPECT_EQ(games[0].title, "B");
  EXPECT_EQ(games[1].title, "B");
  EXPECT_EQ(games[2].title, "Zeta");
  // The icon names a program in a subfolder, which must be found although another one lies at the
  // top of the game's folder.
  EXPECT_NE(std::find(games[2].processNames.begin(), games[2].processNames.end(), "a.exe"),
            games[2].processNames.end());
}

TEST(UbisoftStore, RequestAndDescription) {
  using Args = std::optional<std::vector<std::string>>;
  EXPECT_EQ(UbisoftStore::launchRequest({kLent, "123", std::nullopt, std::nullopt}, false),
            (Args{{"uplay://launch/123/0"}}));
  // The same id gives no request once the second argument is true, and an id that is not all
  // digits gives none either, so it never reaches the URL.
  EXPECT_EQ(UbisoftStore::launchRequest({kLent, "123", std::nullopt, std::nullopt}, true),
            std::nullopt);
  EXPECT_EQ(UbisoftStore::launchRequest({kLent, "12a", std::nullopt, std::nullopt}, false),
            std::nullopt);
  auto description = UbisoftStore::description(kLent, "https://example.invalid/u.exe");
  EXPECT_FALSE(description.playOpensStore);
  EXPECT_EQ(description.installer.arguments("/d/u.exe"),
            (std::vector<std::string>{"/d/u.exe", "/S"}));
  EXPECT_EQ(description.helpTopic, "ubisoft-connect");
}

}  // namespace
}  // namespace ombrel
