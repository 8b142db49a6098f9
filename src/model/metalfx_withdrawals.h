// After a rebuild of the library, which programs lost the last game that kept MetalFX
// upscaling on for them, per bottle, so their settings can be taken out of its profile.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/game_library.h"
#include "engine/engine_features.h"

namespace ombrel::ModelMetalFX {

// Whether MetalFX upscaling applies to the game among the games.
using Applies = std::function<bool(const Game&, const std::vector<Game>&)>;

// Bottle id to the program names, spelled as first stored, in the order found.
std::map<std::string, std::vector<std::string>> withdrawals(const std::vector<Game>& previous,
                                                            const GameLibrary& library,
                                                            const EngineFeatures& features,
                                                            const Applies& applies = {});

}  // namespace ombrel::ModelMetalFX
