// Asking a running game's Windows programs to close, one program name at a time. A name that
// another process of the bottle shares (another game, a store client, a program the
// snapshot doesn't count as the game's) is held: the close request would reach it too.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/game_library.h"
#include "core/preferences.h"
#include "launch/launch_seams.h"
#include "launch/processes.h"
#include "platform/monotonic_clocks.h"

namespace ombrel::GameStop {

struct Plan {
  std::vector<pid_t> running;
  std::vector<std::string> ask;
  std::vector<std::string> held;

  bool operator==(const Plan&) const = default;
};

Plan plan(const Game& game, const Processes::Snapshot& snapshot);

struct Tools {
  std::function<Processes::Snapshot(const GameLibrary&)> snapshot;
  std::shared_ptr<const StoreClientHooks> stores;
  // Time on a clock that goes on while the machine sleeps.
  std::function<std::chrono::nanoseconds()> now;

  static Tools live();
};

// True when the game still runs after everything askable was asked; false once none of its
// processes runs. A close request's error (a cancellation above all) passes on.
bool stop(const Game& game, const GameLibrary& library, const std::filesystem::path& engine,
          const Preferences& preferences, std::chrono::milliseconds limit,
          std::stop_token stop = {}, const Tools& tools = Tools::live());

}  // namespace ombrel::GameStop
