// The menu bar of the library window and the palette's command. The palette's command and
// the settings command are shortcuts of the whole app, since on this desktop the menu bar
// belongs to the library window alone. Titles and enabled states follow the view state:
// a disabled action fires no shortcut, so they are refreshed on every change, not only when
// a menu opens.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/store.h"
#include "model/menu_entries.h"

class QAction;
class QMenu;
class QMenuBar;

namespace ombrel {

class AppModel;
class LibraryRouting;
struct LibraryCommand;
struct ViewState;
struct GameItem;

namespace PaletteCommands {
inline constexpr const char* searchTitle = "Search Games and Actions…";
// "Search Games and Actions…" with Ctrl+K, wherever the app has focus.
QAction* make(QObject* parent, std::function<void()> run);
}  // namespace PaletteCommands

class OmbrelCommands final : public QObject {
 public:
  struct Handlers {
    std::function<void()> openSettings;
    std::function<void()> openHelp;
    std::function<void()> quit;
    // The model the Game and Help menus read and act on; without one they do nothing.
    std::shared_ptr<AppModel> model;
    // The interface state of the focused library window; nullptr when none has focus.
    std::function<LibraryRouting*()> focused;
    // Hands a command to the library window's mailbox.
    std::function<void(const LibraryCommand&)> request;
    // Opens an https or mailto address in the desktop's program for it.
    std::function<void(const std::string& url)> openURL;
    // The collections' favourites.
    std::function<bool(const std::string& gameID)> isFavorite;
    std::function<void(const std::string& gameID)> toggleFavorite;
    // The confirmations of the tray's menu actions, then the stop, removal or store opening.
    std::function<void(const std::string& gameID, const std::string& title)> stop;
    std::function<void(const std::string& gameID, const std::string& title)> remove;
    std::function<void(Store store)> openStore;
    // Rescans the save folders before the backup sheet opens.
    std::function<void()> refreshSaves;
    // Whether the app's updater runs: "Check for Updates…" is hidden while it doesn't, and
    // enabled while it can check.
    std::function<bool()> updaterRuns;
    std::function<bool()> canCheckForUpdates;
    std::function<void()> checkForUpdates;
    // The clips controller's menu entries, whose Save Clip shows in the Game menu while a
    // game is recorded, and the save it runs.
    std::function<std::vector<MenuBarEntry>()> clipEntries;
    std::function<void()> saveClip;
    // The Save Clip shortcut the player set, shown beside the item; empty shows none.
    std::function<QKeySequence()> clipShortcut;
    // Whether this copy can vote; "Vote for the Next Game…" shows only then (always when empty).
    std::function<bool()> votingAvailable;
  };

  OmbrelCommands(Handlers handlers, QObject* parent);

  // Every menu; the settings action is returned so other windows can carry its shortcut.
  QAction* install(QMenuBar& bar, QAction* palette);
  // Titles, enabled states and the store items for this state.
  void refresh(const ViewState& state);
  // Ctrl+F, "Find". The library window's search field takes this same action, since two
  // actions with one shortcut in a window would both stay silent.
  QAction* findAction() const { return find_; }
  const std::shared_ptr<AppModel>& model() const { return handlers_.model; }

 private:
  // The title as shown: callers look it up.
  QAction* add(QMenu* menu, const std::string& title, std::function<void()> run);
  void route(const LibraryCommand& command);
  // Save Clip shows while the clips controller offers it, with the shortcut set now.
  void refreshSaveClip();
  ViewState current() const;
  std::optional<std::string> selectedID() const;

  Handlers handlers_;
  QPointer<QMenu> game_;
  QPointer<QAction> checkUpdates_, find_, couch_, primary_, cancel_, stop_, favorite_, collection_,
      settings_, finder_, removeGame_, storesStart_, saveClip_;
  std::vector<QPointer<QAction>> storeItems_;
  QPointer<QMenu> gameMenu_;
  QPointer<QAction> backUp_;
};

}  // namespace ombrel
