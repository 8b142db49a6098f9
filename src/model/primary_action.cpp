// Selecting a game and running its main button's action: each entry point checks demo
// mode, finds the game (following the library's aliases) and hands over.
#include <algorithm>

#include "model/action_targets.h"
#include "model/app_model.h"

namespace ombrel {

void AppModel::select(const std::string& gameID) {
  if (isDemo) {
    // A demo builds no view state of its own; the selection shows through this one.
    ViewState state = view.get();
    state.selectedID = gameID;
    view.set(std::move(state));
  }
  // An old id selects the game under its current one.
  if (const Game* game = library->game(GameID{gameID})) {
    pendingSelection.reset();
    selectedID.set(game->id);
    return;
  }
  if (!isDemo) pendingSelection = gameID;
}

void AppModel::perform(const PrimaryAction& action, const std::string& gameID) {
  if (isDemo) return;
  const Game* found = library->game(GameID{gameID});
  if (!found) return;
  // A copy: the handlers may change the library.
  const Game game = *found;
  ActionTargets& to = targets();
  switch (action.kind) {
    case PrimaryAction::Kind::setUpStore:
      if (action.store) to.setUp(*action.store, game);
      return;
    case PrimaryAction::Kind::install:
      // Not forced: a tuning profile's install notice is shown first when it has one.
      to.install(game, false);
      return;
    case PrimaryAction::Kind::bringOver: {
      const auto& candidates = importCandidates.get();
      const auto candidate =
          std::find_if(candidates.begin(), candidates.end(),
                       [&](const ImportCandidate& each) { return each.gameID == game.id; });
      if (candidate != candidates.end()) to.bringOver(*candidate);
      return;
    }
    case PrimaryAction::Kind::play:
      if (game.isInstalled())
        to.start(game);
      else
        to.advance(game);
      return;
    case PrimaryAction::Kind::showGame:
      to.showGame(gameID);
      return;
    case PrimaryAction::Kind::locate:
      to.locate(gameID);
      return;
    case PrimaryAction::Kind::disabled:
    case PrimaryAction::Kind::none:
      return;
  }
}

void AppModel::closePerformanceResult() { performanceResult.set(std::nullopt); }

}  // namespace ombrel
