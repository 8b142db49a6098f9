/*
 * Opens a store's client in its bottle, alone, for playing a game or for installing one. start
 * decides what is needed and in which order, and leaves the effects to the ClientStartSteps it is
 * given; the whole sequence runs inside withBottleGate. The session from prepareSession steers the
 * later steps, together with the environment and fingerprint derived from it.
 */
#include "stores/client_start.h"

#include "base/error.h"
#include "base/log.h"
#include "engine/engine_programs.h"
#include "stores/store_client.h"

namespace ombrel::StoreClient {

namespace {

void checkCancelled(std::stop_token stop) {
  if (stop.stop_requested()) throw CancellationError();
}

bool hasOverwatchHook(const Game& game) {
  return game.profile &&
         game.profile->hooks.contains(TuningProfile::Hook::overwatchDisplaySettings);
}

}  // namespace

// While preparing, the shader pack alone decides, even without a game. Otherwise the bottle must
// be idle and a game must be given that isn't being installed; usesBottleCache is asked last, when
// the pointer is known to be set.
bool shouldWarmUp(bool prepare, bool busy, const Game* game, bool install, bool shaderPackV2,
                  const std::function<bool(const Game&)>& usesBottleCache) {
  if (prepare) return shaderPackV2;
  if (busy || !shaderPackV2 || install) return false;
  if (game == nullptr) return false;
  return usesBottleCache(*game);
}

// Judged by the snapshot, so a program started after it was taken isn't noticed.
bool profileGameRuns(const TuningProfile& profile, const BottleID& bottle,
                     const Processes::Snapshot& snapshot) {
  for (const auto& name : profile.match.exeNames) {
    if (!snapshot.programsNamed(name, bottle).empty()) return true;
  }
  return false;
}

void start(Store store, const std::filesystem::path& engine, const Game* game, bool install,
           Timeline* timeline, ClientStartSteps& steps, std::stop_token stop) {
  const bool play = game != nullptr && !install;
  const BottleID bottle(store);
  steps.withBottleGate(
      store,
      [&] {
        PreparedSession session = steps.prepareSession(store, engine, game, stop);
        EnvironmentMap environment = steps.withD3D12Override(store, session);
        Session::Fingerprint fingerprint = session.current;
        // The fingerprint has to describe the environment the client is launched with, so a
        // changed environment needs a new one.
        if (environment != session.environment) {
          fingerprint = steps.currentFingerprint(environment, session);
          Log::info("launch", "dx12.kept-hidden", {{"bottle", bottle.rawValue()}});
        }
        fingerprint = steps.withAppliedRegistry(store, std::move(fingerprint));

        auto usesBottleCache = [&](const Game& g) { return steps.usesBottleCache(g, session); };
        const bool warm = shouldWarmUp(session.plan.prepare, session.look.busy, game, install,
                                       session.shaderPackV2, usesBottleCache);
        if (session.plan.prepare) {
          steps.rotateClientLog(store);
          steps.clearInputStatistics(store, session.environment);
          steps.setStoreWindowSize(store, session);
        } else if (!session.look.busy && session.clientRunning) {
          steps.trimClientLog(store);
        }
        if (warm) {
          steps.warmUp(store, game, session, stop);
          checkCancelled(stop);
        }

        // Saved after the warm-up and its cancellation check, so a cancelled warm-up leaves no new
        // session saved.
        if (session.plan.save) steps.saveSession(store, fingerprint);

        if (play) {
          auto hud = environment.find("MTL_HUD_ENABLED");
          bool overlay = hud != environment.end() && hud->second == "1";
          // In a busy bottle the saved session outranks the new environment, provided it gives an
          // answer; otherwise the environment's value stands.
          if (session.look.busy) {
            if (auto saved =
                    SessionPlan::fingerprintMatches("MTL_HUD_ENABLED", "1", session.saved)) {
              overlay = *saved;
            }
          }
          steps.prepareStoreGame(*game, session, overlay, stop);
        }

        // Runs for an install as well, unlike the step above, but not while one of the profile's
        // programs is running.
        if (game != nullptr && hasOverwatchHook(*game) &&
            !profileGameRuns(*game->profile, bottle, session.snapshot)) {
          steps.fixDisplaySettings(*game);
        }

        // The last chance to cancel before the client's configuration and launch.
        checkCancelled(stop);
        if (!session.clientRunning && store::isBattlenet(store)) steps.configureBattlenet(store);

        // The game is passed on only for play; an install is told apart by its own flag.
        const bool silent = silentStart(play ? game : nullptr, install, session.clientRunning);
        steps.launchClient(EnginePrograms::wine(session.look.engine.used),
                           clientArguments(store, clientProgram(store), game, install, silent),
                           environment, clientLogName(store), "Opening " + store::title(store),
                           !session.clientRunning);
        if (timeline != nullptr) steps.clientSpawned(timeline);
      },
      stop);
}

}  // namespace ombrel::StoreClient
