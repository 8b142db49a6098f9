#include "app/tray_menu.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMetaObject>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QtEndian>
#include <cctype>
#include <string>

#include "app/session_bus_start.h"
#include "base/brand.h"
#include "core/localizer.h"
#include "engine/engine_features.h"
#include "model/app_model.h"
#include "base/log.h"
#include "model/live_frame_rates.h"
#include "platform/dbus.h"
#include "platform/status_notifier_item.h"
#include "ui/kit/app_mark.h"
#include "ui/kit/menu_actions.h"

namespace ombrel {

namespace {

// A menu reads "&" as the mark of a mnemonic; a game called "Rock & Roll" keeps its "&".
QString menuText(const std::string& text) {
  return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Status lines and dividers only show; a clip being saved can't be saved again.
bool choosable(const MenuBarEntry& entry) {
  if (entry.is<MenuBarEntry::Divider>() || entry.is<MenuBarEntry::Status>()) return false;
  if (const auto* save = entry.as<MenuBarEntry::SaveClip>()) return save->enabled;
  return true;
}

// The rows of the bus item's menu, as the menu shows them.
std::vector<StatusNotifierItem::Row> rowsOf(const std::vector<IdentifiedMenuBarEntry>& entries) {
  std::vector<StatusNotifierItem::Row> rows;
  rows.reserve(entries.size());
  for (const IdentifiedMenuBarEntry& row : entries) {
    if (row.entry.is<MenuBarEntry::Divider>()) {
      rows.push_back({.key = row.id, .label = {}, .enabled = false, .separator = true});
    } else {
      rows.push_back({.key = row.id,
                      .label = row.entry.title(),
                      .enabled = choosable(row.entry),
                      .separator = false});
    }
  }
  return rows;
}

// The icon's pictures as the tray hosts on the bus take them.
std::vector<StatusNotifierItem::Pixmap> pixmapsOf(const QIcon& icon) {
  std::vector<StatusNotifierItem::Pixmap> pixmaps;
  for (const QSize& size : icon.availableSizes()) {
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    StatusNotifierItem::Pixmap pixmap{.width = image.width(), .height = image.height(), .argb = {}};
    pixmap.argb.resize(static_cast<std::size_t>(image.width()) *
                       static_cast<std::size_t>(image.height()) * 4);
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
      qToBigEndian<quint32>(line, image.width(),
                            pixmap.argb.data() + static_cast<std::size_t>(y) *
                                                     static_cast<std::size_t>(image.width()) * 4);
    }
    pixmaps.push_back(std::move(pixmap));
  }
  return pixmaps;
}

}  // namespace

// ---- The preference.

namespace MenuBarModes {

MenuBarMode fromStored(const std::optional<std::string>& raw) {
  if (!raw) return MenuBarMode::whilePlaying;
  return enumFromRaw<MenuBarMode>(*raw).value_or(MenuBarMode::whilePlaying);
}

}  // namespace MenuBarModes

// ---- The presence.

MenuBarPresence::MenuBarPresence(std::shared_ptr<MenuBarPreference> preferences)
    : preferences_(preferences ? std::move(preferences)
                               : std::make_shared<MenuBarPreferenceStandIn>()) {}

bool MenuBarPresence::shows(MenuBarMode mode, const ViewState& state) {
  switch (mode) {
    case MenuBarMode::always:
      return true;
    case MenuBarMode::never:
      return false;
    case MenuBarMode::whilePlaying:
      break;
  }
  return isPlayingOrStarting(state) || !ongoingWork(state).empty();
}

void MenuBarPresence::update(const ViewState& state) {
  const bool target = shows(preferences_->menuBarMode(), state);
  if (target == inserted_) return;
  updating_ = true;
  setInserted(target);
  updating_ = false;
}

void MenuBarPresence::setInserted(bool value) {
  if (value == inserted_) return;
  set(value);
  // Taken away by the player, not hidden because nothing runs: keep it away.
  if (!value && !updating_) preferences_->setMenuBarMode(MenuBarMode::never);
}

void MenuBarPresence::set(bool value) {
  inserted_ = value;
  for (const auto& observer : observers_) observer();
}

// ---- The clip hot key.

std::optional<char> MenuHotkey::keyEquivalent() const {
  if (keyName.size() != 1) return std::nullopt;
  const auto c = static_cast<unsigned char>(keyName.front());
  if (!std::isalnum(c)) return std::nullopt;
  return static_cast<char>(std::tolower(c));
}

QKeySequence MenuHotkey::shortcut() const {
  const std::optional<char> key = keyEquivalent();
  if (!key) return {};
  const int code = std::isdigit(static_cast<unsigned char>(*key)) ? Qt::Key_0 + (*key - '0')
                                                                  : Qt::Key_A + (*key - 'a');
  Qt::KeyboardModifiers modifiers;
  // As the desktop grabs it: Control as Ctrl, Command as Super (Qt's Meta).
  if (control) modifiers |= Qt::ControlModifier;
  if (command) modifiers |= Qt::MetaModifier;
  if (option) modifiers |= Qt::AltModifier;
  if (shift) modifiers |= Qt::ShiftModifier;
  return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(code)));
}

// ---- The menu.

MenuBarContent::MenuBarContent(Inputs inputs) : in_(std::move(inputs)), menu_(new QMenu()) {
  if (!in_.clips) in_.clips = std::make_shared<ClipsStandIn>();
  menu_->setTitle(QString::fromUtf8(Brand::name));
  menu_->setAccessibleName(QString::fromUtf8(Brand::name));
  QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [this] { rebuild(); });
  in_.clips->onChange([this] { rebuild(); });
  rebuild();
}

bool MenuBarContent::choose(const std::string& id) {
  for (const IdentifiedMenuBarEntry& row : entries_) {
    if (row.id != id) continue;
    if (!choosable(row.entry)) return false;
    // A copy: the work may build the menu again.
    const MenuBarEntry entry = row.entry;
    choose(entry);
    return true;
  }
  return false;
}

MenuBarContent::~MenuBarContent() { in_.clips->onChange({}); }

void MenuBarContent::rebuild() {
  const ViewState state = in_.currentView ? in_.currentView() : ViewState{};
  const std::vector<MenuBarEntry> clips =
      in_.isDemo ? std::vector<MenuBarEntry>{} : in_.clips->menuEntries();
  const MenuBarEntries::Frames frames = in_.frames ? in_.frames() : MenuBarEntries::Frames{};
  entries_ = MenuBarEntries::identified(
      MenuBarEntries::menuBar(state, in_.now ? in_.now() : Date::now(), frames, clips));

  menu_->clear();
  for (const IdentifiedMenuBarEntry& row : entries_) {
    const MenuBarEntry& entry = row.entry;
    if (entry.is<MenuBarEntry::Divider>()) {
      menu_->addSeparator()->setObjectName(QString::fromStdString(row.id));
      continue;
    }
    QAction* action = menu_->addAction(menuText(entry.title()));
    action->setObjectName(QString::fromStdString(row.id));
    if (entry.is<MenuBarEntry::Status>()) {
      action->setEnabled(false);
      continue;
    }
    if (entry.is<MenuBarEntry::Settings>()) {
      action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    } else if (entry.is<MenuBarEntry::Quit>()) {
      action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    } else if (const auto* save = entry.as<MenuBarEntry::SaveClip>()) {
      action->setEnabled(save->enabled);
      if (std::optional<MenuHotkey> hotkey = in_.clips->hotkey()) {
        action->setShortcut(hotkey->shortcut());
      }
    }
    // The menu shows the keys; the app's own shortcuts and the clip hot key do the work.
    action->setShortcutContext(Qt::WidgetShortcut);
    // Run once the menu has closed: the work may ask modally, and the menu is rebuilt
    // (its actions deleted) on the changes it brings.
    QObject::connect(action, &QAction::triggered, menu_.get(), [this, entry] {
      QMetaObject::invokeMethod(
          menu_.get(), [this, entry] { choose(entry); }, Qt::QueuedConnection);
    });
  }
  if (rebuilt_) rebuilt_();
}

void MenuBarContent::choose(const MenuBarEntry& entry) {
  if (entry.is<MenuBarEntry::Settings>()) {
    if (in_.activate) in_.activate();
    if (in_.openSettings) in_.openSettings();
  } else if (entry.is<MenuBarEntry::Quit>()) {
    if (in_.quit) in_.quit();
  } else if (entry.is<MenuBarEntry::SaveClip>()) {
    in_.clips->saveClip();
  } else if (in_.actions) {
    in_.actions->perform(entry);
  }
}

// ---- The tray item.

QIcon TrayMenu::menuBarIcon() {
  static const QIcon icon = [] {
    QIcon made;
    made.addPixmap(QPixmap::fromImage(DodTemplate::image(16, 1)));
    made.addPixmap(QPixmap::fromImage(DodTemplate::image(16, 2)));
    made.setIsMask(true);
    return made;
  }();
  return icon;
}

TrayMenu::TrayMenu(Inputs inputs)
    : live_(std::move(inputs.live)),
      presence_(std::move(inputs.preferences)),
      activate_(inputs.content.activate),
      content_(std::move(inputs.content)),
      kind_(inputs.tray ? inputs.tray() : desktopTray()),
      context_(std::make_unique<QObject>()) {
  if (live_) {
    live_->onFramesChanged([this] { content_.rebuild(); });
    live_->onMinute([this] { content_.rebuild(); });
  }
  if (kind_ == Kind::bus) {
    makeItem(std::move(inputs.itemBus));
  } else if (kind_ == Kind::x) {
    // Qt's tray reaches no watcher at once here, and goes to the X tray without waiting.
    icon_ = std::make_unique<QSystemTrayIcon>(menuBarIcon());
    icon_->setToolTip(QString::fromUtf8(Brand::name));
    icon_->setContextMenu(&content_.menu());
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, context_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                       if (reason == QSystemTrayIcon::Trigger && activate_) activate_();
                     });
  }
  presence_.onChange([this] {
    if (icon_) icon_->setVisible(presence_.inserted());
    if (item_) item_->setShown(presence_.inserted());
  });
}

void TrayMenu::post(std::function<void()> work) {
  QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

void TrayMenu::makeItem(std::function<std::shared_ptr<DBusConnection>()> bus) {
  // The hosts' calls come on the bus's thread: the menu they read is the one last built here,
  // and what they ask for is done here, once the interface thread gets to it.
  item_ = std::make_unique<StatusNotifierItem>(StatusNotifierItem::Inputs{
      .id = "ombrel",
      .title = Brand::name,
      .toolTip = Brand::name,
      .icon = pixmapsOf(menuBarIcon()),
      .chosen = [this](const std::string& key) { post([this, key] { content_.choose(key); }); },
      .activated =
          [this] {
            post([this] {
              if (activate_) activate_();
            });
          },
      .menuOpens = [this] { post([this] { content_.rebuild(); }); },
      .registered = [] { Log::info("app", "tray.registered"); },
      .notRegistered =
          [](const std::string& reason) {
            Log::error("app", "tray.unregistered", {{"reason", reason}});
          },
      .connect = std::move(bus),
      .registrationLimit = StatusNotifierItem::registrationLimit,
  });
  content_.onRebuilt([this] {
    if (item_) item_->setMenu(rowsOf(content_.entries()));
  });
  item_->setMenu(rowsOf(content_.entries()));
}

std::unique_ptr<TrayMenu> TrayMenu::forModel(const std::shared_ptr<AppModel>& model,
                                             AppHooks hooks) {
  std::weak_ptr<AppModel> weak = model;
  std::weak_ptr<MenuBarLive> live = hooks.live;
  Inputs in;
  in.content.currentView = [weak] {
    std::shared_ptr<AppModel> shared = weak.lock();
    return shared ? *shared->currentView() : ViewState{};
  };
  in.content.isDemo = model->isDemo;
  in.content.frames = [live] {
    std::shared_ptr<MenuBarLive> frames = live.lock();
    return frames ? frames->frames() : MenuBarEntries::Frames{};
  };
  in.content.clips = std::move(hooks.clips);
  in.content.actions = std::move(hooks.actions);
  in.content.activate = std::move(hooks.activate);
  in.content.openSettings = std::move(hooks.openSettings);
  in.content.quit = std::move(hooks.quit);
  in.preferences = hooks.preferences
                       ? std::move(hooks.preferences)
                       : std::make_shared<StoredMenuBarPreference>(model->ports().uiPreferences);
  in.live = std::move(hooks.live);
  return std::make_unique<TrayMenu>(std::move(in));
}

void TrayMenu::follow(AppModel& model) {
  follow(*model.currentView(), model.liveFrameSessions(), readsFrames(model));
}

bool TrayMenu::readsFrames(const AppModel& model) {
  // Summaries come from the engine's graphics layer where it has one, and from every
  // capture's MangoHud log while its game plays.
  return model.engineInfo->features.contains(EngineFeature::frameSummary) ||
         !model.captures.empty();
}

TrayMenu::~TrayMenu() {
  if (live_) {
    live_->onFramesChanged({});
    live_->onMinute({});
  }
  content_.onRebuilt({});
  // Before anything its calls reach goes.
  item_.reset();
  if (icon_) icon_->setContextMenu(nullptr);
}

bool TrayMenu::shown() const { return presence_.inserted() && (icon_ || item_); }

void TrayMenu::follow(const ViewState& state, std::vector<LiveFrames::Session> sessions,
                      bool readsFrames) {
  presence_.update(state);
  if (live_) {
    // Without a tray to show the menu, nobody could read the frame rates it would show.
    live_->watch(shown() ? std::move(sessions) : std::vector<LiveFrames::Session>{}, readsFrames);
  }
  content_.rebuild();
}

}  // namespace ombrel

// Last, and only for the X tray below: its macros would clash with the names above.
#include <X11/Xlib.h>

namespace ombrel {

TrayMenu::Kind TrayMenu::desktopTray() {
  // The start asked the bus within its bound; the X tray is the X server's to say.
  if (SessionBusStart::statusNotifierHost()) return Kind::bus;
  // Qt's tray would first ask the watcher, on this thread with no bound of the app's.
  if (SessionBusStart::toolkitOnTheBus() && SessionBusStart::statusNotifierWatcher())
    return Kind::none;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return Kind::none;
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, name.c_str(), False);
  if (selection == None || XGetSelectionOwner(display, selection) == None) return Kind::none;
  return Kind::x;
}

}  // namespace ombrel
