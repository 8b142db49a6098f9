/*
 * Works out the rows of a game's context menu, builds the menu from them and carries out the row
 * the player picks. Each menu action holds a copy of its row and of the game, and a pick goes
 * through one switch to a single function of the calls. The rows depend only on the game, the view
 * state and the favourite flag, so they can be worked out without a window.
 */
#include "ui/library/game_context_menu.h"

#include <QAction>
#include <QMenu>

#include "core/localizer.h"
#include "model/app_model.h"
#include "model/game_menu_rules.h"
#include "model/view/view_state.h"
#include "ui/kit/menu_actions.h"
#include "ui/library/library_context.h"

namespace ombrel::GameContextMenu {

// The order of the pushes is the order in the menu. `favorite` changes only the wording of one
// row, while the toggle itself works from the game id.
std::vector<Entry> entries(const GameItem& game, const ViewState& state, bool favorite) {
  using Kind = Entry::Kind;
  std::vector<Entry> made;
  if (GameMenu::isActionable(game.primary))
    made.push_back({Kind::primary, GameMenu::primaryTitle(game.primary, game.title)});
  // Not while it starts: only a running game can be asked to close.
  if (game.state.is<GameState::Playing>())
    made.push_back({Kind::stop, localized("Stop %@…", {}, {game.title})});
  if (game.inLibrary) {
    made.push_back(
        {Kind::favorite, favorite ? localized("Unfavorite") : localized("Favorite"), true});
    made.push_back({Kind::addToCollection, localized("Add to Collection…")});
    made.push_back({Kind::settings, localized("Game Settings…"), true});
  }
  if (GameMenu::canShowInFinder(game))
    made.push_back({Kind::showInFinder, localized("Show in the file manager")});
  // A catalog entry offers its store too, once the store is set up.
  if (game.store && GameMenu::canOpenStore(*game.store, state))
    made.push_back({Kind::openStore, localized("Open %@", {}, {store::title(*game.store)})});
  if (GameMenu::isReportable(game))
    made.push_back({Kind::report, localized("Report How It Runs…")});
  if (GameMenu::canRemove(game))
    made.push_back({Kind::remove, localized("Remove from Library…"), true});
  return made;
}

// The switch names each kind and has no default, so a compiler can point out a kind added later
// without a case here.
void run(const Entry& entry, const GameItem& game, const Calls& calls) {
  using Kind = Entry::Kind;
  using Sheet = LibraryUIState::Sheet;
  switch (entry.kind) {
    case Kind::primary:
      if (calls.perform) calls.perform(game.primary, game.id);
      return;
    case Kind::stop:
      if (calls.stop) calls.stop(game.id, game.title);
      return;
    case Kind::favorite:
      if (calls.toggleFavorite) calls.toggleFavorite(game.id);
      return;
    case Kind::addToCollection:
      if (calls.pickCollection) calls.pickCollection(game.id);
      return;
    case Kind::settings:
      if (calls.show) calls.show(Sheet{Sheet::GameSettings{game.id}});
      return;
    case Kind::showInFinder:
      if (calls.revealInFinder) calls.revealInFinder(game.id);
      return;
    case Kind::openStore:
      // The store is optional on the game, so it is checked again before it is read.
      if (calls.openStore && game.store) calls.openStore(*game.store);
      return;
    case Kind::report:
      // No verdict chosen, an empty note and no logs: the player fills the sheet in.
      if (calls.show) calls.show(Sheet{Sheet::RunReport{game.id, std::nullopt, "", false}});
      return;
    case Kind::remove:
      if (calls.remove) calls.remove(game.id, game.title);
      return;
  }
}

// Qt reads a single ampersand in a menu text as the mark of a shortcut letter. "Cat & Dog" becomes
// "Cat && Dog", which shows with one ampersand.
QString menuText(const std::string& title) {
  QString text = QString::fromStdString(title);
  text.replace(QLatin1Char('&'), QLatin1String("&&"));
  return text;
}

QMenu* make(const GameItem& game, const ViewState& state, bool favorite, Calls calls,
            QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setAccessibleName(QString::fromStdString(game.title));
  // The actions share one set of calls, which stays alive as long as one of their handlers does.
  auto shared = std::make_shared<Calls>(std::move(calls));
  for (const Entry& entry : entries(game, state, favorite)) {
    // Rows ask for a divider without knowing what stands above them. When the primary and stop
    // rows are both absent, Favorite comes first and its divider is left out.
    if (entry.dividerBefore && !menu->isEmpty()) menu->addSeparator();
    QAction* action = menu->addAction(menuText(entry.title));
    // The row as it was when the menu opened; the calls look the game up again themselves.
    QObject::connect(action, &QAction::triggered, menu,
                     [entry, game, shared] { run(entry, game, *shared); });
  }
  return menu;
}

// The model is held weakly, so an open menu does not keep it alive and its calls do nothing once
// it is gone. `actions` is shared and lives on with the calls. The interface state is a plain
// pointer that must outlive them; without it, the favourite, collection and sheet calls stay
// empty.
Calls windowCalls(LibraryContext& context, std::shared_ptr<MenuActions> actions) {
  Calls calls;
  std::weak_ptr<AppModel> model = context.model;
  LibraryUIState* ui = context.ui;
  calls.perform = [model](const PrimaryAction& action, const std::string& gameID) {
    if (auto held = model.lock()) held->perform(action, gameID);
  };
  calls.revealInFinder = [model](const std::string& gameID) {
    if (auto held = model.lock()) held->revealInFinder(gameID);
  };
  calls.stop = [actions](const std::string& gameID, const std::string& title) {
    if (actions) actions->stop(gameID, title);
  };
  calls.remove = [actions](const std::string& gameID, const std::string& title) {
    if (actions) actions->remove(gameID, title);
  };
  calls.openStore = [actions](Store store) {
    if (actions) actions->openStore(store);
  };
  if (ui) {
    calls.toggleFavorite = [ui](const std::string& gameID) {
      ui->allGames().collections()->toggleFavorite(gameID);
    };
    calls.pickCollection = [ui](const std::string& gameID) { ui->pickCollection(gameID); };
    calls.show = [ui](const LibraryUIState::Sheet& sheet) { ui->show(sheet); };
  }
  return calls;
}

}  // namespace ombrel::GameContextMenu
