// The per-game action rules that the Game menu, the grid's context menu, the game page and
// the command palette share, so one game shows the same titles and enabled actions in each.
// Pure functions of the view state, except cancel(), which acts through the model.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/game_item.h"
#include "core/primary_action.h"
#include "core/store.h"

namespace ombrel {

class AppModel;
struct ActivityItem;
struct ViewState;

namespace GameMenu {

// The main button's title for the game; "Play" whatever the action without a game title.
std::string primaryTitle(const PrimaryAction& action, const std::optional<std::string>& gameTitle);
// False for a disabled action, whatever its title, and for none.
bool isActionable(const PrimaryAction& action);
// The favourite, collection and settings actions need the game in the library.
bool inLibrary(const GameItem& game);
// In the library and played for more than 0 seconds.
bool isReportable(const GameItem& game);

// The first unfinished, cancellable activity of this game, in the state's order.
const ActivityItem* cancellableActivity(const GameItem& game, const ViewState& state);
// A starting game, or one with a cancellable activity.
bool canCancel(const GameItem& game, const ViewState& state);

// What cancelling calls; the model's own methods in the app.
struct Cancellers {
  std::function<void(const std::string& gameID)> cancelLaunch;
  std::function<void(const std::string& activityID)> cancelTask;
};
// A starting game's launch is cancelled, else its first cancellable activity, else nothing.
void cancel(const GameItem& game, const ViewState& state, const Cancellers& cancellers);
void cancel(const GameItem& game, const ViewState& state, AppModel& model);

// A library game whose files are there, or on their way.
bool canShowInFinder(const GameItem& game);
// Added and imported games always; a store game only once it is a leftover entry.
bool canRemove(const GameItem& game);
// A library store game, with the stores scanned, that is no longer installed: the removal
// dialog offers to forget it.
bool isLeftoverStoreEntry(const GameItem& game);
// The store's row is ready, open or needs attention; false without a row.
bool canOpenStore(Store store, const ViewState& state);

}  // namespace GameMenu

}  // namespace ombrel
