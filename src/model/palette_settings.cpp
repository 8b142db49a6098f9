/*
 * Holds the fixed facts behind the command palette's settings entries and answers lookups on them.
 * App-wide settings go through one static table for pane, marked row and search words, while their
 * titles come from a switch because some need a name filled in. Per-game settings use a second
 * table that carries both the English title and the words. Both tables are built on first use and
 * not changed afterwards, so lookups need no set-up call. Only isOffered depends on live data: it
 * reads the view state and the palette's context passed in by the caller. Adding an app-wide
 * setting means touching the enum, its text list, the table and the title switch together.
 */
#include "model/palette_settings.h"

#include <algorithm>
#include <map>

#include "base/brand.h"
#include "core/localizer.h"
#include "core/store.h"
#include "engine/engine_features.h"
#include "model/palette.h"
#include "model/view/view_state.h"

namespace ombrel {

namespace {

using S = PaletteSetting;
using Pane = SettingsPane;

// This build has no software-update framework whose name a player might type; the word
// stands for it.
constexpr const char* updaterWord = "software update";

// What the table knows about one app-wide setting. The title is not here: title() supplies it,
// since some titles take a store or brand name at run time.
struct SettingFacts {
  // Also decides the symbol, because symbol() looks it up through the pane rather than through the
  // setting.
  Pane pane;
  // Empty for none.
  const char* row;
  // The same word may appear under several settings: "stutter" is listed for savedShaders,
  // shaderCacheSize and shaderWarmUp. Keep them lower-case, as the header promises to callers.
  std::vector<std::string> keywords;
};

// The table sits inside a function, so it is built at the first call, and C++ makes that first
// build safe when threads race for it. It then lives until the program ends, which is why
// keywords() can hand out references into it.
const std::map<S, SettingFacts>& facts() {
  // Every PaletteSetting needs exactly one entry. A missing one still compiles but makes factsOf
  // throw, and of two entries with the same key the map keeps just one without a word. The order
  // of entries here has no effect, since the map sorts by key; allCases() takes its order from the
  // enum's text list instead.
  static const std::map<S, SettingFacts> table{
      {S::whenGameStarts,
       {Pane::general,
        "",
        {"hide", "hide while playing", "keep open", "minimize", "launch behavior", "window"}}},
      {S::menuBar,
       {Pane::general,
        "",
        {"menu bar", "menubar", "status bar", "tray", "menu extra", "icon", "top bar"}}},
      {S::keepAwake,
       {Pane::general,
        "",
        {"keep awake", "sleep", "awake", "caffeine", "amphetamine", "screen saver", "display sleep",
         "screen off", "prevent sleep", "insomnia"}}},
      {S::quitStoreAfterPlay,
       {Pane::general,
        "",
        {"quit store", "close store", "quit steam", "close steam", "quit battle.net",
         "store stays open", "launcher stays open", "auto close", "exit store"}}},
      {S::discordStatus,
       {Pane::general, "", {"discord", "rich presence", "status", "activity", "now playing"}}},
      {S::notifications,
       {Pane::general,
        "notifications",
        {"notify", "alerts", "banners", "download finished", "game ready", "setup", "update ready",
         "permission"}}},
      {S::readyCheck,
       {Pane::general,
        "readyCheck",
        {"ready check", "busy apps", "low memory", "heat", "thermal", "low power mode", "preflight",
         "before play", "hot"}}},
      {S::askHowItRan,
       {Pane::general, "", {"report", "rating", "feedback", "survey", "how it runs", "question"}}},
      {S::shareFrameRates,
       {Pane::general,
        "",
        {"frame rate", "share", "benchmark", "privacy", "telemetry", "statistics", "stats"}}},
      {S::showAdvanced,
       {Pane::general,
        "",
        {"advanced", "expert", "environment variables", "dll overrides", "winedlloverrides", "dxmt",
         "cpu cores", "large address aware"}}},
      {S::resetTips,
       {Pane::general, "", {"tips", "hints", "help bubbles", "show again", "onboarding"}}},
      {S::gameShortcuts,
       {Pane::general,
        "",
        {"shortcuts", "applications", "spotlight", "launchpad", "dock", "alias", "app icons"}}},
      {S::controllers,
       {Pane::general,
        "",
        {"controller", "gamepad", "joystick", "pad", "xbox", "playstation", "dualsense",
         "dualshock", "8bitdo", "switch pro", "bluetooth", "battery", "test controller"}}},
      {S::couchOnController,
       {Pane::general,
        "",
        {"couch", "big picture", "tv mode", "sofa", "auto", "controller connects"}}},
      {S::playStationAsXbox,
       {Pane::general,
        "",
        {"dualsense", "dualshock", "ps5", "ps4", "xinput", "mapping", "remap", "button layout",
         "playstation", "xbox"}}},
      {S::automaticUpdates,
       {Pane::general,
        "",
        {"updates", "auto update", "automatic", updaterWord, "version", "download and install"}}},
      {S::stores,
       {Pane::games,
        "",
        {"steam", "battle.net", "battlenet", "blizzard", "set up", "sign in", "launcher", "client",
         "store", "epic", "gog", "ea app", "ubisoft", "rockstar"}}},
      {S::largeStoreWindows,
       {Pane::games,
        "",
        {"retina", "hidpi", "scale", "scaling", "tiny text", "small text", "blurry",
         "store window size", "ui scale", "zoom"}}},
      {S::gamesFirst,
       {Pane::games,
        "",
        {"priority", "background", "cpu", "processor", "battery", "performance", "steam background",
         "games first"}}},
      {S::battlenetRegions,
       {Pane::games,
        "battlenetRegions",
        {"china", "region", "global", "battle.net china", "netease", "国服", "asia"}}},
      {S::proxy,
       {Pane::games,
        "proxyAutoDetect",
        {"proxy", "vpn", "network", "connection", "pac", "wpad", "firewall", "can't connect",
         "stuck", "offline", "internet"}}},
      {S::steamArtwork,
       {Pane::games,
        "",
        {"artwork", "covers", "images", "art", "pictures", "posters", "download artwork"}}},
      {S::scanCrossOver,
       {Pane::games,
        "scanCrossOver",
        {"crossover", "import", "bottles", "bring over", "migrate", "whisky", "move games"}}},
      {S::rawMouseForAdded,
       {Pane::games,
        "",
        {"raw mouse", "raw input", "mouse acceleration", "mouse", "sensitivity", "added games"}}},
      {S::savesAutomatic,
       {Pane::games,
        "",
        {"save", "saves", "save games", "save files", "savegame", "backup", "back up", "restore",
         "progress", "lost saves", "automatic backup"}}},
      {S::savesFolder,
       {Pane::games,
        "",
        {"backup folder", "backups", "saves", "save games", "where", "external drive", "location",
         "icloud", "dropbox"}}},
      {S::savesRoom,
       {Pane::games,
        "",
        {"backup size", "backups", "saves", "space", "disk", "gb", "limit", "how many backups"}}},
      {S::storage,
       {Pane::games,
        "storage",
        {"disk", "space", "size", "gb", "storage", "free up", "how big", "environments", "bottles",
         "disk space", "full"}}},
      {S::performanceHUD,
       {Pane::graphics,
        "graphics",
        {"fps", "hud", "fps counter", "frame rate", "metal hud", "overlay", "gpu", "show fps",
         "fps meter", "all games"}}},
      {S::fullscreenSize,
       {Pane::graphics,
        "graphics",
        {"resolution", "fullscreen", "full screen", "display", "canvas", "4k", "1080p", "1440p",
         "retina", "screen size"}}},
      {S::clips,
       {Pane::graphics,
        "",
        {"clips", "clip", "replay", "instant replay", "highlight", "save clip", "shadowplay",
         "video", "recording", "clip length", "last 30 seconds"}}},
      {S::savedShaders,
       {Pane::shaders,
        "shaders",
        {"shader cache", "shaders", "clear shaders", "delete shaders", "reset shaders", "stutter",
         "cache"}}},
      {S::shaderCacheSize,
       {Pane::shaders,
        "shaders",
        {"shaders size", "shader size", "cache size", "shaders", "disk", "stutter", "cache"}}},
      {S::shaderWarmUp,
       {Pane::shaders,
        "shaders",
        {"warm up", "warmup", "precompile", "workshop code", "overwatch code", "shaders", "stutter",
         "first match"}}},
      {S::repairEngine,
       {Pane::engine, "engine", {"repair", "reinstall", "fix", "broken", "corrupt", "engine"}}},
      {S::usePreviousEngine,
       {Pane::engine,
        "engine",
        {"rollback", "roll back", "downgrade", "older engine", "previous", "revert",
         "broke after update", "stopped working"}}},
      {S::engineVersion,
       {Pane::engine,
        "engine",
        {"engine", "wine", "version", "dxmt", "release notes", "whats new",
         "experimental engine"}}},
      {S::engineUpdates,
       {Pane::engine, "engine", {"engine update", "wine", "automatic", "auto update"}}},
      {S::dataFolder,
       {Pane::engine,
        "engine",
        {"data folder", "application support", "files", "bottles", "prefix", "wine prefix",
         "c drive", "show data folder", "where"}}},
      {S::engineSourceCode,
       {Pane::engine,
        "engine",
        {"source", "source code", "lgpl", "open source", "download source", "engine"}}},
      {S::status,
       {Pane::support,
        "",
        {"status", "server", "outage", "down", "health", "game list revision", "check now"}}},
      {S::logging,
       {Pane::support,
        "debugLogging",
        {"debug", "logging", "verbose", "logs", "trace", "wine debug", "support logs"}}},
      {S::repairSteam,
       {Pane::support,
        "",
        {"steam", "fix steam", "steam broken", "steam won't open", "steam repair", "steam crash"}}},
      {S::removeOmbrel,
       {Pane::support,
        "",
        {"uninstall", "delete", "remove app", "clean up", "trash", "remove everything"}}},
      {S::licensesAndSource,
       {Pane::about,
        "",
        {"open source", "acknowledgements", "credits", "third party", "lgpl", "licenses"}}},
      {S::connections,
       {Pane::about,
        "",
        {"privacy", "network", "servers", "firewall", "little snitch", "connections", "telemetry",
         "tracking", "data"}}},
  };
  return table;
}

// Uses at(), so a setting without an entry throws std::out_of_range instead of yielding made-up
// facts. pane(), row(), symbol() and keywords() all pass through here and share that behaviour.
const SettingFacts& factsOf(PaletteSetting setting) { return facts().at(setting); }

// What the palette knows about one per-game setting. Unlike SettingFacts it carries the title, as
// none of these titles needs a name filled in.
struct GameSettingFacts {
  // The English text, which doubles as the key for translation: title() passes it to localized()
  // at each call, so it must match the text used in the translations.
  const char* title;
  std::vector<std::string> keywords;
};

// An entry here does not by itself offer a setting; keys() decides that. The table has 22 entries
// and keys() lists 20 of them, the difference being leftOptionAlt and commandAsControl.
const std::map<GameSettingKey, GameSettingFacts>& gameSettingFacts() {
  using K = GameSettingKey;
  // Built once, at the first call, and kept until the program ends. Different keys may share their
  // words: fullscreenCanvas and canvasSize have identical lists, so those words alone cannot tell
  // the two apart.
  static const std::map<K, GameSettingFacts> table{
      {K::frameRateLimit,
       {"Frame rate limit",
        {"fps cap", "fps limit", "frame cap", "limit fps", "vsync", "60 fps", "120 fps", "cooler",
         "quieter"}}},
      {K::capOnBattery,
       {"Limit to 60 on battery", {"battery", "laptop", "unplugged", "power", "60 fps"}}},
      {K::lowLatency,
       {"Low-latency mode", {"input lag", "latency", "delay", "responsive", "low latency"}}},
      {K::performanceHUD,
       {"Performance HUD", {"fps", "hud", "fps counter", "show fps", "metal hud", "overlay"}}},
      {K::upscaling,
       {"Upscaling", {"metalfx", "resolution", "sharpen", "scaling", "fsr", "upscale"}}},
      {K::metalfxDLSS, {"MetalFX Upscaling", {"dlss", "metalfx", "nvidia", "upscaling"}}},
      {K::frameGeneration,
       {"Frame generation", {"frame gen", "smoother", "interpolation", "more fps"}}},
      {K::fullscreenCanvas,
       {"Fullscreen canvas",
        {"resolution", "fullscreen", "full screen", "retina", "window size", "canvas"}}},
      {K::canvasSize,
       {"Canvas size",
        {"resolution", "fullscreen", "full screen", "retina", "window size", "canvas"}}},
      {K::hideDX12, {"Use DirectX 11", {"dx11", "directx 11", "dx12", "directx", "d3d"}}},
      {K::tryDirectX12, {"Try DirectX 12", {"dx12", "directx 12", "d3d12", "directx"}}},
      {K::rawMouse,
       {"Raw mouse input",
        {"raw mouse", "raw input", "mouse acceleration", "sensitivity", "mouse"}}},
      {K::rawClicks, {"Faster clicks", {"clicks", "mouse", "input", "faster clicks"}}},
      {K::leftOptionAlt,
       {"Left Option acts as Alt", {"alt key", "option key", "keyboard", "hotkeys", "alt"}}},
      {K::commandAsControl,
       {"⌘ acts as Ctrl", {"command key", "control key", "ctrl", "cmd", "keyboard", "shortcuts"}}},
      {K::gameMode, {"Game Mode", {"priority", "gamemode", "performance", "game mode"}}},
      {K::voice,
       {"Use the computer’s microphone",
        {"microphone", "mic", "voice chat", "headset", "airpods", "bluetooth", "headphones"}}},
      {K::arguments,
       {"Launch options", {"arguments", "command line", "flags", "parameters", "launch options"}}},
      {K::cpuLimit, {"CPU cores", {"processor", "threads", "cores", "affinity", "cpu"}}},
      {K::largeAddressAware, {"Large address aware", {"memory", "32-bit", "out of memory", "laa"}}},
      {K::environment,
       {"Environment variables",
        {"env", "winedlloverrides", "dll overrides", "variables", "environment"}}},
      {K::dxmt, {"DXMT options", {"dxmt", "metal", "graphics options"}}},
  };
  return table;
}

}  // namespace

namespace paletteSetting {

// The text is looked up at each call and not cached here. Each title is written out as a literal
// at its localized() call, and a changed literal is a different text to look up, so its
// translations have to change with it.
std::string title(PaletteSetting setting) {
  // There is no default on purpose of keeping the list checkable: a compiler that warns about
  // unhandled enumerators can then point out a setting added to the enum but not here.
  switch (setting) {
    case S::whenGameStarts:
      return localized("When a game starts");
    case S::menuBar:
      return localized("Show in the tray");
    case S::keepAwake:
      return localized("Keep my computer awake for games");
    case S::quitStoreAfterPlay:
      // The name travels as an argument and %@ stays in the looked-up text, so translators can
      // move the name to where their language wants it.
      return localized("Quit %@ when a game closes", {}, {store::title(Store::steam)});
    case S::discordStatus:
      return localized("Show what you’re playing in Discord");
    case S::notifications:
      return localized("Notifications");
    case S::readyCheck:
      return localized("Check my computer before I play");
    case S::askHowItRan:
      return localized("Ask how a game ran");
    case S::shareFrameRates:
      return localized("Share frame rates from this computer");
    case S::showAdvanced:
      return localized("Show advanced game settings");
    case S::resetTips:
      return localized("Reset Tips");
    case S::gameShortcuts:
      return localized("Game shortcuts");
    case S::controllers:
      return localized("Controllers");
    case S::couchOnController:
      return localized("Open Couch Mode when a controller connects");
    case S::playStationAsXbox:
      return localized("Use PlayStation controllers as Xbox controllers");
    case S::automaticUpdates:
      return localized("Check for updates automatically");
    case S::stores:
      return localized("Stores");
    case S::largeStoreWindows:
      return localized("Large store windows");
    case S::gamesFirst:
      return localized("Games first while playing");
    case S::battlenetRegions:
      return localized("Battle.net regions");
    case S::proxy:
      return localized("Detect network proxy automatically");
    case S::steamArtwork:
      return localized("Show game artwork from Steam");
    case S::scanCrossOver:
      return localized("Look for games in CrossOver");
    case S::rawMouseForAdded:
      return localized("Raw mouse for games you add");
    case S::savesAutomatic:
      return localized("Back up saves automatically");
    case S::savesFolder:
      return localized("Backups folder");
    case S::savesRoom:
      return localized("Room for backups");
    case S::storage:
      return localized("Storage");
    case S::performanceHUD:
      return localized("Performance HUD for all games");
    case S::fullscreenSize:
      return localized("Fullscreen size");
    case S::clips:
      return localized("Save clips while you play");
    case S::savedShaders:
      return localized("Saved shaders");
    case S::shaderCacheSize:
      return localized("Shader cache size");
    case S::shaderWarmUp:
      return localized("Shader warm-up");
    case S::repairEngine:
      return localized("Repair Engine");
    case S::usePreviousEngine:
      return localized("Use Previous Engine");
    case S::engineVersion:
      return localized("Engine version");
    case S::engineUpdates:
      return localized("Install engine updates automatically");
    case S::dataFolder:
      return localized("Data folder");
    case S::engineSourceCode:
      return localized("Engine source code");
    case S::status:
      return localized("Status");
    case S::logging:
      return localized("Logging for support");
    case S::repairSteam:
      return localized("Repair Steam");
    case S::removeOmbrel:
      // The brand name is passed in as well, so the translated text does not have to repeat it.
      return localized("Remove %@…", {}, {Brand::name});
    case S::licensesAndSource:
      return localized("Licenses and Source Code");
    case S::connections:
      return localized("What %@ Connects To", {}, {Brand::name});
  }
  // Reached only by a value that is not one of the enumerators, since each of them returns above.
  return {};
}

// Throws for a setting missing from the table; see factsOf.
SettingsPane pane(PaletteSetting setting) { return factsOf(setting).pane; }

// Turns the table's text into the enum the settings window uses. Text that names no row gives an
// empty optional and no error, so a misspelt row in the table simply loses its mark. The row's
// name need not equal the setting's: proxy points to "proxyAutoDetect" and logging to
// "debugLogging". Several settings may share a row, as all those of the engine pane share
// "engine".
std::optional<SettingsRow> row(PaletteSetting setting) {
  return enumFromRaw<SettingsRow>(factsOf(setting).row);
}

// Each pane has a symbol name of its own, so entries can be told apart by pane. The name is
// returned as plain text, and nothing here checks that a picture exists for it.
std::string paneSymbol(SettingsPane pane) {
  switch (pane) {
    case Pane::general:
      return "gearshape";
    case Pane::games:
      return "gamecontroller";
    case Pane::graphics:
      return "display";
    case Pane::shaders:
      return "square.stack.3d.up";
    case Pane::engine:
      return "cpu";
    case Pane::support:
      return "lifepreserver";
    case Pane::about:
      return "info.circle";
  }
  // Empty for a value outside the enumerators; a pane added to the enum without a case would end
  // up here too.
  return {};
}

// Two steps, setting to pane and pane to symbol: clips is in the graphics pane, so it gets
// "display". Moving a setting to another pane in the table therefore changes its symbol as well.
std::string symbol(PaletteSetting setting) { return paneSymbol(pane(setting)); }

// The reference points into the static table and stays valid until the program ends, so callers
// may hold on to it without copying the words.
const std::vector<std::string>& keywords(PaletteSetting setting) {
  return factsOf(setting).keywords;
}

// Answers for this moment only, so it has to be asked again whenever the state or the context
// changes. Most conditions arrive ready-made as flags in the context; the shader, raw mouse and
// Steam ones are worked out here from the view state.
bool isOffered(PaletteSetting setting, const ViewState& state, const Palette::Context& context) {
  switch (setting) {
    case S::discordStatus:
      return context.discordOffered;
    case S::gameShortcuts:
      return context.shortcutsAvailable;
    case S::automaticUpdates:
      return context.updaterRuns;
    case S::battlenetRegions:
      return context.chinaShown;
    case S::usePreviousEngine:
      return context.previousEngineShown;
    case S::engineSourceCode:
      return context.engineSourcesShown;
    case S::shaderWarmUp:
      // The Shaders pane lists a warm-up for every library game with a tip.
      return std::any_of(state.games.begin(), state.games.end(), [](const GameItem& game) {
        // Both conditions must hold for the same game: one with a tip but outside the library does
        // not count, and neither does a library game without a tip. With no games at all the
        // answer is no.
        return game.inLibrary && game.tip.has_value();
      });
    case S::rawMouseForAdded:
      // The same gate as the game's own row: only an engine that reads raw mouse input.
      return state.engine.features.contains(EngineFeature::rawMouse);
    case S::repairSteam:
      // Repair needs something to repair: the Steam item must be present and in some state other
      // than NotSetUp. A store list without a Steam item, such as an empty one, gives no.
      return std::any_of(state.stores.begin(), state.stores.end(), [](const StoreItem& item) {
        return item.store == Store::steam && !item.state.is<StoreItem::State::NotSetUp>();
      });
    default:
      // A setting not named above is offered at all times. One added to the enum therefore appears
      // in the palette straight away unless it gets a case here.
      return true;
  }
}

}  // namespace paletteSetting

namespace PaletteGameSettings {

// This list is the authority on which per-game settings the palette offers and in what order. A
// key added here also needs an entry in gameSettingFacts(), or its title comes out empty. The four
// advanced keys stand last.
const std::vector<GameSettingKey>& keys() {
  using K = GameSettingKey;
  // The Option and Command key settings are left out: Linux keyboards have neither key, and
  // the game settings sheet shows no row for them.
  static const std::vector<K> ordered{
      K::frameRateLimit, K::capOnBattery,    K::lowLatency,        K::performanceHUD, K::upscaling,
      K::metalfxDLSS,    K::frameGeneration, K::fullscreenCanvas,  K::canvasSize,     K::hideDX12,
      K::tryDirectX12,   K::rawMouse,        K::rawClicks,         K::gameMode,       K::voice,
      K::arguments,      K::cpuLimit,        K::largeAddressAware, K::environment,    K::dxmt};
  return ordered;
}

// A subset of keys(), which still lists these four: this function only names them, and the caller
// has to leave them out while advanced settings are hidden. The search words of the showAdvanced
// setting mention the same options, so a change to this set calls for a look at those words too.
const std::set<GameSettingKey>& advanced() {
  using K = GameSettingKey;
  // Launch options are not in this set, so K::arguments counts as an ordinary setting.
  static const std::set<K> keys{K::cpuLimit, K::largeAddressAware, K::environment, K::dxmt};
  return keys;
}

// Uses find() where the app-wide lookup uses at(): GameSettingKey also has keys the palette knows
// nothing about, and for those an empty title is a normal answer, not an error.
std::string title(GameSettingKey key) {
  const auto found = gameSettingFacts().find(key);
  return found == gameSettingFacts().end() ? std::string() : localized(found->second.title);
}

// Returns a copy, because one more phrase is appended and the shared table must stay as it is.
std::vector<std::string> keywords(GameSettingKey key) {
  std::vector<std::string> words;
  // A key without an entry keeps an empty list here, so its result is just the phrase added below.
  if (const auto found = gameSettingFacts().find(key); found != gameSettingFacts().end())
    words = found->second.keywords;
  // Gives all these settings one phrase in common, after their own words. For dxmt the result is
  // "dxmt", "metal", "graphics options", "game settings".
  words.emplace_back("game settings");
  return words;
}

}  // namespace PaletteGameSettings

}  // namespace ombrel
