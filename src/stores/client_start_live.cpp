/*
 * Carries out the steps of a store-client start by handing each one to the part of the program
 * that does the work: the session stage, the settings compiler, the launcher, the shell's logs or
 * the launch world. The longer `start` builds one LiveStart from its arguments, wraps it in a
 * LiveClientStart and passes that to the step-driven `start`, which makes the calls. The steps
 * hold no state of their own; they share that LiveStart by reference, so it must outlive them.
 * What the session stage found travels separately, as the PreparedSession given back to the later
 * steps.
 */
#include "stores/client_start_live.h"

#include "base/main_queue.h"
#include "base/shell.h"
#include "bottles/bottle.h"
#include "core/paths.h"
#include "graphics/dll_overrides.h"
#include "graphics/overwatch_settings.h"
#include "graphics/profile_entries.h"
#include "graphics/shader_cache.h"
#include "launch/timeline.h"
#include "platform/scope_priority_band.h"
#include "stores/battlenet_config.h"
#include "stores/store_client.h"

namespace ombrel::StoreClient {

std::string warmUpLogName(Store store) {
  return std::string(rawValue(store)) + "-shader-warmup.log";
}

// `fit` is used twice: first on the stored size, then inside the canvas calculation, which starts
// from the fitted width and height rather than the stored ones. Nothing here asks for a display
// itself, so the caller's `fit` decides which display counts and which thread it is read on.
Resolution displayFixSize(const Game& game, const Preferences& preferences,
                          const EngineFeatures& features,
                          const std::function<Resolution(std::int64_t, std::int64_t)>& fit) {
  const Resolution stored = preferences.fullscreenResolution();
  const Resolution fitted = fit(stored.width, stored.height);
  return EngineSettingsCompiler::canvas(game.settings, fitted.width, fitted.height, features, fit);
}

void LiveClientStart::withBottleGate(Store store, const std::function<void()>& work,
                                     std::stop_token stop) {
  start_.world.gate->withBottle(BottleID(store), work, stop);
}

PreparedSession LiveClientStart::prepareSession(Store store, const std::filesystem::path& engine,
                                                const Game* game, std::stop_token stop) {
  LiveSessionStage steps(start_);
  std::function<void(const std::string&)> status;
  // `status` stays empty when there is no progress callback. Wrapping an empty one would give a
  // function that looks callable and throws std::bad_function_call at the first message.
  if (start_.progress) {
    status = [this](const std::string& text) { start_.progress(text, std::nullopt); };
  }
  // The step's signature has no install flag, so it comes from the shared start, where `start`
  // stored the same value it passes on to the step-driven overload.
  return StoreClient::prepareSession(store, engine, game, start_.install, status, steps, stop);
}

EnvironmentMap LiveClientStart::withD3D12Override(Store store, const PreparedSession& session) {
  // The session is const and keeps its environment as it was. Only the returned map carries the
  // override, so the caller must use that one from here on.
  return EngineSettingsCompiler::withD3D12Override(session.environment, session.bottleGames,
                                                   start_.features,
                                                   start_.world.appliedEntries(Bottle(store)));
}

Session::Fingerprint LiveClientStart::currentFingerprint(const EnvironmentMap& environment,
                                                         const PreparedSession& session) {
  // The environment is a parameter and not taken from `session`, so that the fingerprint can
  // describe the map the client will really get, overrides included. Only the dpi is read from the
  // session.
  return Session::fingerprint(environment, start_.world.displayText(), session.dpi,
                              start_.registry);
}

Session::Fingerprint LiveClientStart::withAppliedRegistry(Store, Session::Fingerprint fingerprint) {
  return Session::withRegistry(start_.applied, std::move(fingerprint));
}

void LiveClientStart::rotateClientLog(Store store) {
  Shell::rotateLog(clientLogName(store), clientLogRotations);
}

void LiveClientStart::trimClientLog(Store store) { Shell::trimLog(clientLogName(store)); }

void LiveClientStart::clearInputStatistics(Store store, const EnvironmentMap& environment) {
  DirectLauncher::clearInputStats(BottleID(store), environment);
}

void LiveClientStart::setStoreWindowSize(Store store, const PreparedSession& session) {
  // This step is given no stop token and uses the one stored in the shared start, which is the
  // same token `start` hands to the other steps.
  start_.world.applyLogPixels(Bottle(store), session.look.engine.used, start_.preferences,
                              start_.stop);
}

bool LiveClientStart::usesBottleCache(const Game& game, const PreparedSession&) {
  // The answer depends on the game and the engine's features alone: the folder worked out for this
  // pair is compared with the bottle's cache, and the result is turned round because the question
  // asked is the opposite one.
  return !ShaderCache::differsFromBottleCache(ShaderCache::folder(game, start_.features), game);
}

// The game and the session are ignored: the request names the store's whole root, so the warm-up
// is not narrowed to the game about to start. Its output goes to a log of its own, apart from the
// client's.
void LiveClientStart::warmUp(Store store, const Game*, const PreparedSession&,
                             std::stop_token stop) {
  WarmUpRequest request;
  request.root = Paths::store(store);
  request.log = warmUpLogName(store);
  // This start waits behind the warm-up, so the request carries the short limit of 5 seconds.
  request.limit = startWarmUpLimit;
  request.control = start_.control;
  request.timeline = start_.timeline;
  request.progress = start_.progress;
  request.background = false;
  request.helper = start_.helper;
  StoreClient::warmUp(request, stop);
}

void LiveClientStart::saveSession(Store store, const Session::Fingerprint& fingerprint) {
  SessionPlan::saveSession(BottleID(store), fingerprint, start_.world.sessionsFile());
}

void LiveClientStart::prepareStoreGame(const Game& game, const PreparedSession& session,
                                       bool overlay, std::stop_token stop) {
  // Pairs the engine the session stage settled on with its features. Taking the engine path first
  // given to `start` instead could prepare the game for another engine than the one in `look`.
  const RunPair run{session.look.engine.used, start_.features};
  DirectLauncher::prepareStoreLaunch(game, run, start_.control, start_.timeline, overlay,
                                     start_.preferences.shaderCacheSize, start_.library,
                                     session.look.busy, stop, start_.world);
}

void LiveClientStart::fixDisplaySettings(const Game& game) {
  // The stored size and the main display are read on the main thread, as the settings are.
  Resolution size;
  // The lambda writes to `size` on this stack by reference, so the call has to wait: returning
  // earlier would leave the lambda with a dangling reference and `size` unset when it is used
  // below.
  runOnMainAndWait(start_.world.mainQueue.get(), [&] {
    size = displayFixSize(game, start_.preferences, start_.features,
                          [](std::int64_t width, std::int64_t height) {
                            return Resolution::fittedToMainDisplay(width, height);
                          });
  });
  // The settings are written back on the calling thread; the main thread is held only while the
  // size is worked out.
  OverwatchSettings::apply(Bottle(start_.store), size.width, size.height);
}

void LiveClientStart::configureBattlenet(Store store) { BattlenetConfig::apply(Bottle(store)); }

void LiveClientStart::launchClient(const std::filesystem::path& wine,
                                   const std::vector<std::string>& arguments,
                                   const EnvironmentMap& environment, const std::string& log,
                                   const std::string& label, bool rotateLargeLog) {
  // The client is not watched from here: the process object goes and the client runs on.
  // In a user scope of its own the client can yield to its games without slowing them.
  static const bool scoped = UserScope::available();
  // `append` follows the caller's flag. Both ways of spawning below share these options and the
  // same log, so a change here reaches both.
  const Shell::LaunchOptions options{.label = label, .append = rotateLargeLog,
                                     .qos = Shell::noQualityOfService};
  // Availability is asked once, at the first launch, and kept for the life of the process. With a
  // scope, the runner becomes the program that is spawned, and wine's path moves into its
  // arguments ahead of the client's own.
  if (scoped) {
    start_.world.spawn(UserScope::runner(),
                       {.arguments = UserScope::wrap(rawValue(start_.store), wine.string(), arguments),
                        .environment = environment},
                       log, options);
    // Without this return the plain spawn below would start the client a second time.
    return;
  }
  start_.world.spawn(wine, {.arguments = arguments, .environment = environment}, log, options);
}

void LiveClientStart::clientSpawned(Timeline* timeline) {
  if (timeline) timeline->record(Timeline::Step::clientSpawned);
}

void start(Store store, const std::filesystem::path& engine, const Preferences& preferences,
           const GameLibrary& library, const Game* game, bool install, Timeline* timeline,
           LaunchControl* control, const ProgressCallback& progress, std::stop_token stop,
           const LaunchWorld& world) {
  // Members not named here, such as `features`, `registry`, `applied` and `helper`, begin at their
  // defaults. Later steps read them from this same object, so it must not be copied between steps.
  LiveStart live{.store = store,
                 .install = install,
                 .preferences = preferences,
                 .library = library,
                 .timeline = timeline,
                 .control = control,
                 .progress = progress,
                 .stop = stop,
                 .world = world};
  LiveClientStart steps(live);
  // The argument list picks the step-driven overload: its third argument is the game, where this
  // function takes the preferences. `live` and `steps` stay alive on this stack until it returns.
  StoreClient::start(store, engine, game, install, timeline, steps, stop);
}

}  // namespace ombrel::StoreClient
