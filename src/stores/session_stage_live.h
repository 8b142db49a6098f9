// The session stage of a store-client start with its steps done for real: the library's
// games and processes, the session plan's look and record, the bottle's play environment,
// graphics profile, facts and registry, its Wine session stopped and its Windows files
// refreshed. What the stage learns that the launch stage needs too (the engine's features,
// the compiled and the applied registry) stays in the LiveStart both stages share.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "base/progress.h"
#include "bottles/registry_file.h"
#include "core/game_library.h"
#include "core/preferences.h"
#include "engine/engine_features.h"
#include "launch/direct_launcher.h"
#include "stores/session_stage.h"
#include "stores/shader_warm_up.h"

namespace ombrel::StoreClient {

// One start's inputs and what its stages hand each other. Lives for one start only.
struct LiveStart {
  Store store = Store::steam;
  bool install = false;
  const Preferences& preferences;
  const GameLibrary& library;
  Timeline* timeline = nullptr;
  LaunchControl* control = nullptr;
  ProgressCallback progress;
  std::stop_token stop;
  const LaunchWorld& world;
  std::filesystem::path helper = pipelineHelper();

  EngineFeatures features = {};
  RegistryFile registry = {};
  // As the bottle import applied it.
  RegistryFile applied = {};
};

class LiveSessionStage final : public SessionStageSteps {
 public:
  explicit LiveSessionStage(LiveStart& start) : start_(start) {}

  std::vector<Game> bottleGames(Store store) override;
  void stopBackgroundWarmUps(std::stop_token stop) override;
  std::pair<SessionPlan::Look, Processes::Snapshot> look(Store store,
                                                         const std::filesystem::path& engine,
                                                         std::stop_token stop) override;
  void noteLook(const SessionPlan::Look& look) override;
  bool shaderPackV2(const std::filesystem::path& engine) override;
  EnvironmentMap playEnvironment(const std::filesystem::path& engine,
                                 const std::vector<Game>& games) override;
  void createFolders(const EnvironmentMap& environment) override;
  void updateDXMTProfile(const std::filesystem::path& engine) override;
  int dpi(const std::filesystem::path& engine) override;
  Session::Fingerprint currentFingerprint(const EnvironmentMap& environment, int dpi,
                                          const std::filesystem::path& engine,
                                          const std::vector<Game>& games) override;
  std::optional<Session::Fingerprint> savedSession(Store store) override;
  void recordSession(bool stop, const std::optional<Session::Fingerprint>& saved,
                     const Session::Fingerprint& current) override;
  Processes::Snapshot freshSnapshot() override;
  std::optional<std::string> startedMeanwhile(const Processes::Snapshot& snapshot,
                                              bool leftover) override;
  bool serverRunning(Store store) override;
  std::filesystem::path stopEngine(const Processes::Snapshot& lookSnapshot,
                                   const std::filesystem::path& fallback) override;
  bool stopSession(const std::filesystem::path& engine, std::stop_token stop) override;
  void recordStoreStopped(bool graceful) override;
  void refreshWindowsFiles(const std::filesystem::path& engine, std::stop_token stop) override;
  void importRegistry(const std::filesystem::path& engine, std::stop_token stop) override;

 private:
  LiveStart& start_;
};

}  // namespace ombrel::StoreClient
