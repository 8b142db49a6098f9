/*
 * Checks how a Steam folder inside a bottle becomes a sorted list of games and libraries. The
 * manifests of each library say which apps are there, the app cache adds titles, types and launch
 * programs, and the install folder on disk settles the program names. The small helpers for launch
 * entries, names and excluded apps are tested directly; the rest goes through scan(). The
 * SteamScan fixture builds a bottle in a temporary folder, and each test writes its manifests,
 * programs and links there before it scans.
 */
#include "stores/steam_discovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compat/exe_finder.h"
#include "platform/removable_drives.h"
#include "support/appinfo_writer.h"
#include "support/test_support.h"

namespace ombrel::SteamDiscovery {
namespace {

namespace fs = std::filesystem;
using testing::AppInfoWriter;
using testing::writeFile;

AppInfoVDF::Launch launch(std::string executable, std::vector<std::string> osList = {},
                          std::optional<std::string> osArch = std::nullopt) {
  AppInfoVDF::Launch entry;
  entry.executable = std::move(executable);
  entry.osList = std::move(osList);
  entry.osArch = std::move(osArch);
  return entry;
}

TEST(SteamLaunchPrograms, OnlyPlainWindowsProgramsSixtyFourBitFirst) {
  auto beta = launch("beta.exe");
  beta.betaKey = "public-test";
  auto dlc = launch("dlc.exe");
  dlc.ownsDLC = "123";
  auto china = launch("china.exe");
  china.realm = "SteamChina";
  auto global = launch("global.exe");
  global.realm = "SteamGlobal";
  // A beta key that is present but empty counts as no beta, so this entry is kept.
  auto emptyBeta = launch("emptybeta.exe");
  emptyBeta.betaKey = "";
  const std::vector<AppInfoVDF::Launch> entries = {
      launch("bin/Game.exe", {"windows"}),
      launch("game.app", {"macos"}),
      launch("mac.exe", {"macos"}),
      beta,
      dlc,
      china,
      global,
      emptyBeta,
      launch("steam://run/10"),
      launch("http://x.exe"),
      launch("launcher.bat"),
      launch("bin\\GAME.exe", {"windows"}, "64"),
      launch("nolist.EXE"),
  };
  EXPECT_EQ(
      windowsLaunchPrograms(entries),
      (std::vector<std::string>{"bin\\GAME.exe", "global.exe", "emptybeta.exe", "nolist.EXE"}));
}

TEST(SteamUniqueNames, DropsEmptyAndRepeatedNames) {
  // The first spelling of a name is the one kept, in its original place.
  EXPECT_EQ(uniqueNames({"Game.exe", "", "game.EXE", "Other.exe", "GAME.exe"}),
            (std::vector<std::string>{"Game.exe", "Other.exe"}));
}

TEST(SteamExcludedApps, TheSixRuntimes) {
  EXPECT_EQ(excludedAppIDs(),
            (std::set<std::int64_t>{228980, 1070560, 1391110, 1628350, 1493710, 250820}));
}

// The defaults describe an installed app with no download under way. With flags "2" an app is
// listed only once some bytes have been downloaded.
struct ManifestFields {
  std::int64_t id;
  std::string name;
  std::string installDir;
  std::string flags = "4";
  std::string downloaded = "0";
  // Raw lines placed just before the closing brace; each must bring its own line end.
  std::string extra = "";
};

// An empty name or install folder leaves its key out altogether. A key with an empty value has to
// come through extra. The build id is always 100, which is why build keys in these tests start
// with "100|".
std::string manifestText(const ManifestFields& m) {
  std::string text = "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::to_string(m.id) + "\"\n";
  if (!m.name.empty()) text += "\t\"name\"\t\t\"" + m.name + "\"\n";
  if (!m.installDir.empty()) text += "\t\"installdir\"\t\t\"" + m.installDir + "\"\n";
  text += "\t\"StateFlags\"\t\t\"" + m.flags + "\"\n";
  text += "\t\"BytesDownloaded\"\t\t\"" + m.downloaded + "\"\n";
  text += "\t\"buildid\"\t\t\"100\"\n" + m.extra + "}\n";
  return text;
}

class SteamScan : public ::testing::Test {
 protected:
  SteamScan() {
    // Programs found for an earlier test must not answer for this one.
    ExeFinder::clearCache();
    // The temporary folder may itself be reached through a link. Resolving it first lets expected
    // paths be compared with the resolved ones a scan returns.
    real_ = fs::canonical(dir_.path());
    bottle_ = real_ / "bottle";
    fs::create_directories(steamapps());
    fs::create_directories(bottle_ / "dosdevices");
    // The drive letter is a relative link, as Wine keeps them, so C: leads to this bottle's own
    // drive_c.
    fs::create_symlink("../drive_c", bottle_ / "dosdevices/c:");
  }
  fs::path steam() const { return bottle_ / "drive_c/Program Files (x86)/Steam"; }
  fs::path steamapps() const { return steam() / "steamapps"; }
  // Without a folder the manifest goes to Steam's own library; tests with a second library pass
  // its steamapps folder.
  void manifest(const ManifestFields& m, const fs::path& folder = {}) {
    const fs::path apps = folder.empty() ? steamapps() : folder;
    writeFile(apps / ("appmanifest_" + std::to_string(m.id) + ".acf"), manifestText(m));
  }
  // The path is relative to steamapps/common, so it starts with the game's install folder.
  void program(const std::string& relative) {
    writeFile(steamapps() / "common" / relative, "MZ not really a program");
  }
  void appInfo(const AppInfoWriter& writer) {
    writeFile(steam() / "appcache/appinfo.vdf", writer.text());
  }
  std::vector<std::string> titles(const Result& result) const {
    std::vector<std::string> out;
    for (const auto& game : result.games) out.push_back(game.title);
    return out;
  }

  // Must stay above drives_, whose initializer already uses this path.
  testing::TempDir dir_;
  fs::path real_;
  fs::path bottle_;
  // Replaces the list of removable drives for the life of the fixture, so drives plugged into the
  // machine that runs the tests can't change a result.
  Shared<const RemovableDrives>::Override drives_ = RemovableDrives::sharedHolder().override(
      std::make_shared<FixedRemovableDrives>(std::vector<fs::path>{dir_.path() / "Volumes"}));
};

TEST_F(SteamScan, BottleWithoutSteamIsEmpty) {
  fs::remove_all(bottle_ / "drive_c");
  // A bottle without a drive_c gives an empty result, not an error.
  EXPECT_EQ(scan(bottle_), Result{});
}

TEST_F(SteamScan, WithoutTheAppCacheTitlesComeFromManifests) {
  manifest({.id = 620, .name = "Portal 2", .installDir = "Portal 2"});
  // With no name in either source the title is made from the id, "Steam app 999".
  manifest({.id = 999, .name = "", .installDir = ""});
  // An empty "name" is a name: the title stays empty rather than made up.
  manifest({.id = 998, .name = "", .installDir = "", .extra = "\t\"name\"\t\t\"\"\n"});
  program("Portal 2/portal2.exe");
  auto result = scan(bottle_);
  ASSERT_EQ(result.games.size(), 3u);
  // The empty title sorts before the others. It is checked and then removed, so Portal 2 is at
  // index 0 from here on.
  EXPECT_EQ(result.games[0].title, "");
  EXPECT_EQ(result.games[0].id, GameID{"steam:998"});
  result.games.erase(result.games.begin());
  const auto& portal = result.games[0];
  EXPECT_EQ(portal.id, GameID{"steam:620"});
  EXPECT_EQ(portal.title, "Portal 2");
  EXPECT_EQ(portal.bottle, BottleID::steam());
  EXPECT_EQ(portal.launch, LaunchMethod::steam(620));
  EXPECT_EQ(portal.installDir,
            HostPath::inBottle("drive_c/Program Files (x86)/Steam/steamapps/common/Portal 2"));
  EXPECT_EQ(portal.processNames, std::vector<std::string>{"portal2.exe"});
  EXPECT_FALSE(portal.hasMacVersion);
  // The key joins the build id and the time of the last update with a bar. This manifest has no
  // "LastUpdated", so nothing follows the bar.
  EXPECT_EQ(portal.buildKey, "100|");
  EXPECT_EQ(result.games[1].title, "Steam app 999");
  EXPECT_EQ(result.games[1].installDir, std::nullopt);
  EXPECT_TRUE(result.games[1].processNames.empty());
  ASSERT_EQ(result.libraries.size(), 1u);
}

TEST_F(SteamScan, InstalledOrDownloadingAppsOnlyAndNeverTheExcludedOnes) {
  // Flags "2" with no bytes downloaded means nothing is there yet, so the app is left out. The
  // next app has the same flags but 50 of 100 bytes, and is listed as updating.
  manifest({.id = 1, .name = "Queued", .installDir = "A", .flags = "2"});
  manifest({.id = 2,
            .name = "Downloading",
            .installDir = "B",
            .flags = "2",
            .downloaded = "50",
            .extra = "\t\"BytesToDownload\"\t\t\"100\"\n"});
  // Its default flags make it installed, so only the list of excluded ids keeps it out.
  manifest({.id = 228980, .name = "Steamworks Common Redistributables", .installDir = "C"});
  manifest({.id = 3,
            .name = "Installed",
            .installDir = "D",
            .extra = "\t\"LastUpdated\"\t\t\"1600350073\"\n\t\"SizeOnDisk\"\t\t\"42\"\n"
                     "\t\"LastPlayed\"\t\t\"1700000000\"\n"});
  auto result = scan(bottle_);
  ASSERT_EQ(titles(result), (std::vector<std::string>{"Downloading", "Installed"}));
  EXPECT_TRUE(result.games[0].updating);
  EXPECT_FALSE(result.games[1].updating);
  EXPECT_EQ(result.games[1].buildKey, "100|1600350073");
  EXPECT_EQ(result.games[1].sizeBytes, 42);
  EXPECT_EQ(result.games[1].lastPlayedAt, Date::fromUnixSeconds(1700000000));
}

TEST_F(SteamScan, OnlyGamesDemosAndModsFromTheAppCache) {
  AppInfoWriter writer;
  auto typed = [&](std::uint32_t id, const char* type) {
    writer.app(id, [&](auto& tree) {
      tree.open("common").text("name", std::string("Info ") + std::to_string(id));
      if (type) tree.text("type", type);
      tree.close();
    });
  };
  typed(1, "Game");
  typed(2, "DEMO");
  typed(3, "mod");
  typed(4, "Tool");
  typed(5, "Application");
  typed(6, nullptr);
  appInfo(writer);
  for (std::int64_t id = 1; id <= 7; ++id) manifest({.id = id, .name = "", .installDir = ""});
  // Types match in any case, and the tool and the application are dropped. App 6 has no type and
  // stays. App 7 has a manifest but no entry in the app cache, so it can't be ruled out and gets a
  // title made from its id.
  EXPECT_EQ(titles(scan(bottle_)),
            (std::vector<std::string>{"Info 1", "Info 2", "Info 3", "Info 6", "Steam app 7"}));
}

TEST_F(SteamScan, AppCacheGivesLinuxFlagLaunchHintsAndInstallFolder) {
  AppInfoWriter writer;
  writer.app(70, [](auto& tree) {
    tree.open("common").text("name", "Half-Life").text("type", "game");
    tree.text("oslist", "windows,macos,linux").close();
    // The manifest below gives no install folder, so this one from the app cache is used. It
    // differs in case from the folder on disk.
    tree.open("config").text("installdir", "Half-Life").open("launch");
    tree.open("0").text("executable", "hl.exe").open("config").text("oslist", "windows");
    tree.close().close();
    tree.open("1").text("executable", "hl_osx").open("config").text("oslist", "macos");
    tree.close().close();
    tree.close().close();
  });
  writer.app(71, [](auto& tree) {
    // A Mac version is no version for this system.
    tree.open("common").text("name", "No Folder").text("type", "game");
    tree.text("oslist", "windows,macos").close();
    tree.open("config").open("launch");
    tree.open("0").text("executable", "bin\\NoFolder.exe").close();
    tree.close().close();
  });
  appInfo(writer);
  manifest({.id = 70, .name = "", .installDir = ""});
  manifest({.id = 71, .name = "", .installDir = ""}, {});
  // The catalog knows another program of the game.
  program("half-life/HL.EXE");
  program("half-life/Tools/HLTool.exe");
  // The last argument gives further program names by app id, here one for each of the two apps.
  auto result = scan(bottle_, BottleID::steam(), {{70, {"hltool.exe"}}, {71, {"helper.exe"}}});
  ASSERT_EQ(result.games.size(), 2u);
  const auto& halfLife = result.games[0];
  EXPECT_EQ(halfLife.title, "Half-Life");
  // The flag is set by "linux" in the system list. App 71 lists only Windows and macOS and gets
  // false below.
  EXPECT_TRUE(halfLife.hasMacVersion);
  // The folder is "half-life" on disk; the names come as the folder spells them.
  EXPECT_EQ(halfLife.installDir,
            HostPath::inBottle("drive_c/Program Files (x86)/Steam/steamapps/common/half-life"));
  // "hl.exe" from the launch entry finds HL.EXE, and "hltool.exe" from the catalog finds
  // HLTool.exe one folder deeper.
  EXPECT_EQ(halfLife.processNames, (std::vector<std::string>{"HL.EXE", "HLTool.exe"}));

  // Without any install folder the launch programs' and catalog's names are taken as written.
  EXPECT_EQ(result.games[1].installDir, std::nullopt);
  // The launch entry's path is cut to its file name, and the catalog's name follows it.
  EXPECT_EQ(result.games[1].processNames, (std::vector<std::string>{"NoFolder.exe", "helper.exe"}));
  EXPECT_FALSE(result.games[1].anotherRenderer);
  EXPECT_FALSE(result.games[1].hasMacVersion);
}

TEST_F(SteamScan, AnotherProgramOfTheSameNameIsAnotherRenderer) {
  manifest({.id = 10, .name = "Game", .installDir = "Game"});
  program("Game/Game.exe");
  program("Game/vulkan/Game.exe");
  auto result = scan(bottle_);
  ASSERT_EQ(result.games.size(), 1u);
  EXPECT_TRUE(result.games[0].anotherRenderer);
  // Both files share one name, so it is listed once; the flag above is what tells that there are
  // two programs.
  EXPECT_EQ(result.games[0].processNames, std::vector<std::string>{"Game.exe"});
}

TEST_F(SteamScan, InstallFolderThatIsNoPlainNameIsNotTaken) {
  // Joined to the common folder this path would climb out of it. The game is still listed, only
  // without an install folder.
  manifest({.id = 10, .name = "Escape", .installDir = "../../../../etc"});
  auto result = scan(bottle_);
  ASSERT_EQ(result.games.size(), 1u);
  EXPECT_EQ(result.games[0].installDir, std::nullopt);
}

TEST_F(SteamScan, MissingInstallFolderIsStillReported) {
  // No folder is made on disk, so the path reported comes from the manifest's name alone.
  manifest({.id = 10, .name = "Gone", .installDir = "Gone"});
  auto result = scan(bottle_);
  ASSERT_EQ(result.games.size(), 1u);
  EXPECT_EQ(result.games[0].installDir,
            HostPath::inBottle("drive_c/Program Files (x86)/Steam/steamapps/common/Gone"));
}

TEST_F(SteamScan, FirstLibraryWinsExceptOverADownloadingCopy) {
  fs::create_directories(real_ / "disk/Library/steamapps");
  fs::create_symlink(real_ / "disk", bottle_ / "dosdevices/d:");
  // The text is escaped twice, for C++ and for Steam's format, and reads as D:\Library. The d:
  // link then leads to disk/Library.
  writeFile(steamapps() / "libraryfolders.vdf",
            "\"libraryfolders\" { \"1\" { \"path\" \"D:\\\\Library\" } }");
  const fs::path second = real_ / "disk/Library/steamapps";
  manifest({.id = 1, .name = "Both Full Here", .installDir = "A"});
  manifest({.id = 1, .name = "Both Full There", .installDir = "A"}, second);
  manifest(
      {.id = 2, .name = "Downloading Here", .installDir = "B", .flags = "2", .downloaded = "5"});
  manifest({.id = 2, .name = "Full There", .installDir = "B"}, second);
  manifest({.id = 3, .name = "Full Here", .installDir = "C"});
  manifest(
      {.id = 3, .name = "Downloading There", .installDir = "C", .flags = "2", .downloaded = "5"},
      second);
  // A downloading copy never displaces a downloading copy already held.
  manifest({.id = 4, .name = "Fetching Here", .installDir = "D", .flags = "2", .downloaded = "5"});
  // More bytes, 9 against 5, don't help the second copy: among two downloading copies the first
  // library still wins.
  manifest({.id = 4, .name = "Fetching There", .installDir = "D", .flags = "2", .downloaded = "9"},
           second);
  auto result = scan(bottle_);
  // Apps 1, 3 and 4 keep the copy from Steam's own library. App 2 is the exception, as its first
  // copy is still downloading and the second is complete.
  EXPECT_EQ(titles(result), (std::vector<std::string>{"Both Full Here", "Fetching Here",
                                                      "Full Here", "Full There"}));
  ASSERT_EQ(result.libraries.size(), 2u);
  // The winning copy lies outside the bottle, so its folder is given as an external path and not
  // as one inside the bottle.
  EXPECT_EQ(result.games[3].installDir, HostPath::external((second / "common/B").string()));
  EXPECT_EQ(result.games[1].installDir,
            HostPath::inBottle("drive_c/Program Files (x86)/Steam/steamapps/common/D"));
}

TEST_F(SteamScan, ManifestNamesInAnyCaseInCharacterOrder) {
  // Capital letters come before small ones in character order, so this manifest is read first and
  // keeps app 5 from the next file.
  writeFile(steamapps() / "AppManifest_5.acf",
            manifestText({.id = 5, .name = "Capital", .installDir = "A"}));
  writeFile(steamapps() / "appmanifest_5.acf",
            manifestText({.id = 5, .name = "Lower", .installDir = "A"}));
  // The name goes on after ".acf", so it isn't taken for a manifest.
  writeFile(steamapps() / "appmanifest_6.acf.bak",
            manifestText({.id = 6, .name = "Backup", .installDir = "B"}));
  // The id comes from the content, not the name.
  writeFile(steamapps() / "appmanifest_99.acf",
            manifestText({.id = 7, .name = "Seven", .installDir = "C"}));
  auto result = scan(bottle_);
  EXPECT_EQ(titles(result), (std::vector<std::string>{"Capital", "Seven"}));
  EXPECT_EQ(result.games[1].id, GameID{"steam:7"});
}

TEST_F(SteamScan, SortedByTitleWithoutRegardToCaseThenById) {
  manifest({.id = 30, .name = "portal", .installDir = "A"});
  manifest({.id = 20, .name = "Portal", .installDir = "B"});
  manifest({.id = 10, .name = "Portal 2", .installDir = "C"});
  manifest({.id = 40, .name = "apex", .installDir = "D"});
  auto result = scan(bottle_);
  // Without case the two Portals are equal, so id 20 comes before id 30 although it was written
  // later. "Portal 2" is longer and follows both.
  EXPECT_EQ(titles(result), (std::vector<std::string>{"apex", "Portal", "portal", "Portal 2"}));
}

TEST_F(SteamScan, OtherBottleIDAndRescanInputs) {
  manifest({.id = 10, .name = "Game", .installDir = "Game"});
  auto result = scan(bottle_, *BottleID::import("other"));
  ASSERT_EQ(result.games.size(), 1u);
  EXPECT_EQ(result.games[0].bottle, *BottleID::import("other"));
  // Neither the library list nor the app cache exists in this bottle, yet both paths are returned,
  // so a file that appears later is covered too.
  EXPECT_EQ(libraries(bottle_),
            (std::vector<fs::path>{steamapps() / "libraryfolders.vdf",
                                   steam() / "appcache/appinfo.vdf", steamapps()}));
}

TEST_F(SteamScan, InsideAFenceNothingLeadsOutside) {
  // The fence is the bottle's own folder; what a link leads to beyond it must not be used.
  ScanFence fence{bottle_.native()};
  const fs::path outside = real_ / "outside";
  writeFile(outside / "Linked/linked.exe", "MZ");
  manifest({.id = 1, .name = "Inside", .installDir = "Inside"});
  program("Inside/inside.exe");
  manifest({.id = 2, .name = "Linked Out", .installDir = "Linked"});
  // The manifest itself is inside the fence, but its install folder resolves to a place outside,
  // which drops the whole game.
  fs::create_symlink(outside / "Linked", steamapps() / "common/Linked");
  // A manifest that is a link to a file outside is not read.
  writeFile(outside / "appmanifest_3.acf",
            manifestText({.id = 3, .name = "Foreign", .installDir = "X"}));
  fs::create_symlink(outside / "appmanifest_3.acf", steamapps() / "appmanifest_3.acf");

  auto fenced = scan(bottle_, *BottleID::import("other"), {}, fence);
  EXPECT_EQ(titles(fenced), std::vector<std::string>{"Inside"});
  EXPECT_EQ(fenced.games[0].processNames, std::vector<std::string>{"inside.exe"});
  // The app's own bottle reads all three.
  EXPECT_EQ(scan(bottle_).games.size(), 3u);

  // The whole Steam folder behind a link outside: nothing.
  fs::rename(steam(), outside / "Steam");
  // The folder was moved out and a link left in its place, so the bottle's paths stay the same and
  // only the fence makes a difference: three games without it, nothing with it.
  fs::create_symlink(outside / "Steam", steam());
  EXPECT_EQ(scan(bottle_, *BottleID::import("other"), {}, fence), Result{});
  EXPECT_EQ(scan(bottle_).games.size(), 3u);
}

TEST_F(SteamScan, InsideAFenceAProgramThatLinksOutIsNotTheGamesProgram) {
  ScanFence fence{bottle_.native()};
  writeFile(real_ / "outside/solo.exe", "MZ not really a program");
  manifest({.id = 4, .name = "Solo", .installDir = "Solo"});
  fs::create_directories(steamapps() / "common/Solo");
  // Here the install folder is really inside and only the program is a link. The game therefore
  // stays in the list and loses just its process name.
  fs::create_symlink(real_ / "outside/solo.exe", steamapps() / "common/Solo/solo.exe");

  auto fenced = scan(bottle_, *BottleID::import("other"), {}, fence);
  ASSERT_EQ(titles(fenced), std::vector<std::string>{"Solo"});
  EXPECT_TRUE(fenced.games[0].processNames.empty());
  // The app's own bottle is read without a fence: the link counts there.
  auto own = scan(bottle_);
  ASSERT_EQ(own.games.size(), 1u);
  EXPECT_EQ(own.games[0].processNames, std::vector<std::string>{"solo.exe"});
}

TEST_F(SteamScan, RealSteamFiles) {
  const auto fixtures = testing::sharedFixturesDir();
  if (!fixtures) GTEST_SKIP() << "shared sample files are absent";
  const fs::path samples = *fixtures / "steam";
  fs::create_directories(steam() / "appcache");
  // The samples are linked from outside the bottle, which works because this scan has no fence.
  fs::create_symlink(samples / "mexus_appinfo_10.vdf", steam() / "appcache/appinfo.vdf");
  fs::create_symlink(samples / "vdfrs_libraryfolders.vdf", steamapps() / "libraryfolders.vdf");
  fs::create_symlink(samples / "gamefinder_appmanifest_8930.acf",
                     steamapps() / "appmanifest_8930.acf");
  fs::create_symlink(samples / "steamlocate_appmanifest_230410.acf",
                     steamapps() / "appmanifest_230410.acf");
  fs::create_symlink(samples / "steamlocate_appmanifest_599140.acf",
                     steamapps() / "appmanifest_599140.acf");
  fs::create_symlink(samples / "vdfrs_app_manifest.vdf", steamapps() / "appmanifest_896660.acf");
  // Apps of the sample app cache: a game, a dedicated server (a tool) and a demo.
  manifest({.id = 70, .name = "", .installDir = ""});
  manifest({.id = 90, .name = "", .installDir = ""});
  manifest({.id = 219, .name = "", .installDir = ""});
  manifest({.id = 228980, .name = "Steamworks Common Redistributables", .installDir = "R"});
  program("Half-Life/hl.exe");
  // A second program of the game, in a subfolder; the check at the end expects only
  // Warframe.x64.exe.
  program("Warframe/Tools/Launcher.exe");
  program("Warframe/Warframe.x64.exe");

  auto result = scan(bottle_);
  // App 90 is missing because the app cache calls it a tool, and app 228980 because its id is
  // excluded. "Valheim Dedicated Server" stays: the filter goes by type and id, not by words in
  // the title.
  EXPECT_EQ(titles(result),
            (std::vector<std::string>{"Graveyard Keeper", "Half-Life", "Half-Life 2: Demo",
                                      "Sid Meier's Civilization V", "Valheim Dedicated Server",
                                      "Warframe"}));
  const auto& halfLife = result.games[1];
  EXPECT_EQ(halfLife.processNames, std::vector<std::string>{"hl.exe"});
  EXPECT_TRUE(halfLife.hasMacVersion);
  EXPECT_EQ(halfLife.buildKey, "100|");
  const auto& civ = result.games[3];
  EXPECT_EQ(civ.buildKey, "4390913|1600350073");
  // Larger than 32 bits can hold, so a size cut short on the way would show here.
  EXPECT_EQ(civ.sizeBytes, 9235434479);
  EXPECT_FALSE(civ.updating);
  EXPECT_EQ(result.games[5].processNames, std::vector<std::string>{"Warframe.x64.exe"});
  // The sample list names Steam's own folder and a library on a drive the bottle lacks.
  ASSERT_EQ(result.libraries.size(), 2u);
  EXPECT_EQ(result.libraries[1].problem(), "Library on “D:\\SteamLibrary” isn’t connected");
  // Only the library that isn't connected adds names; Steam's own folder adds none.
  EXPECT_EQ(unpluggedLibraryNames(result.libraries),
            (std::map<std::int64_t, std::string>{{10, "D:\\SteamLibrary"}}));
}

}  // namespace
}  // namespace ombrel::SteamDiscovery
