// One Wine prefix as a value: which bottle it is, where its folders are, what it is called,
// whether its first setup finished and whether a Wine server serves it. It holds no open
// resources; make and copy it freely. The environments of its Windows programs are further
// operations of the same value (bottle_environment.cpp, engine_tuning_environment.cpp).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment_map.h"
#include "bottles/bottle_services.h"
#include "core/identifiers.h"
#include "core/store.h"

namespace ombrel {

struct Game;
struct Preferences;
class EngineFeatures;
enum class ShaderCacheSize;

// Callers compare bottles by id; the value has no equality of its own.
struct Bottle {
  // Complete environments: a program started with one gets exactly this map.
  using Environment = EnvironmentMap;

  // Written by first setup once it finished; the bottle is ready from then on.
  static constexpr std::string_view readyMarkerName = "ombrel-ready";
  // Written before first setup starts and removed once the ready marker is written, so a
  // setup that failed or was cut off half-way is never taken for a finished one.
  static constexpr std::string_view setupMarkerName = "ombrel-setup-in-progress";
  // What Debian's Wine writes into the prefix: the name of the folder under TMPDIR that holds
  // the server's lock and socket.
  static constexpr std::string_view serverFolderNoteName = "wineserver";

  BottleID id;
  // The controller-mapping list handed to the bottle's programs; the app's own list
  // ("gamecontrollerdb.txt" in its resources) unless replaced, absent when the app has none.
  std::optional<std::filesystem::path> controllerList;

  explicit Bottle(BottleID bottle);
  explicit Bottle(Store store);

  // The store whose own bottle this is; nullopt for the shared games bottle and the
  // "import-", "launcher-" and "game-" bottles.
  std::optional<Store> store() const { return id.store(); }
  // <data root>/bottles/<id>, the WINEPREFIX.
  std::filesystem::path prefix() const;
  // <data root>/stores/<id>/cache, the graphics layer's shader cache of a store bottle.
  std::filesystem::path shaderCacheFolder() const;
  // The store's title for a store bottle, "Windows games" for the shared games bottle,
  // otherwise the id.
  std::string displayName() const;

  // Whether first setup finished: the ready marker is there; or, for a bottle set up before
  // the marker existed (no setup in progress), its user.reg holds "RetinaMode"="Y".
  bool isReady() const;
  // For a store bottle, whether the store's client program is in the prefix.
  bool hasStoreClient() const;

  std::filesystem::path readyMarker() const;
  std::filesystem::path setupMarker() const;
  // First setup's bookkeeping. markSetupInProgress() makes the prefix folder when needed and
  // writes the setup marker; markReady() writes the ready marker and then removes the setup
  // marker. Both throw std::filesystem::filesystem_error on failure, so a setup never goes
  // on, or reports success, without its marker. clearSetupInProgress() removes the setup
  // marker alone (throws likewise; a missing marker is no failure).
  void markSetupInProgress() const;
  void markReady() const;
  void clearSetupInProgress() const;

  // The lock file of the Wine server that serves the prefix; nullopt when the prefix can't
  // be examined. Debian's Wine keeps the server folder under TMPDIR (which the bottle's
  // programs get as <data root>/tmp) in a folder it names in the prefix's "wineserver"
  // file; without that file the engine's fixed "/tmp/.wine-<uid>/…" form applies.
  std::optional<std::filesystem::path> serverLockPath() const;
  // A process holds the lock in the lock file.
  bool serverRunning() const;
  // The engine folder (<data root>/runtimes/<version>) whose Wine server serves the bottle
  // now; nullopt when none runs, its program can't be read or lies outside the runtimes
  // folder.
  std::optional<std::filesystem::path> serverProcess() const;

  // The engine folder holding a program: <data root>/runtimes/<version> when the program
  // path (links resolved) lies inside the runtimes folder; nullopt otherwise.
  static std::optional<std::filesystem::path> engineFolder(const std::filesystem::path& program);

  // Environments (bottle_environment.cpp). None fails: a missing input adds nothing. The
  // services are the caller's to name: BottleServices::fromShared() for the app's.

  // The layer every program of the bottle shares.
  Environment baseEnvironment(const std::filesystem::path& engine,
                              const EngineFeatures& features) const;
  // With the features the engine folder declares.
  Environment baseEnvironment(const std::filesystem::path& engine) const;
  // For a tool or installer: a store bottle's play environment with its catalog games and
  // the pending tuning plan; for other bottles the base layer, the base DLL overrides with
  // the menu builder off, the debug layer and the latency set.
  Environment environment(const std::filesystem::path& engine, const Preferences& preferences,
                          const BottleServices& services) const;
  // For a store client and the games it starts.
  Environment playEnvironment(const std::filesystem::path& engine, const Preferences& preferences,
                              const std::vector<Game>& games,
                              const std::optional<TuningSessionPlan>& plan,
                              const BottleServices& services) const;
  // With the pending tuning plan.
  Environment playEnvironment(const std::filesystem::path& engine, const Preferences& preferences,
                              const std::vector<Game>& games, const BottleServices& services) const;
  // For a game started directly. Never adds "winemenubuilder.exe=d".
  Environment launchEnvironment(const std::filesystem::path& engine, const Preferences& preferences,
                                const Game& game, const std::optional<TuningSessionPlan>& plan,
                                const BottleServices& services) const;
  // With the pending tuning plan.
  Environment launchEnvironment(const std::filesystem::path& engine, const Preferences& preferences,
                                const Game& game, const BottleServices& services) const;
  // Empty with debug logging off; otherwise the entries of the stored plan's preset, or of
  // crashes when there is no plan.
  static Environment debugEnvironment(const Preferences& preferences,
                                      const BottleServices& services);
  static Environment debugEntries(DebugPreset preset);
  // One game per catalog profile that names a home store, in catalog order.
  static std::vector<Game> catalogGames(const Preferences& preferences);
  // The store text size: 96 or 192.
  int storeLogPixels(const Preferences& preferences, const EngineFeatures& features) const;
  // Whether the running session was started with other debug channels than the default;
  // nullopt when no server runs or nothing comparable was saved.
  std::optional<bool> sessionHasDebugLogging(const BottleServices& services) const;
  // The same with the app's services: whether the bottle's running Wine session writes
  // debug logs. Reads files and a file lock only; reports no failure.
  std::optional<bool> sessionLogs() const;
  // For each store whose own bottle runs a Wine session with a saved environment, whether
  // that session writes debug logs; the other stores are left out.
  static std::map<Store, bool> storeSessionLogs();

  // Tuning and cache sets (engine_tuning_environment.cpp).

  // The engine's latency tuning, the same map on every call.
  static const Environment& latencyEnvironment();
  // The graphics layer's shader and pipeline cache and Mesa's shader cache in the folder,
  // Mesa's within the size's budget.
  static Environment cacheEnvironment(const std::filesystem::path& folder,
                                      const EngineFeatures& features, ShaderCacheSize size,
                                      const BottleServices& services);
  // DXMT_FRAME_SUMMARY_DIR for engines that declare "frame-summary"; empty otherwise.
  static Environment frameSummaryEnvironment(const EngineFeatures& features);
  // The app's own process environment, read at the call.
  static Environment appEnvironment();
};

// The process that holds the Wine server's write lock in the file; nullopt when nobody does
// or the file can't be opened. The file is only asked about, never locked or written.
std::optional<pid_t> wineserverLockHolder(const std::filesystem::path& path);

}  // namespace ombrel
