#include "app/tray_menu.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMetaObject>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <cctype>
#include <string>

#include "app/session_bus_start.h"
#include "base/brand.h"
#include "core/localizer.h"
#include "engine/engine_features.h"
#include "model/app_model.h"
#include "model/live_frame_rates.h"
#include "ui/kit/app_mark.h"
#include "ui/kit/menu_actions.h"

namespace ombrel {

namespace {

// A menu reads "&" as the mark of a mnemonic; a game called "Rock & Roll" keeps its "&".
QString menuText(const std::string& text) {
  return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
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
      content_(std::move(inputs.content)),
      trayAvailable_(inputs.trayAvailable ? std::move(inputs.trayAvailable)
                                          : [available = desktopHasTray()] { return available; }) {
  if (live_) {
    live_->onFramesChanged([this] { content_.rebuild(); });
    live_->onMinute([this] { content_.rebuild(); });
  }
  if (trayAvailable_()) {
    icon_ = std::make_unique<QSystemTrayIcon>(menuBarIcon());
    icon_->setToolTip(QString::fromUtf8(Brand::name));
    icon_->setContextMenu(&content_.menu());
  }
  presence_.onChange([this] {
    if (icon_) icon_->setVisible(presence_.inserted());
  });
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
  if (icon_) icon_->setContextMenu(nullptr);
}

bool TrayMenu::shown() const { return presence_.inserted() && icon_ && trayAvailable_(); }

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

bool TrayMenu::desktopHasTray() {
  // Qt's own question asks the session bus on this thread with no bound of the app's; the
  // start asked the bus within its bound, and the X tray is the X server's to say.
  if (SessionBusStart::statusNotifierHost()) return true;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return false;
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, name.c_str(), False);
  return selection != None && XGetSelectionOwner(display, selection) != None;
}

}  // namespace ombrel
