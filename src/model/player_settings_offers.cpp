// Settings other players suggest for a game: what each game row offers, and the four actions
// of the game page's line (use, undo, keep, hide).
#include <algorithm>
#include <string>

#include "base/log.h"
#include "model/app_model.h"
#include "model/view/game_settings_snapshot.h"

namespace ombrel {

// Creates an in-memory store at the first call if none has been set, so callers never have to
// check for a missing one. A store set before that call is kept and used.
PlayerSettingsStore& AppModel::playerSettings() {
  if (!playerSettingsStore) playerSettingsStore = std::make_shared<InMemoryPlayerSettingsStore>();
  return *playerSettingsStore;
}

namespace {

// Shared by both playerSettingsOffers overloads, which differ only in how they decide that a row
// is playable. That test is not called until something might be offered, so it may be costly to
// prepare. The result is keyed by row id and has no entry for a row without an offer.
template <class Playable>
std::map<std::string, PlayerSettingsOffer> offersWhere(AppModel& model,
                                                       const std::vector<GameItem>& rows,
                                                       const Playable& playable) {
  std::map<std::string, PlayerSettingsOffer> offers;
  if (model.isDemo) return offers;
  std::map<std::int64_t, PlayerSettingSuggestions> byApp;
  if (model.playerSettingsBoard) {
    if (auto games = model.playerSettingsBoard->games()) {
      for (const PlayerSettingsBoard::Game& game : *games) {
        // The first board game of an app id wins.
        if (game.suggested) byApp.emplace(game.appID, *game.suggested);
      }
    }
  }
  // Applied settings count as well as suggestions: a game whose suggestion has since gone from the
  // board must still be able to offer undo.
  if (byApp.empty() && model.playerSettings().hasNothingApplied()) return offers;
  for (const GameItem& row : rows) {
    if (!playable(row)) continue;
    // Stays empty for a row without a Steam app id or with no match on the board. Such a row still
    // goes on, since it may have applied settings.
    std::optional<PlayerSettingSuggestions> suggestions;
    if (row.steamAppID) {
      if (auto found = byApp.find(*row.steamAppID); found != byApp.end()) {
        suggestions = found->second;
      }
    }
    if (auto offer = model.playerSettingsOffer(row, suggestions)) offers.emplace(row.id, *offer);
  }
  return offers;
}

}  // namespace

std::map<std::string, PlayerSettingsOffer> AppModel::playerSettingsOffers(
    const std::vector<GameItem>& rows) {
  // Worked out only when something may be offered: most builds offer nothing.
  std::optional<std::set<std::string>> playable;
  // The set is filled at the first row tested and reused for the rest, so the rows are scanned for
  // it once, not once per row. Capturing by reference is fine because the lambda is used up before
  // this function returns.
  return offersWhere(*this, rows, [&](const GameItem& row) {
    if (!playable) {
      playable.emplace();
      for (const GameItem& each : rows)
        if (each.state.is<GameState::Installed>() && each.primary.kind == PrimaryAction::Kind::play)
          playable->insert(each.id);
    }
    return playable->contains(row.id);
  });
}

// For a caller that already has the playable ids; they are taken as given and not checked against
// the rows' states.
std::map<std::string, PlayerSettingsOffer> AppModel::playerSettingsOffers(
    const std::vector<GameItem>& rows, const std::set<std::string>& playable) {
  return offersWhere(*this, rows, [&](const GameItem& row) { return playable.contains(row.id); });
}

std::optional<PlayerSettingsOffer> AppModel::playerSettingsOffer(
    const GameItem& row, const std::optional<PlayerSettingSuggestions>& suggestions) {
  if (isDemo) return std::nullopt;
  std::optional<PlayerSettingSuggestions> allowed = suggestions;
  // Drops the suggestions but does not return yet: settings already applied to the game still
  // produce an offer, so they can be undone or kept.
  if (!PlayerSettingsOffer::allowsSuggestions(row.support)) allowed.reset();
  PlayerSettingsStore& store = playerSettings();
  const std::optional<PlayerSettingsStore::Applied> used = store.applied(row.id);
  if (!used && !allowed) return std::nullopt;
  return PlayerSettingsOffer::make(
      row.id, row.support, allowed, GameSettingsSnapshots::build(row.id, *this),
      store.hiddenLines(row.id), used ? used->usedSettings() : GameSettingChanges{});
}

// Finds the row in the current view and asks the board about that one game. Unlike the list
// versions it does not test whether the game is playable.
std::optional<PlayerSettingsOffer> AppModel::playerSettingsOffer(const std::string& gameID) {
  if (isDemo) return std::nullopt;
  const std::vector<GameItem>& rows = view->games;
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const GameItem& item) { return item.id == gameID; });
  if (row == rows.end()) return std::nullopt;
  std::optional<PlayerSettingSuggestions> suggestions;
  if (row->steamAppID && playerSettingsBoard)
    suggestions = playerSettingsBoard->suggested(*row->steamAppID);
  return playerSettingsOffer(*row, suggestions);
}

void AppModel::usePlayerSettings(const std::string& gameID) {
  assertMain();
  if (isDemo) return;
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  // A copy, so the steps after applyGameSettings do not depend on the game pointer.
  const std::string id = game->id.rawValue;
  const std::optional<PlayerSettingsOffer> offer = playerSettingsOffer(id);
  if (!offer || offer->rows.empty()) return;
  const GameSettingChanges changes = offer->settings();
  // Must be worked out before the settings are applied. Afterwards the snapshot would already show
  // the new values, and undo would have nothing to go back to.
  const GameSettingChanges before = PlayerSettingsOffer::beforeValues(
      changes, librarySources.file.settingsFor(id), GameSettingsSnapshots::build(id, *this));
  applyGameSettings(changes, id);
  PlayerSettingsStore::Applied applied;
  // The lines are remembered so that undo can hide exactly what was used.
  for (const PlayerSettingsOffer::Row& row : offer->rows) applied.lines.push_back(row.line);
  applied.values = PlayerSettingsStore::Applied::kept(changes);
  applied.before = PlayerSettingsStore::Applied::kept(before);
  playerSettings().remember(applied, id);
  Log::info("model", "player-settings.used",
            {{"game", id}, {"settings", std::to_string(changes.size())}});
  scheduleViewUpdate();
}

// Puts the earlier values back only while the suggested ones are still in force. The record is
// dropped either way, so a second call finds nothing and returns.
void AppModel::undoPlayerSettings(const std::string& gameID) {
  assertMain();
  if (isDemo) return;
  PlayerSettingsStore& store = playerSettings();
  const std::optional<PlayerSettingsStore::Applied> used = store.applied(gameID);
  if (!used) return;
  // Settings the player changed by hand since are left as they are.
  if (PlayerSettingsOffer::isInForce(used->usedSettings(),
                                     GameSettingsSnapshots::build(gameID, *this))) {
    applyGameSettings(used->beforeSettings(), gameID);
    // Without this the same lines would be offered again as soon as they were undone.
    store.hide(gameID, used->lines);
  }
  store.forgetApplied(gameID);
  scheduleViewUpdate();
}

// Drops the record and leaves the game's settings untouched. After this, undo has nothing to act
// on.
void AppModel::keepPlayerSettings(const std::string& gameID) {
  assertMain();
  if (isDemo) return;
  playerSettings().forgetApplied(gameID);
  scheduleViewUpdate();
}

// Hides the lines offered at this moment, not the game as a whole: a line the board suggests later
// is not among them and can still appear.
void AppModel::hidePlayerSettings(const std::string& gameID) {
  assertMain();
  if (isDemo) return;
  const std::optional<PlayerSettingsOffer> offer = playerSettingsOffer(gameID);
  if (!offer) return;
  std::vector<std::string> lines;
  for (const PlayerSettingsOffer::Row& row : offer->rows) lines.push_back(row.line);
  playerSettings().hide(gameID, lines);
  scheduleViewUpdate();
}

}  // namespace ombrel
