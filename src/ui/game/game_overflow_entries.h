// Which rarer actions a game's overflow menu offers, worked out from the game row, the view
// state and which of the app's services are there: an action whose service is absent is not
// offered.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/game_item.h"
#include "model/view/view_state.h"

namespace ombrel::GameOverflowEntries {

struct Entry {
  enum class Kind {
    settings,
    tryAnyway,
    showInFinder,
    openStore,
    showLogs,
    performanceSummary,
    removeShortcut,
    addShortcut,
    remove,
  };
  Kind kind;
  std::string title;
  std::optional<std::string> tooltip;
  // Drawn as the destructive row under a divider.
  bool destructive = false;
  bool operator==(const Entry&) const = default;
};

// What the app offers now; an entry whose service is false is left out.
struct Services {
  bool settings = false;
  bool play = false;
  bool revealInFinder = false;
  bool openStore = false;
  bool showLogs = false;
  bool performanceSummary = false;
  // Shortcut apps can be written, and the games that have one.
  bool shortcutsAvailable = false;
  bool addShortcut = false;
  bool removeShortcut = false;
  std::set<std::string> shortcutIDs;
  bool remove = false;
  // The removal entry's title; asked only when the removal section is offered.
  std::string removalTitle;
};

// Whether a play link may carry the id (GameLinkText::validGameID).
bool validLinkID(const std::string& id);
bool canAddToApplications(const GameItem& game, bool available);
// The removal section: no store, imported, installed, or a not-installed store game.
bool offersRemoval(const GameItem& game);

std::vector<Entry> entries(const GameItem& game, const ViewState& state, const Services& services);
// The same with the stores as the view state lists them, all of it the entries read.
std::vector<Entry> entriesWith(const GameItem& game, const std::vector<StoreItem>& stores,
                               const Services& services);

}  // namespace ombrel::GameOverflowEntries
