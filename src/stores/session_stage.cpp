/*
 * Brings a bottle's Wine session to the state a store start needs and returns what it learned as a
 * PreparedSession. It looks at the bottle, gathers the settings a session would have now, compares
 * them with the saved ones, stops the session if the plan says so, then updates Windows files and
 * registry. The order is part of the contract with SessionStageSteps, whose live version keeps
 * results of earlier steps for later ones.
 */
#include "stores/session_stage.h"

#include "base/error.h"
#include "base/log.h"
#include "core/localizer.h"

namespace ombrel::StoreClient {

namespace {

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += ",";
    text += part;
  }
  return text;
}

}  // namespace

std::string restartText(Store store) {
  return localized("Restarting %@ with your new settings", "A launch step", {store::title(store)});
}

// An empty progress is allowed. Cancellation is noticed here at two points only, before the look
// and at the very end; in between the token is just handed to the steps that take it.
PreparedSession prepareSession(Store store, const std::filesystem::path& engine, const Game* game,
                               bool install,
                               const std::function<void(const std::string&)>& progress,
                               SessionStageSteps& steps, std::stop_token stop) {
  const BottleID bottle(store);
  PreparedSession session;
  session.bottleGames = steps.bottleGames(store);
  if (game != nullptr && !install) steps.stopBackgroundWarmUps(stop);
  if (stop.stop_requested()) throw CancellationError();

  auto [look, snapshot] = steps.look(store, engine, stop);
  session.look = look;
  session.snapshot = std::move(snapshot);
  steps.noteLook(session.look);
  if (session.look.engine.differs()) {
    Log::info("launch", "session.engine-kept",
              {{"bottle", bottle.rawValue()},
               {"used", session.look.engine.used.filename().string()},
               {"requested", engine.filename().string()}});
  }
  // The look may settle on another engine than the requested one, so later steps must use this
  // path and not the parameter.
  const std::filesystem::path used = session.look.engine.used;

  session.shaderPackV2 = steps.shaderPackV2(used);
  session.environment = steps.playEnvironment(used, session.bottleGames);
  steps.createFolders(session.environment);
  steps.updateDXMTProfile(used);

  session.dpi = steps.dpi(used);
  session.current =
      steps.currentFingerprint(session.environment, session.dpi, used, session.bottleGames);
  session.saved = steps.savedSession(store);
  session.clientRunning = session.snapshot.clients.contains(store);
  session.plan =
      SessionPlan::decide(session.saved, session.current, session.look.busy, session.clientRunning);
  steps.recordSession(session.plan.stop, session.saved, session.current);

  if (session.plan.stop) {
    const bool leftover = session.look.leftover.has_value();
    // Checked on a fresh snapshot because time has passed since the look. Nothing has been stopped
    // yet, so the throw leaves the session running.
    if (auto message = steps.startedMeanwhile(steps.freshSnapshot(), leftover)) {
      throw OmbrelError(*message);
    }
    // A leftover server without a running client is stopped without a message.
    if (progress && (session.clientRunning || (steps.serverRunning(store) && !leftover))) {
      progress(restartText(store));
    }
    Log::info("launch", "session.restart",
              {{"bottle", bottle.rawValue()},
               {"reasons", joined(SessionPlan::reasons(session.saved, session.current))}});
    auto stopWith = steps.stopEngine(session.snapshot, used);
    steps.recordStoreStopped(steps.stopSession(stopWith, stop));
    // The earlier snapshot still lists the processes just stopped, so both values are taken again
    // for the caller.
    session.snapshot = steps.freshSnapshot();
    session.clientRunning = session.snapshot.clients.contains(store);
  }

  // Windows files are left alone while the bottle is busy; the registry import runs either way.
  if (!session.look.busy) steps.refreshWindowsFiles(used, stop);
  steps.importRegistry(used, stop);
  if (stop.stop_requested()) throw CancellationError();
  return session;
}

}  // namespace ombrel::StoreClient
