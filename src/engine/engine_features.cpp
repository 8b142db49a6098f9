#include "engine/engine_features.h"

#include "engine/runtime_manifest.h"

namespace ombrel {

EngineFeatures EngineFeatures::read(const std::filesystem::path& engine) {
  return EngineFeatures(RuntimeManifest::features(engine));
}

}  // namespace ombrel
