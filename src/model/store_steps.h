// What setting up, opening and installing through a store client do outside the model: the
// installer pin, the store bottle's facts, its first setup, the client's installation and
// start, stopping the bottle and bringing windows to the front. live() is the app's; tests
// replace single steps.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "base/progress.h"
#include "core/game.h"
#include "core/game_library.h"
#include "core/identifiers.h"
#include "core/preferences.h"
#include "core/store.h"
#include "stores/installer_run.h"

namespace ombrel {

struct StoreSteps {
  // A pinned signer or a non-empty set of digests vouches for the store's installer.
  std::function<bool(Store)> installerCanBeVerified;
  std::function<bool(Store)> hasClient;
  std::function<bool(Store)> bottleIsReady;
  std::function<void(Store, const std::filesystem::path& engine, const Preferences&,
                     const ProgressCallback&, std::stop_token)>
      prepareBottle;
  std::function<void(Store, const std::filesystem::path& engine, const Preferences&,
                     const StoreClient::Progress&, const StoreClient::WaitingForPlayer&,
                     std::stop_token)>
      installClient;
  // Brings the client up: to open it (no game), to install the game, or to start it.
  std::function<void(Store, const std::filesystem::path& engine, const Preferences&,
                     const GameLibrary&, const Game* game, bool install, const ProgressCallback&,
                     std::stop_token)>
      startClient;
  std::function<void(Store, const std::filesystem::path& engine, const Preferences&,
                     std::stop_token)>
      stopBottle;
  // False when the process has no window on screen.
  std::function<bool(pid_t)> activateWindow;
  // The engine's programs of that name in the bottle, from the process table.
  std::function<std::vector<pid_t>(std::string_view program, const BottleID& bottle)> pids;

  static StoreSteps live();
};

}  // namespace ombrel
