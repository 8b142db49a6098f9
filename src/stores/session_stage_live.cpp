/*
 * Carries out the session stage's steps on the real library, bottle and launch world, mostly by
 * forwarding to start_.world with values from the shared LiveStart. Three steps also leave results
 * there: shaderPackV2 the engine's features, currentFingerprint the compiled registry and
 * importRegistry the applied one. Other steps read these, so calling them in another order than
 * prepareSession does would use default values. The timeline, the control and the world's stores
 * may be null, and then their steps do nothing.
 */
#include "stores/session_stage_live.h"

#include <memory>

#include "base/main_queue.h"
#include "bottles/bottle.h"
#include "launch/launch_control.h"
#include "launch/timeline.h"

namespace ombrel::StoreClient {

std::vector<Game> LiveSessionStage::bottleGames(Store store) {
  return start_.library.games(BottleID(store));
}

void LiveSessionStage::stopBackgroundWarmUps(std::stop_token stop) {
  if (start_.world.stores) {
    start_.world.stores->stopBackgroundWarmUps(DirectLauncher::warmUpStopWait, stop);
  }
}

std::pair<SessionPlan::Look, Processes::Snapshot> LiveSessionStage::look(
    Store store, const std::filesystem::path& engine, std::stop_token stop) {
  return start_.world.look(Bottle(store), store, engine, start_.library, stop);
}

void LiveSessionStage::noteLook(const SessionPlan::Look& look) {
  if (start_.timeline) start_.timeline->recordEngine(look.engine);
  if (start_.control) start_.control->setSession(look);
}

// More than a query: it loads the features that updateDXMTProfile, dpi, currentFingerprint and
// importRegistry read afterwards. It must run before them, and with the same engine.
bool LiveSessionStage::shaderPackV2(const std::filesystem::path& engine) {
  start_.features = start_.world.features(engine);
  return start_.features.hasShaderPackV2();
}

EnvironmentMap LiveSessionStage::playEnvironment(const std::filesystem::path& engine,
                                                 const std::vector<Game>& games) {
  // The pending tuning-session plan comes in with the bottle's services.
  return Bottle(start_.store)
      .playEnvironment(engine, start_.preferences, games, BottleServices::fromShared());
}

void LiveSessionStage::createFolders(const EnvironmentMap& environment) {
  DirectLauncher::prepareFolders(environment);
}

void LiveSessionStage::updateDXMTProfile(const std::filesystem::path& engine) {
  const RunPair run{engine, start_.features};
  // The wait is what lets the lambda capture locals by reference: they stay alive until the main
  // queue has run it. The profile update gets the games of the whole library, not just this
  // bottle's.
  runOnMainAndWait(start_.world.mainQueue.get(), [&] {
    start_.world.updateGraphicsProfile(run, start_.preferences, start_.library.games(),
                                       BottleID(start_.store));
  });
}

// The engine parameter goes unused because the features loaded by shaderPackV2 already describe
// that engine.
int LiveSessionStage::dpi(const std::filesystem::path&) {
  return start_.world.logPixels(Bottle(start_.store), start_.preferences, start_.features);
}

Session::Fingerprint LiveSessionStage::currentFingerprint(const EnvironmentMap& environment,
                                                          int dpi, const std::filesystem::path&,
                                                          const std::vector<Game>& games) {
  // Kept in the shared start so that importRegistry applies the same compiled values that the
  // fingerprint covers. Compiling them a second time there could give a bottle that differs from
  // its fingerprint if a setting changed in between.
  start_.registry =
      start_.world.registryFile(Bottle(start_.store), games, start_.features, start_.preferences);
  return Session::fingerprint(environment, start_.world.displayText(), dpi, start_.registry);
}

std::optional<Session::Fingerprint> LiveSessionStage::savedSession(Store store) {
  return SessionPlan::savedSession(BottleID(store), start_.world.sessionsFile());
}

void LiveSessionStage::recordSession(bool stop, const std::optional<Session::Fingerprint>& saved,
                                     const Session::Fingerprint& current) {
  if (start_.timeline) start_.timeline->recordSession(stop, saved, current);
}

Processes::Snapshot LiveSessionStage::freshSnapshot() {
  return start_.world.snapshot(start_.library);
}

std::optional<std::string> LiveSessionStage::startedMeanwhile(const Processes::Snapshot& snapshot,
                                                              bool leftover) {
  const Bottle bottle(start_.store);
  // Takes the whole library's games, unlike bottleGames, which is limited to one bottle.
  return SessionPlan::startedMeanwhile(snapshot, bottle.id, bottle.displayName(), start_.store,
                                       leftover, start_.library.games());
}

bool LiveSessionStage::serverRunning(Store store) {
  return start_.world.serverRunning(Bottle(store));
}

std::filesystem::path LiveSessionStage::stopEngine(const Processes::Snapshot& lookSnapshot,
                                                   const std::filesystem::path& fallback) {
  const Bottle bottle(start_.store);
  // The running engine is derived from the look's snapshot, while the server process is asked for
  // at this moment. The fallback is the engine the session stage is preparing for.
  return SessionPlan::stopEngine(Processes::runningEngine(bottle.id, lookSnapshot),
                                 start_.world.serverProcess(bottle), fallback);
}

bool LiveSessionStage::stopSession(const std::filesystem::path& engine, std::stop_token stop) {
  return start_.world.stopBottle(Bottle(start_.store), engine, start_.preferences, stop);
}

void LiveSessionStage::recordStoreStopped(bool graceful) {
  if (start_.timeline) start_.timeline->recordStoreStopped(graceful);
}

void LiveSessionStage::refreshWindowsFiles(const std::filesystem::path& engine,
                                           std::stop_token stop) {
  start_.world.refreshWindowsFiles(Bottle(start_.store), engine, start_.preferences,
                                   start_.progress, stop);
}

// Needs start_.registry from currentFingerprint and start_.features from shaderPackV2. The
// bottle's values go in first, the store's own values second.
void LiveSessionStage::importRegistry(const std::filesystem::path& engine, std::stop_token stop) {
  const Bottle bottle(start_.store);
  start_.applied = DirectLauncher::applyRegistry(start_.registry, bottle, engine,
                                                 start_.preferences, stop, start_.world);
  // The store's own values (the sign-in certificate and browser among them).
  const RegistryFile storeValues = start_.world.liveRegistryFile(
      bottle, bottleGames(start_.store), start_.features, start_.preferences);
  // The outcome of this second import isn't kept, so start_.applied describes the first one alone.
  // These values aren't part of the fingerprint's registry argument either.
  DirectLauncher::applyLiveRegistry(storeValues, bottle, engine, start_.preferences, stop,
                                    start_.world);
}

}  // namespace ombrel::StoreClient
