// The menu a secondary click opens on a game's cover: the game's main action, stopping it,
// favourite and collection filing, its settings, its folder, its store, a run report and
// removal. Which entries show is worked out from the game row and the view state each time
// the menu opens; every entry calls out through the window's calls.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game_item.h"
#include "core/primary_action.h"
#include "core/store.h"
#include "ui/library/library_ui_state.h"

class QMenu;
class QWidget;

namespace ombrel {

class MenuActions;
struct LibraryContext;
struct ViewState;

namespace GameContextMenu {

struct Entry {
  enum class Kind {
    primary,
    stop,
    favorite,
    addToCollection,
    settings,
    showInFinder,
    openStore,
    report,
    remove,
  };
  Kind kind;
  std::string title;
  // A divider goes above the entry.
  bool dividerBefore = false;
  bool operator==(const Entry&) const = default;
};

// The entries, in menu order, for the game as the view state shows it now.
std::vector<Entry> entries(const GameItem& game, const ViewState& state, bool favorite);

// What the entries call. Each runs on the main thread; an empty one does nothing.
struct Calls {
  std::function<void(const PrimaryAction&, const std::string& gameID)> perform{};
  // Asks before stopping the game.
  std::function<void(const std::string& gameID, const std::string& title)> stop{};
  std::function<void(const std::string& gameID)> toggleFavorite{};
  // Opens the collection picker for the game.
  std::function<void(const std::string& gameID)> pickCollection{};
  std::function<void(const LibraryUIState::Sheet&)> show{};
  // Does nothing for a game no longer in the library.
  std::function<void(const std::string& gameID)> revealInFinder{};
  // Brings an open client forward, else opens the store.
  std::function<void(Store)> openStore{};
  // Asks before removing the game.
  std::function<void(const std::string& gameID, const std::string& title)> remove{};
};

// Carries out one entry for the game.
void run(const Entry& entry, const GameItem& game, const Calls& calls);

// The menu of the entries; it deletes itself once closed. The entries' titles are taken as
// plain text (an ampersand in a title is no shortcut mark).
QMenu* make(const GameItem& game, const ViewState& state, bool favorite, Calls calls,
            QWidget* parent);

// The entry's menu text: ampersands doubled so a title shows as written.
QString menuText(const std::string& title);

// The calls of one library window: the model's actions, the window's interface state, the
// collections of its all-games page and the questions of `actions` before a stop or removal.
Calls windowCalls(LibraryContext& context, std::shared_ptr<MenuActions> actions);

}  // namespace GameContextMenu

}  // namespace ombrel
