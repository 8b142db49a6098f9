// Bringing a store's Windows client up in its own bottle to open it, install a game or play
// one: inside the bottle's gate, the session stage decides whether the session is joined,
// restarted or brought up to date, then the last changes a launch needs are made and the
// engine's wine starts with the client's command line. Returns once the client runs.
//
// Every step that reaches outside goes through ClientStartSteps, so the order and the
// decisions are one piece of code whatever fills the steps.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/environment_map.h"
#include "core/game.h"
#include "core/store.h"
#include "core/tuning_profile.h"
#include "launch/processes.h"
#include "launch/session_plan.h"

namespace ombrel {
class Timeline;
}

namespace ombrel::StoreClient {

// What the session stage hands to the launch stage.
struct PreparedSession {
  SessionPlan::Look look;
  Processes::Snapshot snapshot;
  bool clientRunning = false;
  // The engine in use declares "shader-pack-v2".
  bool shaderPackV2 = false;
  std::vector<Game> bottleGames;
  EnvironmentMap environment;
  int dpi = 96;
  Session::Fingerprint current;
  std::optional<Session::Fingerprint> saved;
  SessionPlan plan;
};

inline constexpr std::chrono::seconds startWarmUpLimit{5};
inline constexpr int clientLogRotations = 2;

// When a store-client start runs a warm-up.
bool shouldWarmUp(bool prepare, bool busy, const Game* game, bool install, bool shaderPackV2,
                  const std::function<bool(const Game&)>& usesBottleCache);

// Whether any program the profile names runs in the bottle.
bool profileGameRuns(const TuningProfile& profile, const BottleID& bottle,
                     const Processes::Snapshot& snapshot);

class ClientStartSteps {
 public:
  virtual ~ClientStartSteps() = default;
  // Runs `work` inside the bottle's gate.
  virtual void withBottleGate(Store store, const std::function<void()>& work,
                              std::stop_token stop) = 0;
  virtual PreparedSession prepareSession(Store store, const std::filesystem::path& engine,
                                         const Game* game, std::stop_token stop) = 0;
  // The environment with Direct3D 12 hidden where the bottle's games need it.
  virtual EnvironmentMap withD3D12Override(Store store, const PreparedSession& session) = 0;
  virtual Session::Fingerprint currentFingerprint(const EnvironmentMap& environment,
                                                  const PreparedSession& session) = 0;
  virtual Session::Fingerprint withAppliedRegistry(Store store,
                                                   Session::Fingerprint fingerprint) = 0;
  virtual void rotateClientLog(Store store) = 0;
  virtual void trimClientLog(Store store) = 0;
  virtual void clearInputStatistics(Store store, const EnvironmentMap& environment) = 0;
  virtual void setStoreWindowSize(Store store, const PreparedSession& session) = 0;
  // The game's shader cache folder is its bottle's own.
  virtual bool usesBottleCache(const Game& game, const PreparedSession& session) = 0;
  // Never throws; its result is not used.
  virtual void warmUp(Store store, const Game* game, const PreparedSession& session,
                      std::stop_token stop) = 0;
  virtual void saveSession(Store store, const Session::Fingerprint& fingerprint) = 0;
  virtual void prepareStoreGame(const Game& game, const PreparedSession& session, bool overlay,
                                std::stop_token stop) = 0;
  virtual void fixDisplaySettings(const Game& game) = 0;
  virtual void configureBattlenet(Store store) = 0;
  virtual void launchClient(const std::filesystem::path& wine,
                            const std::vector<std::string>& arguments,
                            const EnvironmentMap& environment, const std::string& log,
                            const std::string& label, bool rotateLargeLog) = 0;
  virtual void clientSpawned(Timeline* timeline) = 0;
};

// A game given with `install` false is a play; no game opens the client.
void start(Store store, const std::filesystem::path& engine, const Game* game, bool install,
           Timeline* timeline, ClientStartSteps& steps, std::stop_token stop = {});

}  // namespace ombrel::StoreClient
