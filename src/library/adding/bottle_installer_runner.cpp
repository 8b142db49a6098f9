/*
 * Starts an installer, then blocks in the installer watch until that returns or throws; what the
 * start gives back tells the watch what to follow.
 */
#include "library/adding/bottle_installer_runner.h"

#include "base/error.h"

namespace ombrel {

void BottleInstallerRunner::run(const Run& run, const Bottle& bottle,
                                const std::filesystem::path& engine, const Preferences& preferences,
                                std::stop_token stop) const {
  // A cancelled install starts nothing.
  if (stop.stop_requested()) throw CancellationError();
  const AddGame::StartedInstaller started =
      AddGame::runInstaller(run.program, bottle, engine, preferences, run.arguments, seams_.start);
  // A copy, because run() is const and the seams serve later runs too: this run's limit and grace
  // must not stay in them.
  AddGame::InstallerWatch watch = seams_.watch;
  watch.limit = run.limit;
  watch.grace = run.settle;
  AddGame::waitForInstaller(started.watched(), run.program, bottle.id, watch, stop, *seams_.clock);
}

}  // namespace ombrel
