/*
 * Reads the engine's features from its folder on each call, so the answer follows the engine
 * passed in.
 */
#include "bottles/bottle_seam_adapter.h"

#include "engine/engine_features.h"

namespace ombrel {

int BottleSeamAdapter::storeLogPixels(const Preferences& preferences,
                                      const std::filesystem::path& engine) const {
  return bottle_.storeLogPixels(preferences, EngineFeatures::read(engine));
}

}  // namespace ombrel
