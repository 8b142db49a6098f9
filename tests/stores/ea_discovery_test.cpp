/*
 * Checks how installed EA games are found in a bottle. Manifest::parse reads content IDs, a title
 * and program paths from an installer XML file, and program cleans one such path. folders gathers
 * install folders from the registry and the EA Games folder, games turns folders with a usable
 * manifest and a program into library entries, and inputs lists the paths that discovery reads.
 * The manifest tests work on plain strings, while the fixture tests build a bottle on disk.
 */
#include "stores/ea_discovery.h"

#include <gtest/gtest.h>

#include "bottles/bottle_file.h"
#include "core/store_requests.h"
#include "store_bottle.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::regKey;
using testing::StoreBottle;

// The IDs go inside contentIDs and the extra text after it, so a test can add titles or padding
// without touching the required part.
std::string manifestXML(const std::string& ids, const std::string& extra = "") {
  return "<?xml version=\"1.0\"?><DiPManifest><contentIDs>" + ids + "</contentIDs>" + extra +
         "</DiPManifest>";
}

// Element and attribute names match in any letter case, and so does the locale value: "EN_us" is
// taken as English and wins over the German title that stands before it.
TEST(EAManifest, ContentIDsTitlesAndPrograms) {
  auto manifest = EADiscovery::Manifest::parse(
      "<DiPManifest><ContentIDS><contentID> 1 </contentID><contentid>A</contentid>"
      "<CONTENTID>a</CONTENTID></ContentIDS><contentID>outside</contentID>"
      "<gameTitles><gameTitle locale=\"de_DE\">Titel</gameTitle>"
      "<gameTitle LOCALE=\"EN_us\">Title</gameTitle></gameTitles>"
      "<runtime><launcher><filePath>[HKEY_LOCAL_MACHINE\\SOFTWARE\\X\\Install "
      "Dir]\\bin\\X.EXE</filePath>"
      "<filePath>readme.txt</filePath><filePath>\\bin\\X.EXE</filePath></launcher></runtime>"
      "<touchup><filePath>/__Installer/touchup.exe</filePath></touchup></DiPManifest>");
  ASSERT_TRUE(manifest);
  // " 1 " is trimmed, "a" repeats "A" in another case and is dropped, and the ID outside the
  // contentIDs element does not count.
  EXPECT_EQ(manifest->contentIDs, (std::vector<std::string>{"1", "A"}));
  EXPECT_EQ(manifest->title, "Title");
  // The bracketed registry part is cut off, readme.txt is no program, and the touchup path lies
  // outside the launcher. Repeated programs are kept, unlike repeated IDs.
  EXPECT_EQ(manifest->programs, (std::vector<std::string>{"bin\\X.EXE", "bin\\X.EXE"}));
}

// The first title has the right locale but stands outside localeInfo, so it is passed over. The
// second has no locale of its own and takes en_US from the metadata element around it. Without an
// English title another language is used, and without any title the field is empty.
TEST(EAManifest, LocalesAreInheritedAndOnlyLocaleInfoTitlesCount) {
  auto manifest = EADiscovery::Manifest::parse(
      manifestXML("<contentID>1</contentID>",
                  "<title locale=\"en_US\">Stray</title><metadata locale=\"en_US\"><localeInfo>"
                  "<title>Inherited</title></localeInfo></metadata>"));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->title, "Inherited");
  auto german = EADiscovery::Manifest::parse(manifestXML(
      "<contentID>1</contentID>", "<gameTitle locale=\"de_DE\">Nur Deutsch</gameTitle>"));
  EXPECT_EQ(german->title, "Nur Deutsch");
  EXPECT_EQ(EADiscovery::Manifest::parse(manifestXML("<contentID>1</contentID>"))->title,
            std::nullopt);
}

// In order: an empty ID list, an ID outside contentIDs, an element left open, and empty text. A
// manifest without at least one ID can't name a game, so parse gives nothing.
TEST(EAManifest, NoContentIDsOrBrokenXMLGiveNone) {
  EXPECT_FALSE(EADiscovery::Manifest::parse(manifestXML("")));
  EXPECT_FALSE(EADiscovery::Manifest::parse("<DiPManifest><contentID>1</contentID></DiPManifest>"));
  EXPECT_FALSE(EADiscovery::Manifest::parse("<DiPManifest><contentIDs>"));
  EXPECT_FALSE(EADiscovery::Manifest::parse(""));
}

TEST(EAManifest, EntitiesFromOutsideAreNeverRead) {
  testing::TempDir dir;
  testing::writeFile(dir / "secret.txt", "SECRET");
  const std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"file://" +
                          (dir / "secret.txt").string() + "\"><!ENTITY % p SYSTEM \"file://" +
                          (dir / "secret.txt").string() +
                          "\"> %p;]><m><contentIDs><contentID>&x;1</contentID></contentIDs></m>";
  auto manifest = EADiscovery::Manifest::parse(xml);
  // Either outcome is accepted: the parser may refuse the document, or return IDs that lack the
  // file's text.
  if (manifest) {
    for (const auto& id : manifest->contentIDs) EXPECT_EQ(id.find("SECRET"), std::string::npos);
  }
  // An entity that expands a billion times is refused rather than built.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY l0 \"lol\">";
  // Each level names the one before it ten times: l1 holds 10 copies of "lol", l2 holds 100, and
  // l9 would hold 1,000,000,000, or three billion characters from a very short document.
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><m><contentIDs><contentID>&l9;</contentID></contentIDs></m>";
  EXPECT_FALSE(EADiscovery::Manifest::parse(laughs));
}

TEST(EAManifest, TheRealInstallerData) {
  const auto fixtures = testing::sharedFixturesDir();
  if (!fixtures) GTEST_SKIP() << "shared sample files are absent";
  auto bytes = BottleFile::data(*fixtures / "store/gamefinder_origin_installerdata.xml",
                                BottleFile::maxTextBytes);
  ASSERT_TRUE(bytes);
  auto manifest = EADiscovery::Manifest::parse(std::string(bytes->begin(), bytes->end()));
  ASSERT_TRUE(manifest);
  ASSERT_EQ(manifest->contentIDs.size(), 11u);
  EXPECT_EQ(manifest->contentIDs.front(), "1000659");
  EXPECT_EQ(manifest->title, "Dragon Age™: Inquisition");
  EXPECT_EQ(manifest->programs, std::vector<std::string>{"DragonAgeInquisition.exe"});
}

// In the first case the outer blanks go, then the bracketed prefix, then the leading backslashes,
// which leaves "Game.exe". Slashes inside a path and its letter case stay as they are. A bracket
// that is not closed is treated as part of the name, and a path not ending in .exe gives nothing.
TEST(EAProgram, Cleaning) {
  EXPECT_EQ(EADiscovery::program(" [HKLM\\X\\Install Dir]\\\\Game.exe "), "Game.exe");
  EXPECT_EQ(EADiscovery::program("/bin/Game.EXE/"), "bin/Game.EXE");
  EXPECT_EQ(EADiscovery::program("Game.dll"), std::nullopt);
  EXPECT_EQ(EADiscovery::program("[unclosed\\Game.exe"), "[unclosed\\Game.exe");
}

class EABottle : public ::testing::Test {
 protected:
  StoreBottle bottle_;
  // Writes a program as well as the manifest, because a folder without a program is not reported
  // as a game.
  void game(const std::string& windowsFolder, const std::string& xml) {
    bottle_.program(windowsFolder + "/game.exe");
    bottle_.file("drive_c/" + windowsFolder + "/__Installer/installerdata.xml", xml);
  }
  std::vector<DiscoveredGame> games() {
    return EADiscovery::games(bottle_.path(), BottleID(Store::ea));
  }
};

// Two registry keys and the EA Games folder all lead to Alpha. The first key wins, and its
// spelling "ALPHA" is kept as the Windows path. Beta comes from the other value name,
// "InstallDir". The blank path, the path that does not exist and the hidden folder add nothing, so
// two folders remain.
TEST_F(EABottle, RegistryFoldersThenTheGamesFolderOncePerRealPath) {
  game("Program Files/EA Games/Alpha", manifestXML("<contentID>a1</contentID>"));
  game("Games/Beta", manifestXML("<contentID>b1</contentID>"));
  fs::create_directories(bottle_ / "drive_c/Program Files/EA Games/.hidden");
  bottle_.systemReg(regKey("Software\\Wow6432Node\\EA Games\\Alpha Key",
                           {{"Install Dir", "C:\\Program Files\\EA Games\\ALPHA"}}) +
                    regKey("Software\\EA Games\\Alpha Again",
                           {{"Install Dir", "C:\\Program Files\\EA Games\\Alpha"}}) +
                    regKey("Software\\Electronic Arts\\Beta", {{"InstallDir", "C:\\Games\\Beta"}}) +
                    regKey("Software\\Electronic Arts\\Blank", {{"Install Dir", "  "}}) +
                    regKey("Software\\Electronic Arts\\Nowhere", {{"Install Dir", "C:\\Nowhere"}}));
  auto folders = EADiscovery::folders(bottle_.path());
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].keyName, "Alpha Key");
  EXPECT_EQ(folders[0].windowsPath, "C:\\Program Files\\EA Games\\ALPHA");
  EXPECT_EQ(folders[1].keyName, "Beta");
}

TEST_F(EABottle, TheGamesFolderIsFoundInAnyLetterCase) {
  game("program files/ea games/Gamma", manifestXML("<contentID>g1</contentID>"));
  auto found = games();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id.rawValue, "ea:g1");
  // From here on this name hides the fixture's games() method, so the method has to be called
  // before it. The path keeps the lower-case spelling on disk, which inputs must return unchanged.
  const fs::path games = bottle_ / "drive_c/program files/ea games";
  EXPECT_EQ(EADiscovery::inputs(bottle_.path()),
            (std::vector<fs::path>{bottle_ / "system.reg", games,
                                   games / "Gamma/__Installer/installerdata.xml"}));
}

// Twin's "C1" equals Three's first ID "c1" when letter case is ignored, so only Three is kept.
// Empty has a manifest but no program. Solo has no title and takes its folder's name, and the
// result is sorted by title.
TEST_F(EABottle, GamesWithOfferIdsAndFirstContentIdOnce) {
  game("Program Files/EA Games/Three",
       manifestXML("<contentID>c1</contentID><contentID>c2</contentID><contentID>c 3</contentID>",
                   "<gameTitle locale=\"en_US\">Three</gameTitle>"));
  game("Program Files/EA Games/Twin", manifestXML("<contentID>C1</contentID>"));
  game("Program Files/EA Games/Solo", manifestXML("<contentID>s1</contentID>"));
  bottle_.file("drive_c/Program Files/EA Games/Empty/__Installer/installerdata.xml",
               manifestXML("<contentID>e1</contentID>"));
  auto found = games();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].title, "Solo");
  EXPECT_EQ(found[0].launch, (LaunchMethod{StoreApp{Store::ea, "s1", std::nullopt, std::nullopt}}));
  EXPECT_EQ(found[1].title, "Three");
  EXPECT_EQ(found[1].id.rawValue, "ea:c1");
  // The last field lists all the offer IDs when there are several; Solo, with a single ID, leaves
  // it empty. The ID with a blank stays raw here and is escaped only in the launch address.
  const StoreApp app{Store::ea, "c1", std::nullopt, "c1,c2,c 3"};
  EXPECT_EQ(found[1].launch, LaunchMethod{app});
  EXPECT_EQ(EAStore::launchURI(app), "origin2://game/launch?offerIds=c1,c2,c%203");
}

// Every folder has a program and a well-formed manifest, so only the manifest's size or a link on
// the way to it can rule the game out. Linked links the file itself, LinkedFolder the __Installer
// folder above it.
TEST_F(EABottle, OversizedOrLinkedManifestsGiveNoGame) {
  // The padding alone is as long as the limit, so the XML around it takes the file past it.
  game("Program Files/EA Games/Big",
       manifestXML("<contentID>b</contentID>", std::string(BottleFile::maxTextBytes, ' ')));
  bottle_.program("Program Files/EA Games/Linked/game.exe");
  testing::writeFile(bottle_.temp() / "m.xml", manifestXML("<contentID>l</contentID>"));
  fs::create_directories(bottle_ / "drive_c/Program Files/EA Games/Linked/__Installer");
  fs::create_symlink(
      bottle_.temp() / "m.xml",
      bottle_ / "drive_c/Program Files/EA Games/Linked/__Installer/installerdata.xml");
  bottle_.program("Program Files/EA Games/LinkedFolder/game.exe");
  fs::create_directories(bottle_.temp() / "inst");
  testing::writeFile(bottle_.temp() / "inst/installerdata.xml",
                     manifestXML("<contentID>f</contentID>"));
  fs::create_directory_symlink(bottle_.temp() / "inst",
                               bottle_ / "drive_c/Program Files/EA Games/LinkedFolder/__Installer");
  EXPECT_TRUE(games().empty());
}

// The folder without a manifest adds no path, while the EA Games folder itself is listed.
TEST_F(EABottle, Inputs) {
  game("Program Files/EA Games/Alpha", manifestXML("<contentID>a1</contentID>"));
  fs::create_directories(bottle_ / "drive_c/Program Files/EA Games/NoManifest");
  const fs::path games = bottle_ / EADiscovery::gamesFolder;
  EXPECT_EQ(EADiscovery::inputs(bottle_.path()),
            (std::vector<fs::path>{bottle_ / "system.reg", games,
                                   games / "Alpha/__Installer/installerdata.xml"}));
}

}  // namespace
}  // namespace ombrel
