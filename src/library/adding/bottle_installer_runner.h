// The installer runner of adding games: the installer starts in the bottle as the add-game
// flow starts one, and the installer watch follows it and the workers it left until they
// have been gone for the run's settle time, within the run's limit.
#pragma once

#include <filesystem>
#include <stop_token>
#include <utility>

#include "bottles/installer_runner.h"
#include "library/adding/installer_run.h"
#include "library/adding/installer_watch.h"
#include "platform/clock.h"

namespace ombrel {

class BottleInstallerRunner final : public InstallerRunner {
 public:
  struct Seams {
    // The environment and the programs already running; the bottle's own and the live
    // process list when empty.
    AddGame::InstallerStart start;
    // The process list, window activation and forced end; each run sets limit and grace.
    // No window is brought forward for these installs.
    AddGame::InstallerWatch watch = AddGame::InstallerWatch::live(AddGame::WindowFront::leave);
    Clock* clock = &Clock::system();
  };

  BottleInstallerRunner() = default;
  explicit BottleInstallerRunner(Seams seams) : seams_(std::move(seams)) {}

  void run(const Run& run, const Bottle& bottle, const std::filesystem::path& engine,
           const Preferences& preferences, std::stop_token stop) const override;

 private:
  Seams seams_;
};

}  // namespace ombrel
