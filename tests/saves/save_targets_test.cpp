// Whose saves the saves centre looks for: every installed game the library lists, added games
// included whatever their "inYourGames" flag, and no game that isn't on disk.
#include <gtest/gtest.h>

#include "core/game_library.h"
#include "saves/save_values.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

struct TargetCase {
  const char* name;
  Origin origin;
  bool inYourGames;
  InstallState state;
  bool targeted;
};

TEST(SaveTargets, EveryInstalledGameOfTheLibraryIsATargetAddedGamesIncluded) {
  const std::vector<TargetCase> cases = {
      // The add-game service writes an added game with the flag off.
      {"added, flag off", Origin::added, false, InstallState::installed(), true},
      {"added, flag on", Origin::added, true, InstallState::installed(), true},
      {"imported, flag off", Origin::imported, false, InstallState::installed(), true},
      {"store game", Origin::steam, true, InstallState::installed(), true},
      {"store game installed in its store", Origin::steam, false, InstallState::installed(), true},
      {"owned, not installed", Origin::steam, true, InstallState::notInstalled(), false},
      {"added, folder gone", Origin::added, false,
       InstallState::missing(HostPath::inBottle("drive_c/Games/Gone")), false},
      {"updating", Origin::steam, true, InstallState::updating(), false},
  };
  std::vector<Game> games;
  std::vector<std::string> expected;
  for (const TargetCase& each : cases) {
    games.push_back(testing::gameWith({.id = GameID{each.name},
                                       .state = each.state,
                                       .origin = each.origin,
                                       .inYourGames = each.inYourGames}));
    if (each.targeted) expected.emplace_back(each.name);
  }
  std::vector<std::string> found;
  for (const SaveTarget& target : SaveTargets::installed(GameLibrary(games))) {
    found.push_back(target.game.rawValue);
  }
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace ombrel
