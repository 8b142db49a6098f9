// What is measured around a play for its logged record: the display at the start (main
// thread), the store, its client, the game's build, the redistributables, the system build and
// the power state (any thread), and the game's program stamp at the end (any thread).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/store.h"
#include "model/ports/run_reports.h"
#include "platform/power_state.h"

namespace ombrel {

struct RunProbe {
  std::function<RunExtras(const RunContext&)> started;
  std::function<RunExtras(const RunContext&)> files;
  std::function<std::optional<ProgramStamps::Stamp>(const std::string&)> program;

  // What the live probe reads; each has the app's own source by default.
  struct Sources {
    // The main display now; main thread only. None without a screen.
    std::function<std::optional<RunDisplay>()> display{};
    std::function<PowerState()> power = PowerState::current;
    std::function<std::string()> systemBuild{};
  };

  // The live probe over the data root's files.
  static RunProbe live(Sources sources);

  // The game's store from its id: the prefix before the first ":" ("steam", "bnet",
  // "bnet-cn", "user" for none, else a store's raw text), or the tuning profile's home store
  // for an id without one.
  static std::optional<Store> store(const std::string& gameID);
};

// A power state as a play's record keeps it.
RunPower runPower(const PowerState& state);

// The build Steam records for an app in a bottle: the first non-empty build id of the app's
// manifest in the bottle's Steam libraries, in their order.
std::optional<std::string> steamBuildID(std::int64_t appID, const std::filesystem::path& bottle);

}  // namespace ombrel
