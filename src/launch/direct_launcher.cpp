/*
 * Starts games and other programs directly through an engine's Wine, inside the bottle each
 * belongs to, and does the preparation that store-started games share. A start resolves the
 * program, settles the session of the bottle (which engine, restart or not, registry), builds the
 * environment and caches, and then spawns the process. The session step runs first because it may
 * replace the requested engine, and the later steps read engine and features from the RunPair it
 * fills. Access to the bottle, the registry and the processes goes mostly through the function
 * members of LaunchWorld, whose live version forwards to the real services. Problems with logs,
 * registry or optional folders are mostly logged and passed over, while a missing program, a
 * refused cache folder or a cancellation ends the start.
 */
#include "launch/direct_launcher.h"

#include <algorithm>
#include <future>
#include <system_error>

#include "base/brand.h"
#include "base/data_folders.h"
#include "base/error.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "bottles/bottle_environment.h"
#include "bottles/bottle_facts.h"
#include "bottles/bottle_services.h"
#include "bottles/bottle_stop.h"
#include "bottles/first_setup.h"
#include "bottles/graphics_profile_files.h"
#include "bottles/tuning_session_service.h"
#include "bottles/windows_files.h"
#include "core/bookmark.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "engine/engine_programs.h"
#include "formats/pe_file.h"
#include "graphics/dll_overrides.h"
#include "graphics/game_environment.h"
#include "graphics/launch_environment.h"
#include "graphics/metalfx_prefix_staging.h"
#include "graphics/metalfx_upscaling.h"
#include "graphics/program_tests.h"
#include "graphics/shader_cache.h"
#include "launch/game_start.h"
#include "launch/game_stop.h"
#include "launch/launch_wait.h"
#include "platform/game_mode.h"
#include "platform/power_state.h"
#include "platform/removable_drives.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// Turns a stop request into the exception that the launch path uses to unwind, for use between
// steps that don't take the token themselves.
void checkStop(std::stop_token stop) {
  if (stop.stop_requested()) throw CancellationError();
}

// The store whose own bottle this is, in the order of the stores.
std::optional<Store> storeOf(const Bottle& bottle) {
  // A bottle belongs to a store when its id equals the id built from that store. A bottle made for
  // anything else matches none and gives nullopt, which callers pass on as "no store".
  for (Store store : store::allCases()) {
    if (BottleID(store) == bottle.id) return store;
  }
  return std::nullopt;
}

}  // namespace

// Binds the members to the real implementations. The launch functions call through the world they
// are given, so a caller can replace single members without touching the launch code. mainQueue
// isn't assigned here and keeps the value LaunchWorld gives it.
LaunchWorld LaunchWorld::live() {
  LaunchWorld w;
  w.gate = BottleGate::shared();
  w.stores = StoreClientHooks::shared();
  w.compat = CompatArguments::shared();
  w.snapshot = [](const GameLibrary& library) { return Processes::snapshot(library); };
  w.look = [](const Bottle& bottle, const std::optional<Store>& store, const fs::path& engine,
              const GameLibrary& library, std::stop_token stop) {
    return SessionPlan::look(bottle, store, engine, library, stop);
  };
  w.serverRunning = [](const Bottle& bottle) { return bottle.serverRunning(); };
  w.serverProcess = [](const Bottle& bottle) { return bottle.serverProcess(); };
  w.isReady = [](const Bottle& bottle) { return bottle.isReady(); };
  // The shared services are fetched inside the lambda, at each call, so a world made early still
  // uses the services that are set in when the step runs. The other members that need them do the
  // same.
  w.prepareBottle = [](const Bottle& bottle, const fs::path& engine, const Preferences& preferences,
                       const ProgressCallback& progress, std::stop_token stop) {
    FirstSetup::prepare(bottle, engine, preferences, BottleServices::fromShared(), progress, stop);
  };
  w.features = [](const fs::path& engine) { return EngineFeatures::read(engine); };
  w.bottleEnvironment = [](const Bottle& bottle, const fs::path& engine,
                           const Preferences& preferences) {
    return bottle.environment(engine, preferences, BottleServices::fromShared());
  };
  w.launchEnvironment = [](const Bottle& bottle, const fs::path& engine,
                           const Preferences& preferences, const Game& game) {
    return bottle.launchEnvironment(engine, preferences, game, BottleServices::fromShared());
  };
  w.registryFile = [](const Bottle& bottle, const std::vector<Game>& games,
                      const EngineFeatures& features, const Preferences& preferences) {
    return EngineSettingsCompiler::registryFile(
        games, features, EngineSettingsCompiler::facts(bottle, features, preferences, games));
  };
  w.liveRegistryFile = [](const Bottle& bottle, const std::vector<Game>& games,
                          const EngineFeatures& features, const Preferences& preferences) {
    return EngineSettingsCompiler::liveRegistryFile(
        EngineSettingsCompiler::facts(bottle, features, preferences, games));
  };
  w.logPixels = [](const Bottle& bottle, const Preferences& preferences,
                   const EngineFeatures& features) {
    return bottle.storeLogPixels(preferences, features);
  };
  w.displayText = [] { return Session::displayText(); };
  w.stopBottle = [](const Bottle& bottle, const fs::path& engine, const Preferences& preferences,
                    std::stop_token stop) {
    return BottleSession::stop(bottle, engine, preferences, BottleServices::fromShared(), stop);
  };
  w.refreshWindowsFiles = [](const Bottle& bottle, const fs::path& engine,
                             const Preferences& preferences, const ProgressCallback& progress,
                             std::stop_token stop) {
    // The Windows file refresh reports titles only, so each title is passed on without a fraction.
    // With no callback from the caller, titled stays empty as well, instead of wrapping an empty
    // function that would throw when called.
    WindowsFiles::Progress titled;
    if (progress) titled = [progress](const std::string& title) { progress(title, std::nullopt); };
    WindowsFiles::refresh(bottle, engine, preferences, BottleServices::fromShared(), titled, stop);
  };
  w.applyRegistry = [](const RegistryFile& file, const Bottle& bottle, const fs::path& engine,
                       const Preferences& preferences, std::stop_token stop) {
    return Registry::apply(file, bottle, engine,
                           Bottle::debugEnvironment(preferences, BottleServices::fromShared()),
                           stop);
  };
  w.appliedEntries = [](const Bottle& bottle) { return Registry::appliedEntries(bottle); };
  w.applyLiveRegistry = [](const RegistryFile& file, const Bottle& bottle, const fs::path& engine,
                           const Preferences& preferences, std::stop_token stop) {
    Registry::applyLive(file, bottle, engine,
                        Bottle::debugEnvironment(preferences, BottleServices::fromShared()), stop);
  };
  w.applyLogPixels = [](const Bottle& bottle, const fs::path& engine,
                        const Preferences& preferences, std::stop_token stop) {
    FirstSetup::applyStoreLogPixels(bottle, engine, preferences, BottleServices::fromShared(),
                                    stop);
  };
  // The power state is read at the moment of the update, not when the world is made, so the
  // profile follows the state at this start.
  w.updateGraphicsProfile = [](const RunPair& run, const Preferences& preferences,
                               const std::vector<Game>& games, const BottleID& bottle) {
    DXMTConfig::update(run.engine, preferences, games, PowerState::current(), bottle,
                       BottleServices::fromShared());
  };
  w.metalFX = [](const Game& game, const RunPair& run, bool busy, bool inUse,
                 const Bottle& bottle) {
    WindowsFiles::prepareMetalFX(bottle, game, run.engine, run.features, busy, inUse,
                                 BottleServices::fromShared());
  };
  w.metalFXStaged = [](const Bottle& bottle) {
    return MetalFXPrefixStaging::isPresent(bottle.prefix());
  };
  w.noteGameMode = [](const Game& game, const std::map<std::string, std::string>& environment) {
    DirectLauncher::noteGameMode(game, environment);
  };
  w.spawn = [](const fs::path& executable, const Shell::Options& options, const std::string& log,
               const Shell::LaunchOptions& launchOptions) {
    return Shell::launch(executable, options, log, launchOptions);
  };
  w.sessionsFile = [] { return SessionPlan::sessionsFile(); };
  return w;
}

namespace DirectLauncher {

// The name is relative and built from the last component of the game's own path: with a component
// "abc" and the suffix "launch" it gives "games/abc-launch.log". Each suffix therefore has its own
// log per game.
std::string gameLogPath(const Game& game, std::string_view suffix) {
  return "games/" + Paths::game(game.id.rawValue).filename().string() + "-" + std::string(suffix) +
         ".log";
}

// Finds the program on disk or throws an error that says why it can't. The stored path is tried
// first. Only when nothing exists there is the bookmark of an external path followed, so a moved
// program is still found, while one that is in place never depends on its bookmark.
fs::path resolveProgram(const HostPath& path, const BottleID& bottle) {
  fs::path url = path.url(bottle, Paths::bottles());
  std::error_code error;
  if (!fs::exists(url, error)) {
    if (const auto* external = path.externalValue(); external && external->bookmark) {
      if (auto moved = Bookmark::resolve(*external->bookmark)) url = *moved;
    }
  }
  // A folder at this path doesn't count as the program, and a path that can't be examined gives
  // false too. Both go on to the search for a reason below.
  if (fs::is_regular_file(url, error)) return url;
  const fs::path standard = Paths::standardised(url);
  // A drive that isn't mounted: the program's path lies directly inside a removable-drive
  // root ("/Volumes/<name>", "/media/<user>/<name>"...) whose folder is gone.
  for (const fs::path& root : RemovableDrives::shared()->roots()) {
    const fs::path base = Paths::standardised(root);
    // Compares whole path components, so a root "/Volumes" doesn't match "/Volumes2/x". For
    // "/Volumes/Games/app/run.exe" the root is used up and pathAt points at "Games", the name of
    // the drive. A root that isn't used up, or a path that ends at the root, says nothing about a
    // drive.
    auto [rootEnd, pathAt] =
        std::mismatch(base.begin(), base.end(), standard.begin(), standard.end());
    if (rootEnd != base.end() || pathAt == standard.end()) continue;
    // The path's last component lies directly in the root, so it is the program itself and not a
    // drive that holds it.
    if (std::next(pathAt) == standard.end()) continue;
    const fs::path drive = base / *pathAt;
    if (!fs::exists(drive, error)) {
      throw OmbrelError("The drive “" + pathAt->string() + "” isn’t connected.",
                        IssueCode::driveMissing);
    }
    // The drive is there, so the program itself is missing from it. The remaining roots needn't be
    // asked.
    break;
  }
  throw OmbrelError(std::string(Brand::name) + " can’t find " + url.filename().string() + ".",
                    IssueCode::programMissing);
}

// A working directory set for the launch is used only while it exists. Otherwise the program
// starts in its own folder, so a deleted folder doesn't stop the game.
fs::path workingDirectory(const DirectLaunch& launch, const BottleID& bottle,
                          const fs::path& program) {
  if (launch.workingDirectory) {
    const fs::path folder = launch.workingDirectory->url(bottle, Paths::bottles());
    std::error_code error;
    if (fs::exists(folder, error)) return folder;
  }
  return program.parent_path();
}

namespace {

// Links resolved as far as the path exists, so a link under the root can't lead out of it.
bool liesUnderDataRoot(const fs::path& path) {
  // A relative path would depend on the app's current folder, so it is refused before anything is
  // resolved.
  if (!path.is_absolute()) return false;
  std::error_code error;
  const fs::path root = fs::weakly_canonical(Paths::dataRoot(), error);
  if (error) return false;
  const fs::path resolved = fs::weakly_canonical(Paths::standardised(path), error);
  if (error) return false;
  // True only for paths strictly below the root. With the root "/data/app", "/data/app/cache"
  // passes. "/data/app" itself fails because no component is left over, and "/data/app2" fails
  // because the components differ.
  auto [end, inside] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
  return end == root.end() && inside != resolved.end();
}

}  // namespace

// Creates the folders that the environment names, before the program that will write to them
// starts. A folder that can't be made is logged and the launch goes on. A path outside the data
// root is skipped without a log entry.
void prepareFolders(const std::map<std::string, std::string>& environment) {
  // A player's own value may name any folder; it reaches the game as it is, but only what
  // lies under the data root is ever created, and only through folders of the app's own.
  auto create = [](const fs::path& folder) {
    if (!liesUnderDataRoot(folder)) return;
    std::error_code error;
    // Only the last component goes into the log, not the full path.
    if (!DataFolders::openPath(folder, OwnFile::Create::yes, error))
      Log::error("launch", "folder.refused",
                 {{"folder", folder.filename().string()}, {"error", error.message()}});
  };
  for (const char* key :
       {"DXMT_SHADER_CACHE_PATH", "DXMT_PIPELINE_CACHE_PATH", "OMBREL_PIPELINE_CACHE_DIR"}) {
    auto found = environment.find(key);
    if (found != environment.end()) create(found->second);
  }
  // This value names a file, so the folder to create is its parent.
  if (auto found = environment.find("WINEMAC_INPUT_STATS"); found != environment.end()) {
    create(fs::path(found->second).parent_path());
  }
  // Only the presence of the key counts here. The folder comes from the app's own list and not
  // from the value, so a player's path in it is not created.
  if (environment.contains("DXMT_FRAME_SUMMARY_DIR")) {
    std::error_code error;
    const std::optional<FileHandle> frames =
        DataFolders::open(DataFolder::frameSummaries, OwnFile::Create::yes, error);
    // Mode 0700 leaves the folder to its owner alone. The mode is set through the open handle, so
    // it applies to the very folder that was opened, also when it existed before with wider
    // rights.
    if (!frames || !OwnFile::setMode(*frames, 0700, error))
      Log::error("launch", "folder.refused", {{"folder", "frames"}, {"error", error.message()}});
  }
}

// Unlike prepareFolders this throws, which ends the start. For a cache folder "/c/game" it makes
// "/c/game/shaders", "/c/game/pipelines" and "/c/home". The home folder lies beside the cache
// folder, so games whose cache folders have the same parent share it.
void prepareCacheFolders(const fs::path& cacheFolder) {
  // Made as the app's own: a link at the cache (or at the store's folder above it) is refused.
  for (const fs::path& folder :
       {cacheFolder / "shaders", cacheFolder / "pipelines", cacheFolder.parent_path() / "home"}) {
    std::error_code error;
    if (!DataFolders::openPath(folder, OwnFile::Create::yes, error))
      throw fs::filesystem_error("The cache folder is not the app's own", folder, error);
  }
}

// Builds the environment for one game in layers and writes it under the name of its main program.
// Later layers overwrite earlier ones: the game's settings, the tuning plan, the HUD values, then
// the cache. The order of the blocks is therefore part of the result. A failed write is logged and
// doesn't end the launch.
void writeGameEnvironment(const Game& game, const std::optional<fs::path>& cacheFolder,
                          bool hudInSession, const EngineFeatures& features,
                          ShaderCacheSize cacheSize) {
  // The file is written for a program name, so without one there is nothing to attach the values
  // to.
  if (!game.mainExe) return;
  auto services = BottleServices::fromShared();
  std::map<std::string, std::string> environment = EngineSettingsCompiler::environment(game);
  auto merge = [&](const std::map<std::string, std::string>& added) {
    for (const auto& [key, value] : added) environment[key] = value;
  };
  if (auto plan = services.tuning->load()) merge(services.tuning->planEnvironment(*plan, game.id));
  // Looked up after the tuning plan is merged, so a plan that switches the HUD on also brings in
  // the values that go with it.
  if (auto hud = environment.find("MTL_HUD_ENABLED");
      hud != environment.end() && hud->second == "1") {
    merge(PerformanceCapture::hudEnvironment(true));
  }
  // Concerns a store game whose own HUD setting is off while the session has the HUD on. Every HUD
  // key is replaced for this game, including those merged just above, so this block has to come
  // after that merge.
  if (game.store && hudInSession && !game.settings.performanceHUD) {
    for (const auto& [key, value] : PerformanceCapture::hudEnvironment(true)) environment[key] = "";
  }
  if (cacheFolder) {
    // An engine with its own pipeline cache gets the full set of values, including the size limit.
    // Any other engine is only told the folder, and the size setting has no effect here.
    if (features.hasPipelineCache()) {
      merge(OwnPipelineCache::environment(*cacheFolder, cacheSize));
    } else {
      environment["DXMT_PIPELINE_CACHE_PATH"] = (*cacheFolder / "pipelines").string();
    }
  }
  try {
    GameEnvironment::write(*game.mainExe, game.bottle, environment);
  } catch (const std::exception& error) {
    Log::error("launch", "gameenv.failed", {{"game", game.id.rawValue}, {"error", error.what()}});
  }
}

// Puts the arguments in the order the game sees them: those of the launch entry, then the
// player's, split from one string, then those that ask for DirectX 11. The last group is added
// only when DirectX 12 is hidden from this game with this engine.
std::vector<std::string> gameArguments(const Game& game, const DirectLaunch& launch,
                                       const fs::path& program, const EngineFeatures& features,
                                       const CompatArguments& compat) {
  std::vector<std::string> arguments = launch.arguments;
  for (std::string& item : GameStart::splitArguments(game.settings.arguments)) {
    arguments.push_back(std::move(item));
  }
  if (EngineSettingsCompiler::hidesDirectX12(game, features)) {
    for (std::string& item : compat.dx11Arguments(game, program))
      arguments.push_back(std::move(item));
  }
  return arguments;
}

// Applies the bottle's registry file and returns the entries to record for the session, which
// needn't be the ones passed in. An error other than a cancellation is logged and doesn't end the
// launch.
RegistryFile applyRegistry(const RegistryFile& file, const Bottle& bottle, const fs::path& engine,
                           const Preferences& preferences, std::stop_token stop,
                           const LaunchWorld& world) {
  try {
    Registry::Outcome outcome = world.applyRegistry(file, bottle, engine, preferences, stop);
    // The new entries couldn't go in while the bottle is in use, so the result is rebuilt from
    // those applied earlier. prepareSession saves that result, and the saved session then doesn't
    // claim settings that the running bottle hasn't got.
    if (outcome == Registry::Outcome::waitingForIdle) {
      Log::info("launch", "registry.waiting", {{"bottle", bottle.id.rawValue()}});
      RegistryFile applied;
      for (const RegistryFile::Entry& entry : world.appliedEntries(bottle)) {
        applied.set(entry.key, entry.name, entry.value);
      }
      return applied;
    }
  } catch (const CancellationError&) {
    // Has to stay ahead of the std::exception handler, so that a cancellation ends the launch
    // instead of being logged as a failed change.
    throw;
  } catch (const std::exception& error) {
    Log::error("launch", "registry.failed",
               {{"bottle", bottle.id.rawValue()}, {"error", error.what()}});
  }
  return file;
}

// Applies the settings that can change while the bottle runs. There is no result to record, so the
// caller learns nothing of a failure beyond the log entry. Only a cancellation leaves this
// function.
void applyLiveRegistry(const RegistryFile& file, const Bottle& bottle, const fs::path& engine,
                       const Preferences& preferences, std::stop_token stop,
                       const LaunchWorld& world) {
  try {
    world.applyLiveRegistry(file, bottle, engine, preferences, stop);
  } catch (const CancellationError&) {
    throw;
  } catch (const std::exception& error) {
    Log::error("launch", "registry.live-failed",
               {{"bottle", bottle.id.rawValue()}, {"error", error.what()}});
  }
}

// Removes the input statistics of one bottle, recognised by file names that begin with its id and
// a dash. Files that begin otherwise stay in the folder.
void clearInputStats(const BottleID& bottle,
                     const std::map<std::string, std::string>& environment) {
  // Listed and cleared through the folder held as the app's own: a link in its place (or in
  // place of a folder above it) is refused, so nothing of what it points at is deleted.
  std::error_code error;
  std::optional<FileHandle> folder;
  // The folder named in the environment is used only when it lies under the data root. A value
  // that points elsewhere falls back to the app's own statistics folder, so nothing in a folder
  // the player chose is deleted.
  if (auto found = environment.find("WINEMAC_INPUT_STATS");
      found != environment.end() && liesUnderDataRoot(fs::path(found->second).parent_path())) {
    folder = DataFolders::openPath(fs::path(found->second).parent_path(), OwnFile::Create::no,
                                   error);
  } else {
    folder = DataFolders::open(DataFolder::inputStats, OwnFile::Create::no, error);
  }
  // Opened without creating it, so a missing folder ends here: there is nothing to clear.
  if (!folder) return;
  const std::string prefix = bottle.rawValue() + "-";
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(*folder)) {
    if (entry.name.starts_with(prefix)) OwnFile::removeAt(*folder, entry.name, error);
  }
}

EngineFeatures prepareSession(RunPair& run, const Bottle& bottle, const GameLibrary& library,
                              const fs::path& engine, const Preferences& preferences,
                              Timeline* timeline, LaunchControl* control,
                              const ProgressCallback& progress, std::stop_token stop,
                              const LaunchWorld& world) {
  const std::optional<Store> store = storeOf(bottle);
  auto [look, snapshot] = world.look(bottle, store, engine, library, stop);
  // The look may settle on another engine than the one requested. From here on everything reads
  // run.engine, since using the requested one would mix two engines in one bottle.
  run.engine = look.engine.used;
  if (timeline) timeline->recordEngine(look.engine);
  if (control) control->setSession(look);

  const ProgressCallback quiet =
      progress ? progress : [](const std::string&, std::optional<double>) {};
  // Done before the environment and the registry are worked out, so the fingerprint below
  // describes a bottle that is set up.
  if (!world.isReady(bottle)) world.prepareBottle(bottle, run.engine, preferences, quiet, stop);

  const auto environment = world.bottleEnvironment(bottle, run.engine, preferences);
  const EngineFeatures features = world.features(run.engine);
  const std::vector<Game> games = library.games(bottle.id);
  const RegistryFile registry = world.registryFile(bottle, games, features, preferences);
  const int dpi = world.logPixels(bottle, preferences, features);
  // Covers the environment, the display, the DPI and the registry, so a change in any of them can
  // make this session differ from the saved one.
  const Session::Fingerprint current =
      Session::fingerprint(environment, world.displayText(), dpi, registry);
  const fs::path sessions = world.sessionsFile();
  const auto saved = SessionPlan::savedSession(bottle.id, sessions);
  // Read once, before anything is stopped. The plan and the restart message below then rest on the
  // same answer.
  const bool serverRuns = world.serverRunning(bottle);
  const SessionPlan plan = SessionPlan::decide(saved, current, look.busy, serverRuns);
  if (timeline) timeline->recordSession(plan.stop, saved, current);

  if (plan.stop) {
    // The first look is older by now, and preparing a bottle can take a while. A second snapshot
    // catches a program that started in between, and the launch then fails with a message before
    // the stop below could end that program.
    Processes::Snapshot fresh = world.snapshot(library);
    if (auto message = SessionPlan::startedMeanwhile(fresh, bottle.id, bottle.displayName(), store,
                                                     look.leftover.has_value(), library.games())) {
      throw OmbrelError(*message);
    }
    // The restart is announced only when a server was running and the look found nothing left
    // over. Without a progress callback nothing is shown.
    if (serverRuns && !look.leftover && progress) {
      progress(localized("Restarting %@ with your new settings", "A launch step",
                         {bottle.displayName()}),
               std::nullopt);
    }
    // Joins the reasons with commas into a single log field, without a comma at the front or the
    // end.
    std::string reasons;
    for (const std::string& reason : SessionPlan::reasons(saved, current)) {
      if (!reasons.empty()) reasons += ",";
      reasons += reason;
    }
    Log::info("launch", "session.restart",
              {{"bottle", bottle.id.rawValue()}, {"reasons", reasons}});
    // The stop needs the engine the bottle is running with, which may differ from the one about to
    // be used. The choice is made from the engine of the running programs, the server process and,
    // for want of either, run.engine.
    const fs::path stopWith = SessionPlan::stopEngine(Processes::runningEngine(bottle.id, fresh),
                                                      world.serverProcess(bottle), run.engine);
    const bool graceful = world.stopBottle(bottle, stopWith, preferences, stop);
    if (timeline) timeline->recordStoreStopped(graceful);
  }
  // Left out while the bottle is busy, so files that running programs may have open aren't
  // replaced.
  if (!look.busy) world.refreshWindowsFiles(bottle, run.engine, preferences, quiet, stop);
  // The result, not the file asked for, goes into the saved session below. This step therefore has
  // to come before the save.
  const RegistryFile inEffect =
      applyRegistry(registry, bottle, run.engine, preferences, stop, world);
  applyLiveRegistry(world.liveRegistryFile(bottle, games, features, preferences), bottle,
                    run.engine, preferences, stop, world);
  // The old statistics and the DPI are handled here, after any stop and before a program of the
  // new session starts.
  if (plan.prepare) {
    clearInputStats(bottle.id, environment);
    world.applyLogPixels(bottle, run.engine, preferences, stop);
  }
  // Comes last on purpose: an exception in an earlier step skips it, so a half-prepared session
  // isn't recorded as the current one. The fingerprint is saved with the registry that is in
  // effect, so entries still waiting show up as a difference at a later start.
  if (plan.save) {
    SessionPlan::saveSession(bottle.id, Session::withRegistry(inEffect, current), sessions);
  }
  return features;
}

namespace {

// Cache folders, the per-game environment file and the warm-up, shared by both kinds of start.
void prepareCaches(const Game& game, const RunPair& run, LaunchControl* control, Timeline* timeline,
                   bool hudInSession, ShaderCacheSize cacheSize, std::stop_token stop,
                   const LaunchWorld& world) {
  // ownCache is set only when the game's folder differs from the cache of the bottle. Otherwise it
  // stays empty, and then no folders are made, the environment file names no cache and there is no
  // warm-up.
  const fs::path cacheFolder = ShaderCache::folder(game, run.features);
  std::optional<fs::path> ownCache;
  if (ShaderCache::differsFromBottleCache(cacheFolder, game)) {
    // The folders must exist before the environment file points at them. A refusal throws and ends
    // the start at this point.
    prepareCacheFolders(cacheFolder);
    ownCache = cacheFolder;
  }
  if (run.features.contains(EngineFeature::gameEnv)) {
    writeGameEnvironment(game, ownCache, hudInSession, run.features, cacheSize);
  }
  // The warm-up gets the parent folder, which also holds the home folder made above. It runs after
  // the environment file is written, and only for engines with the second shader pack format.
  if (ownCache && run.features.hasShaderPackV2()) {
    world.stores->warmUp({ownCache->parent_path(), gameLogPath(game, "shader-warmup"),
                          warmUpStopWait, control, timeline},
                         stop);
  }
}

}  // namespace

// Does the per-game preparation for a game that its store client will start. It spawns nothing and
// doesn't settle the session. The game must have its features in run already, as they decide on
// MetalFX, the environment file and the warm-up.
void prepareStoreLaunch(const Game& game, const RunPair& run, LaunchControl* control,
                        Timeline* timeline, bool hudInSession, ShaderCacheSize cacheSize,
                        const GameLibrary& library, bool clientRunning, std::stop_token stop,
                        const LaunchWorld& world) {
  const Bottle bottle(game.bottle);
  const bool active = MetalFXUpscaling::isActive(game, run.features);
  // Also true for a game without upscaling when the prefix still holds staged files, so that they
  // are dealt with before this game starts. With the client running only a game that uses
  // upscaling goes on.
  if (active || (!clientRunning && world.metalFXStaged(bottle))) {
    // While the store client runs the bottle counts as busy whatever the snapshot says.
    bool busy = clientRunning;
    bool inUse = clientRunning;
    // The snapshot is taken only when the client isn't running, as its answer wouldn't change the
    // two flags otherwise.
    if (!clientRunning) {
      Processes::Snapshot snapshot = world.snapshot(library);
      busy = snapshot.busyBottles.contains(game.bottle);
      inUse = snapshot.bottlesInUse.contains(game.bottle);
    }
    world.metalFX(game, run, busy, inUse, bottle);
  }
  prepareCaches(game, run, control, timeline, hudInSession, cacheSize, stop, world);
  // The caches and the warm-up can take time, so a stop requested meanwhile is noticed here,
  // before the caller goes on to the store.
  checkStop(stop);
}

// Starts a game that has a program of its own and returns once the process is spawned, not when
// the game ends. With a control, the running program is handed over to it for waiting and
// stopping.
void start(const Game& game, const GameLibrary& library, const fs::path& engine,
           const Preferences& preferences, Timeline* timeline, LaunchControl* control,
           const ProgressCallback& progress, std::stop_token stop, const LaunchWorld& world) {
  const DirectLaunch* launch =
      game.launch ? std::get_if<DirectLaunch>(&game.launch->value) : nullptr;
  // Reached both by a game without any launch entry and by one whose entry is of another kind.
  if (launch == nullptr) {
    throw OmbrelError(game.title + " starts from its store, not from " + Brand::name + ".");
  }
  // Never fails the start, but a cancellation ends it here.
  world.stores->stopBackgroundWarmUps(warmUpStopWait, stop);
  checkStop(stop);

  // Everything from finding the program to spawning it runs inside the gate for this bottle, so
  // the checks of what is running and the actions based on them belong to one turn.
  world.gate->withBottle(
      game.bottle,
      [&] {
        const Bottle bottle(game.bottle);
        // Resolved before the session is touched: a missing program or drive then fails the start
        // without the bottle having been stopped or changed for it.
        const fs::path program = resolveProgram(launch->exe, game.bottle);
        const fs::path directory = workingDirectory(*launch, game.bottle, program);

        // The features are empty until prepareSession returns, and the engine may change during
        // that call. Code below must use run.engine and not the engine parameter.
        RunPair run{engine, EngineFeatures()};
        run.features = prepareSession(run, bottle, library, engine, preferences, timeline, control,
                                      progress, stop, world);

        auto environment = world.launchEnvironment(bottle, run.engine, preferences, game);
        prepareFolders(environment);

        // The profile update runs on the main queue, and this thread waits for it, so the profile
        // is written before the game starts and the captured references stay valid.
        runOnMainAndWait(world.mainQueue.get(), [&] {
          world.updateGraphicsProfile(run, preferences, library.games(), game.bottle);
        });

        // The snapshot is a new one, since prepareSession may have stopped the bottle, and an
        // older one could still count it as busy.
        if (MetalFXUpscaling::isActive(game, run.features) || world.metalFXStaged(bottle)) {
          Processes::Snapshot snapshot = world.snapshot(library);
          world.metalFX(game, run, snapshot.busyBottles.contains(game.bottle),
                        snapshot.bottlesInUse.contains(game.bottle), bottle);
        }

        world.noteGameMode(game, environment);

        // Passing false for the HUD leaves out the block in writeGameEnvironment that overrides
        // the HUD of a store session.
        prepareCaches(game, run, control, timeline, false, preferences.shaderCacheSize, stop,
                      world);
        // The last look at the token before the spawn. A stop requested later no longer prevents
        // the process from being started here.
        checkStop(stop);

        const auto arguments = GameStart::startArguments(
            program, directory, gameArguments(game, *launch, program, run.features, *world.compat),
            bottle.prefix());
        // The log's header keeps the English name; the player reads the step in their language.
        const std::string label = "Starting " + game.title;
        if (progress) progress(localized("Starting %@", "A launch step", {game.title}), std::nullopt);
        const std::string log = gameLogPath(game, "launch");
        // Has to come before the spawn, which appends to the log: the output of this start then
        // begins in a fresh file and the earlier ones are kept as copies.
        Shell::rotateLog(log, launchLogCopies);
        // What already ran in the bottle is no part of this start when telling whether
        // anything of it is left.
        const std::set<pid_t> before =
            control ? LaunchWait::programsOf(world.snapshot(library), game.bottle)
                    : std::set<pid_t>();
        // Uses the environment and the engine as settled above. The set of earlier programs has to
        // be complete by now, or the game's own processes would be counted as having run before.
        Process command = world.spawn(
            EnginePrograms::wine(run.engine),
            {.arguments = arguments, .environment = environment, .directory = directory}, log,
            {.label = label, .append = true});
        if (control)
          control->setStartCommand(std::make_shared<RunningProgram>(std::move(command), before));
        if (timeline) timeline->record(Timeline::Step::clientSpawned);
        // The count only: the player's own arguments may hold private text.
        Log::info("launch", "direct.started",
                  {{"game", game.id.rawValue},
                   {"bottle", game.bottle.rawValue()},
                   {"arguments", static_cast<std::int64_t>(arguments.size() - 5)}});
      },
      stop);
}

// Game Mode -------------------------------------------------------------------------------

std::optional<fs::path> findProgram(std::string_view name, const fs::path& folder) {
  // Looks for the exact name directly in the folder first, which avoids the walk in the common
  // case. The walk then ignores case, as Windows names do, and returns the first match. An empty
  // result means not found or not readable.
  std::error_code error;
  if (fs::is_regular_file(folder / name, error)) return folder / name;
  // by-path: an engine's tree
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
  if (error) return std::nullopt;
  // by-path: an engine's tree
  for (fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) return std::nullopt;
    const std::string component = it->path().filename().string();
    // Names that begin with a dot are passed over, and a folder of that kind isn't entered either.
    if (component.starts_with(".")) {
      it.disable_recursion_pending();
      continue;
    }
    if (Unicode::equalIgnoringCase(component, name)) return it->path();
    // Entries directly in the folder have depth 0, so "a/b/game.exe" at depth 2 is still found,
    // while "a/b/c/game.exe" is not. This keeps the walk short in large game folders.
    if (it.depth() >= 2) it.disable_recursion_pending();
  }
  return std::nullopt;
}

// Prefers the program file itself over stored knowledge. The file comes from the launch entry when
// its name matches, else from a search of the install folder. When neither gives a readable PE
// file, the game's compatibility data answers, and with nothing known the program counts as not
// 32-bit.
bool isThirtyTwoBit(std::string_view program, const Game& game) {
  std::optional<fs::path> file;
  const DirectLaunch* launch =
      game.launch ? std::get_if<DirectLaunch>(&game.launch->value) : nullptr;
  if (launch) {
    fs::path exe = launch->exe.url(game.bottle, Paths::bottles());
    if (Unicode::equalIgnoringCase(exe.filename().string(), program)) file = exe;
  }
  if (!file && game.installDir) file = findProgram(program, *game.installDir);
  if (file) {
    if (auto pe = PEFile::fromFile(*file)) return !pe->is64Bit;
  }
  // The stored data describes the main program, so it is used only when that is the one asked
  // about.
  if (game.mainExe && Unicode::equalIgnoringCase(*game.mainExe, program)) {
    return game.compat && game.compat->is32Bit;
  }
  return false;
}

// Only reports whether GameMode will reach the game, as a log entry, and changes nothing in the
// environment. It therefore has to get the finished environment that the game is started with.
void noteGameMode(const Game& game, const std::map<std::string, std::string>& environment,
                  const fs::path& root) {
  if (!game.settings.gameMode) return;
  const std::optional<std::string> library = GameMode::preloadLibrary(root);
  const auto preload = environment.find("LD_PRELOAD");
  // LD_PRELOAD can list several libraries, so the path is searched for within the value and not
  // compared with the whole of it.
  const bool preloaded = library && preload != environment.end() &&
                         preload->second.find(*library) != std::string::npos;
  const DirectLaunch* launch =
      game.launch ? std::get_if<DirectLaunch>(&game.launch->value) : nullptr;
  const std::string program =
      launch ? launch->exe.url(game.bottle, Paths::bottles()).filename().string()
             : game.mainExe.value_or("");
  // Without a program name the game is treated as not 32-bit, and the check for the 32-bit library
  // below doesn't apply.
  const bool is32Bit = !program.empty() && isThirtyTwoBit(program, game);
  std::optional<std::string> why;
  // The order matters: the first reason that holds is the one logged, from the library missing
  // altogether down to the 32-bit case.
  if (!library) {
    why = "GameMode's library isn't installed";
  } else if (!preloaded) {
    why = "the game's session bus doesn't reach GameMode's daemon";
  } else if (is32Bit && !GameMode::has32BitLibrary(root)) {
    // The loader leaves the preload out of every 32-bit process.
    why = "a 32-bit game and GameMode's 32-bit library isn't installed";
  }
  if (why) {
    Log::info("gamemode", "not-in-effect", {{"game", game.id.rawValue}, {"reason", *why}});
  } else {
    Log::info("gamemode", "preloaded", {{"game", game.id.rawValue}, {"32bit", is32Bit}});
  }
}

// Other programs ----------------------------------------------------------------------------

std::unique_ptr<RunningProgram> runProgram(const fs::path& program,
                                           const std::vector<std::string>& arguments,
                                           const Game& game, const GameLibrary& library,
                                           const fs::path& requested,
                                           const Preferences& preferences, std::stop_token stop,
                                           const LaunchWorld& world) {
  // Runs some other program in the game's bottle and hands the running process to the caller. It
  // doesn't go through prepareSession, so it neither restarts the bottle nor applies registry
  // changes, and joins whatever session is there.
  std::error_code error;
  if (!fs::exists(program, error)) {
    throw OmbrelError(std::string(Brand::name) + " can’t find " + program.filename().string() + ".",
                      IssueCode::programMissing);
  }
  const Bottle bottle(game.bottle);
  const Processes::Snapshot snapshot = world.snapshot(library);
  fs::path engine = requested;
  // Programs in one prefix share one wineserver, and Wine refuses a server of another version. A
  // running bottle therefore overrides the requested engine: the engine of its programs comes
  // first, then that of the server process. The requested one stays when neither can be told.
  if (world.serverRunning(bottle)) {
    if (auto running = Processes::runningEngine(bottle.id, snapshot)) {
      engine = *running;
    } else if (auto holder = world.serverProcess(bottle)) {
      engine = *holder;
    }
  }
  if (!world.isReady(bottle)) {
    world.prepareBottle(
        bottle, engine, preferences, [](const std::string&, std::optional<double>) {}, stop);
  }
  std::map<std::string, std::string> environment;
  // A game outside the stores gets the environment of its normal start. In a store's bottle the
  // environment is built for all its games together, and the values of this game are laid over it
  // at the end.
  if (!game.store) {
    environment = world.launchEnvironment(bottle, engine, preferences, game);
  } else {
    auto services = BottleServices::fromShared();
    const std::vector<Game> games = library.games(bottle.id);
    environment = bottle.playEnvironment(engine, preferences, games, services);
    // Works with the registry entries applied in the bottle, since this path applies none itself.
    // A result that differs from the environment passed in is logged and used in its place.
    auto kept = EngineSettingsCompiler::withD3D12Override(
        environment, games, world.features(engine), world.appliedEntries(bottle));
    if (kept != environment) {
      Log::info("launch", "dx12.kept-hidden", {{"bottle", bottle.id.rawValue()}});
      environment = std::move(kept);
    }
    // Has to come after the override, so that the game's own values win over those shared by the
    // bottle.
    for (const auto& [key, value] : EngineSettingsCompiler::environment(game))
      environment[key] = value;
  }
  prepareFolders(environment);
  const RunPair run{engine, world.features(engine)};
  // Uses the engine chosen above, so the profile matches the engine that the program is about to
  // run with.
  runOnMainAndWait(world.mainQueue.get(), [&] {
    world.updateGraphicsProfile(run, preferences, library.games(), game.bottle);
  });
  const fs::path folder = program.parent_path();
  Process process = world.spawn(
      EnginePrograms::wine(engine),
      {.arguments = GameStart::startArguments(program, folder, arguments, bottle.prefix()),
       .environment = environment,
       .directory = folder},
      bottle.id.rawValue() + "-programs.log",
      {.label = "Running " + program.filename().string(), .append = true});
  // The set of earlier programs is empty here, unlike in start, so none that already ran in the
  // bottle are marked as such.
  return std::make_unique<RunningProgram>(std::move(process), std::set<pid_t>{});
}

// Without a library the game alone stands in for one, so the stop then knows of no other games.
bool stop(const Game& game, const std::optional<GameLibrary>& library, const fs::path& engine,
          const Preferences& preferences, std::chrono::milliseconds limit, std::stop_token stop) {
  return GameStop::stop(game, library ? *library : GameLibrary({game}), engine, preferences, limit,
                        stop);
}

}  // namespace DirectLauncher

}  // namespace ombrel
