// The Steam repair (end Steam's Wine session, put the engine's Windows files back into its
// bottle) and the facts the Support pane refreshes.
#include <memory>
#include <utility>

#include "base/issue_code.h"
#include "bottles/bottle.h"
#include "bottles/bottle_gate.h"
#include "bottles/bottle_services.h"
#include "bottles/bottle_stop.h"
#include "bottles/windows_files.h"
#include "compat/catalog_store.h"
#include "model/app_model.h"
#include "model/support_status.h"
#include "model/task_runner.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

constexpr const char* quitSteamFirst = "Quit Steam and its games first.";
constexpr const char* couldntRepair = "Couldn’t repair Steam. Trying again usually works.";

// The client alone or any other program in Steam's bottle is enough, so a game still running there
// counts with Steam itself closed.
bool steamBusy(const Processes::Snapshot& snapshot) {
  return snapshot.clients.contains(Store::steam) ||
         snapshot.busyBottles.contains(BottleID(Store::steam));
}

}  // namespace

// Cancellation is tested first, so a stopped repair goes back to idle instead of showing as
// failed. Only a store that didn't close keeps its own sentence; every other error, among them
// files that couldn't be put back, gets the general one.
SupportStatus::Repair SupportStatus::repairFailure(const std::exception_ptr& error) {
  if (issue_code::isCancellation(error)) return Idle{};
  if (issue_code::fromError(error) == IssueCode::storeDidntClose) return Failed{quitSteamFirst};
  return Failed{couldntRepair};
}

std::optional<std::string> AppModel::steamRepairBlocker() const {
  // Asked first, so a player without Steam is told to set it up rather than to quit it.
  if (!bottleReady->contains(Store::steam)) return std::string("Set up Steam first.");
  const BottleID steam(Store::steam);
  // A launch under way may not show among the running programs yet, so launches are looked through
  // too. One whose game has left the library is not counted.
  bool launching = false;
  for (const auto& [gameID, progress] : *launches) {
    const Game* game = library->game(GameID{gameID});
    if (game && game->bottle == steam) launching = true;
  }
  if (steamBusy(*running) || launching) return std::string(quitSteamFirst);
  return std::nullopt;
}

// Starts on the main thread and does the work in a task. The blocker is checked here from the
// model's own view and again on the worker from a new snapshot. The published state goes from
// working to done, or to what `repairFailure` makes of the error.
void AppModel::repairSteam() {
  assertMain();
  if (isDemo || !bottleReady->contains(Store::steam)) return;
  IssueContext context;
  context.store = Store::steam;
  // A blocked repair posts a card and starts no task, so the repair state is left alone.
  if (steamRepairBlocker()) {
    const Issue issue = ports().issues->issue(IssueCode::storeDidntClose, std::nullopt, context);
    tasks.modify([&](TaskCenter& center) { center.post(issue); });
    return;
  }

  TaskRunner::Options options;
  options.context = context;
  options.readiness = Readiness::Action{Readiness::Repair{}};
  options.needsEngine = true;
  options.retry = [weak = weak_from_this()] {
    if (auto model = weak.lock()) model->repairSteam();
  };
  // Copies for the worker, which must not read the model's own fields off the main thread.
  const SupportSeams seams = supportSeams;
  const StoreQueueSeams stops = storeQueueSeams;
  auto snapshot = setup_.snapshot;
  const GameLibrary games = *library;
  runner().runTask(
      "Repairing Steam", ActivityItem::Scope::store(Store::steam),
      [seams, stops, snapshot, games](TaskRunner::Context& task) -> std::optional<TaskEnd> {
        const std::weak_ptr<AppModel> weak = task.model;
        // Carries the state over to the main thread, the only place the support status is changed.
        // It throws when the model is gone.
        auto publish = [weak](SupportStatus::Repair state) {
          onMain(weak, {}, [state = std::move(state)](AppModel& model) {
            model.support.modify([&](SupportStatus& status) { status.steamRepair = state; });
          });
        };
        try {
          publish(SupportStatus::Working{});
          // Steam or a game may have started between the click and this moment; ending the session
          // under it would cut it off.
          if (steamBusy(snapshot(games)))
            throw OmbrelError(quitSteamFirst, IssueCode::storeDidntClose);
          const Bottle bottle(Store::steam);
          // Ending the session and putting the files back share one `withBottle` call, so the
          // bottle isn't let go between the two.
          BottleGate::shared()->withBottle(
              bottle.id,
              [&] {
                // With no server running there is no session to end, and the files are put back
                // straight away.
                const bool serving =
                    seams.serverRunning ? seams.serverRunning(bottle) : bottle.serverRunning();
                if (serving) {
                  const std::optional<fs::path> serverEngine =
                      seams.serverEngine ? seams.serverEngine(bottle) : bottle.serverProcess();
                  // The session may have been started by another engine than the current one, and
                  // a wineserver answers only to a matching Wine. The task's engine is used when
                  // the server's own can't be told.
                  const fs::path engine = serverEngine.value_or(task.engineFolder);
                  if (stops.stopSession) {
                    stops.stopSession(bottle, engine, task.settings, task.stop);
                  } else {
                    BottleSession::stop(bottle, engine, task.settings,
                                        BottleServices::fromShared(), task.stop);
                  }
                }
                // Each step reaches the task's own progress before it is published.
                const std::function<void(const std::string&)> forward =
                    [&task, &publish](const std::string& step) {
                      // The task may have no progress callback, so it is checked before the call.
                      if (task.progress) task.progress(step, std::nullopt);
                      publish(SupportStatus::Working{step, std::nullopt});
                    };
                const bool putBack =
                    seams.updateWindowsFiles
                        ? seams.updateWindowsFiles(bottle, task.engineFolder, task.settings,
                                                   forward, task.stop)
                        : WindowsFiles::update(bottle, task.engineFolder, task.settings,
                                               BottleServices::fromShared(), forward, task.stop);
                // A false answer becomes an error; otherwise the task would go on to end as “Steam
                // is repaired”.
                if (!putBack)
                  throw OmbrelError("Steam’s Windows files couldn’t be put back.",
                                    IssueCode::environmentFailed);
              },
              task.stop);
        } catch (...) {
          // Held before anything else is tried, so that a failure to publish can't take its place.
          const std::exception_ptr error = std::current_exception();
          try {
            publish(SupportStatus::repairFailure(error));
          } catch (...) {
            // The model is gone; the runner still hears the repair's own error.
          }
          // Without this the runner would take the failed repair for a finished one.
          std::rethrow_exception(error);
        }
        // Published after the bottle has been let go, so done means the whole gated part has
        // ended.
        publish(SupportStatus::Done{});
        return TaskEnd{.title = "Steam is repaired", .action = std::nullopt};
      },
      std::move(options));
}

void AppModel::refreshSupportStatus() {
  assertMain();
  if (isDemo) return;
  checkStoreFiles(setup_.now());
  refreshEngineInfo();
  refreshCatalogRevision();
  checkForUpdates();
}

// The revision is read on a worker and set on the main queue. A seam that is set is asked instead
// of the catalog.
void AppModel::refreshCatalogRevision() {
  assertMain();
  if (isDemo) return;
  auto read = supportSeams.catalogRevision;
  spawn([weak = weak_from_this(), main = setup_.main, read](std::stop_token stop) {
    std::optional<std::int64_t> revision;
    if (read) {
      revision = read();
    } else if (const std::optional<ProfilePack> pack = CatalogStore::currentPack()) {
      revision = pack->revision;
    }
    // A stopped read leaves the status as it was.
    if (stop.stop_requested()) return;
    main->post([weak, revision] {
      if (auto model = weak.lock())
        model->support.modify([&](SupportStatus& status) {
          status.catalogRevision = revision;
          // Set even when no pack gave a revision, so “read, but none found” can be told from “not
          // read yet”.
          status.catalogRead = true;
        });
    });
  });
}

}  // namespace ombrel
