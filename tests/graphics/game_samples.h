// Games for the graphics tests, made from a few facts with everything else at its default.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/game.h"

namespace ombrel::testing {

inline Game sampleGame(std::string id, std::optional<std::string> mainExe,
                       BottleID bottle = BottleID::games(),
                       std::optional<Store> store = std::nullopt) {
  std::vector<std::string> processNames;
  if (mainExe) processNames.push_back(*mainExe);
  return Game{.id = GameID{id},
              .title = id,
              .bottle = std::move(bottle),
              .launch = std::nullopt,
              .store = store,
              .profile = std::nullopt,
              .mainExe = std::move(mainExe),
              .processNames = std::move(processNames),
              .state = InstallState::installed(),
              .settings = EffectiveSettings(),
              .compat = std::nullopt,
              .steamAppID = std::nullopt,
              .sizeBytes = std::nullopt,
              .origin = store ? origin::fromStore(*store) : Origin::added,
              .number = std::nullopt,
              .lastPlayedAt = std::nullopt,
              .installDir = std::nullopt,
              .artwork = std::nullopt,
              .inYourGames = true};
}

// A game of a store's own bottle.
inline Game storeGame(std::string id, std::string mainExe, Store store) {
  return sampleGame(std::move(id), std::move(mainExe), BottleID(store), store);
}

// A compatibility report that Try DirectX 12 starts on for by default: a 64-bit,
// DirectX-12-only program of the current scanner whose only renderer is d3d12.dll.
CompatReport directX12ByDefaultReport();

}  // namespace ombrel::testing
