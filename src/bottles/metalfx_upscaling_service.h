// The graphics configuration's MetalFX upscaling rules, as a game's launch environment
// calls on them. The graphics subsystem implements them; until the app sets its own, the
// stand-in never finds MetalFX active.
#pragma once

#include <memory>
#include <string>

#include "engine/engine_features.h"
#include "platform/shared.h"

namespace ombrel {

struct Game;

class MetalFXUpscalingService {
 public:
  virtual ~MetalFXUpscalingService() = default;
  virtual bool isActive(const Game& game, const EngineFeatures& features) const = 0;
  // The WINEDLLOVERRIDES text with the MetalFX overrides added.
  virtual std::string withDLLOverrides(const std::string& overrides) const = 0;

  // The app's rules; the stand-in until the app sets its own.
  static std::shared_ptr<const MetalFXUpscalingService> shared();
  static Shared<const MetalFXUpscalingService>& sharedHolder();
};

}  // namespace ombrel
