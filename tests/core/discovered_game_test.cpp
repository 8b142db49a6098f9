/*
 * Covers the record of a game found in a store: how the factories derive its id, bottle, launch
 * method and store, and how a Battle.net game moves between regions. The id and the store depend
 * on the bottle as well as on the game, which is why the same code is tried with several bottles.
 * The last test changes one field at a time to show that equality and the hash see them all.
 */
#include "core/discovered_game.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace ombrel {
namespace {

// The factories know only the game's identity, so whatever a scan has to find out stays empty. An
// unknown size is nullopt, which is distinct from a size of 0.
TEST(DiscoveredGame, FreshStoreRecordsHoldOnlyTheirIdentity) {
  for (const auto& game :
       {DiscoveredGame::steam(620, "Portal 2"), DiscoveredGame::battlenet("Pro", "Overwatch")}) {
    EXPECT_TRUE(game.processNames.empty());
    EXPECT_EQ(game.installDir, std::nullopt);
    EXPECT_EQ(game.sizeBytes, std::nullopt);
    EXPECT_EQ(game.lastPlayedAt, std::nullopt);
    EXPECT_EQ(game.buildKey, std::nullopt);
    EXPECT_FALSE(game.updating);
    EXPECT_FALSE(game.hasMacVersion);
    EXPECT_FALSE(game.anotherRenderer);
  }
}

TEST(DiscoveredGame, SteamFormIsStartedThroughSteam) {
  auto game = DiscoveredGame::steam(620, "Portal 2");
  EXPECT_EQ(game.id, GameID{"steam:620"});
  EXPECT_EQ(game.bottle, BottleID::steam());
  EXPECT_EQ(game.launch, LaunchMethod::steam(620));
  EXPECT_EQ(game.store(), Store::steam);
  EXPECT_EQ(game.steamAppID(), 620);
  EXPECT_EQ(game.battlenetCode(), std::nullopt);
}

// The id lower-cases the code, so "Pro" gives "bnet:pro", while the launch method and
// battlenetCode keep "Pro". Only the Chinese bottle selects the "bnet-cn" prefix; any other
// bottle, even Steam's, yields the global form.
TEST(DiscoveredGame, BattlenetIdFollowsTheBottlesEdition) {
  struct Case {
    BottleID bottle;
    const char* id;
    Store store;
  };
  const std::vector<Case> cases = {
      {BottleID::battlenet(), "bnet:pro", Store::battlenet},
      {BottleID::battlenetCN(), "bnet-cn:pro", Store::battlenetCN},
      // An imported bottle belongs to no Battle.net store.
      {*BottleID::import("other-app"), "bnet:pro", Store::battlenet},
      {BottleID::steam(), "bnet:pro", Store::battlenet},
  };
  for (const auto& c : cases) {
    auto game = DiscoveredGame::battlenet("Pro", "Overwatch", c.bottle);
    EXPECT_EQ(game.id, GameID{c.id}) << c.bottle.rawValue();
    EXPECT_EQ(game.store(), c.store) << c.bottle.rawValue();
    EXPECT_EQ(game.launch, LaunchMethod::battlenet("Pro")) << "the code keeps its capitals";
    EXPECT_EQ(game.battlenetCode(), "Pro");
    EXPECT_EQ(game.steamAppID(), std::nullopt);
  }
}

TEST(DiscoveredGame, InRegionMovesOnlyBattlenetGames) {
  auto game = DiscoveredGame::battlenet("WoW", "World of Warcraft");
  game.processNames = {"Wow.exe"};
  auto china = game.inRegion(BattlenetRegion::china);
  EXPECT_EQ(china.id, GameID{"bnet-cn:wow"});
  EXPECT_EQ(china.bottle, BottleID::battlenetCN());
  EXPECT_EQ(china.launch, game.launch);
  EXPECT_EQ(china.processNames, game.processNames);
  // Moving there and back restores the whole record, so the move rewrites the id and bottle
  // without losing the process names or the capitals in the code.
  EXPECT_EQ(china.inRegion(BattlenetRegion::global), game);

  auto steam = DiscoveredGame::steam(620, "Portal 2");
  // A game from another store comes back unchanged, so callers needn't check the store first.
  EXPECT_EQ(steam.inRegion(BattlenetRegion::china), steam);
}

TEST(DiscoveredGame, StoreAppGamesHaveNeitherSteamIdNorCode) {
  StoreApp app{
      .store = Store::epic, .id = "Fortnite", .namespace_ = std::nullopt, .item = std::nullopt};
  // The id is built from the store and the lower-cased app id, while the StoreApp in the launch
  // method is handed over with "Fortnite" as written.
  DiscoveredGame game(GameID::store(Store::epic, app.id), "Fortnite", BottleID(Store::epic),
                      LaunchMethod::storeApp(app), {"Fortnite.exe"}, std::nullopt, 10, std::nullopt,
                      false, false);
  EXPECT_EQ(game.id, GameID{"epic:fortnite"});
  EXPECT_EQ(game.store(), Store::epic);
  EXPECT_EQ(game.steamAppID(), std::nullopt);
  EXPECT_EQ(game.battlenetCode(), std::nullopt);
  EXPECT_EQ(game.buildKey, std::nullopt);
  EXPECT_FALSE(game.anotherRenderer);
}

// Every field takes part in equality and the hash.
TEST(DiscoveredGame, EqualityAndHashingCoverEveryField) {
  const auto base = DiscoveredGame::steam(620, "Portal 2");
  // Optional fields are moved from nullopt to a value, including a size of 0, so an implementation
  // that treated "unknown" and "zero" alike would fail. Add an entry here along with any new
  // field.
  std::vector<std::function<void(DiscoveredGame&)>> changes = {
      [](auto& g) { g.id = GameID{"steam:621"}; },
      [](auto& g) { g.title = "Portal"; },
      [](auto& g) { g.bottle = BottleID::games(); },
      [](auto& g) { g.launch = LaunchMethod::steam(621); },
      [](auto& g) { g.processNames = {"portal2.exe"}; },
      [](auto& g) { g.installDir = HostPath::inBottle("drive_c/Games"); },
      [](auto& g) { g.sizeBytes = 0; },
      [](auto& g) { g.lastPlayedAt = Date{1}; },
      [](auto& g) { g.updating = true; },
      [](auto& g) { g.hasMacVersion = true; },
      [](auto& g) { g.buildKey = "|"; },
      [](auto& g) { g.anotherRenderer = true; },
  };
  std::hash<DiscoveredGame> hash;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    auto changed = base;
    changes[i](changed);
    EXPECT_NE(changed, base) << i;
    EXPECT_NE(hash(changed), hash(base)) << i;
  }
  // Two records built separately from the same input must agree, which a hash based on addresses
  // would not.
  EXPECT_EQ(hash(DiscoveredGame::steam(620, "Portal 2")), hash(base));
}

}  // namespace
}  // namespace ombrel
