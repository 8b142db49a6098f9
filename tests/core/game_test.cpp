/*
 * Tests Game and InstallState as plain values, and the two questions a Game answers about itself:
 * whether it is installed and where its program lies. Most tests start from sampleGame(), a Steam
 * game with nearly every field filled, and change one thing at a time. For a direct launch
 * programURL uses the launch path; for a store game it combines the profile's install hint with
 * the game's bottle, provided that bottle belongs to the profile's home store.
 */
#include "core/game.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "core/paths.h"
#include "support/data_root.h"

namespace ombrel {
namespace {

// The change list below writes through profile, compat and lastPlayedAt without checking them, so
// these must stay set. driveNotConnected is left out on purpose, as the next test reads its
// default, and the profile has neither an install hint nor a home store, which the programURL test
// adds step by step.
Game sampleGame() {
  TuningProfile profile{.id = "hades", .title = "Hades", .support = Support::tuned, .number = 1};
  return Game{.id = GameID{"hades"},
              .title = "Hades",
              .bottle = BottleID::steam(),
              .launch = LaunchMethod::steam(1145360),
              .store = Store::steam,
              .profile = profile,
              .mainExe = "Hades.exe",
              .processNames = {"Hades.exe"},
              .state = InstallState::installed(),
              .settings = EffectiveSettings::merge(GameSettings::Defaults()),
              .compat = CompatReport(),
              .steamAppID = 1145360,
              .sizeBytes = 15'000'000'000,
              .origin = Origin::steam,
              .number = 1,
              .lastPlayedAt = Date{800'000'000},
              .installDir = std::filesystem::path("/games/Hades"),
              .artwork = ArtChoice::steam(1145360),
              .inYourGames = true};
}

TEST(Game, MadeWithoutADriveNotConnected) {
  EXPECT_EQ(sampleGame().driveNotConnected, std::nullopt);
}

// Equality and hashing must see every field, so a changed fact is a different value.
TEST(Game, EqualityAndHashingCoverEveryField) {
  using Change = std::function<void(Game&)>;
  // Each entry alters a single field, so a failure names the field that equality or hashing
  // misses. Optional fields are changed in different ways: launch and sizeBytes are cleared, while
  // profile and compat have a value inside them altered, which shows that the comparison goes into
  // nested types.
  const std::vector<std::pair<const char*, Change>> changes = {
      {"id", [](Game& g) { g.id = GameID{"steam:1145360"}; }},
      {"title", [](Game& g) { g.title = "Hades II"; }},
      {"bottle", [](Game& g) { g.bottle = BottleID::games(); }},
      {"launch", [](Game& g) { g.launch.reset(); }},
      {"store", [](Game& g) { g.store = Store::epic; }},
      {"profile", [](Game& g) { g.profile->note = "Tuned."; }},
      {"mainExe", [](Game& g) { g.mainExe = "x64/Hades.exe"; }},
      {"processNames", [](Game& g) { g.processNames.push_back("Helper.exe"); }},
      {"state", [](Game& g) { g.state = InstallState::updating(); }},
      {"settings", [](Game& g) { g.settings.rawMouse = true; }},
      {"compat", [](Game& g) { g.compat->verdict = CompatVerdict::shouldRun; }},
      {"steamAppID", [](Game& g) { g.steamAppID = 1145350; }},
      {"sizeBytes", [](Game& g) { g.sizeBytes.reset(); }},
      {"origin", [](Game& g) { g.origin = Origin::imported; }},
      {"number", [](Game& g) { g.number = 2; }},
      {"lastPlayedAt", [](Game& g) { g.lastPlayedAt = g.lastPlayedAt->adding(1); }},
      {"installDir", [](Game& g) { g.installDir = "/games/Hades II"; }},
      {"artwork", [](Game& g) { g.artwork = ArtChoice::label(); }},
      {"inYourGames", [](Game& g) { g.inYourGames = false; }},
      {"driveNotConnected", [](Game& g) { g.driveNotConnected = "Games SSD"; }},
  };
  // One entry for each field. The count guards the list itself; a field added to Game needs its
  // own entry and a higher number here.
  ASSERT_EQ(changes.size(), 20u);
  const Game base = sampleGame();
  std::hash<Game> hash;
  for (const auto& [field, change] : changes) {
    // A fresh copy each time, so that changes do not pile up and hide a field that is not
    // compared.
    Game changed = base;
    change(changed);
    EXPECT_NE(changed, base) << field;
    // Unequal values may share a hash in principle, but a field the hash leaves out would give the
    // same result here without fail.
    EXPECT_NE(hash(changed), hash(base)) << field;
  }
  // Two games built separately must agree, which rules out comparing or hashing by address.
  EXPECT_EQ(sampleGame(), base);
  EXPECT_EQ(hash(sampleGame()), hash(base));
}

TEST(InstallState, CasesAndMissingPaths) {
  // All seven must differ from one another. The list includes the same missing case with two
  // paths, the same bottle path as missing and as programMissing, and external paths beside one
  // inside a bottle, so case, path and kind of path all have to count.
  const std::vector<InstallState> states = {
      InstallState::notInstalled(),
      InstallState::installed(),
      InstallState::updating(),
      InstallState::missing(HostPath::external("/media/me/Games/Hades")),
      InstallState::missing(HostPath::external("/media/me/Other/Hades")),
      InstallState::missing(HostPath::inBottle("drive_c/Games/Hades")),
      InstallState::programMissing(HostPath::inBottle("drive_c/Games/Hades"))};
  std::hash<InstallState> hash;
  for (std::size_t i = 0; i < states.size(); ++i) {
    for (std::size_t j = 0; j < states.size(); ++j) {
      // Checks every ordered pair, including each state with itself, so equality is also tested in
      // both directions.
      EXPECT_EQ(states[i] == states[j], i == j) << i << " and " << j;
      if (i != j) {
        EXPECT_NE(hash(states[i]), hash(states[j])) << i << " and " << j;
      }
    }
  }
  EXPECT_EQ(InstallState::notInstalled(), InstallState::notInstalled());
  EXPECT_EQ(hash(InstallState::missing(HostPath::external("/a"))),
            hash(InstallState::missing(HostPath::external("/a"))));
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST(Game, IsInstalledOnlyInTheInstalledState) {
  // Updating does not count as installed, although the game may have files on disk.
  const std::vector<std::pair<InstallState, bool>> cases = {
      {InstallState::installed(), true},
      {InstallState::notInstalled(), false},
      {InstallState::updating(), false},
      {InstallState::missing(HostPath::external("/Volumes/Games/x.exe")), false}};
  for (const auto& [state, expected] : cases) {
    Game game = sampleGame();
    game.state = state;
    EXPECT_EQ(game.isInstalled(), expected);
  }
}

TEST(Game, ProgramURLOfADirectLaunch) {
  testing::TempDataRoot root;
  Game game = sampleGame();
  game.bottle = BottleID::games();
  game.launch = LaunchMethod::direct({.exe = HostPath::external("/opt/Game/Game.exe")});
  // An external path is returned as it is, without the bottle.
  EXPECT_EQ(game.programURL(), std::filesystem::path("/opt/Game/Game.exe"));
  game.launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/Games/Game.exe")});
  // A path inside a bottle is relative to that bottle's folder, here "games", so the game's bottle
  // decides the result.
  EXPECT_EQ(game.programURL(), Paths::bottles() / "games" / "drive_c/Games/Game.exe");
}

TEST(Game, ProgramURLOfAStoreGameNeedsItsHomeStoresBottle) {
  testing::TempDataRoot root;
  Game game = sampleGame();
  // The sample launches through Steam, so there is no program path to take from the launch method
  // and the profile has to supply the place. The checks add one requirement at a time, and each
  // stays without a result until both hint and home store are there.
  EXPECT_EQ(game.programURL(), std::nullopt) << "no install hint";
  game.profile->match.installHint = "drive_c/Program Files (x86)/Steam/steamapps/common/Hades";
  EXPECT_EQ(game.programURL(), std::nullopt) << "no home store";
  game.profile->home = Store::steam;
  // With both present, the hint is appended to the folder of the steam bottle. In this case the
  // result is the game's folder, as the hint names no program.
  EXPECT_EQ(game.programURL(), Paths::bottles() / "steam" /
                                   "drive_c/Program Files (x86)/Steam/steamapps/common/Hades");
  // The game still sits in the steam bottle, so the hint, which is relative to the home store's
  // bottle, does not apply and no path is given.
  game.profile->home = Store::epic;
  EXPECT_EQ(game.programURL(), std::nullopt) << "the home store's bottle is another";
}

}  // namespace
}  // namespace ombrel
