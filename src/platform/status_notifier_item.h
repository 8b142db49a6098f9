// The app's own item in the desktop's tray, on the session bus: the StatusNotifierItem that tray
// hosts show, with its menu as com.canonical.dbusmenu. Nothing of it waits on the caller's
// thread: the item reaches the bus and registers with the tray's watcher on a thread of its own,
// answers the hosts' calls on the bus's own thread from what it was last handed, and a watcher
// that leaves the registration unanswered, or refuses it, is asked again a few times and then
// costs the item its place in the tray until a new watcher comes, nothing more.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbus.h"

namespace ombrel {

class StatusNotifierItem {
 public:
  static constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
  static constexpr const char* watcherPath = "/StatusNotifierWatcher";
  // Where the watcher looks for an item registered by its connection's name.
  static constexpr const char* itemPath = "/StatusNotifierItem";
  static constexpr const char* menuPath = "/MenuBar";
  static constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
  static constexpr const char* menuInterface = "com.canonical.dbusmenu";
  // How long the watcher's answer to a registration is waited for, off every caller's thread.
  static constexpr std::chrono::milliseconds registrationLimit{5000};
  // How long a host's AboutToShow waits for the menu built again, at most.
  static constexpr std::chrono::milliseconds rebuildLimit{250};

  // One picture of the icon: ARGB32 pixels in network byte order, as the hosts take them.
  struct Pixmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> argb;
    bool operator==(const Pixmap&) const = default;
  };

  // One row of the menu.
  struct Row {
    // The row's own across menus: a click names it, so one that came in as the menu changed
    // reaches the row the player saw, or none.
    std::string key;
    // Shown as it is: no character of it marks a mnemonic.
    std::string label;
    bool enabled = true;
    bool separator = false;
    // The keys the row's action also answers to, as the hosts show them: each the modifiers
    // ("Control", "Alt", "Shift", "Super") and then the key, as {{"Control", "q"}}. None for
    // none.
    std::vector<std::vector<std::string>> shortcut = {};
    bool operator==(const Row&) const = default;
  };

  struct Inputs {
    std::string id;
    std::string title;
    std::string toolTip;
    // The icon's pictures, at several sizes, for hosts that don't find `iconName`.
    std::vector<Pixmap> icon;
    // A themed icon's name, which hosts draw (and recolour, for a symbolic one) in place of the
    // pictures, and the folder of the icon theme it lies in, where it isn't in the desktop's
    // own; empty for none.
    std::string iconName = {};
    std::string iconThemePath = {};
    // Called on the bus's thread; each hands its work on and returns, and none is called once
    // the item's end has returned. A host's click on an enabled row, with its key.
    std::function<void(const std::string& key)> chosen;
    // A host's primary click on the icon itself.
    std::function<void()> activated;
    // A host is about to show the menu: the owner builds it again and hands it to setMenu, even
    // where it didn't change. The host hears back once it came, or past `rebuildLimit`.
    std::function<void()> menuOpens;
    // Told on a bus thread each time the watcher took the item.
    std::function<void()> registered;
    // Told on the item's thread or a bus thread once the item the watcher took is no longer
    // held: hidden, or the watcher's name lost or given to another.
    std::function<void()> released = {};
    // Where given, the watcher is followed from the item's making, hidden or not, on a
    // connection of its own: told on the item's thread or a bus thread each time its word on
    // the hosts changes, true once a watcher on the bus says a host is registered with it,
    // false once none does (no watcher, or one without a host). A watcher that comes while the
    // shown item has no connection to the bus gets a new one.
    std::function<void(bool hosted)> hosted = {};
    // Told on the item's thread or the bus's, once the first time the item couldn't be put in
    // the tray, and why, and once again only after it was registered since: the tries after the
    // first go untold.
    std::function<void(const std::string& reason)> notRegistered;
    // Opens the item's own connection each time it is shown; the session bus by default. It
    // may still run once the item's end returned, so it holds what it uses.
    std::function<std::shared_ptr<DBusConnection>()> connect;
    std::chrono::milliseconds registrationLimit = StatusNotifierItem::registrationLimit;
    std::chrono::milliseconds rebuildLimit = StatusNotifierItem::rebuildLimit;
  };

  // Returns at once: the bus is reached once the item is shown, on the item's thread.
  explicit StatusNotifierItem(Inputs inputs);
  // Returns without waiting on the bus: the item's thread is left to end its connection on its
  // own, and calls none of the inputs after this returned.
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // The menu's rows from now on; the hosts are told where it changed, and those that asked to
  // show it are answered. Never waits on the bus.
  void setMenu(std::vector<Row> rows);
  // The icon from now on; the hosts are told. Never waits on the bus.
  void setIcon(std::string iconName, std::vector<Pixmap> icon);
  // Shown, the item is on the bus on a connection of its own and registered with the watcher,
  // and again whenever the watcher's name gets a new owner; a registration that fails is asked
  // again a few times over some seconds. Hidden, the connection ends and the watcher lets the
  // item go. It starts hidden. Never waits on the bus.
  void setShown(bool shown);
  // Whether the watcher holds the item now: shown, and its registration taken by the watcher
  // that owns the name.
  bool held() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ombrel
