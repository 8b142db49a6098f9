/*
 * Tests the helpers that turn a store's install record into a DiscoveredGame. The fixture builds a
 * game from a folder in a temporary bottle, where the programs found on disk and the hints passed
 * in decide the process names. The plain tests cover what lies beneath: Windows path arithmetic,
 * lenient JSON reading and the order by title. Those need no bottle and work on literal values.
 */
#include "stores/added_store_game.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "store_bottle.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::StoreBottle;

class AddedStoreGameMake : public ::testing::Test {
 protected:
  StoreBottle bottle_;
  fs::path folder_ = bottle_ / "drive_c/Games/X";
  // An empty folder stands for folder_, so a test names one only when the install lies elsewhere.
  // The mixed-case app id "AbC" is passed each time to show that the game id is lowercased while
  // the launch method keeps the store's spelling.
  std::optional<DiscoveredGame> make(std::vector<std::string> programs, bool updating = false,
                                     const fs::path& folder = {}) {
    return AddedStoreGame::make(StoreApp{Store::gog, "AbC", std::nullopt, std::nullopt}, "X Game",
                                folder.empty() ? folder_ : folder, programs, bottle_.path(),
                                BottleID(Store::gog), std::nullopt, updating);
  }
};

TEST_F(AddedStoreGameMake, BuildsAStoreGameOfTheInstall) {
  bottle_.program("Games/X/x.exe");
  auto game = make({});
  ASSERT_TRUE(game);
  EXPECT_EQ(game->id.rawValue, "gog:abc");
  EXPECT_EQ(game->title, "X Game");
  EXPECT_EQ(game->bottle, BottleID(Store::gog));
  EXPECT_EQ(game->launch, (LaunchMethod{StoreApp{Store::gog, "AbC", std::nullopt, std::nullopt}}));
  EXPECT_EQ(game->processNames, std::vector<std::string>{"x.exe"});
  EXPECT_EQ(game->installDir, HostPath::inBottle("drive_c/Games/X"));
  EXPECT_FALSE(game->updating);
  EXPECT_FALSE(game->hasMacVersion);
}

TEST_F(AddedStoreGameMake, HintIsFoundInItsDiskSpelling) {
  bottle_.program("Games/X/bin/game.exe");
  bottle_.program("Games/X/Launcher.exe");
  // The first hint climbs out of the install and is skipped. The second matches bin/game.exe
  // without regard to case, and the result carries the name as the disk spells it. Launcher.exe,
  // though nearer the top, is not reported.
  auto game = make({"..\\..\\x.exe", "BIN\\GAME.EXE"});
  ASSERT_TRUE(game);
  EXPECT_EQ(game->processNames, std::vector<std::string>{"game.exe"});
}

TEST_F(AddedStoreGameMake, BestAndHintNamesDifferingOnlyInCaseCountOnce) {
  bottle_.program("Games/X/Game.exe");
  // The two programs lie in different folders, so they can exist side by side even on a disk that
  // ignores case. The search and the hint may then each supply a name, and the pair must still
  // come out as one.
  bottle_.program("Games/X/old/game.exe");
  auto game = make({"old\\game.exe"});
  ASSERT_TRUE(game);
  ASSERT_EQ(game->processNames.size(), 1u);
}

TEST_F(AddedStoreGameMake, ClimbingHintIsDroppedAndTheSearchStillDecides) {
  bottle_.program("Games/X/x.exe");
  auto game = make({"..\\..\\x.exe"});
  ASSERT_TRUE(game);
  EXPECT_EQ(game->processNames, std::vector<std::string>{"x.exe"});
}

TEST_F(AddedStoreGameMake, NoProgramNoGameUnlessUpdating) {
  bottle_.file("drive_c/Games/X/readme.txt", "hi");
  // A folder without a program is no game, whatever the hint says. While the store is updating,
  // the program may not be there yet, so the game is kept with an empty list of process names.
  EXPECT_EQ(make({"missing.exe"}), std::nullopt);
  auto updating = make({}, true);
  ASSERT_TRUE(updating);
  EXPECT_TRUE(updating->processNames.empty());
  EXPECT_TRUE(updating->updating);
}

TEST_F(AddedStoreGameMake, InstallOutsideTheBottleIsExternal) {
  const fs::path outside = bottle_.temp() / "external/X";
  // The file starts with MZ, as Windows programs do, and is written outside the bottle's folder,
  // so its path can't be given relative to the bottle.
  testing::writeFile(outside / "x.exe", "MZ" + std::string(4096, 'x'));
  auto game = make({}, false, outside);
  ASSERT_TRUE(game);
  EXPECT_EQ(game->installDir, HostPath::external(outside.string()));
}

TEST(AddedStoreGamePaths, RelativeWindowsPath) {
  // The first ".." takes back "a" and the second would climb above the start, which makes the
  // whole path invalid. windowsComponents below treats the same text differently: it drops the
  // extra ".." and returns "b".
  EXPECT_EQ(AddedStoreGame::relativeWindowsPath("a\\..\\..\\b"), std::nullopt);
  EXPECT_EQ(AddedStoreGame::relativeWindowsPath("a\\.\\b\\"), "a\\b");
  EXPECT_EQ(AddedStoreGame::relativeWindowsPath("/a//b"), "a\\b");
  EXPECT_EQ(AddedStoreGame::relativeWindowsPath(".."), std::nullopt);
  EXPECT_EQ(AddedStoreGame::relativeWindowsPath(""), std::nullopt);
  EXPECT_EQ(AddedStoreGame::relativeWindowsPath("C:\\x"), "C:\\x");
}

TEST(AddedStoreGamePaths, Components) {
  using Parts = std::vector<std::string>;
  // The drive is kept when ".." follows it directly, so a path can't climb off its drive.
  EXPECT_EQ(AddedStoreGame::windowsComponents("C:\\..\\x"), (Parts{"C:", "x"}));
  EXPECT_EQ(AddedStoreGame::windowsComponents("a\\..\\..\\b"), (Parts{"b"}));
  EXPECT_EQ(AddedStoreGame::windowsComponents("C:/Games/./X/"), (Parts{"C:", "Games", "X"}));
}

TEST(AddedStoreGamePaths, BelowARoot) {
  EXPECT_EQ(AddedStoreGame::windowsPath("C:\\Games\\X\\bin\\x.exe", "c:\\games\\x"), "bin\\x.exe");
  // The root itself has nothing below it, hence no relative path. An empty root, as in the last
  // case, gives the path back whole.
  EXPECT_EQ(AddedStoreGame::windowsPath("C:\\Games\\X", "c:\\games\\x"), std::nullopt);
  EXPECT_EQ(AddedStoreGame::windowsPath("D:\\Games\\X\\x.exe", "c:\\games\\x"), std::nullopt);
  EXPECT_EQ(AddedStoreGame::windowsPath("a\\b", ""), "a\\b");
}

TEST(AddedStoreGamePaths, Contains) {
  EXPECT_TRUE(AddedStoreGame::windowsPathContains("C:\\Games", "c:\\games"));
  EXPECT_TRUE(AddedStoreGame::windowsPathContains("C:\\Games", "C:\\Games\\X"));
  // Whole components are compared: "Games2" begins with the text "Games" but is another folder. An
  // empty root contains nothing here, unlike in windowsPath.
  EXPECT_FALSE(AddedStoreGame::windowsPathContains("C:\\Games", "C:\\Games2"));
  EXPECT_FALSE(AddedStoreGame::windowsPathContains("", "C:\\Games"));
  EXPECT_FALSE(AddedStoreGame::windowsPathContains("C:\\Games\\X", "C:\\Games"));
}

TEST(AddedStoreGameJSON, LowercasedKeysKeepOneValue) {
  // Both spellings of appname hold 1, so the result doesn't depend on which of them wins. The
  // accented key shows that lowercasing reaches beyond ASCII.
  auto object =
      AddedStoreGame::lowercasedKeys(nlohmann::json{{"AppName", 1}, {"appname", 1}, {"ÉTÉ", 2}});
  EXPECT_EQ(object, (nlohmann::json{{"appname", 1}, {"été", 2}}));
  EXPECT_EQ(AddedStoreGame::lowercasedKeys(nlohmann::json::array({1})), nlohmann::json::array({1}));
}

TEST(AddedStoreGameJSON, RepeatedKeysKeepTheLastAndDeepInputFails) {
  auto parsed = AddedStoreGame::parseStoreJSON(
      std::vector<std::uint8_t>{'{', '"', 'a', '"', ':', '1', ',', '"', 'a', '"', ':', '2', '}'});
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["a"], 2);
  // 5000 opened arrays must come back as nullopt, without exhausting the stack.
  std::string deep(5000, '[');
  EXPECT_EQ(AddedStoreGame::parseStoreJSON(std::vector<std::uint8_t>(deep.begin(), deep.end())),
            std::nullopt);
}

TEST(AddedStoreGameOrder, ByTitleWithoutRegardToCase) {
  auto make = [](std::string id, std::string title) {
    return DiscoveredGame(GameID::store(Store::gog, id), std::move(title), BottleID(Store::gog),
                          LaunchMethod{StoreApp{Store::gog, id, std::nullopt, std::nullopt}}, {},
                          std::nullopt, std::nullopt, std::nullopt, false, false);
  };
  // "beta" has the lowest id, so sorting by id alone would put it first. "Alpha" and "alpha" tie
  // on title, and ids 2 and 3 settle their order.
  std::vector<DiscoveredGame> games{make("1", "beta"), make("2", "Alpha"), make("3", "alpha")};
  AddedStoreGame::sortByTitle(games);
  // Equal titles without regard to case keep the order of their ids.
  EXPECT_EQ(games[0].title, "Alpha");
  EXPECT_EQ(games[1].title, "alpha");
  EXPECT_EQ(games[2].title, "beta");
}

}  // namespace
}  // namespace ombrel
