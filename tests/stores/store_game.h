// A game of the Steam bottle as the store-client tests hand it around: installed, default
// settings, the launch, profile and store the test names.
#pragma once

#include <optional>

#include "core/game.h"

namespace ombrel::testing {

inline Game storeBottleGame(std::optional<LaunchMethod> launch,
                            std::optional<TuningProfile> profile = std::nullopt,
                            std::optional<Store> store = Store::steam) {
  return Game{.id = GameID::steam(1),
              .title = "Game",
              .bottle = BottleID::steam(),
              .launch = std::move(launch),
              .store = store,
              .profile = std::move(profile),
              .mainExe = std::nullopt,
              .processNames = {},
              .state = InstallState::installed(),
              .settings = EffectiveSettings::merge(GameSettings::Defaults()),
              .compat = std::nullopt,
              .steamAppID = std::nullopt,
              .sizeBytes = std::nullopt,
              .origin = Origin::steam,
              .number = std::nullopt,
              .lastPlayedAt = std::nullopt,
              .installDir = std::nullopt,
              .artwork = std::nullopt,
              .inYourGames = true};
}

}  // namespace ombrel::testing
