// Starting a game the player added (a direct launch) in its bottle through the engine's
// Windows start command: the bottle's Wine session is joined, restarted with new settings
// or prepared first, then the graphics profile, MetalFX staging, cache folders, per-game
// environment file and shader warm-up, each step noted in the launch
// timeline. Also running other programs in a game's bottle, and stopping a game.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "base/main_queue.h"
#include "base/progress.h"
#include "base/shell.h"
#include "bottles/bottle.h"
#include "bottles/bottle_gate.h"
#include "bottles/registry_apply.h"
#include "bottles/registry_file.h"
#include "core/game.h"
#include "core/game_library.h"
#include "core/preferences.h"
#include "engine/engine_features.h"
#include "launch/launch_control.h"
#include "launch/launch_seams.h"
#include "launch/processes.h"
#include "launch/session_plan.h"
#include "launch/timeline.h"

namespace ombrel {

// The engine folder and its features, which travel together through a start.
struct RunPair {
  std::filesystem::path engine;
  EngineFeatures features;
};

// Everything a start does outside itself. live() is the app's; tests swap single steps.
struct LaunchWorld {
  using Environment = std::map<std::string, std::string>;

  std::shared_ptr<BottleGate> gate;
  // Where the graphics profile is written; run inline when absent.
  std::shared_ptr<MainQueue> mainQueue;
  std::shared_ptr<const StoreClientHooks> stores;
  std::shared_ptr<const CompatArguments> compat;

  std::function<Processes::Snapshot(const GameLibrary&)> snapshot;
  std::function<std::pair<SessionPlan::Look, Processes::Snapshot>(
      const Bottle&, const std::optional<Store>&, const std::filesystem::path&, const GameLibrary&,
      std::stop_token)>
      look;
  std::function<bool(const Bottle&)> serverRunning;
  std::function<std::optional<std::filesystem::path>(const Bottle&)> serverProcess;
  std::function<bool(const Bottle&)> isReady;
  std::function<void(const Bottle&, const std::filesystem::path&, const Preferences&,
                     const ProgressCallback&, std::stop_token)>
      prepareBottle;
  std::function<EngineFeatures(const std::filesystem::path&)> features;
  std::function<Environment(const Bottle&, const std::filesystem::path&, const Preferences&)>
      bottleEnvironment;
  std::function<Environment(const Bottle&, const std::filesystem::path&, const Preferences&,
                            const Game&)>
      launchEnvironment;
  std::function<RegistryFile(const Bottle&, const std::vector<Game>&, const EngineFeatures&,
                             const Preferences&)>
      registryFile;
  std::function<RegistryFile(const Bottle&, const std::vector<Game>&, const EngineFeatures&,
                             const Preferences&)>
      liveRegistryFile;
  std::function<int(const Bottle&, const Preferences&, const EngineFeatures&)> logPixels;
  std::function<std::string()> displayText;
  // True when the session ended without a forced end.
  std::function<bool(const Bottle&, const std::filesystem::path&, const Preferences&,
                     std::stop_token)>
      stopBottle;
  std::function<void(const Bottle&, const std::filesystem::path&, const Preferences&,
                     const ProgressCallback&, std::stop_token)>
      refreshWindowsFiles;
  std::function<Registry::Outcome(const RegistryFile&, const Bottle&, const std::filesystem::path&,
                                  const Preferences&, std::stop_token)>
      applyRegistry;
  std::function<std::vector<RegistryFile::Entry>(const Bottle&)> appliedEntries;
  std::function<void(const RegistryFile&, const Bottle&, const std::filesystem::path&,
                     const Preferences&, std::stop_token)>
      applyLiveRegistry;
  std::function<void(const Bottle&, const std::filesystem::path&, const Preferences&,
                     std::stop_token)>
      applyLogPixels;
  std::function<void(const RunPair&, const Preferences&, const std::vector<Game>&, const BottleID&)>
      updateGraphicsProfile;
  // The MetalFX step: the game, the run pair, whether the bottle is busy and in use.
  std::function<void(const Game&, const RunPair&, bool, bool, const Bottle&)> metalFX;
  std::function<bool(const Bottle&)> metalFXStaged;
  // Logs what Game Mode the game gets from the environment it starts with.
  std::function<void(const Game&, const std::map<std::string, std::string>&)> noteGameMode;
  std::function<Process(const std::filesystem::path&, const Shell::Options&, const std::string&,
                        const Shell::LaunchOptions&)>
      spawn;
  std::function<std::filesystem::path()> sessionsFile;

  static LaunchWorld live();
};

namespace DirectLauncher {

inline constexpr std::chrono::seconds warmUpStopWait{5};
inline constexpr std::chrono::seconds sessionGrace{3};
inline constexpr std::chrono::seconds defaultStopLimit{15};
inline constexpr int launchLogCopies = 2;

// "games/<slug>-<suffix>.log".
std::string gameLogPath(const Game& game, std::string_view suffix);

// Starts the game; returns once the engine's start command was spawned. Throws OmbrelError,
// the steps' own errors and CancellationError.
void start(const Game& game, const GameLibrary& library, const std::filesystem::path& engine,
           const Preferences& preferences, Timeline* timeline, LaunchControl* control,
           const ProgressCallback& progress, std::stop_token stop = {},
           const LaunchWorld& world = LaunchWorld::live());

// The per-game preparation of a game its store client is about to start, in a session the
// caller has joined or prepared: MetalFX, cache folders, the per-game
// environment file and the shader warm-up; no start command.
void prepareStoreLaunch(const Game& game, const RunPair& run, LaunchControl* control,
                        Timeline* timeline, bool hudInSession, ShaderCacheSize cacheSize,
                        const GameLibrary& library, bool clientRunning, std::stop_token stop = {},
                        const LaunchWorld& world = LaunchWorld::live());

std::filesystem::path resolveProgram(const HostPath& path, const BottleID& bottle);
// The working folder: the launch's own when it exists, else the program's folder.
std::filesystem::path workingDirectory(const DirectLaunch& launch, const BottleID& bottle,
                                       const std::filesystem::path& program);
// Creates the cache and statistics folders the environment names, those under the data root
// only: a folder elsewhere (a player's own value) is left to the game.
void prepareFolders(const std::map<std::string, std::string>& environment);
void prepareCacheFolders(const std::filesystem::path& cacheFolder);
void writeGameEnvironment(const Game& game, const std::optional<std::filesystem::path>& cacheFolder,
                          bool hudInSession, const EngineFeatures& features,
                          ShaderCacheSize cacheSize);
// The game's own arguments, the player's split text, then the compatibility arguments.
std::vector<std::string> gameArguments(const Game& game, const DirectLaunch& launch,
                                       const std::filesystem::path& program,
                                       const EngineFeatures& features,
                                       const CompatArguments& compat);

// The bottle session before a start; sets the run pair's engine and returns its features.
EngineFeatures prepareSession(RunPair& run, const Bottle& bottle, const GameLibrary& library,
                              const std::filesystem::path& engine, const Preferences& preferences,
                              Timeline* timeline, LaunchControl* control,
                              const ProgressCallback& progress, std::stop_token stop,
                              const LaunchWorld& world);
RegistryFile applyRegistry(const RegistryFile& file, const Bottle& bottle,
                           const std::filesystem::path& engine, const Preferences& preferences,
                           std::stop_token stop, const LaunchWorld& world);
void applyLiveRegistry(const RegistryFile& file, const Bottle& bottle,
                       const std::filesystem::path& engine, const Preferences& preferences,
                       std::stop_token stop, const LaunchWorld& world);
// Removes the bottle's input statistics from the folder the environment names when it lies
// under the data root, else from the logs' "input" folder.
void clearInputStats(const BottleID& bottle, const std::map<std::string, std::string>& environment);

// Logs what Game Mode a game the app starts itself gets with `environment`: "gamemode"
// "preloaded" when its processes load GameMode's library, else "not-in-effect" with the
// reason. Nothing for a game with Game Mode off. GameMode's libraries are looked for below
// `root`.
void noteGameMode(const Game& game, const std::map<std::string, std::string>& environment,
                  const std::filesystem::path& root = "/");
bool isThirtyTwoBit(std::string_view program, const Game& game);
std::optional<std::filesystem::path> findProgram(std::string_view name,
                                                 const std::filesystem::path& folder);

// Runs another Windows program in the game's bottle. Takes no bottle gate: a caller that may
// trigger the bottle's first setup holds the gate itself.
std::unique_ptr<RunningProgram> runProgram(const std::filesystem::path& program,
                                           const std::vector<std::string>& arguments,
                                           const Game& game, const GameLibrary& library,
                                           const std::filesystem::path& engine,
                                           const Preferences& preferences,
                                           std::stop_token stop = {},
                                           const LaunchWorld& world = LaunchWorld::live());

// Asks the game's programs to close; without a library, one that holds only this game.
bool stop(const Game& game, const std::optional<GameLibrary>& library,
          const std::filesystem::path& engine, const Preferences& preferences,
          std::chrono::milliseconds limit = defaultStopLimit, std::stop_token stop = {});

}  // namespace DirectLauncher

}  // namespace ombrel
