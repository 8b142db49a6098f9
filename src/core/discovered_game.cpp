/*
 * Builds and re-files the plain value that a store discovery hands on. The two factories derive
 * the id and the launch from the same app id or code, so the two agree from the start. The
 * accessors read the store, app id and code back from the launch, never from the text of the id.
 */
#include "core/discovered_game.h"

#include <utility>

#include "base/hashing.h"

namespace ombrel {

DiscoveredGame::DiscoveredGame(GameID gameID, std::string gameTitle, BottleID gameBottle,
                               LaunchMethod gameLaunch, std::vector<std::string> names,
                               std::optional<HostPath> folder, std::optional<std::int64_t> size,
                               std::optional<Date> lastPlayed, bool isUpdating, bool macVersion)
    : id(std::move(gameID)),
      title(std::move(gameTitle)),
      bottle(std::move(gameBottle)),
      launch(std::move(gameLaunch)),
      processNames(std::move(names)),
      installDir(std::move(folder)),
      sizeBytes(size),
      lastPlayedAt(lastPlayed),
      updating(isUpdating),
      hasMacVersion(macVersion) {}

DiscoveredGame DiscoveredGame::steam(std::int64_t appID, std::string title, BottleID bottle) {
  return DiscoveredGame(GameID::steam(appID), std::move(title), std::move(bottle),
                        LaunchMethod::steam(appID), {}, std::nullopt, std::nullopt, std::nullopt,
                        false, false);
}

DiscoveredGame DiscoveredGame::battlenet(std::string code, std::string title, BottleID bottle) {
  LaunchMethod launch = LaunchMethod::battlenet(code);
  // Worked out before the call below, which moves launch and bottle away; the order in which a
  // call's arguments are evaluated is not fixed.
  const Store store = launch.store(bottle).value_or(Store::battlenet);
  return DiscoveredGame(GameID::battlenet(code, store), std::move(title), std::move(bottle),
                        std::move(launch), {}, std::nullopt, std::nullopt, std::nullopt, false,
                        false);
}

std::optional<Store> DiscoveredGame::store() const { return launch.store(bottle); }

std::optional<std::int64_t> DiscoveredGame::steamAppID() const {
  if (const auto* steam = std::get_if<LaunchMethod::Steam>(&launch.value)) return steam->appID;
  return std::nullopt;
}

std::optional<std::string> DiscoveredGame::battlenetCode() const { return launch.battlenetCode(); }

DiscoveredGame DiscoveredGame::inRegion(BattlenetRegion region) const {
  auto code = battlenetCode();
  if (!code) return *this;
  DiscoveredGame moved = *this;
  const Store store = battlenet_region::store(region);
  // Bottle and id change together because the id is formed from the store. The launch keeps its
  // code, and store() asks it with the new bottle from here on. Scan results such as processNames
  // and sizeBytes come along with the copy.
  moved.bottle = BottleID(store);
  moved.id = GameID::battlenet(*code, store);
  return moved;
}

}  // namespace ombrel

std::size_t std::hash<ombrel::DiscoveredGame>::operator()(
    const ombrel::DiscoveredGame& game) const noexcept {
  // Takes in the same twelve fields that operator== compares, so equal games hash alike.
  return ombrel::hashing::all(game.id, game.title, game.bottle, game.launch, game.processNames,
                              game.installDir, game.sizeBytes, game.lastPlayedAt, game.updating,
                              game.hasMacVersion, game.buildKey, game.anotherRenderer);
}
