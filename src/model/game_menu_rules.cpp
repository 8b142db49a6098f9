/*
 * Answers which commands a game's menu offers and how they read, and routes its cancel command.
 * The answers come from the GameItem, PrimaryAction and ViewState passed in, with no state kept
 * here. The check for whether something can be cancelled and the cancelling itself share one
 * search for the activity, so the menu offers what the command will act on.
 */
#include "model/game_menu_rules.h"

#include "core/localizer.h"
#include "model/app_model.h"
#include "model/view/view_state.h"

namespace ombrel::GameMenu {

// Cases that break, such as a store setup without a store or a disabled action without a title,
// end at the plain play title with the game's name. Without a game title the action isn't looked
// at.
std::string primaryTitle(const PrimaryAction& action, const std::optional<std::string>& gameTitle) {
  using Kind = PrimaryAction::Kind;
  if (!gameTitle) return localized("Play");
  const std::string& title = *gameTitle;
  switch (action.kind) {
    case Kind::setUpStore:
      if (action.store) return localized("Set Up %@", {}, {store::title(*action.store)});
      break;
    case Kind::disabled:
      if (action.title) return *action.title;
      break;
    case Kind::install:
      return localized("Install %@", {}, {title});
    case Kind::bringOver:
      return localized("Bring It Over");
    case Kind::showGame:
      return localized("Show %@", {}, {title});
    case Kind::locate:
      return localized("Locate %@…", {}, {title});
    case Kind::play:
    case Kind::none:
      break;
  }
  return localized("Play %@", {}, {title});
}

bool isActionable(const PrimaryAction& action) {
  return action.kind != PrimaryAction::Kind::disabled && action.kind != PrimaryAction::Kind::none;
}

bool inLibrary(const GameItem& game) { return game.inLibrary; }

bool isReportable(const GameItem& game) { return game.inLibrary && game.playtime > 0; }

// The first unfinished, cancellable activity scoped to this game, or null. The pointer leads into
// the state's own list, so it is valid only while that list stays unchanged.
const ActivityItem* cancellableActivity(const GameItem& game, const ViewState& state) {
  for (const ActivityItem& activity : state.activities) {
    const std::string* gameID = activity.scope.gameID();
    if (gameID && *gameID == game.id && activity.cancellable && !activity.finished)
      return &activity;
  }
  return nullptr;
}

bool canCancel(const GameItem& game, const ViewState& state) {
  return game.state.is<GameState::Starting>() || cancellableActivity(game, state) != nullptr;
}

void cancel(const GameItem& game, const ViewState& state, const Cancellers& cancellers) {
  // A starting game cancels its launch and nothing else, even if it also has a cancellable
  // activity. An unset callback makes the command do nothing.
  if (game.state.is<GameState::Starting>()) {
    if (cancellers.cancelLaunch) cancellers.cancelLaunch(game.id);
    return;
  }
  if (const ActivityItem* activity = cancellableActivity(game, state))
    if (cancellers.cancelTask) cancellers.cancelTask(activity->id);
}

void cancel(const GameItem& game, const ViewState& state, AppModel& model) {
  // The callbacks hold the model by reference, which is enough because they are used only within
  // this call.
  cancel(game, state,
         Cancellers{[&model](const std::string& id) { model.cancelLaunch(id); },
                    [&model](const std::string& id) { model.cancelTask(id); }});
}

bool canShowInFinder(const GameItem& game) {
  if (!game.inLibrary) return false;
  const GameState& state = game.state;
  return !(state.is<GameState::StoreNotSetUp>() || state.is<GameState::NotInstalled>() ||
           state.is<GameState::InCrossOver>() || state.is<GameState::Missing>());
}

// The stores must have been scanned first; until then, a state of not installed doesn't show that
// the entry is left over. Games that were added or imported are excluded, as canRemove accepts
// them on their origin alone.
bool isLeftoverStoreEntry(const GameItem& game) {
  return game.inLibrary && game.storesScanned && game.store.has_value() &&
         game.origin != Origin::added && game.origin != Origin::imported &&
         game.state.is<GameState::NotInstalled>();
}

bool canRemove(const GameItem& game) {
  if (!game.inLibrary) return false;
  if (game.origin == Origin::added || game.origin == Origin::imported) return true;
  return isLeftoverStoreEntry(game);
}

// A store without a row in the state can't be opened, nor can one whose row is in a state other
// than these three.
bool canOpenStore(Store store, const ViewState& state) {
  for (const StoreItem& row : state.stores) {
    if (row.store != store) continue;
    return row.state.is<StoreItem::State::NeedsAttention>() ||
           row.state.is<StoreItem::State::Ready>() || row.state.is<StoreItem::State::Open>();
  }
  return false;
}

}  // namespace ombrel::GameMenu
