// One builder for the games tests hand around, so each test names only the fields it looks at
// and a new field of Game is given a default in one place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/game.h"

namespace ombrel::testing {

// Every field defaults to an installed game of the player's own in the games bottle, with the
// settings a profile-less game gets.
struct GameOptions {
  GameID id = GameID{"game"};
  // The id's text when absent.
  std::optional<std::string> title = std::nullopt;
  BottleID bottle = BottleID::games();
  std::optional<LaunchMethod> launch = std::nullopt;
  std::optional<Store> store = std::nullopt;
  std::optional<TuningProfile> profile = std::nullopt;
  std::optional<std::string> mainExe = std::nullopt;
  std::vector<std::string> processNames = {};
  InstallState state = InstallState::installed();
  EffectiveSettings settings = EffectiveSettings::merge(GameSettings::Defaults());
  std::optional<CompatReport> compat = std::nullopt;
  std::optional<std::int64_t> steamAppID = std::nullopt;
  std::optional<std::int64_t> sizeBytes = std::nullopt;
  Origin origin = Origin::added;
  std::optional<std::int64_t> number = std::nullopt;
  std::optional<Date> lastPlayedAt = std::nullopt;
  std::optional<std::filesystem::path> installDir = std::nullopt;
  std::optional<ArtChoice> artwork = std::nullopt;
  bool inYourGames = true;
  std::optional<std::string> driveNotConnected = std::nullopt;
};

inline Game gameWith(GameOptions options) {
  std::string title = options.title ? std::move(*options.title) : options.id.rawValue;
  return Game{.id = std::move(options.id),
              .title = std::move(title),
              .bottle = std::move(options.bottle),
              .launch = std::move(options.launch),
              .store = options.store,
              .profile = std::move(options.profile),
              .mainExe = std::move(options.mainExe),
              .processNames = std::move(options.processNames),
              .state = std::move(options.state),
              .settings = std::move(options.settings),
              .compat = std::move(options.compat),
              .steamAppID = options.steamAppID,
              .sizeBytes = options.sizeBytes,
              .origin = options.origin,
              .number = options.number,
              .lastPlayedAt = options.lastPlayedAt,
              .installDir = std::move(options.installDir),
              .artwork = std::move(options.artwork),
              .inYourGames = options.inYourGames,
              .driveNotConnected = std::move(options.driveNotConnected)};
}

}  // namespace ombrel::testing
