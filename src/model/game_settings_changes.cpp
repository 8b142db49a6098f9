// Changes of a game's settings from the settings sheet, couch mode, shared player settings
// and run reports, and the facts the sheet shows.
#include <algorithm>
#include <utility>

#include "base/error.h"
#include "base/log.h"
#include "bottles/bottle.h"
#include "bottles/bottle_gate.h"
#include "engine/engine_features.h"
#include "library/library_store.h"
#include "model/app_model.h"
#include "model/failure_description.h"
#include "model/task_runner.h"
#include "model/view/game_settings_snapshot.h"

namespace ombrel {

namespace {

// Routes a changed setting to where it is kept: the library file, the app's preferences or the
// in-memory set of armed captures. setGameSetting picks the place by key, while applyGameSettings
// gathers the player keys into one library edit and passes the others on. Work outside the library
// file, such as pointing a game at another program or releasing MetalFX files, runs on a worker
// that comes back to the main thread for model state. MetalFX is released only after the edit that
// turns it off, because the release checks the stored setting again.
std::string trimmed(const std::string& text) {
  const auto space = [](unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  auto begin = std::find_if_not(text.begin(), text.end(), space);
  auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), space);
  return std::string(begin, end.base());
}

// The reference leads into the game's profile or to a shared static, so it shouldn't be kept
// longer than the game.
const GameSettings::Defaults& defaultsOf(const Game& game) {
  static const GameSettings::Defaults builtIn{};
  return game.profile ? game.profile->defaults : builtIn;
}

}  // namespace

// The keys that applyGameSettings stores together in one library edit; any other key goes through
// setGameSetting by itself.
const std::vector<GameSettingKey>& AppModel::playerSettingKeys() {
  static const std::vector<GameSettingKey> keys = {
      GameSettingKey::frameRateLimit, GameSettingKey::capOnBattery, GameSettingKey::lowLatency,
      GameSettingKey::upscaling, GameSettingKey::frameGeneration};
  return keys;
}

// Only switching on asks for confirmation; off and use-default pass. setGameSetting ignores a
// change that needs it, and turnOnMetalFXUpscaling is what stores the setting together with its
// confirmation.
bool AppModel::needsMetalFXConfirmation(GameSettingKey key, const GameSettingValue& value) {
  return key == GameSettingKey::metalfxDLSS && value == GameSettingValue::boolean(true);
}

GameSettingsSnapshot AppModel::settingsFacts(const std::string& gameID) {
  // Demo mode answers with the id alone, before any watching or refreshing of facts starts.
  if (isDemo) return GameSettingsSnapshot{.gameID = GameID{gameID}};
  watchGameModeFacts();
  refreshMacFacts(false);
  return GameSettingsSnapshots::build(gameID, *this);
}

void AppModel::setGameSetting(GameSettingKey key, const GameSettingValue& value,
                              const std::string& gameID) {
  assertMain();
  if (isDemo || needsMetalFXConfirmation(key, value)) return;
  const Game* found = library->game(GameID{gameID});
  if (!found) return;
  // Copied, because the edits below can rebuild the library and leave the pointer dangling, while
  // the release at the end still needs the game.
  const Game game = *found;
  const std::set<std::string> features = engineFeatures();
  // When the engine lacks the gameEnv feature, a store game's HUD switch is kept as an app-wide
  // preference instead of a setting of this game.
  const bool appWideHUD = key == GameSettingKey::performanceHUD && game.store &&
                          !features.contains(std::string(EngineFeature::gameEnv));

  if (appWideHUD) {
    Preferences changed = settings();
    // A boolean is taken as it is, and use-default takes the default from the game's profile.
    // Another kind of value leaves the preference alone.
    if (const bool* on = std::get_if<bool>(&value.value))
      changed.performanceHUD = *on;
    else if (value.isUseDefault())
      changed.performanceHUD = defaultsOf(game).performanceHUD;
    if (changed != settings()) setSettings(changed);
    // The game's own value is cleared, so the choice isn't held in two places.
    editLibrary([&](LibraryFile& file) {
      GameSettings stored = file.settingsFor(game.id.rawValue);
      stored.performanceHUD.reset();
      file.setSettings(stored, game.id.rawValue);
    });
  } else if (key == GameSettingKey::title) {
    const std::string* text = std::get_if<std::string>(&value.value);
    // A value that isn't text becomes an empty title, and an empty title is ignored: "  Ys " is
    // stored as "Ys", while a few spaces change nothing.
    const std::string title = text ? trimmed(*text) : std::string();
    if (title.empty()) return;
    editLibrary([&](LibraryFile& file) {
      const std::string id = file.canonicalID(game.id.rawValue);
      for (LibraryEntry& entry : file.entries)
        if (entry.id.rawValue == id) {
          entry.title = title;
          break;
        }
    });
  } else if (key == GameSettingKey::program) {
    const std::string* path = std::get_if<std::string>(&value.value);
    if (!path || path->empty()) return;
    repointProgram(gameID, *path);
  } else if (key == GameSettingKey::artwork) {
    const ArtChoice* art = std::get_if<ArtChoice>(&value.value);
    // A value that isn't an ArtChoice clears the artwork the player had chosen.
    const std::optional<ArtChoice> choice = art ? std::optional(*art) : std::nullopt;
    editLibrary([&](LibraryFile& file) {
      const std::string id = file.canonicalID(game.id.rawValue);
      for (LibraryEntry& entry : file.entries)
        if (entry.id.rawValue == id) {
          entry.artwork = choice;
          return;
        }
      // Reached only when no entry has the id. A catalogue game then keeps the artwork among its
      // personal choices; for another origin nothing changes.
      if (game.origin == Origin::catalog)
        file.updatePersonal(id, [&](PersonalChoices& personal) { personal.artwork = choice; });
    });
  } else if (key == GameSettingKey::recordPerformance) {
    std::optional<std::string> refused;
    // Availability is asked about only when switching on, so switching off can't be refused.
    if (value == GameSettingValue::boolean(true))
      refused = GameSettingsSnapshots::recordingUnavailable(
          game, EngineFeatures(std::vector<std::string>(features.begin(), features.end())));
    if (refused)
      Log::info("model", "capture.refused", {{"game", gameID}, {"reason", *refused}});
    if (value == GameSettingValue::boolean(true) && !refused)
      armedCaptures.insert(gameID);
    else
      armedCaptures.erase(gameID);
    // A refused switch is shown off again, with the reason on its row.
    notifyChanged();
  } else {
    editLibrary([&](LibraryFile& file) {
      GameSettings stored = file.settingsFor(game.id.rawValue);
      setSetting(stored, value, key);
      file.setSettings(stored, game.id.rawValue);
    });
    // A raw mouse change also takes the game off the app-wide rawMouseOff list, whatever the new
    // value, so an older entry there doesn't stand beside the stored setting.
    if (key == GameSettingKey::rawMouse && settings().rawMouseOff.contains(gameID)) {
      Preferences changed = settings();
      changed.rawMouseOff.erase(gameID);
      setSettings(changed);
    }
  }

  // This has to follow the edit: while the stored setting is still on, metalFXReleaseFacts reports
  // the game as busy and nothing would be released.
  if (key == GameSettingKey::metalfxDLSS &&
      (value == GameSettingValue::boolean(false) || value.isUseDefault()))
    releaseMetalFX(game);
}

void AppModel::applyGameSettings(const GameSettingChanges& changes, const std::string& gameID) {
  assertMain();
  if (isDemo) return;
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  // The id is copied because setGameSetting in the loop can rebuild the library and invalidate the
  // pointer.
  const std::string id = game->id.rawValue;
  GameSettingChanges batch;
  for (const auto& [key, value] : changes) {
    const auto& keys = playerSettingKeys();
    // Given a frame rate limit, upscaling and a title, the title is stored during the loop by its
    // own edit, and the other two follow in a single one.
    if (std::find(keys.begin(), keys.end(), key) != keys.end())
      batch.emplace(key, value);
    else
      setGameSetting(key, value, gameID);
  }
  if (batch.empty()) return;
  editLibrary([&](LibraryFile& file) {
    file.setSettings(applyingSettings(file.settingsFor(id), batch), id);
  });
}

void AppModel::turnOnMetalFXUpscaling(const std::string& gameID) {
  assertMain();
  if (isDemo) return;
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  const std::string id = game->id.rawValue;
  editLibrary([&](LibraryFile& file) {
    GameSettings stored = file.settingsFor(id);
    stored.metalfxDLSS = true;
    stored.metalfxDLSSConfirmed = metalFXConfirmation;
    file.setSettings(stored, id);
  });
}

void AppModel::resetGameSettings(const std::string& gameID) {
  assertMain();
  if (isDemo) return;
  const Game* found = library->game(GameID{gameID});
  if (!found) return;
  const Game game = *found;
  // The two results are added instead of joined with a logical or, which would skip the second
  // erase whenever the first had removed something.
  const bool disarmed = armedCaptures.erase(gameID) + armedTuning.erase(gameID) > 0;
  const bool edited =
      editLibrary([&](LibraryFile& file) { file.setSettings(GameSettings{}, game.id.rawValue); });
  // The view shows what is armed; an edit rebuilds it anyway.
  if (disarmed && !edited) notifyChanged();
  if (settings().rawMouseOff.contains(gameID)) {
    Preferences changed = settings();
    changed.rawMouseOff.erase(gameID);
    setSettings(changed);
  }
  releaseMetalFX(game);
}

AppModel::MetalFXReleaseFacts AppModel::metalFXReleaseFacts(const Game& game) const {
  // Looked up again by id, as the game passed in may be an older copy whose setting has changed
  // since. For a game no longer in the library only a run or a launch counts as busy.
  const Game* current = library->game(game.id);
  const bool busy = (current && current->settings.metalfxDLSS) || isRunning(game.id.rawValue) ||
                    launches->contains(game.id.rawValue);
  return MetalFXReleaseFacts{.library = library.get(), .busy = busy, .engine = engineFolder()};
}

void AppModel::releaseMetalFX(const Game& game) {
  assertMain();
  if (isDemo) return;
  const UpkeepSeams seams = UpkeepSeams::live(upkeep);
  spawn([weak = weak_from_this(), game, release = seams.releaseStaging](std::stop_token stop) {
    try {
      // The bottle is held through both the checks and the release, and the wait for it ends if a
      // stop is requested.
      BottleGate::shared()->withBottle(
          game.bottle,
          [&] {
            // Read on the main thread once the bottle is held, since the game may have been
            // started or the setting turned on again during the wait.
            const auto [takeSnapshot, facts] = onMain(weak, stop, [game](AppModel& model) {
              return std::pair(model.setup().snapshot, model.metalFXReleaseFacts(game));
            });
            if (facts.busy) return;
            // Another program in the same bottle is reason enough to leave the files, even when
            // this game is idle.
            if (takeSnapshot(facts.library).busyBottles.contains(game.bottle)) return;
            release(game, Bottle(game.bottle).prefix(), facts.engine);
          },
          stop);
    } catch (const CancellationError&) {
    } catch (const std::exception& error) {
      Log::error("launch", "metalfx.cleanup-failed",
                 {{"game", game.id.rawValue}, {"error", std::string(error.what())}});
    }
  });
}

// Pointing a game at another program.

void AppModel::repointProgram(const std::string& gameID, const std::filesystem::path& program) {
  assertMain();
  const Game* found = library->game(GameID{gameID});
  if (!found) return;
  spawn([weak = weak_from_this(), main = setup_.main, game = *found, program,
         locate = UpkeepSeams::live(upkeep).locateProgram](std::stop_token) {
    std::exception_ptr failure;
    try {
      locate(game.id.rawValue, program);
    } catch (...) {
      // Kept and passed on, since the failure has to be reported on the main thread.
      failure = std::current_exception();
    }
    main->post([weak, game, failure] {
      auto self = weak.lock();
      if (!self) return;
      if (failure) self->reportProgramFailure(failure, game);
      // The scan follows a failure as well as a success.
      self->scanLibrary(true);
    });
  });
}

void AppModel::reportProgramFailure(const std::exception_ptr& error, const Game& game) {
  IssueContext context;
  context.game = game.title;
  context.gameID = game.id.rawValue;
  Issue issue;
  // When the library failed to save, the issue is described from the error itself, and nothing is
  // posted if there is no description for it. Otherwise the player is told that the program is
  // missing, whatever the error was.
  if (LibraryStore::shared()->hasFailedSave()) {
    const FailureDescription describe{
        .catalog = *ports().issues, .readiness = nullptr, .missingFiles = {}};
    std::optional<Issue> described = describe.describe(error, context, std::nullopt);
    if (!described) return;
    issue = std::move(*described);
  } else {
    issue = ports().issues->issue(IssueCode::programMissing, std::nullopt, context);
  }
  tasks.modify([&](TaskCenter& center) { center.post(issue); });
}

}  // namespace ombrel
