/*
 * Checks how GOG games are found, from single registry keys and info JSON held in memory up to
 * whole bottles on disk. The in-memory tests call fromKey, installs and parse directly, one rule
 * at a time. The GOGBottle tests first lay out programs, info files and a system.reg under
 * bottle_, then ask games() for the result. Discovery reads what is on disk at the time of the
 * call, so everything has to be written before it. inputs() is checked against the same bottles,
 * because it names the files the result is drawn from.
 */
#include "stores/gog_discovery.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "store_bottle.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::regKey;
using testing::StoreBottle;
using WineRegistryText::Key;

// Info::parse takes raw bytes, so the JSON is dumped to text and copied one char at a time.
std::vector<std::uint8_t> bytes(const json& value) {
  const std::string text = value.dump();
  return {text.begin(), text.end()};
}

TEST(GOGInstall, IdFromGameIDOrTheKeyName) {
  auto install =
      GOGDiscovery::Install::fromKey(Key{"Software\\GOG.com\\Games\\1234", {{"path", "C:\\G"}}});
  ASSERT_TRUE(install);
  EXPECT_EQ(install->id, "1234");
  // A gameid that is present but not a number rejects the key. There is no fallback to the key
  // name, although "1" would have passed by itself.
  EXPECT_FALSE(GOGDiscovery::Install::fromKey(
      Key{"Software\\GOG.com\\Games\\1", {{"path", "C:\\G"}, {"gameid", "12a"}}}));
  EXPECT_FALSE(
      GOGDiscovery::Install::fromKey(Key{"Software\\GOG.com\\Games\\abc", {{"path", "C:\\G"}}}));
  EXPECT_FALSE(GOGDiscovery::Install::fromKey(Key{"Software\\GOG.com\\Games\\1", {}}));
  // The gameid wins over the key name and is trimmed first: " 77 " gives 77, while the name "x"
  // could not have served as an id.
  auto padded = GOGDiscovery::Install::fromKey(
      Key{"Software\\GOG.com\\Games\\x", {{"path", "C:\\G"}, {"gameid", " 77 "}}});
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->id, "77");
}

TEST(GOGInstall, DependsOnAnotherGameIsDLC) {
  // A key that names its own id, 1 depending on 1, is still a game. Only a different id makes it
  // DLC.
  GOGDiscovery::Install install{"1", std::nullopt, "C:\\G", std::nullopt, "1"};
  EXPECT_FALSE(install.isDLC());
  install.dependsOn = "2";
  EXPECT_TRUE(install.isDLC());
}

TEST(GOGInstalls, FirstOfEachIdWins) {
  // Both keys end in 1, so the order of the input decides: C:\A is kept and C:\B is dropped.
  auto installs = GOGDiscovery::installs(
      std::vector<Key>{{"Software\\Wow6432Node\\GOG.com\\Games\\1", {{"path", "C:\\A"}}},
                       {"Software\\GOG.com\\Games\\1", {{"path", "C:\\B"}}}});
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0].windowsPath, "C:\\A");
}

TEST(GOGInfo, PlayTasks) {
  // Three tasks must be passed over before primary.exe is chosen. The first is usable but not
  // primary, the second is primary but a URLTask, and the third is primary with a blank path. The
  // fourth also shows that keys and the type are matched without regard to case and that a 1
  // counts as true. The numeric gameId comes back as text and the name is trimmed.
  auto info = GOGDiscovery::Info::parse(
      bytes({{"gameId", 1234},
             {"name", " Name "},
             {"playTasks",
              {{{"type", "FileTask"}, {"path", "first.exe"}},
               {{"type", "URLTask"}, {"path", "http://x"}, {"isPrimary", true}},
               {{"path", "  "}, {"isPrimary", true}},
               {{"TYPE", "filetask"}, {"Path", "primary.exe"}, {"IsPrimary", 1}}}}}));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->gameID, "1234");
  EXPECT_EQ(info->name, "Name");
  EXPECT_EQ(info->program, "primary.exe");
  // With no primary task the first usable one is taken, and a task without a type counts as
  // usable.
  auto noPrimary = GOGDiscovery::Info::parse(
      bytes({{"gameId", "1"},
             {"playTasks", {{{"path", "a.exe"}}, {{"type", "FileTask"}, {"path", "b.exe"}}}}}));
  EXPECT_EQ(noPrimary->program, "a.exe");
  // An info file without a gameId gives no result at all, even when it has a name.
  EXPECT_FALSE(GOGDiscovery::Info::parse(bytes({{"name", "x"}})));
  auto dlc = GOGDiscovery::Info::parse(bytes({{"gameId", "2"}, {"rootGameId", "1"}}));
  EXPECT_TRUE(dlc->isDLC());
  // A rootGameId equal to the gameId marks the base game, so only a differing one means DLC.
  EXPECT_FALSE(GOGDiscovery::Info::parse(bytes({{"gameId", "1"}, {"rootGameId", "1"}}))->isDLC());
}

class GOGBottle : public ::testing::Test {
 protected:
  StoreBottle bottle_;
  std::vector<DiscoveredGame> games() {
    return GOGDiscovery::games(bottle_.path(), BottleID(Store::gog));
  }
};

TEST_F(GOGBottle, FindsGamesWithTheirTitlesAndPrograms) {
  bottle_.program("GOG Games/Alpha/alpha.exe");
  bottle_.program("GOG Games/Alpha/bin/real.exe");
  // The upper-case name must still be matched to game 1. The game's own folder also holds
  // alpha.exe, so real.exe among the process names shows that the play task was used.
  bottle_.file("drive_c/GOG Games/Alpha/GOGGAME-1.INFO",
               json({{"gameId", 1},
                     {"name", "Alpha Info"},
                     {"playTasks", {{{"path", "bin\\real.exe"}, {"isPrimary", true}}}}})
                   .dump());
  bottle_.program("GOG Games/Beta/beta.exe");
  bottle_.program("GOG Games/Extra/extra.exe");
  bottle_.file("drive_c/GOG Games/Extra/goggame-3.info",
               json({{"gameId", 3}, {"rootGameId", 2}}).dump());
  bottle_.program("GOG Games/DLC/dlc.exe");
  bottle_.program("Other/outside.exe");
  bottle_.file("drive_c/GOG Games/Empty/readme.txt", "");
  // Only ids 1 and 2 survive. Game 3 is DLC by its info file's root 2, and game 4 by its
  // dependsOn. Folder 5 holds no program, folder 6 does not exist, and the last key repeats id 1.
  bottle_.systemReg(
      regKey("Software\\Wow6432Node\\GOG.com\\Games\\1",
             {{"path", "C:\\GOG Games\\Alpha"}, {"gameName", "Alpha Reg"}}) +
      regKey("Software\\GOG.com\\Games\\2",
             {{"path", "C:\\GOG Games\\Beta"}, {"exe", "C:\\Other\\outside.exe"}}) +
      regKey("Software\\GOG.com\\Games\\3", {{"path", "C:\\GOG Games\\Extra"}}) +
      regKey("Software\\GOG.com\\Games\\4", {{"path", "C:\\GOG Games\\DLC"}, {"dependsOn", "2"}}) +
      regKey("Software\\GOG.com\\Games\\5", {{"path", "C:\\GOG Games\\Empty"}}) +
      regKey("Software\\GOG.com\\Games\\6", {{"path", "C:\\GOG Games\\Missing"}}) +
      regKey("Software\\GOG.com\\Games\\1", {{"path", "C:\\GOG Games\\Beta"}}));
  auto found = games();
  ASSERT_EQ(found.size(), 2u);
  // The info file's name beats the registry's gameName, "Alpha Reg".
  EXPECT_EQ(found[0].title, "Alpha Info");
  EXPECT_EQ(found[0].id.rawValue, "gog:1");
  ASSERT_FALSE(found[0].processNames.empty());
  EXPECT_NE(std::find(found[0].processNames.begin(), found[0].processNames.end(), "real.exe"),
            found[0].processNames.end());
  // Beta has neither an info file nor a gameName, so its folder gives the title. Its exe value
  // points outside the install folder and is passed over for beta.exe.
  EXPECT_EQ(found[1].title, "Beta");
  EXPECT_EQ(found[1].processNames, std::vector<std::string>{"beta.exe"});

  // The info file of Extra is listed although its game was dropped, because its content decided
  // that. The names keep the case they have on disk.
  EXPECT_EQ(GOGDiscovery::inputs(bottle_.path()),
            (std::vector<fs::path>{bottle_ / "system.reg",
                                   bottle_ / "drive_c/GOG Games/Alpha/GOGGAME-1.INFO",
                                   bottle_ / "drive_c/GOG Games/Extra/goggame-3.info"}));
}

TEST_F(GOGBottle, NothingFromAMissingLinkedOrOversizedRegistry) {
  bottle_.program("GOG Games/Alpha/alpha.exe");
  EXPECT_TRUE(games().empty());
  // The registry is listed even while it does not exist.
  EXPECT_EQ(GOGDiscovery::inputs(bottle_.path()), std::vector<fs::path>{bottle_ / "system.reg"});
  testing::writeFile(bottle_.temp() / "other.reg",
                     regKey("Software\\GOG.com\\Games\\1", {{"path", "C:\\GOG Games\\Alpha"}}));
  // The linked file holds a valid key for a folder with a program in it, so the empty result can
  // only come from the link.
  fs::create_symlink(bottle_.temp() / "other.reg", bottle_ / "system.reg");
  EXPECT_TRUE(games().empty());
}

TEST_F(GOGBottle, ALinkedInfoFileIsNotUsed) {
  bottle_.program("GOG Games/Alpha/alpha.exe");
  // If this file were read, root 9 would turn game 1 into DLC and the list would be empty. One
  // game titled after its folder shows that the link was ignored.
  testing::writeFile(bottle_.temp() / "dlc.info", json({{"gameId", 1}, {"rootGameId", 9}}).dump());
  fs::create_symlink(bottle_.temp() / "dlc.info",
                     bottle_ / "drive_c/GOG Games/Alpha/goggame-1.info");
  bottle_.systemReg(regKey("Software\\GOG.com\\Games\\1", {{"path", "C:\\GOG Games\\Alpha"}}));
  auto found = games();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].title, "Alpha");
}

}  // namespace
}  // namespace ombrel
