/*
 * Builds the library window's menu bar and keeps its titles and enabled states in step with the
 * view state. install makes the menus and ends with a first refresh; later refreshes change the
 * stored actions and remake the store items. A chosen item goes out through a handler, the model,
 * or route, which picks between the focused window and the mailbox. Handlers may be empty, so they
 * are tested before they are called. Actions that depend on the selection read the state again
 * when they run and don't rely on what the last refresh saw.
 */
#include "app/ombrel_commands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "app/help_links.h"
#include "app/view_of.h"
#include "base/brand.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "model/game_menu_rules.h"
#include "model/library_command.h"
#include "model/view/view_state.h"

namespace ombrel {

namespace {

using Kind = LibraryCommand::Kind;

constexpr std::string_view note = "A menu command";

// `values` fill the %@ places of the title: "Quit %@" with the app's name, "Open %@" with a
// store's.
std::string words(std::string_view english, const std::vector<std::string>& values = {}) {
  return localized(english, note, values);
}

QString qWords(std::string_view english) { return QString::fromStdString(words(english)); }

// The key works while the action's window is active. Keys meant for the whole app, the palette's
// and the settings', are set without this helper.
void setKey(QAction* action, QKeySequence key) {
  action->setShortcut(key);
  action->setShortcutContext(Qt::WindowShortcut);
}

}  // namespace

// The action is its own connection context, so the callback goes when the action does. `parent`
// owns the action.
QAction* PaletteCommands::make(QObject* parent, std::function<void()> run) {
  auto* action = new QAction(qWords(searchTitle), parent);
  action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  action->setShortcutContext(Qt::ApplicationShortcut);
  action->setMenuRole(QAction::NoRole);
  QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] {
    if (run) run();
  });
  return action;
}

OmbrelCommands::OmbrelCommands(Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)) {}

// The menu owns the action, while the connection also ends with this object, so a menu that
// outlives it can't call into it. NoRole keeps Qt from moving an item to another menu because of
// its text, as it can on macOS.
QAction* OmbrelCommands::add(QMenu* menu, const std::string& title, std::function<void()> run) {
  QAction* action = menu->addAction(QString::fromStdString(title));
  action->setMenuRole(QAction::NoRole);
  connect(action, &QAction::triggered, this, [run = std::move(run)] {
    if (run) run();
  });
  return action;
}

// A focused window handles the command directly. Without one it goes to the mailbox, and with
// neither it is dropped.
void OmbrelCommands::route(const LibraryCommand& command) {
  LibraryRouting* window = handlers_.focused ? handlers_.focused() : nullptr;
  if (window) {
    handleLibraryCommand(*window, command);
  } else if (handlers_.request) {
    handlers_.request(command);
  }
}

// Without a model this is an empty state. Callers that need the selected game keep the returned
// state in a local, since the GameItem pointer is taken from it.
ViewState OmbrelCommands::current() const {
  return handlers_.model ? viewOf(handlers_.model->currentView()) : ViewState{};
}

// Meant to run once per object: the members hold one action each, so a second call would leave the
// first bar's items out of later refreshes.
QAction* OmbrelCommands::install(QMenuBar& bar, QAction* palette) {
  const std::string name = Brand::name;
  // Does nothing when there is no address or no handler to open it.
  const auto open = [this](std::optional<std::string> url) {
    if (url && handlers_.openURL) handlers_.openURL(*url);
  };

  // The application menu.
  QMenu* app = bar.addMenu(QString::fromStdString(name));
  checkUpdates_ = add(app, words("Check for Updates…"), [this] {
    if (handlers_.checkForUpdates) handlers_.checkForUpdates();
  });
  // An empty updaterRuns handler hides the item, just as an answer of false does.
  checkUpdates_->setVisible(handlers_.updaterRuns && handlers_.updaterRuns());
  // The updater starts after the menus are made and its start changes nothing the model
  // publishes: the item is judged again whenever the menu opens.
  QObject::connect(app, &QMenu::aboutToShow, this, [this] {
    checkUpdates_->setVisible(handlers_.updaterRuns && handlers_.updaterRuns());
    checkUpdates_->setEnabled(handlers_.canCheckForUpdates && handlers_.canCheckForUpdates());
  });
  QAction* settings = add(app, words("Settings…"), [this] {
    if (handlers_.openSettings) handlers_.openSettings();
  });
  // Not through setKey, which would limit the key to the library window.
  settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  settings->setShortcutContext(Qt::ApplicationShortcut);
  app->addSeparator();
  QAction* quit = add(app, words("Quit %@", {name}), [this] {
    if (handlers_.quit) handlers_.quit();
  });
  setKey(quit, QKeySequence(Qt::CTRL | Qt::Key_Q));

  QMenu* file = bar.addMenu(qWords("File"));
  setKey(add(file, words("Add a Game…"), [this] { route(LibraryCommand::of(Kind::addGame)); }),
         QKeySequence(Qt::CTRL | Qt::Key_N));
  setKey(add(file, words("Add Game from Installer or Folder…"),
             [this] { route(LibraryCommand::of(Kind::addFromFile)); }),
         QKeySequence(Qt::CTRL | Qt::Key_O));
  file->addSeparator();
  backUp_ = add(file, words("Back Up Saves…"), [this] {
    if (handlers_.refreshSaves) handlers_.refreshSaves();
    route(LibraryCommand::of(Kind::backUpSaves));
  });

  QMenu* view = bar.addMenu(qWords("View"));
  setKey(add(view, words("Home"), [this] { route(LibraryCommand::of(Kind::home)); }),
         QKeySequence(Qt::CTRL | Qt::Key_1));
  setKey(add(view, words("All Games"), [this] { route(LibraryCommand::of(Kind::allGames)); }),
         QKeySequence(Qt::CTRL | Qt::Key_2));
  find_ = add(view, words("Find"), [this] { route(LibraryCommand::of(Kind::find)); });
  // setKey has to come before the context is narrowed below: it sets the window-wide context
  // itself and would undo the change.
  setKey(find_, QKeySequence(Qt::CTRL | Qt::Key_F));
  // Ctrl+F is the search field's one action; the menu only shows it, as two window-wide
  // actions on one key would make Qt run neither.
  find_->setShortcutContext(Qt::WidgetShortcut);
  // The same command is sent whichever title, Enter or Exit, refresh has put on the item.
  couch_ =
      add(view, words("Enter Couch Mode"), [this] { route(LibraryCommand::of(Kind::couchMode)); });
  setKey(couch_, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
  view->addSeparator();
  if (palette != nullptr) view->addAction(palette);

  QMenu* game = bar.addMenu(qWords("Game"));
  // refresh returns at once until this is set, and it appends the store items to this menu.
  gameMenu_ = game;
  // A cover's menu may have turned a favourite over since the last change of the model.
  QObject::connect(game, &QMenu::aboutToShow, this, [this] {
    // With a model, refresh already brings Save Clip up to date; the separate call below also
    // covers a menu without a model.
    if (handlers_.model) refresh(current());
    // A recording starts and ends without a change of the model.
    refreshSaveClip();
  });
  // Each item reads the selection when it runs, so a menu left open acts on what is selected.
  primary_ = add(game, words("Play"), [this] {
    // The selection may have changed since the item was enabled, so the same test as in refresh is
    // made again on the state of this moment.
    const ViewState state = current();
    const GameItem* selected = state.selectedGame();
    if (selected && GameMenu::isActionable(selected->primary) && handlers_.model)
      handlers_.model->perform(selected->primary, selected->id);
  });
  setKey(primary_, QKeySequence(Qt::CTRL | Qt::Key_P));
  cancel_ = add(game, words("Cancel"), [this] {
    const ViewState state = current();
    const GameItem* selected = state.selectedGame();
    if (!selected || !handlers_.model) return;
    GameMenu::cancel(*selected, state, *handlers_.model);
  });
  setKey(cancel_, QKeySequence(Qt::CTRL | Qt::Key_Period));
  stop_ = add(game, words("Stop…"), [this] {
    const ViewState state = current();
    const GameItem* selected = state.selectedGame();
    // Only Playing counts: a game that is still Starting can't be stopped from this item, and
    // refresh keeps it disabled then.
    if (selected && selected->state.is<GameState::Playing>() && handlers_.stop)
      handlers_.stop(selected->id, selected->title);
  });
  saveClip_ = add(game, words("Save Clip"), [this] {
    if (handlers_.saveClip) handlers_.saveClip();
  });
  game->addSeparator();
  favorite_ = add(game, words("Favorite"), [this] {
    const ViewState state = current();
    const GameItem* selected = state.selectedGame();
    if (selected && selected->inLibrary && handlers_.toggleFavorite) {
      // The toggle comes first because refresh asks isFavorite again to choose between "Favorite"
      // and "Unfavorite".
      handlers_.toggleFavorite(selected->id);
      // The collections don't change the view state; the title turns over at once.
      refresh(state);
    }
  });
  collection_ = add(game, words("Add to Collection…"), [this] {
    const ViewState state = current();
    const GameItem* selected = state.selectedGame();
    if (!selected || !selected->inLibrary) return;
    // Doesn't use route: a focused window has to leave couch mode before it shows the collection
    // picker. Without a focused window the mailbox command carries the game's ID instead.
    if (LibraryRouting* window = handlers_.focused ? handlers_.focused() : nullptr) {
      window->exitCouchMode();
      window->pickCollection(selected->id);
    } else if (handlers_.request) {
      handlers_.request(LibraryCommand::addToCollection(selected->id));
    }
  });
  game->addSeparator();
  settings_ = add(game, words("Game Settings…"), [this] {
    const ViewState state = current();
    const GameItem* selected = state.selectedGame();
    if (selected && selected->inLibrary) route(LibraryCommand::gameSettings(selected->id));
  });
  setKey(settings_, QKeySequence(Qt::CTRL | Qt::Key_I));
  finder_ = add(game, words("Show in the file manager"), [this] {
    const ViewState state = current();
    const GameItem* selected = state.selectedGame();
    if (selected && GameMenu::canShowInFinder(*selected) && handlers_.model)
      handlers_.model->revealInFinder(selected->id);
  });
  setKey(finder_, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
  // Not kept in a member, so refresh leaves it alone and it stays enabled with no game selected.
  add(game, words("Show Logs"), [this] {
    if (handlers_.model) handlers_.model->showLogs();
  });
  game->addSeparator();
  removeGame_ = add(game, words("Remove from Library…"), [this] {
    const ViewState state = current();
    const GameItem* selected = state.selectedGame();
    if (selected && GameMenu::canRemove(*selected) && handlers_.remove)
      handlers_.remove(selected->id, selected->title);
  });
  setKey(removeGame_, QKeySequence(Qt::CTRL | Qt::Key_Delete));
  // Has to stay the last fixed entry of this menu: refresh appends the store items, which
  // therefore land below this separator.
  storesStart_ = game->addSeparator();

  QMenu* help = bar.addMenu(qWords("Help"));
  QAction* helpWindow = add(help, words("%@ Help", {name}), [this] {
    if (handlers_.openHelp) handlers_.openHelp();
  });
  setKey(helpWindow, QKeySequence(Qt::CTRL | Qt::Key_Question));
  add(help, words("Support Website"),
      [this, open] { open(HelpLinks::url(HelpLink::help, current())); });
  add(help, words("What Runs on %@", {name}),
      [this, open] { open(HelpLinks::url(HelpLink::games, current())); });
  add(help, words("Check a Game…"), [this] { route(LibraryCommand::of(Kind::checkGame)); });
  help->addSeparator();
  add(help, words("Report How a Game Runs…"),
      [this] { route(LibraryCommand::reportGame(current().selectedPlayedGameID())); });
  add(help, words("Report Your Games…"), [this] { route(LibraryCommand::of(Kind::reportGames)); });
  // Asked once, while the menu is made; a later change of the answer neither adds nor removes the
  // item.
  if (!handlers_.votingAvailable || handlers_.votingAvailable())
    add(help, words("Vote for the Next Game…"), [this] { route(LibraryCommand::of(Kind::vote)); });
  add(help, words("Contact Support…"), [open] { open(HelpLinks::supportMailURL()); });
  // The address is a C string, so a first character of '\0' means there is none and the item is
  // left out.
  if (*Brand::communityChat != '\0')
    add(help, words("Join Our Discord"), [open] { open(std::string(Brand::communityChat)); });
  help->addSeparator();
  add(help, words("What’s New"), [this, open] {
    const ViewState state = current();
    // Notes with at least one section are shown in the app; otherwise the web page opens. The
    // choice is made at the click, so notes that arrive after the menu was built still count.
    if (state.whatsNew && !state.whatsNew->notes.sections.empty()) {
      route(LibraryCommand::of(Kind::whatsNew));
    } else {
      open(HelpLinks::url(HelpLink::whatsNew, state));
    }
  });
  add(help, words("Export Diagnostics…"), [this] {
    if (handlers_.model) handlers_.model->exportDiagnostics();
  });
  add(help, words("Engine Source Code"),
      [this, open] { open(HelpLinks::url(HelpLink::engineSource, current())); });

  // Must come after the items are made, since refresh uses most of the stored actions without a
  // null test. It also adds the first store items.
  refresh(current());
  return settings;
}

void OmbrelCommands::refreshSaveClip() {
  if (!saveClip_) return;
  // Keeps two answers apart: no SaveClip entry leaves this empty and hides the item, while an
  // entry with enabled == false shows it greyed out.
  std::optional<bool> enabled;
  for (const MenuBarEntry& entry :
       handlers_.clipEntries ? handlers_.clipEntries() : std::vector<MenuBarEntry>{}) {
    if (const auto* save = entry.as<MenuBarEntry::SaveClip>()) enabled = save->enabled;
  }
  saveClip_->setVisible(enabled.has_value());
  saveClip_->setEnabled(enabled.value_or(false));
  // Only shown: the desktop's grab of the shortcut saves the clip, wherever the focus is.
  saveClip_->setShortcut(handlers_.clipShortcut ? handlers_.clipShortcut() : QKeySequence());
  saveClip_->setShortcutContext(Qt::WidgetShortcut);
}

// Safe to call before install, when it does nothing. The state is passed in, but focus, favourites
// and the updater are asked for at each call.
void OmbrelCommands::refresh(const ViewState& state) {
  if (!gameMenu_) return;
  LibraryRouting* window = handlers_.focused ? handlers_.focused() : nullptr;
  if (checkUpdates_) {
    checkUpdates_->setVisible(handlers_.updaterRuns && handlers_.updaterRuns());
    checkUpdates_->setEnabled(handlers_.canCheckForUpdates && handlers_.canCheckForUpdates());
  }
  // Disabled only while the focused window shows a sheet. With no focused window it stays enabled,
  // as the command can still go to the mailbox.
  backUp_->setEnabled(!(window && window->sheetShown()));
  couch_->setText(window && window->couchMode() ? qWords("Exit Couch Mode")
                                                : qWords("Enter Couch Mode"));

  const GameItem* selected = state.selectedGame();
  // With nothing selected, an empty primary action and no game title give the item its general
  // wording.
  primary_->setText(
      QString::fromStdString(selected ? GameMenu::primaryTitle(selected->primary, selected->title)
                                      : GameMenu::primaryTitle({}, std::nullopt)));
  primary_->setEnabled(selected && GameMenu::isActionable(selected->primary));
  cancel_->setEnabled(selected && GameMenu::canCancel(*selected, state));
  stop_->setText(selected ? QString::fromStdString(words("Stop %@…", {selected->title}))
                          : qWords("Stop…"));
  stop_->setEnabled(selected && selected->state.is<GameState::Playing>());
  refreshSaveClip();
  const bool favorite = selected && handlers_.isFavorite && handlers_.isFavorite(selected->id);
  favorite_->setText(favorite ? qWords("Unfavorite") : qWords("Favorite"));
  const bool inLibrary = selected && selected->inLibrary;
  favorite_->setEnabled(inLibrary);
  collection_->setEnabled(inLibrary);
  settings_->setEnabled(inLibrary);
  finder_->setEnabled(selected && GameMenu::canShowInFinder(*selected));
  removeGame_->setEnabled(selected && GameMenu::canRemove(*selected));

  // One "Open <store>" per store row, in the rows' order.
  for (const QPointer<QAction>& item : storeItems_) delete item.data();
  // Deleting an action also takes it out of the menu, so each refresh replaces the store rows and
  // doesn't add a second set. An action the menu has already destroyed reads as null here, and
  // deleting null does nothing.
  storeItems_.clear();
  for (const StoreItem& row : state.stores) {
    // Copied for the lambda, because `row` belongs to a state that may be gone by the time the
    // item is clicked.
    const Store store = row.store;
    QAction* item = add(gameMenu_, words("Open %@", {store::title(store)}), [this, store] {
      if (GameMenu::canOpenStore(store, current()) && handlers_.openStore)
        handlers_.openStore(store);
    });
    item->setEnabled(GameMenu::canOpenStore(store, state));
    storeItems_.push_back(item);
  }
}

}  // namespace ombrel
