/*
 * Builds the record of the settings one game offers, with each row's value, starting value, scope
 * and lock. build() finds the game in the model's library, passes its facts to make(), then adds
 * the microphone, game mode and tuning facts that make() leaves absent. make() decides row by row
 * from the game's store, profile and scan report and the engine's features; a key it doesn't add
 * is not offered. engineFeatureOf() and recordingUnavailable() hold rules that make() uses and
 * that can also be asked without building a snapshot.
 */
#include "model/view/game_settings_snapshot.h"

#include <algorithm>
#include <initializer_list>

#include "core/localizer.h"
#include "core/paths.h"
#include "graphics/metalfx_upscaling.h"
#include "library/library_merge.h"
#include "model/app_model.h"
#include "model/view/game_mode_advice.h"

namespace ombrel::GameSettingsSnapshots {

namespace {

using Key = GameSettingKey;
using Value = GameSettingValue;

// Shows an anti-cheat: the report lists one, or the profile names one or is watched by one.
bool showsAntiCheat(const Game& game) {
  if (game.compat && !game.compat->antiCheats.empty()) return true;
  return game.profile && (game.profile->antiCheat || game.profile->watchedByAntiCheat);
}

// With preferences the starting values come from the library's merge; without them, from the
// profile alone or plain defaults, with DirectX 12 turned on where the game starts with it.
GameSettings::Defaults startingDefaults(const Game& game, const Preferences* preferences,
                                        bool perGameEnvironment) {
  if (preferences) {
    GameSettings::Defaults defaults =
        LibraryMerge::defaults(game.profile, game.origin, *preferences, game.compat,
                               game.steamAppID, game.launch, game.mainExe);
    // The player's general HUD choice is a starting value only where the game has its own
    // environment; elsewhere the merged default stands.
    if (perGameEnvironment) defaults.performanceHUD = preferences->performanceHUD;
    return defaults;
  }
  GameSettings::Defaults defaults =
      game.profile ? game.profile->defaults : GameSettings::Defaults();
  if (game.defaultTryDirectX12()) defaults.tryDirectX12 = true;
  return defaults;
}

// The scan found the game drawing with one of `apis`, or found nothing to tell (no report, or
// none of its programs names an API): then every graphics row may apply.
bool mayDrawWith(const Game& game, std::initializer_list<GraphicsAPI> apis) {
  if (!game.compat || game.compat->apis.empty()) return true;
  return std::any_of(apis.begin(), apis.end(),
                     [&](GraphicsAPI api) { return game.compat->apis.contains(api); });
}

// An unset number and a stored 0 look the same in the snapshot.
Value optionalInt(const std::optional<std::int64_t>& number) {
  return Value::integer(number.value_or(0));
}

// Writes rows into a snapshot it doesn't own. It holds references, so the snapshot and the
// defaults must outlive it.
class Entries {
 public:
  Entries(GameSettingsSnapshot& snapshot, const GameSettings::Defaults& defaults)
      : snapshot_(snapshot), defaults_(defaults) {}

  // Stores only what differs from the ordinary case: a key absent from `defaults` has “use
  // default” as its start, one absent from `scopes` belongs to the game, and one absent from
  // `readOnly` can be changed.
  void add(Key key, Value value, std::optional<SettingScope> scope = std::nullopt,
           bool readOnly = false) {
    snapshot_.values[key] = std::move(value);
    Value start = game_setting_key::value(key, defaults_);
    if (!start.isUseDefault()) snapshot_.defaults[key] = std::move(start);
    if (scope && *scope != SettingScope::game()) snapshot_.scopes[key] = *scope;
    if (readOnly) snapshot_.readOnly.insert(key);
  }

 private:
  GameSettingsSnapshot& snapshot_;
  const GameSettings::Defaults& defaults_;
};

}  // namespace

GameSettingsSnapshot make(const Game& game, const EngineFeatures& features, bool running,
                          const std::optional<ArtChoice>& artwork, bool armed,
                          const GameLibrary& library, const Preferences* preferences) {
  const bool hasStore = game.store.has_value();
  // True for a game without a store, whatever the engine. It decides the HUD's starting value and
  // scope and whether the CPU limit is offered.
  const bool perGameEnvironment = !hasStore || features.contains(EngineFeature::gameEnv);
  // Gates the canvas row for a store's game: it needs to have no profile, or one still in tuning
  // or preview.
  const bool openProfile = !game.profile || game.profile->support == Support::tuning ||
                           game.profile->support == Support::preview;
  // A game without a report counts as not 32-bit, so it gets no large-address row and may be
  // offered DirectX 12.
  const bool is32Bit = game.compat && game.compat->is32Bit;
  const SettingScope bottle = SettingScope::bottle(game.bottle);
  const EffectiveSettings& settings = game.settings;
  const GameSettings::Defaults defaults = startingDefaults(game, preferences, perGameEnvironment);

  GameSettingsSnapshot snapshot{.gameID = game.id, .running = running};
  Entries entries(snapshot, defaults);

  if (features.contains(EngineFeature::rawMouse))
    entries.add(Key::rawMouse, Value::boolean(settings.rawMouse));
  entries.add(Key::gameMode, Value::boolean(settings.gameMode));
  // For a store's game on an engine without per-game environments, the switch is marked as the
  // bottle's, not the game's.
  entries.add(Key::performanceHUD, Value::boolean(settings.performanceHUD),
              perGameEnvironment ? SettingScope::game() : bottle);
  // Hiding DirectX 12 makes a game that offers 12 and 11 pick 11; a game drawn with older
  // DirectX never sees it. A store's games share the store bottle's setting, which stays on.
  if (mayDrawWith(game, {GraphicsAPI::d3d11, GraphicsAPI::d3d12})) {
    if (hasStore) {
      entries.add(Key::hideDX12, Value::boolean(true), bottle, true);
    } else {
      entries.add(Key::hideDX12, Value::boolean(settings.hideDX12));
    }
  }
  // The canvas is DXGI's fullscreen mode, which only DirectX 10 to 12 draw through; a canvas
  // turned on stays offered so it can be turned off.
  const bool throughDXGI =
      mayDrawWith(game, {GraphicsAPI::d3d10, GraphicsAPI::d3d11, GraphicsAPI::d3d12});
  if ((!hasStore || openProfile) && (throughDXGI || settings.fullscreenCanvas)) {
    entries.add(Key::fullscreenCanvas, Value::boolean(settings.fullscreenCanvas));
  }
  // Asked apart from the row above: a profile that uses the canvas brings the size even when the
  // switch itself is not offered.
  if ((game.profile && game.profile->usesCanvas) || settings.fullscreenCanvas) {
    entries.add(Key::canvasSize,
                settings.canvasSize ? Value::text(*settings.canvasSize) : Value::useDefault());
  }
  // A store's game still shows its arguments, but locked; its environment is left out entirely.
  entries.add(Key::arguments, Value::text(settings.arguments), std::nullopt, hasStore);
  entries.add(Key::commandAsControl, Value::boolean(settings.commandAsControl));
  if (!hasStore) entries.add(Key::environment, Value::pairs(settings.environment));
  // A key that needs no feature passes on every engine.
  const auto engineOffers = [&features](Key key) {
    const std::optional<std::string_view> needed = engineFeatureOf(key);
    return !needed || features.contains(*needed);
  };
  // Only an engine that carries the graphics layer reads its options.
  if (engineOffers(Key::dxmt)) entries.add(Key::dxmt, Value::pairs(settings.dxmt));
  entries.add(Key::frameRateLimit, optionalInt(settings.frameRateLimit));
  entries.add(Key::capOnBattery, Value::boolean(settings.capOnBattery));
  if (engineOffers(Key::lowLatency)) {
    entries.add(Key::lowLatency, Value::boolean(settings.lowLatency));
  }
  if (perGameEnvironment) entries.add(Key::cpuLimit, optionalInt(settings.cpuLimit));
  if (is32Bit) entries.add(Key::largeAddressAware, Value::boolean(settings.largeAddressAware));
  if (engineOffers(Key::upscaling)) {
    entries.add(Key::upscaling, Value::text(std::string(rawValue(settings.upscaling))));
  }
  // `directX12Only` is filled in only together with its row, so it says nothing about a 32-bit
  // game or an engine lacking the feature.
  const bool offersDirectX12 = engineOffers(Key::tryDirectX12) && !is32Bit;
  if (offersDirectX12) {
    entries.add(Key::tryDirectX12, Value::boolean(settings.tryDirectX12));
    snapshot.directX12Only = game.defaultTryDirectX12();
  }
  entries.add(Key::leftOptionAlt, Value::boolean(settings.leftOptionAlt));
  if (engineOffers(Key::rawClicks)) {
    entries.add(Key::rawClicks, Value::boolean(settings.rawClicks));
  }
  // Eligibility is judged by MetalFXUpscaling rather than by engineOffers(), and the offer and
  // block facts are set only for an eligible game.
  if (MetalFXUpscaling::isEligible(game, features, MetalFXUpscaling::listings())) {
    entries.add(Key::metalfxDLSS, Value::boolean(settings.metalfxDLSS));
    snapshot.metalfxUpscaling = MetalFXUpscaling::offer(game);
    snapshot.metalfxBlocked = MetalFXUpscaling::blocked(game, library.games(), features);
  }
  // One sign of an anti-cheat is enough to drop the row; a game with neither report nor profile
  // shows none and keeps it.
  if (engineOffers(Key::frameGeneration) && !showsAntiCheat(game)) {
    entries.add(Key::frameGeneration, Value::boolean(settings.frameGeneration));
  }
  // Marked as the bottle's for every game, with or without a store.
  entries.add(Key::voice, Value::boolean(settings.voice), bottle);
  if (!hasStore) {
    entries.add(Key::title, Value::text(game.title));
    // The program row needs a direct launch, whose path is resolved inside the game's bottle;
    // another kind of launch gets no row.
    if (game.launch) {
      if (const auto* direct = std::get_if<DirectLaunch>(&game.launch->value)) {
        entries.add(Key::program,
                    Value::text(direct->exe.url(game.bottle, Paths::bottles()).string()));
      }
    }
  }
  entries.add(Key::artwork, artwork ? Value::art(*artwork) : Value::useDefault());
  // A game that can't record still shows the row, off, with the reason on it.
  snapshot.recordingUnavailable = recordingUnavailable(game, features);
  // Shown as off and locked even if a capture is armed.
  if (snapshot.recordingUnavailable) {
    entries.add(Key::recordPerformance, Value::boolean(false), std::nullopt, true);
  } else {
    entries.add(Key::recordPerformance, Value::boolean(armed));
  }
  return snapshot;
}

// A new key that needs an engine feature must get a case here, because the default reports it as
// offered by every engine. make() checks rawMouse against its feature directly, so change both
// together.
std::optional<std::string_view> engineFeatureOf(GameSettingKey key) {
  switch (key) {
    case GameSettingKey::lowLatency:
      return EngineFeature::lowLatency;
    case GameSettingKey::upscaling:
      return EngineFeature::metalFX;
    case GameSettingKey::tryDirectX12:
      return EngineFeature::dxmtD3D12Experimental;
    case GameSettingKey::rawClicks:
      return EngineFeature::rawClicks;
    case GameSettingKey::rawMouse:
      return EngineFeature::rawMouse;
    case GameSettingKey::dxmt:
      return EngineFeature::dxmt;
    case GameSettingKey::metalfxDLSS:
      return EngineFeature::metalFXDLSSExperimental;
    case GameSettingKey::frameGeneration:
      return EngineFeature::frameGenerationExperimental;
    default:
      return std::nullopt;
  }
}

// Uses the same condition as `perGameEnvironment` in make(), reversed: a reason is given exactly
// where that is false.
std::optional<std::string> recordingUnavailable(const Game& game, const EngineFeatures& features) {
  if (!game.store || features.contains(EngineFeature::gameEnv)) return std::nullopt;
  return localized("%@ games can’t be recorded with this engine: it can’t give one game an "
                   "environment of its own.",
                   "", {store::title(*game.store)});
}

GameSettingsSnapshot build(const std::string& gameID, const AppModel& model) {
  const GameLibrary& library = model.library.get();
  const Game* game = library.game(GameID{gameID});
  if (!game) return GameSettingsSnapshot{.gameID = GameID{gameID}};
  // The asked id may be an alias, so the lookups below go by the game's own id; by the alias they
  // could miss a running game or an armed capture.
  const std::string& id = game->id.rawValue;
  GameSettingsSnapshot snapshot =
      make(*game, model.engineInfo->features, model.isRunning(id), game->artwork,
           model.armedCaptures.contains(id), library, &model.settings());
  snapshot.mic = model.micStatus.get();
  const std::map<std::string, GameMode::NotCounted>& standing = model.gameModeStanding.get();
  const auto counted = standing.find(id);
  // A game with no standing entry passes none, rather than a made-up count.
  snapshot.gameModeNotInEffect =
      gameModeAdvice(model.gameModeFound.get(), *game,
                     counted == standing.end() ? std::nullopt : std::optional(counted->second));
  snapshot.tuning = model.tuningSwitch(*game);
  return snapshot;
}

}  // namespace ombrel::GameSettingsSnapshots
