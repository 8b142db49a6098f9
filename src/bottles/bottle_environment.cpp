/*
 * Builds the environment maps that a bottle's Windows programs start with. The builders for tools,
 * store clients and directly started games begin with the base layer and lay further maps over it,
 * and since a later layer replaces entries of the same name, the order of the merges decides which
 * setting wins. Player preferences, engine features and the caller's services choose the layers,
 * and the builders that take no tuning plan load the pending one at the call. The small namespaces
 * ahead of the Bottle methods supply single layers and the filter for a game's own variables. The
 * last methods go the other way and ask whether a running session was started with debug channels
 * other than the default.
 */
#include "bottles/bottle_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include <fmt/format.h>

#include "base/brand.h"
#include "base/data_folders.h"
#include "base/error.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "bottles/bottle.h"
#include "core/app_bundle.h"
#include "core/catalog.h"
#include "core/game.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_features.h"
#include "engine/engine_programs.h"
#include "platform/desktop_session.h"
#include "platform/game_mode.h"
#include "platform/mangohud.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// The layer merged last wins: a name in both maps takes the layer's value whole, never a joined
// one, and names the layer lacks stay as they were.
void merge(EnvironmentMap& into, const EnvironmentMap& layer) {
  for (const auto& [name, value] : layer) into.insert_or_assign(name, value);
}

// A bottle uses the canvas when the catalog has profiles whose home store's bottle is this
// one, and every one of them uses it.
bool usesCanvas(const BottleID& bottle) {
  // Starts false so that a bottle no profile calls home gets no canvas, although "every profile
  // uses it" would hold for an empty set.
  bool any = false;
  // Held for the loop: a catalogue update may replace the list meanwhile.
  const Catalog::Profiles inForce = Catalog::profiles();
  for (const TuningProfile& profile : *inForce) {
    if (!profile.home || BottleID(*profile.home) != bottle) continue;
    // One profile without the canvas settles it for the whole bottle, whatever the others say.
    if (!profile.usesCanvas) return false;
    any = true;
  }
  return any;
}

// Only the exact text "1" counts as on; a missing entry, "0" or "true" is off.
bool isOne(const EnvironmentMap& environment, const char* name) {
  auto item = environment.find(name);
  return item != environment.end() && item->second == "1";
}

// The overlay asked for by the HUD setting.
bool hudOn(const EnvironmentMap& environment) { return isOne(environment, "MTL_HUD_ENABLED"); }

}  // namespace

// Turns a host path into its form on Wine's Z: drive. "/srv/a/../b/" is normalised to "/srv/b/",
// loses its trailing slash and becomes "Z:\srv\b", while "/" keeps its slash and gives "Z:\". The
// normalising works on the text alone, so links are not resolved.
std::string zDrivePath(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return "Z:" + text;
}

namespace EngineSettingsCompiler {

// The base layer sets these names, and they tie a program to its prefix, server and engine. A
// game's own settings may not replace them.
const std::array<std::string_view, 8>& reservedEnvironmentKeys() {
  static constexpr std::array<std::string_view, 8> keys = {"WINEPREFIX", "WINESERVER", "WINELOADER",
                                                           "WINEARCH",   "PATH",       "HOME",
                                                           "WINEMSYNC",  "WINEESYNC"};
  return keys;
}

// Accepts two exact names, or a listed prefix followed by at least one capital, digit or
// underscore. "DXMT_LOG_LEVEL" passes; "DXMT_" has nothing after the prefix, "DXMT_log" has small
// letters and "LD_PRELOAD" has no listed prefix, so all three are refused.
bool isAllowedEnvironmentKey(std::string_view key) {
  // None of the reserved names matches a prefix below today ("WINEPREFIX" lacks the underscore of
  // "WINE_"). Checking them first keeps them refused even if the prefix list grows.
  for (std::string_view reserved : reservedEnvironmentKeys()) {
    if (key == reserved) return false;
  }
  if (key == "WINEDLLOVERRIDES" || key == "WINEDEBUG") return true;
  static constexpr std::array<std::string_view, 5> prefixes = {"DXMT_", "MTL_", "WINEMAC_", "WINE_",
                                                               "ROSETTA_"};
  for (std::string_view prefix : prefixes) {
    if (!key.starts_with(prefix)) continue;
    std::string_view rest = key.substr(prefix.size());
    if (rest.empty()) return false;
    for (char c : rest) {
      bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      if (!allowed) return false;
    }
    // No listed prefix begins another, so the first match can decide without trying the rest.
    return true;
  }
  return false;
}

// An empty value passes.
bool isAllowedEnvironmentValue(std::string_view value) {
  if (!isValidUTF8(value)) return false;
  std::u32string scalars = Unicode::scalars(value);
  // The limit counts Unicode scalars, not bytes: 1024 of them pass, which can be up to 4096 bytes
  // of UTF-8, and 1025 don't.
  if (scalars.size() > 1024) return false;
  for (char32_t scalar : scalars) {
    if (Unicode::isControl(scalar)) return false;
  }
  return true;
}

// Refused entries are dropped silently and the others still apply, so one bad line in a game's
// settings doesn't stop its start.
EnvironmentMap allowedEnvironment(const EnvironmentMap& environment) {
  EnvironmentMap allowed;
  for (const auto& [key, value] : environment) {
    if (isAllowedEnvironmentKey(key) && isAllowedEnvironmentValue(value)) {
      allowed.emplace(key, value);
    }
  }
  return allowed;
}

}  // namespace EngineSettingsCompiler

namespace GameEnvironment {
EnvironmentMap folderEnvironment(const BottleID& bottle) {
  return {{"OMBREL_GAME_ENV_DIR", Paths::item(bottle, "game-env").string()}};
}
}  // namespace GameEnvironment

namespace StoreClients {
// For other bottles the map is empty, and merging it leaves the session's own locale in force.
EnvironmentMap localeEnvironment(const BottleID& bottle) {
  if (bottle == BottleID::battlenetCN()) return {{"LC_ALL", "zh_CN.UTF-8"}};
  return {};
}
}  // namespace StoreClients

namespace ControllerMapping {

const std::optional<fs::path>& resourceFile() {
  // Looked up once, at the first call, and kept for the life of the process: a list that appears
  // later isn't noticed, and the returned reference stays valid.
  static const std::optional<fs::path> file = []() -> std::optional<fs::path> {
    auto folder = AppBundle::resourcesFolder();
    if (!folder) return std::nullopt;
    fs::path candidate = *folder / "gamecontrollerdb.txt";
    std::error_code error;
    if (!fs::exists(candidate, error)) return std::nullopt;
    return candidate;
  }();
  return file;
}

// The file is examined at each call, since a bottle's list can be replaced and can vanish after
// the bottle was made. A missing or unreadable file, a folder, or a path with control characters
// adds no variable.
EnvironmentMap environment(const std::optional<fs::path>& file) {
  if (!file) return {};
  std::string path = file->string();
  if (path.empty() || Unicode::hasControlCharacters(path)) return {};
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0 || S_ISDIR(facts.st_mode)) return {};
  if (::access(path.c_str(), R_OK) != 0) return {};
  return {{"SDL_GAMECONTROLLERCONFIG_FILE", path}};
}

}  // namespace ControllerMapping

namespace PerformanceCapture {
fs::path hudLogFolder() { return Paths::logs() / "perf" / ".mangohud"; }

// Gives all three variables or none. When merged, its LD_PRELOAD replaces an earlier one, so other
// libraries have to be appended after this layer.
EnvironmentMap hudEnvironment(bool drawn) {
  if (!MangoHud::installed()) return {};
  const std::optional<std::string> config = MangoHud::config(drawn, hudLogFolder());
  if (!config) return {};
  return {{"LD_PRELOAD", MangoHud::preload()}, {"MANGOHUD", "1"}, {"MANGOHUD_CONFIG", *config}};
}
}  // namespace PerformanceCapture

namespace PrefixBuild {
// Works on its own copy, so the caller's map keeps its display entries; erasing an absent name
// does nothing.
EnvironmentMap headlessEnvironment(EnvironmentMap environment) {
  environment.erase("DISPLAY");
  environment.erase("WAYLAND_DISPLAY");
  return environment;
}
}  // namespace PrefixBuild

namespace FrameSummaryFiles {
fs::path folder() { return Paths::logs() / "frames"; }
}  // namespace FrameSummaryFiles

// Throws OmbrelError when the home folder can't be opened, before any entry is made, and the
// builders that start from this layer let it through.
Bottle::Environment Bottle::baseEnvironment(const fs::path& engine,
                                            const EngineFeatures& features) const {
  const std::string& name = id.rawValue();
  // Wine writes below HOME: it is handed out only once the table has opened it as the app's
  // own folder, so a link planted in its place never leads Wine into the player's files.
  std::error_code homeError;
  if (!DataFolders::open(DataFolder::home, OwnFile::Create::yes, homeError))
    throw OmbrelError(fmt::format(
        "{}’s folder for the Windows programs’ own files, {}, isn’t a plain folder of yours, so "
        "nothing is started with it. {}",
        Brand::name, Paths::home().string(), homeError.message() + "."));
  // Starts from fixed entries rather than the app's own environment, so an inherited variable
  // reaches Wine only if a layer adds it. TMPDIR must stay the folder where serverLockPath() looks
  // for the server's lock, and the "-all" of WINEDEBUG is the value sessionHasDebugLogging()
  // compares with.
  Environment environment = {
      {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
      {"HOME", Paths::home().string()},
      {"USER", "player"},
      {"TMPDIR", Paths::tmp().string()},
      {"WINEPREFIX", prefix().string()},
      {"WINEARCH", "win64"},
      {"WINESERVER", EnginePrograms::wineserver(engine).string()},
      {"WINELOADER", EnginePrograms::wine(engine).string()},
      {"WINEDEBUG", "-all"},
      {"WINEESYNC", "0"},
      {"WINEMSYNC", "1"},
      {"WINE_SIMULATE_WRITECOPY", "1"},
      {"ROSETTA_ADVERTISE_AVX", "1"},
      {"CX_GRAPHICS_BACKEND", "dxmt"},
      {"CX_ACTIVE_GRAPHICS_BACKEND", "dxmt"},
      {"DXMT_CONFIG_FILE", zDrivePath(Paths::dxmtConfig(id))},
      {"DXMT_LOG_LEVEL", "error"},
      {"DXMT_LOG_PATH", "none"},
      {"DXMT_PREPARE_SHADERS", "1"},
      {"DXMT_USE_DEFAULT_METAL_CACHE", "1"},
      {"DXMT_CANVAS_DRAWABLES", "3"},
      {"DXMT_CANVAS_OVERLAY", "0"},
  };
  // Without the session's display, sound server and bus no Windows program gets a window,
  // sound or Game Mode.
  merge(environment, DesktopSession::variables());
  if (!features.contains(EngineFeature::inputClock)) {
    environment["WINEMAC_INPUT_STATS"] = (Paths::logs() / "input" / name).string();
  }
  if (features.contains(EngineFeature::gameEnv)) {
    merge(environment, GameEnvironment::folderEnvironment(id));
  }
  // Both are needed: the engine has to declare the gate and the bottle's catalog profiles have to
  // agree on the canvas.
  if (features.contains(EngineFeature::canvasModesGate) && usesCanvas(id)) {
    environment["WINEMAC_CANVAS_MODES"] = "1";
  }
  if (auto own = store(); own && store::isBattlenet(*own)) {
    environment["CX_HACK_FILESYSTEM_TYPE"] = "1";
  }
  // Comes after the desktop session's variables, so a fixed locale replaces one the session
  // brought along.
  merge(environment, StoreClients::localeEnvironment(id));
  merge(environment, ControllerMapping::environment(controllerList));
  return environment;
}

Bottle::Environment Bottle::baseEnvironment(const fs::path& engine) const {
  return baseEnvironment(engine, EngineFeatures::read(engine));
}

Bottle::Environment Bottle::environment(const fs::path& engine, const Preferences& preferences,
                                        const BottleServices& services) const {
  if (store()) {
    std::vector<Game> games;
    // The list covers the home stores of the whole catalog; only this bottle's games go to the
    // compiler. It is a temporary made for this loop, so its games can be moved out.
    for (Game& game : catalogGames(preferences)) {
      if (game.bottle == id) games.push_back(std::move(game));
    }
    return playEnvironment(engine, preferences, games, services.tuning->load(), services);
  }
  Environment environment = baseEnvironment(engine, EngineFeatures::read(engine));
  // The "d" disables Wine's menu builder, which would otherwise put the installer's shortcuts and
  // file associations into the host's desktop menus.
  environment["WINEDLLOVERRIDES"] =
      std::string(EngineSettingsCompiler::baseDLLOverrides) + ";winemenubuilder.exe=d";
  merge(environment, debugEnvironment(preferences, services));
  merge(environment, latencyEnvironment());
  return environment;
}

Bottle::Environment Bottle::playEnvironment(const fs::path& engine, const Preferences& preferences,
                                            const std::vector<Game>& games,
                                            const std::optional<TuningSessionPlan>& plan,
                                            const BottleServices& services) const {
  EngineFeatures features = EngineFeatures::read(engine);
  Environment environment = baseEnvironment(engine, features);
  merge(environment,
        cacheEnvironment(shaderCacheFolder(), features, preferences.shaderCacheSize, services));
  // Laid over the base and cache layers, so what the games' settings compile to wins over both.
  merge(environment, services.compiler->storeEnvironment(games, features));
  // The preference can only turn the overlay on. When it is off, a "1" from the compiled settings
  // still stands, and the next line reads the merged map to catch either.
  if (preferences.performanceHUD) environment["MTL_HUD_ENABLED"] = "1";
  if (hudOn(environment)) merge(environment, PerformanceCapture::hudEnvironment(true));
  // Has to follow the base layer, whose "-all" would otherwise silence the channels the preset
  // asks for.
  merge(environment, debugEnvironment(preferences, services));
  merge(environment, latencyEnvironment());
  merge(environment, frameSummaryEnvironment(features));
  // Merged last, so the tuning values win over every other layer of a store session.
  merge(environment, services.tuning->environment(plan, id));
  return environment;
}

Bottle::Environment Bottle::launchEnvironment(const fs::path& engine,
                                              const Preferences& preferences, const Game& game,
                                              const std::optional<TuningSessionPlan>& plan,
                                              const BottleServices& services) const {
  EngineFeatures features = EngineFeatures::read(engine);
  Environment environment = baseEnvironment(engine, features);
  // Keeps everything quiet except the module loader's errors, which tell of DLLs that failed to
  // load. With debug logging on, the preset's channels replace this value below.
  environment["WINEDEBUG"] = "-all,err+module";
  // A game started directly has a cache folder of its own, unlike a store session, whose games
  // share the bottle's.
  merge(environment, cacheEnvironment(Paths::game(game.id.rawValue) / "cache", features,
                                      preferences.shaderCacheSize, services));
  merge(environment, services.compiler->gamesEnvironment({game}, features));
  merge(environment, services.compiler->environment(game));
  // A capture asks for the frame log alone; the overlay is drawn only by the HUD setting.
  const bool drawn = hudOn(environment);
  // The log request is read from the game's settings themselves, because those are merged only
  // further down. With the overlay off and the log asked for, the layer is added with drawn false.
  if (drawn || isOne(game.settings.environment, "MTL_HUD_LOG_ENABLED"))
    merge(environment, PerformanceCapture::hudEnvironment(drawn));
  merge(environment, debugEnvironment(preferences, services));
  merge(environment, latencyEnvironment());
  merge(environment, frameSummaryEnvironment(features));
  // A plan made for another game adds nothing here. For the right game, the plan's own entries go
  // over the general tuning ones.
  if (plan && plan->game == game.id) {
    merge(environment, services.tuning->environment(plan, id));
    merge(environment, services.tuning->planEnvironment(*plan, game.id));
  }
  // The game's own variables override all the layers above, within the filter. LD_PRELOAD doesn't
  // pass it, so the overlay's libraries survive; a WINEDLLOVERRIDES does pass and replaces the
  // earlier string whole.
  merge(environment, EngineSettingsCompiler::allowedEnvironment(game.settings.environment));
  // Game Mode: every process of the game registers itself with the GameMode daemon, beside
  // the overlay's libraries when those load too; only where the game's own environment
  // reaches the daemon, since the library aborts a process that finds no session bus.
  if (game.settings.gameMode && GameMode::reachable(environment)) {
    if (const std::optional<std::string> library = GameMode::preloadLibrary()) {
      // The lookup creates an empty entry when no library is preloaded yet. "a.so" becomes "a.so:"
      // plus the library, and an empty entry becomes the library alone, without a stray colon.
      std::string& preload = environment["LD_PRELOAD"];
      preload = preload.empty() ? *library : preload + ":" + *library;
    }
  }
  // Done after the game's own variables, which could otherwise replace the DLL overrides added
  // here. It extends the string in force, or the base overrides when no layer has set one.
  if (services.metalFX->isActive(game, features)) {
    auto current = environment.find("WINEDLLOVERRIDES");
    std::string overrides = current != environment.end()
                                ? current->second
                                : std::string(EngineSettingsCompiler::baseDLLOverrides);
    environment["WINEDLLOVERRIDES"] = services.metalFX->withDLLOverrides(overrides);
  }
  return environment;
}

Bottle::Environment Bottle::playEnvironment(const fs::path& engine, const Preferences& preferences,
                                            const std::vector<Game>& games,
                                            const BottleServices& services) const {
  return playEnvironment(engine, preferences, games, services.tuning->load(), services);
}

Bottle::Environment Bottle::launchEnvironment(const fs::path& engine,
                                              const Preferences& preferences, const Game& game,
                                              const BottleServices& services) const {
  return launchEnvironment(engine, preferences, game, services.tuning->load(), services);
}

Bottle::Environment Bottle::debugEnvironment(const Preferences& preferences,
                                             const BottleServices& services) {
  // An empty map leaves the quieter values of the earlier layers in place.
  if (!preferences.debugLogging) return {};
  return debugEntries(services.debugLogging->activePreset().value_or(DebugPreset::crashes));
}

Bottle::Environment Bottle::debugEntries(DebugPreset preset) {
  switch (preset) {
    case DebugPreset::crashes:
      return {{"WINEDEBUG", "fixme-all,+timestamp,+pid,+loaddll,+taskkill"},
              {"DXMT_LOG_LEVEL", "info"}};
    case DebugPreset::graphics:
      // The display driver's channel: Wine on Linux draws through its X11 driver.
      return {{"WINEDEBUG", "fixme-all,+timestamp,+pid,+loaddll,+taskkill,warn+x11drv"},
              {"DXMT_LOG_LEVEL", "info"}};
    case DebugPreset::store:
      // Sets no DXMT_LOG_LEVEL, so the level of the earlier layers stays, "error" from the base
      // layer unless another one changed it.
      return {{"WINEDEBUG",
               "fixme-all,+timestamp,+pid,+loaddll,+taskkill,+winhttp,+wininet,warn+secur32,"
               "warn+crypt,warn+chain"}};
  }
  return {};
}

// The entries stand for games that may not be installed: they carry settings to compile for a
// store's bottle, with no launch or install details.
std::vector<Game> Bottle::catalogGames(const Preferences& preferences) {
  std::vector<Game> games;
  // Held for the loop: a catalogue update may replace the list meanwhile.
  const Catalog::Profiles inForce = Catalog::profiles();
  for (const TuningProfile& profile : *inForce) {
    // Without a home store there is no bottle to put the game in.
    if (!profile.home) continue;
    EffectiveSettings settings = EffectiveSettings::merge(profile.defaults);
    // Raw mouse needs both the profile's default and no opt-out by the player for this profile;
    // the player can't turn it on here.
    settings.rawMouse = profile.defaults.rawMouse && !preferences.rawMouseOff.contains(profile.id);
    settings.performanceHUD = preferences.performanceHUD;
    // The first name becomes the main program and the whole list the process names: "a.exe",
    // "b.exe" gives "a.exe" as main and both as processes. An empty list leaves the main program
    // unset.
    const auto& exeNames = profile.match.exeNames;
    games.push_back(Game{
        .id = GameID{profile.id},
        .title = profile.title,
        .bottle = BottleID(*profile.home),
        .launch = std::nullopt,
        .store = profile.home,
        .profile = profile,
        .mainExe = exeNames.empty() ? std::nullopt : std::optional<std::string>(exeNames.front()),
        .processNames = exeNames,
        .state = InstallState::notInstalled(),
        .settings = std::move(settings),
        .compat = std::nullopt,
        .steamAppID = profile.match.steamAppIDs.empty()
                          ? std::nullopt
                          : std::optional<std::int64_t>(profile.match.steamAppIDs.front()),
        .sizeBytes = std::nullopt,
        .origin = Origin::catalog,
        .number = profile.number,
        .lastPlayedAt = std::nullopt,
        .installDir = std::nullopt,
        .artwork = std::nullopt,
        .inYourGames = false,
    });
  }
  return games;
}

// 96 is Windows' normal size and 192 is twice that. Large windows give 192 only in a store bottle
// whose engine doesn't declare perProgramDPI; otherwise the answer is 96.
int Bottle::storeLogPixels(const Preferences& preferences, const EngineFeatures& features) const {
  if (!store() || !preferences.largeStoreWindows) return 96;
  return features.contains(EngineFeature::perProgramDPI) ? 96 : 192;
}

std::optional<bool> Bottle::sessionHasDebugLogging(const BottleServices& services) const {
  auto lock = serverLockPath();
  // A saved session can outlive its server, so it counts only while a process holds the lock.
  if (!lock || !wineserverLockHolder(*lock)) return std::nullopt;
  auto saved = services.sessions->savedSession(id, Paths::file("sessions.json"));
  auto matches = services.sessions->fingerprintMatches("WINEDEBUG", "-all", saved);
  if (!matches) return std::nullopt;
  // A match means the default channels, hence the negation. A comparison that couldn't be made was
  // returned above as unknown, not as "no logs".
  return !*matches;
}

std::optional<bool> Bottle::sessionLogs() const {
  return sessionHasDebugLogging(BottleServices::fromShared());
}

// The test is on the optional, not on the bool in it, so a running session without logs is entered
// as false. A store missing from the map is one with no answer.
std::map<Store, bool> Bottle::storeSessionLogs() {
  std::map<Store, bool> sessions;
  for (Store store : store::allCases())
    if (std::optional<bool> logs = Bottle(store).sessionLogs()) sessions.emplace(store, *logs);
  return sessions;
}

}  // namespace ombrel
