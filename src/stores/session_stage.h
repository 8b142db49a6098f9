// The first stage of a store-client start: the bottle's Wine session is joined, restarted
// for new settings, or left running while the bottle is brought up to date. The decision is
// the session plan's; every step that reaches outside goes through SessionStageSteps.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/game.h"
#include "core/store.h"
#include "stores/client_start.h"

namespace ombrel::StoreClient {

class SessionStageSteps {
 public:
  virtual ~SessionStageSteps() = default;
  virtual std::vector<Game> bottleGames(Store store) = 0;
  // Background shader preparation gives way; waits at most 5 seconds.
  virtual void stopBackgroundWarmUps(std::stop_token stop) = 0;
  virtual std::pair<SessionPlan::Look, Processes::Snapshot> look(
      Store store, const std::filesystem::path& engine, std::stop_token stop) = 0;
  // The timeline's engine entry and the launch control's session.
  virtual void noteLook(const SessionPlan::Look& look) = 0;
  virtual bool shaderPackV2(const std::filesystem::path& engine) = 0;
  virtual EnvironmentMap playEnvironment(const std::filesystem::path& engine,
                                         const std::vector<Game>& games) = 0;
  virtual void createFolders(const EnvironmentMap& environment) = 0;
  virtual void updateDXMTProfile(const std::filesystem::path& engine) = 0;
  virtual int dpi(const std::filesystem::path& engine) = 0;
  // The bottle's compiled registry values and the fingerprint they give with the rest.
  virtual Session::Fingerprint currentFingerprint(const EnvironmentMap& environment, int dpi,
                                                  const std::filesystem::path& engine,
                                                  const std::vector<Game>& games) = 0;
  virtual std::optional<Session::Fingerprint> savedSession(Store store) = 0;
  virtual void recordSession(bool stop, const std::optional<Session::Fingerprint>& saved,
                             const Session::Fingerprint& current) = 0;
  virtual Processes::Snapshot freshSnapshot() = 0;
  virtual std::optional<std::string> startedMeanwhile(const Processes::Snapshot& snapshot,
                                                      bool leftover) = 0;
  virtual bool serverRunning(Store store) = 0;
  virtual std::filesystem::path stopEngine(const Processes::Snapshot& lookSnapshot,
                                           const std::filesystem::path& fallback) = 0;
  // True when the session ended without a forced end.
  virtual bool stopSession(const std::filesystem::path& engine, std::stop_token stop) = 0;
  virtual void recordStoreStopped(bool graceful) = 0;
  virtual void refreshWindowsFiles(const std::filesystem::path& engine, std::stop_token stop) = 0;
  // Both registry imports; their failures are logged where they happen.
  virtual void importRegistry(const std::filesystem::path& engine, std::stop_token stop) = 0;
};

// "Restarting " + the store's title + " with your new settings".
std::string restartText(Store store);

PreparedSession prepareSession(Store store, const std::filesystem::path& engine, const Game* game,
                               bool install,
                               const std::function<void(const std::string&)>& progress,
                               SessionStageSteps& steps, std::stop_token stop = {});

}  // namespace ombrel::StoreClient
