// A game of the Steam bottle as the store-client tests hand it around: installed, default
// settings, the launch, profile and store the test names.
#pragma once

#include <optional>
#include <utility>

#include "core/game.h"
#include "support/game_builder.h"

namespace ombrel::testing {

inline Game storeBottleGame(std::optional<LaunchMethod> launch,
                            std::optional<TuningProfile> profile = std::nullopt,
                            std::optional<Store> store = Store::steam) {
  return gameWith({.id = GameID::steam(1),
                   .title = "Game",
                   .bottle = BottleID::steam(),
                   .launch = std::move(launch),
                   .store = store,
                   .profile = std::move(profile),
                   .origin = Origin::steam});
}

}  // namespace ombrel::testing
