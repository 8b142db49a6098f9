// The work of the store set-up, open and install tasks, run by the task runner on a worker.
// Each holds the model weakly and reaches it only on the main thread.
#pragma once

#include <functional>

#include "core/game.h"
#include "core/game_library.h"
#include "core/store.h"
#include "launch/processes.h"
#include "model/store_steps.h"
#include "model/task_runner.h"

namespace ombrel {

using SnapshotOf = std::function<Processes::Snapshot(const GameLibrary&)>;

// Makes the bottle, installs the client and opens it. Refuses a store without a client
// whose installer nothing vouches for, before anything is downloaded.
TaskRunner::End storeSetUpWork(Store store, const GameLibrary& library, const StoreSteps& steps,
                               const SnapshotOf& snapshot, TaskRunner::Context& context);
// Opens the installed client.
TaskRunner::End storeOpenWork(Store store, const GameLibrary& library, const StoreSteps& steps,
                              TaskRunner::Context& context);
// Asks the client to install the game.
TaskRunner::End storeInstallWork(Store store, const Game& game, const GameLibrary& library,
                                 const StoreSteps& steps, TaskRunner::Context& context);

}  // namespace ombrel
