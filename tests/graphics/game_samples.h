// Games for the graphics tests, made from a few facts with everything else at its default.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/game.h"
#include "support/game_builder.h"

namespace ombrel::testing {

inline Game sampleGame(std::string id, std::optional<std::string> mainExe,
                       BottleID bottle = BottleID::games(),
                       std::optional<Store> store = std::nullopt) {
  std::vector<std::string> processNames;
  if (mainExe) processNames.push_back(*mainExe);
  return gameWith({.id = GameID{id},
                   .bottle = std::move(bottle),
                   .store = store,
                   .mainExe = std::move(mainExe),
                   .processNames = std::move(processNames),
                   .settings = EffectiveSettings(),
                   .origin = store ? origin::fromStore(*store) : Origin::added});
}

// A game of a store's own bottle.
inline Game storeGame(std::string id, std::string mainExe, Store store) {
  return sampleGame(std::move(id), std::move(mainExe), BottleID(store), store);
}

// A compatibility report that Try DirectX 12 starts on for by default: a 64-bit,
// DirectX-12-only program of the current scanner whose only renderer is d3d12.dll.
CompatReport directX12ByDefaultReport();

}  // namespace ombrel::testing
