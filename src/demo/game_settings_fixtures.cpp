/*
 * Builds fixed values for the demo scenes: games, a view state, settings snapshots, display and
 * microphone facts, and performance captures. A snapshot begins in made(), which pairs the values
 * in force with the defaults they are compared to, and several functions copy another snapshot and
 * change a few keys. A change to snapshot(), graphicsSnapshot() or presetSnapshot() therefore
 * reaches the snapshots derived from it. Game ids are repeated as text between the games and their
 * snapshots and have to stay equal. Dates count back from DemoFixtures::now(), so they keep their
 * distance to the demo's own time.
 */
#include "demo/game_settings_fixtures.h"

#include "core/game_settings.h"
#include "core/localizer.h"
#include "demo/demo_fixtures.h"

namespace ombrel::GameSettingsFixtures {
namespace {

using K = GameSettingKey;
using V = GameSettingValue;

// Takes a distance into the past as a positive number: before(86'400) is one day before the demo's
// now.
Date before(double seconds) { return DemoFixtures::now().adding(-seconds); }

// The installed flag sets both the state and the primary action, so an installed game offers play
// and any other offers install. The last played date and the label rows are left unset; a caller
// that wants them adds them to the returned game.
GameItem fixtureGame(std::string id, std::string title, std::int64_t number, Origin origin,
                     std::optional<Store> store, GameItem::Support support, GameItem::Art art,
                     bool installed, double playtime) {
  GameItem game;
  game.id = std::move(id);
  game.title = std::move(title);
  game.number = number;
  game.origin = origin;
  game.store = store;
  game.support = std::move(support);
  game.art = std::move(art);
  game.state = installed ? GameState::installed() : GameState::notInstalled();
  game.primary = installed ? PrimaryAction::play() : PrimaryAction::install();
  game.inLibrary = true;
  game.playtime = playtime;
  return game;
}

// The verdict never blocks play, even for a tag such as "Needs DirectX 12".
GameItem::Support compat(std::string tag, std::string line) {
  return GameItem::Compat{.tag = std::move(tag), .line = std::move(line), .blocksPlay = false};
}

// Both maps have the same type, so swapping them compiles and quietly turns the defaults into the
// player's values. Scopes, read-only keys, the microphone and the MetalFX fields stay as a new
// snapshot has them, for the caller to fill in.
GameSettingsSnapshot made(std::string gameID, GameSettingChanges values,
                          GameSettingChanges defaults) {
  GameSettingsSnapshot snapshot;
  snapshot.gameID = GameID{std::move(gameID)};
  snapshot.values = std::move(values);
  snapshot.defaults = std::move(defaults);
  return snapshot;
}

// Shared by snapshot() and advancedSnapshot(), so both show the same default pairs. The values are
// text, numbers and booleans included.
StringMap dxmtDefaults() {
  return {{"d3d11.shaderCompilerThreads", "8"}, {"d3d11.shaderCompilerNormalPriority", "True"}};
}

// Takes the spelling from the enum, so the snapshots hold the same text as the rest of the program
// for each upscaling choice.
std::string upscalingText(Upscaling upscaling) { return std::string(rawValue(upscaling)); }

}  // namespace

GameItem hollowGarden() {
  // hollowGardenSnapshot(), graphicsSnapshot(), presetSnapshot() and playerSettingsOffer() repeat
  // this id as text; change it in all of them together, or their settings no longer belong to this
  // game.
  GameItem game = fixtureGame(
      "added-hollow-garden", "Hollow Garden", 10, Origin::added, std::nullopt,
      compat("Should run \u00b7 DirectX 11",
             localized("DirectX 11 through Wine’s OpenGL renderer. Not tested by us yet.")),
      GameItem::Art::label(), true, 19'200);
  // 172'800 seconds, two days before the demo's now.
  game.lastPlayed = before(172'800);
  game.labelRows = {
      LabelRow{localized("Renderer"), "DirectX 11 \u2192 Wine’s OpenGL renderer", std::nullopt},
      LabelRow{localized("Source"), localized("Windows game"), std::nullopt},
      LabelRow{localized("Size"), "3.2 GB", std::nullopt}};
  return game;
}

// Has no last played date and no label rows, unlike Hollow Garden. advancedSnapshot() repeats its
// id.
GameItem velvetFrontier() {
  return fixtureGame("added-velvet-frontier", "Velvet Frontier", 11, Origin::added, std::nullopt,
                     compat("Should run \u00b7 DirectX 9",
                            "DirectX 9 through OpenGL. Not tested by us yet."),
                     GameItem::Art::label(), true, 3'000);
}

// directX12OnlySnapshot() reads its id from this game, so those two cannot drift apart.
GameItem monsterHunterWilds() {
  GameItem game = fixtureGame("steam:2246340", "Monster Hunter Wilds", 12, Origin::steam,
                              Store::steam, compat("Needs DirectX 12", "Not tested by us yet."),
                              GameItem::Art::label(), true, 7'200);
  game.lastPlayed = before(86'400);
  return game;
}

// The one extra game that is not installed, so its primary action is install;
// stateWithAddedGames() leaves it out. The Steam number in the id must match the one in the
// artwork and the id in monsterHunterRiseSnapshot().
GameItem monsterHunterRise() {
  return fixtureGame(
      "steam:1446780", "Monster Hunter Rise", 13, Origin::steam, Store::steam,
      DemoFixtures::compatLabel(CompatVerdict::shouldRun, {GraphicsAPI::d3d11}, false),
      GameItem::Art::steam(1446780), false, 0);
}

ViewState stateWithAddedGames(const std::string& selected) {
  ViewState state = DemoFixtures::baseState();
  // The rows are extended in a separate vector and assigned back as a whole, so the three games
  // follow the base ones in the order they are pushed.
  std::vector<GameItem> games = state.games.rows();
  games.push_back(hollowGarden());
  games.push_back(velvetFrontier());
  games.push_back(monsterHunterWilds());
  state.games = std::move(games);
  state.selectedID = selected;
  return state;
}

// The base of rawClicksSnapshot(), voiceSnapshot() and canvasSnapshot(). Two plain values differ
// from their defaults: the canvas size, 2560x1600 against 1920x1200, and raw mouse, off against
// on. Artwork and dxmt hold useDefault instead of a value; dxmt has an entry among the defaults to
// fall back to, artwork has none.
GameSettingsSnapshot snapshot() {
  GameSettingsSnapshot shown =
      made(overwatchID,
           {{K::artwork, V::useDefault()},
            {K::canvasSize, V::text("2560x1600")},
            {K::hideDX12, V::boolean(true)},
            {K::frameRateLimit, V::integer(0)},
            {K::capOnBattery, V::boolean(false)},
            {K::lowLatency, V::boolean(true)},
            {K::performanceHUD, V::boolean(false)},
            {K::recordPerformance, V::boolean(false)},
            {K::rawMouse, V::boolean(false)},
            {K::gameMode, V::boolean(true)},
            {K::commandAsControl, V::boolean(false)},
            {K::leftOptionAlt, V::boolean(true)},
            {K::voice, V::boolean(false)},
            {K::cpuLimit, V::integer(0)},
            {K::dxmt, V::useDefault()}},
           {{K::canvasSize, V::text("1920x1200")},
            {K::hideDX12, V::boolean(true)},
            {K::frameRateLimit, V::integer(0)},
            {K::capOnBattery, V::boolean(false)},
            {K::lowLatency, V::boolean(true)},
            {K::performanceHUD, V::boolean(false)},
            {K::recordPerformance, V::boolean(false)},
            {K::rawMouse, V::boolean(true)},
            {K::gameMode, V::boolean(true)},
            {K::commandAsControl, V::boolean(false)},
            {K::leftOptionAlt, V::boolean(true)},
            {K::voice, V::boolean(false)},
            {K::cpuLimit, V::integer(0)},
            {K::dxmt, V::pairs(dxmtDefaults())}});
  // Both keys belong to the Battle.net bottle and not to the game alone, but only the DirectX 12
  // key is also read-only, so the scene shows a shared setting that can be changed next to one
  // that cannot.
  shown.scopes = {{K::performanceHUD, SettingScope::bottle(BottleID::battlenet())},
                  {K::hideDX12, SettingScope::bottle(BottleID::battlenet())}};
  shown.readOnly = {K::hideDX12};
  return shown;
}

// Uses cappedGameID as its game. Three values differ from the defaults: the frame rate limit, 60
// against 0, the cap on battery and the performance recording, both on against off.
GameSettingsSnapshot fallout4Snapshot() {
  GameSettingsSnapshot shown = made(cappedGameID,
                                    {{K::fullscreenCanvas, V::boolean(false)},
                                     {K::hideDX12, V::boolean(true)},
                                     {K::frameRateLimit, V::integer(60)},
                                     {K::capOnBattery, V::boolean(true)},
                                     {K::performanceHUD, V::boolean(false)},
                                     {K::recordPerformance, V::boolean(true)}},
                                    {{K::fullscreenCanvas, V::boolean(false)},
                                     {K::hideDX12, V::boolean(true)},
                                     {K::frameRateLimit, V::integer(0)},
                                     {K::capOnBattery, V::boolean(false)},
                                     {K::performanceHUD, V::boolean(false)},
                                     {K::recordPerformance, V::boolean(false)}});
  shown.scopes = {{K::performanceHUD, SettingScope::bottle(BottleID::steam())},
                  {K::hideDX12, SettingScope::bottle(BottleID::steam())}};
  shown.readOnly = {K::hideDX12};
  return shown;
}

GameSettingsSnapshot rawClicksSnapshot() {
  GameSettingsSnapshot shown = snapshot();
  // snapshot() has no entry for this key, so it is added to both maps; with the default off, the
  // value counts as changed.
  shown.values[K::rawClicks] = V::boolean(true);
  shown.defaults[K::rawClicks] = V::boolean(false);
  return shown;
}

GameSettingsSnapshot voiceSnapshot(bool on) {
  GameSettingsSnapshot shown = snapshot();
  // Only the value changes and the default stays off, so voiceSnapshot(true) differs from its
  // default and voiceSnapshot(false) does not. The microphone status is filled in either way.
  shown.values[K::voice] = V::boolean(on);
  shown.mic = microphones();
  return shown;
}

GameSettingsSnapshot canvasSnapshot(Upscaling upscaling) {
  GameSettingsSnapshot shown = snapshot();
  shown.values[K::upscaling] = V::text(upscalingText(upscaling));
  shown.defaults[K::upscaling] = V::text("off");
  // Removes the three keys from the values only; their defaults stay, so code that walks the
  // defaults still meets them.
  for (K key : {K::frameRateLimit, K::capOnBattery, K::lowLatency}) shown.values.erase(key);
  return shown;
}

// Only the arguments have a default, the empty text. Title, artwork and program have none, so
// there is nothing to reset them to.
GameSettingsSnapshot hollowGardenSnapshot() {
  return made("added-hollow-garden",
              {{K::title, V::text("Hollow Garden")},
               {K::artwork, V::art(ArtChoice::label())},
               {K::program, V::text("/Users/Shared/Games/Hollow Garden/HollowGarden.exe")},
               {K::arguments, V::text("-windowed")}},
              {{K::arguments, V::text("")}});
}

// The base of directX12OnlySnapshot() and dlssBlockedSnapshot(), and through the former of
// dlssSnapshot(). It sets no scopes and no read-only keys. Only the two parameters can make a
// value differ from its default.
GameSettingsSnapshot graphicsSnapshot(Upscaling upscaling, bool tryDirectX12) {
  return made("added-hollow-garden",
              {{K::fullscreenCanvas, V::boolean(false)},
               {K::upscaling, V::text(upscalingText(upscaling))},
               {K::hideDX12, V::boolean(true)},
               {K::tryDirectX12, V::boolean(tryDirectX12)},
               {K::performanceHUD, V::boolean(false)},
               {K::recordPerformance, V::boolean(false)}},
              {{K::fullscreenCanvas, V::boolean(false)},
               {K::upscaling, V::text("off")},
               {K::hideDX12, V::boolean(true)},
               {K::tryDirectX12, V::boolean(false)},
               {K::performanceHUD, V::boolean(false)},
               {K::recordPerformance, V::boolean(false)}});
}

GameSettingsSnapshot directX12OnlySnapshot(bool tryDirectX12) {
  GameSettingsSnapshot shown = graphicsSnapshot(Upscaling::off, tryDirectX12);
  // The base snapshot names Hollow Garden, so the id has to be replaced.
  shown.gameID = GameID{monsterHunterWilds().id};
  // Turns the base's default around: here trying DirectX 12 is the default, and passing false
  // gives the value that departs from it.
  shown.defaults[K::tryDirectX12] = V::boolean(true);
  shown.values[K::hideDX12] = V::boolean(true);
  shown.directX12Only = true;
  shown.scopes[K::hideDX12] = SettingScope::bottle(BottleID::steam());
  shown.scopes[K::performanceHUD] = SettingScope::bottle(BottleID::steam());
  shown.readOnly.insert(K::hideDX12);
  return shown;
}

// Passes true for DirectX 12, which equals that snapshot's default, so the DLSS key is the only
// one that can differ from its default, when on is true.
GameSettingsSnapshot dlssSnapshot(bool on) {
  GameSettingsSnapshot shown = directX12OnlySnapshot(true);
  shown.values[K::metalfxDLSS] = V::boolean(on);
  shown.defaults[K::metalfxDLSS] = V::boolean(false);
  shown.metalfxUpscaling = MetalFXUpscaling::Offer{.tested = true,
                                                   .risk = MetalFXUpscaling::Risk::online,
                                                   .pending = false};
  return shown;
}

GameSettingsSnapshot dlssBlockedSnapshot() {
  GameSettingsSnapshot shown = graphicsSnapshot(Upscaling::off, false);
  // The value stays on while the snapshot also carries a block, so the scene shows a choice that
  // is made but held back by another game. That game is only a name here; no fixture game has it.
  shown.values[K::metalfxDLSS] = V::boolean(true);
  shown.defaults[K::metalfxDLSS] = V::boolean(false);
  shown.metalfxUpscaling = MetalFXUpscaling::Offer{.tested = false,
                                                   .risk = MetalFXUpscaling::Risk::unknown,
                                                   .pending = false};
  shown.metalfxBlocked = MetalFXUpscaling::Blocked{
      .game = "Hollow Garden Beta", .way = MetalFXUpscaling::Blocked::Way::turnOnOrRemove};
  return shown;
}

// Values and defaults start out equal, so whatever differs afterwards comes from the preset or,
// without one, from the two changes below: a limit of 120 and low latency on. playersSnapshot()
// and playersAppliedSnapshot() build on that second form.
GameSettingsSnapshot presetSnapshot(std::optional<GameSettingsPreset> preset) {
  const GameSettingChanges both{{K::frameRateLimit, V::integer(0)},
                                {K::capOnBattery, V::boolean(false)},
                                {K::lowLatency, V::boolean(false)},
                                {K::fullscreenCanvas, V::boolean(false)},
                                {K::upscaling, V::text("off")},
                                {K::frameGeneration, V::boolean(false)},
                                {K::hideDX12, V::boolean(true)},
                                {K::performanceHUD, V::boolean(false)},
                                {K::recordPerformance, V::boolean(false)},
                                {K::rawClicks, V::boolean(false)}};
  GameSettingsSnapshot shown = made("added-hollow-garden", both, both);
  if (!preset) {
    shown.values[K::frameRateLimit] = V::integer(120);
    shown.values[K::lowLatency] = V::boolean(true);
    return shown;
  }
  // Folds the preset's changes into the values so that useDefault is never stored. A plain value
  // is written as it is; useDefault for the frame rate limit becomes that key's default, 0;
  // useDefault for a key without a default removes the key.
  for (const auto& [key, value] : game_settings_preset::apply(*preset, shown)) {
    if (value != V::useDefault()) {
      shown.values[key] = value;
    } else if (auto fallback = shown.defaults.find(key); fallback != shown.defaults.end()) {
      shown.values[key] = fallback->second;
    } else {
      shown.values.erase(key);
    }
  }
  return shown;
}

// Before the offer is taken: a limit of 120 with low latency off. Both rows of
// playerSettingsOffer(), 60 and on, would change something.
GameSettingsSnapshot playersSnapshot() {
  GameSettingsSnapshot shown = presetSnapshot(std::nullopt);
  shown.values[K::lowLatency] = V::boolean(false);
  return shown;
}

// After the offer is taken: the limit becomes 60, and low latency is already on in the preset's
// mix, so both match the rows of playerSettingsOffer(). Keep the three functions in step.
GameSettingsSnapshot playersAppliedSnapshot() {
  GameSettingsSnapshot shown = presetSnapshot(std::nullopt);
  shown.values[K::frameRateLimit] = V::integer(60);
  return shown;
}

// The row values must be the ones playersAppliedSnapshot() shows, and the texts are written by
// hand, so a new limit has to be changed in the value and in its text.
PlayerSettingsOffer playerSettingsOffer() {
  PlayerSettingsOffer offer;
  offer.gameID = "added-hollow-garden";
  offer.rows = {{K::frameRateLimit, V::integer(60), "Frame rate limit: 60", 6},
                {K::lowLatency, V::boolean(true), "Low-latency mode: On", 4}};
  offer.applied = false;
  return offer;
}

// All four values differ from their defaults. The dxmt pair uses a key that the default pairs
// lack, so the two sets have no key in common.
GameSettingsSnapshot advancedSnapshot() {
  return made("added-velvet-frontier",
              {{K::cpuLimit, V::integer(2)},
               {K::largeAddressAware, V::boolean(true)},
               {K::environment, V::pairs({{"WINEDEBUG", "-all"}})},
               {K::dxmt, V::pairs({{"dxgi.maxFrameLatency", "2"}})}},
              {{K::cpuLimit, V::integer(0)},
               {K::largeAddressAware, V::boolean(false)},
               {K::environment, V::pairs({})},
               {K::dxmt, V::pairs(dxmtDefaults())}});
}

// The defaults are empty, so neither key has one to fall back to. The arguments are read-only as
// well as empty.
GameSettingsSnapshot monsterHunterRiseSnapshot() {
  GameSettingsSnapshot shown =
      made("steam:1446780", {{K::artwork, V::useDefault()}, {K::arguments, V::text("")}}, {});
  shown.readOnly = {K::arguments};
  return shown;
}

const GameSettingsContext& context() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The width of the fullscreen area is half the display's, 1512 of 3024, but its height is
  // not: 945 doubled is 1890, which is 74 less than 1964.
  static const GameSettingsContext facts{.fullscreenArea = {1512, 945},
                                         .displayRate = 120,
                                         .cores = 14,
                                         .display = Resolution{3024, 1964}};
  return facts;
}

const VoiceMicStatus& microphones() {
  using Device = VoiceMicStatus::Device;
  // The default input is a Bluetooth headset while a built-in microphone is present too and the
  // lid is open, so both devices are there to choose from.
  static const VoiceMicStatus status{
      .defaultInput = Device{"WH-1000XM5", "bluez_input.00_1B_66_C0_FF_EE.0",
                             Device::Transport::bluetooth},
      .builtIn = Device{"Built-in Audio Analog Stereo", "alsa_input.pci-0000_00_1f.3.analog-stereo",
                        Device::Transport::builtIn},
      .lidClosed = false};
  return status;
}

namespace {

// The last four numbers are all doubles, so a wrong order compiles. The average is not computed:
// the caller must pass frames divided by seconds itself. No capture has a folder, so nothing
// points to files on disk.
RecordedCapture capture(double endedAgo, std::string engine, std::int64_t frames, double seconds,
                        double average, double low, double stutters) {
  CaptureNumbers numbers;
  numbers.perFrame = true;
  numbers.skipSeconds = 10;
  numbers.frames = frames;
  numbers.seconds = seconds;
  numbers.avgFPS = average;
  numbers.low1PctFPS = low;
  numbers.stuttersOver50msPerMin = stutters;
  return RecordedCapture{.date = before(endedAgo),
                         .summary = numbers,
                         .folder = std::nullopt,
                         .engine = std::move(engine)};
}

}  // namespace

// 20 hours before the demo's now, over 24 minutes: 170'496 frames in 1'440 seconds give the
// average of 118.4.
RecordedCapture latestCapture() {
  return capture(72'000, "ombrel-20261007.4", 170'496, 1'440, 118.4, 84.2, 0.42);
}

// Four days back, so it stays older than latestCapture(): 208'320 frames in 1'860 seconds give
// 112.0. Its average and low are lower and its stutters more frequent, so a comparison shows the
// latest as better in all three.
RecordedCapture previousCapture() {
  return capture(345'600, "ombrel-20261007.2", 208'320, 1'860, 112.0, 79.5, 0.65);
}

}  // namespace ombrel::GameSettingsFixtures
