// The app's item in the desktop's tray and its pull-down menu: what plays and runs now, Show,
// Stop and Force Stop, the clip entry, games starting, work in progress, games to play, store
// clients to open or quit, and Open, Settings and Quit of the app. `MenuBarPresence` decides
// whether the item is there at all, following the player's preference and what happens;
// `MenuBarContent` keeps the menu, built afresh from the view state whenever it opens and on
// every change. The tray item itself shows only where the desktop has a tray to hold it, which
// is followed as trays come and go: while a tray host is registered with the watcher on the
// session bus, the app's own item there (off the interface thread, as Qt's would wait on the
// watcher on it), else the app's own item in the X server's tray, once one is there. Qt's tray
// is never made: whenever the toolkit has the bus, its first item asks the watcher on the
// interface thread with no bound of the app's.
#pragma once

#include <QColor>
#include <QImage>
#include <QKeySequence>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/enum_text.h"
#include "model/live_frame_sessions.h"
#include "model/menu_entries.h"
#include "model/ports/ui_preferences.h"
#include "model/view/view_state.h"

class QMenu;
class QObject;

namespace ombrel {

class AppModel;
class DBusConnection;
class MenuActions;
class MenuBarLive;
class StatusNotifierItem;

namespace MenuBarModes {
// A missing stored value, or one that is none of the three, reads as whilePlaying.
MenuBarMode fromStored(const std::optional<std::string>& raw);
}  // namespace MenuBarModes

// Where the tray preference is read and written; a write is stored at once.
class MenuBarPreference {
 public:
  virtual ~MenuBarPreference() = default;
  virtual MenuBarMode menuBarMode() const = 0;
  virtual void setMenuBarMode(MenuBarMode mode) = 0;
  // The one observer told after every write, from here or elsewhere (the settings window); an
  // empty one stops the telling.
  virtual void onChange(std::function<void()> observer) = 0;
};

// Held in memory, for tests of the presence.
class MenuBarPreferenceStandIn final : public MenuBarPreference {
 public:
  explicit MenuBarPreferenceStandIn(MenuBarMode mode = MenuBarMode::whilePlaying) : mode_(mode) {}
  MenuBarMode menuBarMode() const override { return mode_; }
  void setMenuBarMode(MenuBarMode mode) override;
  void onChange(std::function<void()> observer) override { observer_ = std::move(observer); }

 private:
  MenuBarMode mode_;
  std::function<void()> observer_;
};

// The interface preferences' "ui.menuBarMode", kept across runs.
class StoredMenuBarPreference final : public MenuBarPreference {
 public:
  explicit StoredMenuBarPreference(std::shared_ptr<UIPreferences> preferences);
  MenuBarMode menuBarMode() const override { return preferences_->menuBarMode(); }
  void setMenuBarMode(MenuBarMode mode) override { preferences_->setMenuBarMode(mode); }
  void onChange(std::function<void()> observer) override;

 private:
  std::shared_ptr<UIPreferences> preferences_;
  // What the preferences' own observer calls while this lives: they keep their observers.
  std::shared_ptr<std::function<void()>> observer_;
};

class MenuBarPresence {
 public:
  explicit MenuBarPresence(std::shared_ptr<MenuBarPreference> preferences);

  // Whether the item is in the tray. It starts out absent.
  bool inserted() const { return inserted_; }
  // A write from the tray's side, as when the player takes the item away: that turns the
  // preference to Never, unless it is the echo of update().
  void setInserted(bool value);
  // Brings `inserted` in line with the preference and the state.
  void update(const ViewState& state);
  // always: yes; never: no; whilePlaying: while a game starts or plays or work that is not
  // the app's own is unfinished.
  static bool shows(MenuBarMode mode, const ViewState& state);

  bool updating() const { return updating_; }
  MenuBarPreference& preferences() { return *preferences_; }
  // Told after every change of `inserted`; a write of the same value tells nobody.
  void onChange(std::function<void()> observer) { observers_.push_back(std::move(observer)); }

 private:
  void set(bool value);

  bool inserted_ = false;
  std::shared_ptr<MenuBarPreference> preferences_;
  bool updating_ = false;
  std::vector<std::function<void()>> observers_;
};

// The clips controller's hot key as the menu shows it.
struct MenuHotkey {
  // The key's name: "S", "5", "F5", "Space".
  std::string keyName;
  bool control = false;
  bool option = false;
  bool shift = false;
  bool command = false;

  // The key as one lower-case letter or digit, when its name is a single one.
  std::optional<char> keyEquivalent() const;
  // Control is Ctrl, Option is Alt and Command is Super (Meta); empty without a key equivalent.
  QKeySequence shortcut() const;
  // As a tray host on the bus reads a row's keys: the modifiers "Control", "Alt", "Shift",
  // "Super" in that order, then the key; empty without a key equivalent.
  std::vector<std::vector<std::string>> busShortcut() const;
  bool operator==(const MenuHotkey&) const = default;
};

// What the menus take of the instant-replay clips controller.
class ClipsMenuSource {
 public:
  virtual ~ClipsMenuSource() = default;
  // Nothing while clips are off or no game is recorded; "Clips need Screen Recording" while
  // access is missing; Save Clip while recording, disabled while a clip is being saved.
  virtual std::vector<MenuBarEntry> menuEntries() const = 0;
  virtual void saveClip() = 0;
  virtual std::optional<MenuHotkey> hotkey() const = 0;
  // The one observer told whenever the entries or the hot key change; an empty one stops
  // the telling.
  virtual void onChange(std::function<void()> observer) = 0;
};

// Until the clips controller exists: clips are off.
class ClipsStandIn final : public ClipsMenuSource {
 public:
  std::vector<MenuBarEntry> menuEntries() const override { return {}; }
  void saveClip() override {}
  std::optional<MenuHotkey> hotkey() const override { return std::nullopt; }
  void onChange(std::function<void()>) override {}
};

class MenuBarContent {
 public:
  struct Inputs {
    std::function<ViewState()> currentView;
    // A demo model's menu has no clip entries.
    bool isDemo = false;
    // The latest frame summary per playing game.
    std::function<MenuBarEntries::Frames()> frames;
    std::shared_ptr<ClipsMenuSource> clips = std::make_shared<ClipsStandIn>();
    std::shared_ptr<MenuActions> actions;
    // Brings the app forward, before the settings window opens so that it comes to front.
    std::function<void()> activate;
    std::function<void()> openSettings;
    // The app's one way to quit, which asks first when work or games would be interrupted.
    std::function<void()> quit;
    std::function<Date()> now = [] { return Date::now(); };
  };

  explicit MenuBarContent(Inputs inputs);
  ~MenuBarContent();
  MenuBarContent(const MenuBarContent&) = delete;
  MenuBarContent& operator=(const MenuBarContent&) = delete;

  QMenu& menu() { return *menu_; }
  // Builds the menu again from the current state; it does so itself each time it opens.
  void rebuild();
  // The entries the menu was last built from.
  const std::vector<IdentifiedMenuBarEntry>& entries() const { return entries_; }
  // The clip hot key the menu shows on Save Clip, when it shows one.
  std::optional<MenuHotkey> hotkey() const;
  // Whether the entry's row can be chosen in the menu last built: not a status line, a divider,
  // a clip being saved, or the Play of a game whose Play the library greys (as while the engine
  // is repaired).
  bool offered(const MenuBarEntry& entry) const;
  // The one observer told after every build; an empty one stops the telling.
  void onRebuilt(std::function<void()> observer) { rebuilt_ = std::move(observer); }
  // Runs the entry the menu was last built with under that id, as a click on its row would;
  // false where it has none, or none that can be chosen (a status line, a divider, a disabled
  // row). A Play it doesn't offer starts nothing: while other work keeps the game from
  // starting, the menu actions say so, and that counts as chosen.
  bool choose(const std::string& id);

 private:
  void choose(const MenuBarEntry& entry);

  Inputs in_;
  std::unique_ptr<QMenu> menu_;
  std::vector<IdentifiedMenuBarEntry> entries_;
  // The games whose Play the menu last built doesn't offer.
  std::set<std::string> unplayable_;
  std::function<void()> rebuilt_;
};

// The app's own item in the X server's tray (the system tray's XEmbed docking): a window of its
// own that the tray takes in, docked again whenever a tray takes the selection, on a connection
// to the X server of its own, read on the interface thread as events come. The glyph takes the
// tray's foreground colour where the tray names one (_NET_SYSTEM_TRAY_COLORS), and otherwise a
// light fill with a dark edge, seen on light and dark panels alike.
class XTrayItem {
 public:
  struct Inputs {
    // The X display's name, as XOpenDisplay takes it.
    std::string display;
    std::string toolTip;
    // The primary button pressed and released on the glyph.
    std::function<void()> activated;
    // The menu's button pressed and released on it.
    std::function<void()> menuAsked;
    // A tray came or went, or took the item in or let it go.
    std::function<void()> changed = {};
  };

  // None when the display can't be reached.
  static std::unique_ptr<XTrayItem> make(Inputs inputs);
  ~XTrayItem();
  XTrayItem(const XTrayItem&) = delete;
  XTrayItem& operator=(const XTrayItem&) = delete;

  // Shown, the item docks in the tray now or when one comes; hidden, it leaves the tray. It
  // starts hidden.
  void setShown(bool shown);
  bool shown() const;
  // The item's window while it is shown and a tray is there to take it; 0 otherwise.
  unsigned long window() const;
  // A tray holds the selection now.
  bool trayThere() const;
  // The tray took the item's window in, and holds it still.
  bool held() const;
  // The tray's foreground colour the glyph is drawn in; none for the default.
  std::optional<QColor> foreground() const;

  struct State;

 private:
  explicit XTrayItem(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The tray's glyph: the app mark's silhouette in a square of `side` pixels, as high as the
// template image holds it (side / 1.125, with side / 18 above and below). In `foreground`
// where one is given; otherwise a light fill edged in a dark line.
QImage trayGlyph(int side, std::optional<QColor> foreground = std::nullopt);

// The tray item, its presence and its menu, as the app keeps them.
class TrayMenu {
 public:
  // The tray that holds the item.
  enum class Kind {
    none,
    // A tray host on the session bus, which the app's own item goes to.
    bus,
    // The app's own item in the X server's tray.
    x,
  };

  struct Inputs {
    MenuBarContent::Inputs content;
    std::shared_ptr<MenuBarPreference> preferences = std::make_shared<MenuBarPreferenceStandIn>();
    // Reads the live frame rates while the item is shown; may be empty.
    std::shared_ptr<MenuBarLive> live;
    // The tray the start found; none: desktopTray().
    std::function<Kind()> tray;
    // Opens the bus item's connections: the one that follows the tray's watcher for the run,
    // and the item's own each time it is shown; none: the session bus. One that gives none
    // keeps the item off the bus.
    std::function<std::shared_ptr<DBusConnection>()> itemBus;
    // The X server whose tray takes the X item; empty: the toolkit's own, where it runs on one.
    std::string xDisplay = {};
    // Where hosts on the bus find the icon's themed name; none: the resources' icons folder.
    std::optional<std::string> iconThemePath = {};
  };

  // What the app hands the tray of its own.
  struct AppHooks {
    std::shared_ptr<MenuActions> actions;
    std::shared_ptr<MenuBarLive> live;
    std::shared_ptr<ClipsMenuSource> clips = std::make_shared<ClipsStandIn>();
    // None: the model's interface preferences.
    std::shared_ptr<MenuBarPreference> preferences;
    std::function<void()> activate;
    std::function<void()> openSettings;
    std::function<void()> quit;
  };

  explicit TrayMenu(Inputs inputs);
  // The tray over the app's model: its current view state, demo flag and live frame rates.
  static std::unique_ptr<TrayMenu> forModel(const std::shared_ptr<AppModel>& model, AppHooks hooks);
  ~TrayMenu();
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  // After each debounced change: the presence follows the state, then the live frame rates
  // watch the playing games' sessions while the item is on screen and nothing otherwise;
  // the menu is built again.
  void follow(const ViewState& state, std::vector<LiveFrames::Session> sessions, bool readsFrames);
  // The same with the model's current view, its playing sessions and whether frame
  // summaries are written.
  void follow(AppModel& model);
  // Whether a playing game's frame summary is written: by the engine, or by a capture.
  static bool readsFrames(const AppModel& model);
  // The item is in the tray and a tray holds it: the X tray took its window in, or the
  // watcher on the bus took its registration.
  bool shown() const;
  // The one observer told, on the interface thread, each time shown() changes; an empty one
  // stops the telling.
  void onHeldChanged(std::function<void()> observer) { heldChanged_ = std::move(observer); }
  // The tray the item goes to now: the bus's while its watcher says a host is registered,
  // else the X server's while it has a tray; followed as trays come and go.
  Kind kind() const { return kind_; }

  MenuBarPresence& presence() { return presence_; }
  MenuBarContent& content() { return content_; }
  // The app's own item in the X tray; none for any other.
  XTrayItem* xItem() { return xItem_.get(); }
  // The app's own item on the bus; none for any other tray.
  StatusNotifierItem* item() { return item_.get(); }

  // The desktop's tray for the item: the bus's where the start found a tray host there, else
  // the X server's where the toolkit runs on one that has a tray. Asks nothing of the bus.
  static Kind desktopTray();

  // The themed icon hosts on the bus may recolour, found in iconThemePath, and the glyph's
  // pictures at the sizes hosts draw, for those that take pictures.
  static constexpr const char* iconName = "ombrel-tray-symbolic";
  static constexpr std::array<int, 5> pictureSizes{16, 22, 24, 32, 48};

 private:
  // What the items' calls post their work to, from any thread: nothing reaches the tray once it
  // has begun to go, whenever a call comes, one an item makes as it ends included.
  struct Mailbox;
  // Runs the work on the interface thread, from any thread, while the tray lives.
  static void post(const std::shared_ptr<Mailbox>& mailbox, std::function<void()> work);
  void makeItem(std::function<std::shared_ptr<DBusConnection>()> bus,
                std::optional<std::string> iconThemePath);
  void makeXItem(std::string display);
  // The name of the X display the toolkit runs on; empty where it runs on none.
  static std::string toolkitDisplayName();
  // The presence and the live frame rates follow the state last followed, at once, when the
  // preference changes.
  void preferenceChanged();
  // Shows the item where it belongs: on the bus while a host is there, else in the X tray,
  // or waiting for one to come.
  void apply();
  // Takes in what changed of the trays and of the item's place: logs it, and tells the
  // observer where shown() changed.
  void settle();
  Kind currentKind() const;
  // The live frame rates watch the playing games while the item shows, nothing otherwise.
  void watchFrames();

  std::shared_ptr<MenuBarLive> live_;
  MenuBarPresence presence_;
  std::function<void()> activate_;
  MenuBarContent content_;
  Kind kind_;
  // The watcher on the bus says a host is registered.
  bool busHosted_;
  // What shown() said when last settled.
  bool held_ = false;
  std::function<void()> heldChanged_;
  // What follow() was last given.
  struct Followed {
    ViewState state;
    std::vector<LiveFrames::Session> sessions;
    bool readsFrames = false;
  };
  std::optional<Followed> followed_;
  // What the posted work runs in; goes first, with what it still holds.
  std::unique_ptr<QObject> context_;
  std::shared_ptr<Mailbox> mailbox_;
  std::unique_ptr<XTrayItem> xItem_;
  // Goes first: no call of a host's comes once it has.
  std::unique_ptr<StatusNotifierItem> item_;
};

}  // namespace ombrel
