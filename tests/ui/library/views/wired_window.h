// A library window as the app assembles it (the built parts wired to each other) over a
// fixture library, with every operation it hands outside the window written down: the
// model's closures, the settings window, the install notice's buttons.
#pragma once

#include <QAbstractButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "library/library_collections.h"
#include "model/view/view_state.h"
#include "ui/library/command_palette.h"
#include "ui/library/fake_preview_timer.h"
#include "ui/library/library_parts.h"
#include "ui/library/library_window_root.h"
#include "ui/library/search_field.h"
#include "ui/library/shelf.h"
#include "ui/library/top_bar.h"
#include "ui/view_store.h"

namespace ombrel::testing {

// Any store passed makes the origin Origin::steam, whichever store it is; without one the game
// counts as added by hand. Every fixture game is in the library, installed and ready to play.
inline GameItem fixtureGame(std::string id, std::string title, std::int64_t number,
                            std::optional<Store> store = std::nullopt) {
  GameItem game;
  game.id = std::move(id);
  game.title = std::move(title);
  game.number = number;
  game.origin = store ? Origin::steam : Origin::added;
  game.store = store;
  game.inLibrary = true;
  game.state = GameState::installed();
  game.primary = PrimaryAction::play();
  return game;
}

// Five games, two of them Steam's, and Steam ready.
inline ViewState wiredLibrary() {
  ViewState state;
  // Two titles share the word Lantern and one has an accent, so a search can match several games
  // or meet a letter outside ASCII.
  state.games = {fixtureGame("g1", "Lantern Lane", 1, Store::steam),
                 fixtureGame("g2", "Café Racer", 2),
                 fixtureGame("g3", "Open Road", 3, Store::steam),
                 fixtureGame("g4", "Lantern Keeper", 4), fixtureGame("g5", "Harbour Lights", 5)};
  StoreItem steam;
  steam.store = Store::steam;
  steam.state = StoreItem::State::ready();
  state.stores = {steam};
  return state;
}

// The closures given to the window hold this object's address, so it has to stay where it was
// built for as long as root lives.
struct WiredWindow {
  explicit WiredWindow(ViewState state = wiredLibrary())
      : store(std::make_shared<const ViewState>(std::move(state))) {
    LibraryWindowRoot::Inputs in;
    in.views = &store;
    in.demo = false;
    in.preferences = std::make_shared<UIPreferencesStandIn>();
    // Each timer has its own FakeWaits, and neither is kept here, so a test cannot move them
    // forward through this struct.
    in.previewTimer = std::make_unique<FakePreviewTimer>(std::make_shared<FakeWaits>());
    in.landingTimer = std::make_unique<FakePreviewTimer>(std::make_shared<FakeWaits>());
    in.appActive = [] { return true; };
    in.environment.demoReduceMotion = true;
    in.actions.select = [this](const std::string& id) { select(id); };
    in.actions.openSettings = [this] { calls.push_back("openSettings"); };
    in.actions.clearInstallNotice = [this] { calls.push_back("clearNotice"); };
    in.actions.confirmInstallNotice = [this] { calls.push_back("confirmNotice"); };
    in.actions.palette.select = [this](const std::string& id) { select(id); };
    // Every kind but play is logged as "act", so playing g1 reads "play g1".
    in.actions.palette.perform = [this](const PrimaryAction& action, const std::string& id) {
      calls.push_back(std::string(action.kind == PrimaryAction::Kind::play ? "play " : "act ") +
                      id);
    };
    in.actions.palette.stop = [this](const std::string& id, const std::string& title) {
      calls.push_back("stop " + id + " '" + title + "'");
    };
    // This writes the same entry as the window's own openSettings, so the log does not tell which
    // of the two ran.
    in.actions.palette.openSettingsWindow = [this] { calls.push_back("openSettings"); };
    in.parts = builtLibraryParts();
    root = std::make_unique<LibraryWindowRoot>(std::move(in));
    root->resize(1280, 820);
  }

  // The model's selection shows in the next snapshot, as the live model's does.
  void select(const std::string& id) {
    calls.push_back("select " + id);
    // Snapshots are shared as const, so a change goes into a copy that is then published; whoever
    // holds the earlier one sees no change.
    auto next = std::make_shared<ViewState>(store.view());
    next->selectedID = id;
    store.publish(next);
  }
  void publish(const std::function<void(ViewState&)>& change) {
    auto next = std::make_shared<ViewState>(store.view());
    change(*next);
    store.publish(next);
  }

  // A part of another type makes the cast null, and shelfIDs() and capsule() use the result
  // unchecked.
  TopBar* bar() const { return dynamic_cast<TopBar*>(root->topBar()); }
  CommandPalette* palette() const { return dynamic_cast<CommandPalette*>(root->commandPalette()); }
  Shelf* shelf() const { return dynamic_cast<Shelf*>(root->shelf()); }
  LibraryUIState& ui() const { return root->ui(); }

  std::vector<std::string> shelfIDs() const {
    std::vector<std::string> ids;
    for (ShelfCover* cover : shelf()->covers()) ids.push_back(cover->gameID());
    return ids;
  }

  // The capsule's bounds in the palette's coordinates.
  QRect capsule() const {
    SearchField* field = bar()->searchField();
    // mapTo and mapFrom each need an ancestor of the widget they are called on, so the corner
    // travels through the window that holds both.
    return QRect(palette()->mapFrom(field->window(), field->mapTo(field->window(), QPoint())),
                 field->size());
  }

  // The window's favourites stay in memory.
  Shared<LibraryCollections>::Override collections{LibraryCollections::sharedHolder().override(
      std::make_shared<LibraryCollections>(std::nullopt))};
  // Members are destroyed in reverse order: root goes first, while the store it reads and the
  // calls its closures write to still exist.
  ViewStore store;
  std::vector<std::string> calls;
  std::unique_ptr<LibraryWindowRoot> root;
};

}  // namespace ombrel::testing
