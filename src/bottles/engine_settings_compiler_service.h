// The graphics configuration's settings compiler, as a bottle's environments and profile
// files call on it. The graphics subsystem implements it; until the app sets one, the
// stand-in adds no entries and leaves the engine's profile text as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bottles/environment_map.h"
#include "engine/engine_features.h"
#include "platform/power_state.h"
#include "platform/shared.h"

namespace ombrel {

struct Game;
struct Resolution;

class EngineSettingsCompilerService {
 public:
  // What a graphics-layer profile is composed from.
  struct ProfileRequest {
    std::string base;
    // In library order; the first game that claims a section wins.
    std::vector<Game> games;
    std::int64_t canvasWidth = 0;
    std::int64_t canvasHeight = 0;
    PowerState power;
    EngineFeatures features;
    // Every caller here sets it.
    bool includeDefaults = true;
    // Empty: a canvas keeps the size asked for.
    std::function<Resolution(std::int64_t width, std::int64_t height)> fit;
  };

  virtual ~EngineSettingsCompilerService() = default;
  // The entries a store bottle's games need in its client's environment (mouse-look, DLL
  // overrides, game mode, canvas modes).
  virtual EnvironmentMap storeEnvironment(const std::vector<Game>& games,
                                          const EngineFeatures& features) const = 0;
  // The same without the canvas modes, for a game started directly.
  virtual EnvironmentMap gamesEnvironment(const std::vector<Game>& games,
                                          const EngineFeatures& features) const = 0;
  // One game's compiled entries.
  virtual EnvironmentMap environment(const Game& game) const = 0;
  // The complete profile text.
  virtual std::string profileLines(const ProfileRequest& request) const = 0;

  // The app's compiler; the stand-in until the app sets its own.
  static std::shared_ptr<const EngineSettingsCompilerService> shared();
  static Shared<const EngineSettingsCompilerService>& sharedHolder();
};

}  // namespace ombrel
