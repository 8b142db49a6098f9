// A store-client start with its steps done for real, and the entry the app calls: the
// bottle's gate, the live session stage, the launch environment and fingerprint, the client
// log, the store window size, the warm-up, the store game's preparation, the display fix,
// Battle.net's configuration and the engine's wine started with the client's command line.
#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/progress.h"
#include "core/game.h"
#include "core/game_library.h"
#include "core/preferences.h"
#include "core/store.h"
#include "launch/direct_launcher.h"
#include "stores/client_start.h"
#include "stores/session_stage_live.h"

namespace ombrel::StoreClient {

// "<raw value>-shader-warmup.log".
std::string warmUpLogName(Store store);

// The size the display fix writes: the stored full-screen size fitted to the main display,
// then the game's own canvas and upscaling as the graphics configuration works them out.
Resolution displayFixSize(const Game& game, const Preferences& preferences,
                          const EngineFeatures& features,
                          const std::function<Resolution(std::int64_t, std::int64_t)>& fit);

class LiveClientStart final : public ClientStartSteps {
 public:
  explicit LiveClientStart(LiveStart& start) : start_(start) {}

  void withBottleGate(Store store, const std::function<void()>& work,
                      std::stop_token stop) override;
  PreparedSession prepareSession(Store store, const std::filesystem::path& engine, const Game* game,
                                 std::stop_token stop) override;
  EnvironmentMap withD3D12Override(Store store, const PreparedSession& session) override;
  Session::Fingerprint currentFingerprint(const EnvironmentMap& environment,
                                          const PreparedSession& session) override;
  Session::Fingerprint withAppliedRegistry(Store store, Session::Fingerprint fingerprint) override;
  void rotateClientLog(Store store) override;
  void trimClientLog(Store store) override;
  void clearInputStatistics(Store store, const EnvironmentMap& environment) override;
  void setStoreWindowSize(Store store, const PreparedSession& session) override;
  bool usesBottleCache(const Game& game, const PreparedSession& session) override;
  void warmUp(Store store, const Game* game, const PreparedSession& session,
              std::stop_token stop) override;
  void saveSession(Store store, const Session::Fingerprint& fingerprint) override;
  void prepareStoreGame(const Game& game, const PreparedSession& session, bool overlay,
                        std::stop_token stop) override;
  void fixDisplaySettings(const Game& game) override;
  void configureBattlenet(Store store) override;
  void launchClient(const std::filesystem::path& wine, const std::vector<std::string>& arguments,
                    const EnvironmentMap& environment, const std::string& log,
                    const std::string& label, bool rotateLargeLog) override;
  void clientSpawned(Timeline* timeline) override;

 private:
  LiveStart& start_;
};

// Brings the store's client up in its own bottle: to open it (no game), to install the game
// (`install`) or to start it. Returns once the client's process runs. Throws the first
// failure of a step (OmbrelError, the file system's errors, the spawn's std::system_error)
// and CancellationError.
void start(Store store, const std::filesystem::path& engine, const Preferences& preferences,
           const GameLibrary& library, const Game* game, bool install, Timeline* timeline,
           LaunchControl* control, const ProgressCallback& progress, std::stop_token stop = {},
           const LaunchWorld& world = LaunchWorld::live());

}  // namespace ombrel::StoreClient
