// What a bottle's environments and profile files need of subsystems that sit above this one:
// the settings compiler and MetalFX rules of the graphics configuration, the saved sessions of
// launching, the tuning sessions of performance capture and the debug-logging plan of
// diagnostics. Each is a small interface here that its own subsystem implements; until one is
// set in, its stand-in adds nothing, which is what a bottle got before that feature existed.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/identifiers.h"
#include "engine/engine_features.h"
#include "platform/power_state.h"

namespace ombrel {

struct Game;
struct Resolution;
enum class ShaderCacheSize;

using EnvironmentMap = std::map<std::string, std::string>;

// The debug-logging presets of diagnostics.
enum class DebugPreset { crashes, graphics, store };

std::string_view rawValue(DebugPreset preset);

namespace debug_preset {
const std::array<DebugPreset, 3>& allCases();
std::optional<DebugPreset> fromRaw(std::string_view text);
}  // namespace debug_preset

// A pending tuning session of performance capture: the game it is for and the folder its
// logs go to. Only the game is read here; the rest is the tuning service's business.
struct TuningSessionPlan {
  GameID game;
  std::filesystem::path folder;

  bool operator==(const TuningSessionPlan&) const = default;
};

// The graphics configuration's settings compiler.
class EngineSettingsCompilerService {
 public:
  // What a graphics-layer profile is composed from.
  struct ProfileRequest {
    std::string base;
    std::vector<Game> games;
    std::int64_t canvasWidth = 0;
    std::int64_t canvasHeight = 0;
    PowerState power;
    EngineFeatures features;
    // Every caller here sets it.
    bool includeDefaults = true;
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
};

// The graphics configuration's MetalFX upscaling rules.
class MetalFXUpscalingService {
 public:
  virtual ~MetalFXUpscalingService() = default;
  virtual bool isActive(const Game& game, const EngineFeatures& features) const = 0;
  // The WINEDLLOVERRIDES text with the MetalFX overrides added.
  virtual std::string withDLLOverrides(const std::string& overrides) const = 0;
};

// The engine's own pipeline cache of the graphics configuration.
class OwnPipelineCacheService {
 public:
  virtual ~OwnPipelineCacheService() = default;
  // Its pipelines folder under the cache folder and its budget.
  virtual EnvironmentMap environment(const std::filesystem::path& cacheFolder,
                                     ShaderCacheSize size) const = 0;
};

// Launching's record of the sessions it started (sessions.json in the data root).
class SessionPlanService {
 public:
  virtual ~SessionPlanService() = default;
  // What was saved for the bottle's running session.
  virtual std::optional<std::map<std::string, std::string>> savedSession(
      const BottleID& bottle, const std::filesystem::path& sessionsFile) const = 0;
  // Whether the saved fingerprint of the variable equals that of the value; nullopt when
  // nothing is saved or the saved map holds no fingerprints.
  virtual std::optional<bool> fingerprintMatches(
      std::string_view variable, std::string_view value,
      const std::optional<std::map<std::string, std::string>>& saved) const = 0;
};

// Performance capture's tuning sessions.
class TuningSessionService {
 public:
  virtual ~TuningSessionService() = default;
  // The pending plan.
  virtual std::optional<TuningSessionPlan> load() const = 0;
  // The engine logging entries of a session in the bottle; empty without a plan.
  virtual EnvironmentMap environment(const std::optional<TuningSessionPlan>& plan,
                                     const BottleID& bottle) const = 0;
  // The entries that send the engine's shader, frame and pipeline-cache logs to the plan's
  // folder.
  virtual EnvironmentMap planEnvironment(const TuningSessionPlan& plan,
                                         const GameID& game) const = 0;
};

// Diagnostics' stored debug-logging plan (debug-logging.json in the data root).
class DebugLoggingPlanService {
 public:
  virtual ~DebugLoggingPlanService() = default;
  // The preset of the active plan; nullopt when there is none.
  virtual std::optional<DebugPreset> activePreset() const = 0;
};

struct BottleServices {
  std::shared_ptr<const EngineSettingsCompilerService> compiler;
  std::shared_ptr<const MetalFXUpscalingService> metalFX;
  std::shared_ptr<const OwnPipelineCacheService> pipelineCache;
  std::shared_ptr<const SessionPlanService> sessions;
  std::shared_ptr<const TuningSessionService> tuning;
  std::shared_ptr<const DebugLoggingPlanService> debugLogging;

  // Every service a stand-in: no entries, no plans, no saved sessions, MetalFX never active,
  // and a profile that is the engine's base text unchanged.
  static BottleServices standIns();

  // What the app uses unless handed other services; standIns() until set. Safe to read
  // from any thread.
  static BottleServices shared();
  // Replaces the shared services; a null member keeps its stand-in.
  static void setShared(BottleServices services);
};

}  // namespace ombrel
