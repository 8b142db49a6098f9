/*
 * Decides which button stands in the main place of a game's page and which one beside it, from the
 * game item and the view state. The main choice looks for an issue first and turns to the game's
 * own primary action when no issue offers a titled recovery. Results are plain values without
 * callbacks: the press kind and the ID beside it tell the caller what to do. Nothing is kept
 * between calls, and an empty result means that the place stays empty.
 */
#include "ui/game/primary_controls.h"

#include "core/localizer.h"
#include "model/issue_texts.h"

namespace ombrel::PrimaryControls {

std::optional<Issue> attentionIssue(const GameItem& game, const ViewState& state,
                                    const std::optional<Issue>& rowIssue) {
  const auto* attention = game.state.as<GameState::NeedsAttention>();
  if (!attention) return std::nullopt;
  // The issue named by the game's state can be absent from this list; the row's issue then stands
  // in, and it may be empty too.
  for (const Issue& issue : state.issues) {
    if (issue.id == attention->issueID) return issue;
  }
  return rowIssue;
}

std::optional<Main> mainButton(const GameItem& game, const ViewState& state,
                               const std::optional<Issue>& rowIssue, bool storeBlocked) {
  if (const std::optional<Issue> issue = attentionIssue(game, state, rowIssue)) {
    // An issue whose recovery has no title makes no button here. The code then goes on to the
    // switch, so a game that needs attention can still show its primary action.
    if (std::optional<std::string> title = IssueTexts::recoveryTitle(issue->recovery)) {
      Main main;
      main.title = std::move(*title);
      main.press = Main::Press::resolveIssue;
      main.issueID = issue->id;
      return main;
    }
  }
  Main main;
  main.press = Main::Press::perform;
  switch (game.primary.kind) {
    case PrimaryAction::Kind::setUpStore: {
      // The store is tested before it is dereferenced for its title below.
      if (storeBlocked || !game.primary.store) return std::nullopt;
      const std::string store = store::title(*game.primary.store);
      main.title = localized("Set Up %@", "", {store});
      main.accessibleName = localized("Set Up %@ for %@", "", {store, game.title});
      return main;
    }
    case PrimaryAction::Kind::disabled:
      // A disabled action without a title gives an empty button text, not an empty place.
      main.title = game.primary.title.value_or(std::string());
      main.enabled = false;
      main.press = Main::Press::none;
      return main;
    case PrimaryAction::Kind::install:
      main.title = localized("Install");
      main.accessibleName = localized("Install %@", "", {game.title});
      return main;
    case PrimaryAction::Kind::bringOver:
      main.title = localized("Bring It Over");
      main.accessibleName = localized("Bring %@ over", "", {game.title});
      return main;
    case PrimaryAction::Kind::play:
      main.title = localized("Play");
      main.accessibleName = localized("Play %@", "", {game.title});
      main.glow = true;
      main.defaultAction = true;
      main.playSymbol = true;
      return main;
    case PrimaryAction::Kind::showGame:
      main.title = localized("Show %@", "", {game.title});
      main.defaultAction = true;
      main.press = Main::Press::showGame;
      return main;
    case PrimaryAction::Kind::locate:
      main.title = localized("Locate…");
      main.accessibleName = localized("Locate %@", "", {game.title});
      return main;
    case PrimaryAction::Kind::none:
      break;
  }
  return std::nullopt;
}

std::optional<Secondary> secondaryButton(const GameItem& game, const ViewState& state) {
  if (game.state.is<GameState::Importing>()) {
    for (const ActivityItem& activity : state.activities) {
      // An activity that belongs to no game gives a null ID, which is skipped before the
      // comparison reads it.
      const std::string* id = activity.scope.gameID();
      if (!id || *id != game.id) continue;
      // Only the first of the game's activities counts.
      if (!activity.cancellable) return std::nullopt;
      return Secondary{localized("Cancel"), Secondary::Press::cancelTask, activity.id};
    }
    return std::nullopt;
  }
  // Without a store there is no name for the title, so a downloading game then gets no second
  // button.
  if (game.state.is<GameState::Downloading>() && game.store)
    return Secondary{localized("Show %@", "", {store::title(*game.store)}),
                     Secondary::Press::bringStoreToFront, {}};
  return std::nullopt;
}

}  // namespace ombrel::PrimaryControls
