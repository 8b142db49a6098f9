// What clearing a store's shader caches calls: the clear itself and the wait before a
// leftover Wine session is looked at again.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/identifiers.h"

namespace ombrel {

class AppModel;

struct ShaderClearingServices {
  std::function<void(const BottleID& bottle, const std::vector<Game>& games)> clear;
  std::chrono::milliseconds settleWait{3000};

  static ShaderClearingServices live();
};

// Empties the shader caches of the bottle's games and of the bottle's store cache, each held
// as the app's own folder, then the GPU caches the games' programs leave outside. Throws
// OmbrelError "The shaders couldn’t be cleared…" (a linked cache among the reasons).
void clearShaderCaches(const BottleID& bottle, const std::vector<Game>& games);

// On a worker: returns once the model's work under `key` (a stopped shader preparation)
// has ended. Throws CancellationError when the model goes or the stop comes first.
void waitUntilWorkEnds(const std::weak_ptr<AppModel>& model, std::stop_token stop,
                       const std::string& key);

}  // namespace ombrel
