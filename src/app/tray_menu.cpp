#include "app/tray_menu.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMetaObject>
#include <QObject>
#include <QPainter>
#include <QPen>
#include <QtEndian>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#include "app/session_bus_start.h"
#include "base/brand.h"
#include "base/log.h"
#include "core/app_bundle.h"
#include "core/localizer.h"
#include "engine/engine_features.h"
#include "model/app_model.h"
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
bool choosableKind(const MenuBarEntry& entry) {
  if (entry.is<MenuBarEntry::Divider>() || entry.is<MenuBarEntry::Status>()) return false;
  if (const auto* save = entry.as<MenuBarEntry::SaveClip>()) return save->enabled;
  return true;
}

// The keys a row shows, as the hosts on the bus read them: X's names of the keys.
std::vector<std::vector<std::string>> shortcutOf(const MenuBarEntry& entry,
                                                 const std::optional<MenuHotkey>& hotkey) {
  if (entry.is<MenuBarEntry::Settings>()) return {{"Control", "comma"}};
  if (entry.is<MenuBarEntry::Quit>()) return {{"Control", "q"}};
  if (entry.is<MenuBarEntry::SaveClip>() && hotkey) return hotkey->busShortcut();
  return {};
}

// The rows of the bus item's menu, as the menu shows them.
std::vector<StatusNotifierItem::Row> rowsOf(const MenuBarContent& content) {
  const std::vector<IdentifiedMenuBarEntry>& entries = content.entries();
  const std::optional<MenuHotkey> hotkey = content.hotkey();
  std::vector<StatusNotifierItem::Row> rows;
  rows.reserve(entries.size());
  for (const IdentifiedMenuBarEntry& row : entries) {
    if (row.entry.is<MenuBarEntry::Divider>()) {
      rows.push_back({.key = row.id, .label = {}, .enabled = false, .separator = true});
    } else {
      rows.push_back({.key = row.id,
                      .label = row.entry.title(),
                      .enabled = content.offered(row.entry),
                      .separator = false,
                      .shortcut = shortcutOf(row.entry, hotkey)});
    }
  }
  return rows;
}

// The glyph's pictures as the tray hosts on the bus take them: ARGB32, not premultiplied, in
// network byte order.
std::vector<StatusNotifierItem::Pixmap> trayPixmaps() {
  std::vector<StatusNotifierItem::Pixmap> pixmaps;
  for (const int side : TrayMenu::pictureSizes) {
    const QImage image = trayGlyph(side).convertToFormat(QImage::Format_ARGB32);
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

void MenuBarPreferenceStandIn::setMenuBarMode(MenuBarMode mode) {
  mode_ = mode;
  if (observer_) observer_();
}

StoredMenuBarPreference::StoredMenuBarPreference(std::shared_ptr<UIPreferences> preferences)
    : preferences_(std::move(preferences)), observer_(std::make_shared<std::function<void()>>()) {
  preferences_->onChange([weak = std::weak_ptr<std::function<void()>>(observer_)] {
    const std::shared_ptr<std::function<void()>> observer = weak.lock();
    if (observer && *observer) (*observer)();
  });
}

void StoredMenuBarPreference::onChange(std::function<void()> observer) {
  *observer_ = std::move(observer);
}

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

std::vector<std::vector<std::string>> MenuHotkey::busShortcut() const {
  const std::optional<char> key = keyEquivalent();
  if (!key) return {};
  std::vector<std::string> press;
  if (control) press.emplace_back("Control");
  if (option) press.emplace_back("Alt");
  if (shift) press.emplace_back("Shift");
  if (command) press.emplace_back("Super");
  press.emplace_back(1, *key);
  return {press};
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
    // A copy: the work may build the menu again.
    const MenuBarEntry entry = row.entry;
    if (!offered(entry)) {
      // A host may send the click of a layout it fetched before the work that greys this
      // Play began: the player is told why the game doesn't start.
      const auto* play = entry.as<MenuBarEntry::Play>();
      return play && in_.actions && in_.actions->tellIfBlocked(play->gameID, play->title);
    }
    choose(entry);
    return true;
  }
  return false;
}

MenuBarContent::~MenuBarContent() { in_.clips->onChange({}); }

std::optional<MenuHotkey> MenuBarContent::hotkey() const { return in_.clips->hotkey(); }

bool MenuBarContent::offered(const MenuBarEntry& entry) const {
  if (!choosableKind(entry)) return false;
  const auto* play = entry.as<MenuBarEntry::Play>();
  return !play || !unplayable_.contains(play->gameID);
}

void MenuBarContent::rebuild() {
  const ViewState state = in_.currentView ? in_.currentView() : ViewState{};
  const std::vector<MenuBarEntry> clips =
      in_.isDemo ? std::vector<MenuBarEntry>{} : in_.clips->menuEntries();
  const MenuBarEntries::Frames frames = in_.frames ? in_.frames() : MenuBarEntries::Frames{};
  entries_ = MenuBarEntries::identified(
      MenuBarEntries::menuBar(state, in_.now ? in_.now() : Date::now(), frames, clips));
  // The library greys these games' Play, as while the engine is repaired: so does the menu.
  unplayable_.clear();
  for (const GameItem& game : state.games)
    if (game.primary.kind == PrimaryAction::Kind::disabled) unplayable_.insert(game.id);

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
    } else if (entry.is<MenuBarEntry::SaveClip>()) {
      if (std::optional<MenuHotkey> hotkey = in_.clips->hotkey()) {
        action->setShortcut(hotkey->shortcut());
      }
    }
    action->setEnabled(offered(entry));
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

// ---- The glyph.

QImage trayGlyph(int side, std::optional<QColor> foreground) {
  QImage picture(std::max(side, 1), std::max(side, 1), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  const double height = side / 1.125;
  const double width = height / DodGeometry::aspect;
  const QRectF mark((side - width) / 2, side / 18.0, width, height);
  QPainter painter(&picture);
  if (side <= 0 || !painter.isActive()) return picture;
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QPainterPath shape = DodGeometry::silhouette(mark);
  if (foreground) {
    painter.fillPath(shape, *foreground);
    return picture;
  }
  // The fill shows on a dark panel, the edge around it on a light one: the fill covers the
  // inner half of the line.
  painter.strokePath(shape, QPen(QColor(0x26, 0x26, 0x26), 2 * std::max(1.0, side / 24.0)));
  painter.fillPath(shape, QColor(0xF2, 0xF2, 0xF2));
  return picture;
}

// ---- The tray item.

struct TrayMenu::Mailbox {
  std::mutex lock;
  // Guarded by lock; none once the tray has begun to go.
  QObject* context = nullptr;
};

TrayMenu::TrayMenu(Inputs inputs)
    : live_(std::move(inputs.live)),
      presence_(std::move(inputs.preferences)),
      activate_(inputs.content.activate),
      content_(std::move(inputs.content)),
      kind_(inputs.tray ? inputs.tray() : desktopTray()),
      busHosted_(kind_ == Kind::bus),
      context_(std::make_unique<QObject>()),
      mailbox_(std::make_shared<Mailbox>()) {
  mailbox_->context = context_.get();
  if (live_) {
    live_->onFramesChanged([this] { content_.rebuild(); });
    live_->onMinute([this] { content_.rebuild(); });
  }
  // Both wait, hidden, for what the start didn't find: a host on the bus, a tray on the X
  // server. A bus left out is asked nothing more.
  if (inputs.itemBus || !DBusConnection::isLeftOut(DBusConnection::Bus::session))
    makeItem(std::move(inputs.itemBus), std::move(inputs.iconThemePath));
  makeXItem(std::move(inputs.xDisplay));
  kind_ = currentKind();
  presence_.onChange([this] {
    apply();
    settle();
  });
  presence_.preferences().onChange([this] { preferenceChanged(); });
}

namespace {

const char* kindName(TrayMenu::Kind kind) {
  switch (kind) {
    case TrayMenu::Kind::bus:
      return "bus";
    case TrayMenu::Kind::x:
      return "x";
    case TrayMenu::Kind::none:
      break;
  }
  return "none";
}

}  // namespace

TrayMenu::Kind TrayMenu::currentKind() const {
  if (busHosted_ && item_) return Kind::bus;
  if (xItem_ && xItem_->trayThere()) return Kind::x;
  return Kind::none;
}

void TrayMenu::apply() {
  const bool inserted = presence_.inserted();
  // The bus's tray is preferred where both are there.
  const bool onBus = busHosted_ && item_;
  if (item_) item_->setShown(inserted && onBus);
  if (xItem_) xItem_->setShown(inserted && !onBus);
}

void TrayMenu::settle() {
  const Kind now = currentKind();
  if (now != kind_) {
    Log::info("app", "tray.found", {{"tray", kindName(now)}, {"was", kindName(kind_)}});
    kind_ = now;
  }
  const bool held = shown();
  if (held == held_) return;
  held_ = held;
  Log::info("app", held ? "tray.holds" : "tray.lets-go", {{"tray", kindName(kind_)}});
  watchFrames();
  if (heldChanged_) heldChanged_();
}

void TrayMenu::watchFrames() {
  if (!live_ || !followed_) return;
  // Without a tray to show the menu, nobody could read the frame rates it would show.
  live_->watch(shown() ? followed_->sessions : std::vector<LiveFrames::Session>{},
               followed_->readsFrames);
}

void TrayMenu::post(const std::shared_ptr<Mailbox>& mailbox, std::function<void()> work) {
  const std::scoped_lock hold(mailbox->lock);
  if (mailbox->context)
    QMetaObject::invokeMethod(mailbox->context, std::move(work), Qt::QueuedConnection);
}

void TrayMenu::makeItem(std::function<std::shared_ptr<DBusConnection>()> bus,
                        std::optional<std::string> iconThemePath) {
  if (!iconThemePath) {
    const std::optional<std::filesystem::path> resources = AppBundle::resourcesFolder();
    iconThemePath = resources ? (*resources / "icons").string() : std::string();
  }
  // The hosts' calls come on the bus's thread: the menu they read is the one last built here,
  // and what they ask for is done here, once the interface thread gets to it.
  item_ = std::make_unique<StatusNotifierItem>(StatusNotifierItem::Inputs{
      .id = "ombrel",
      .title = Brand::name,
      .toolTip = Brand::name,
      .icon = trayPixmaps(),
      .iconName = iconName,
      .iconThemePath = std::move(*iconThemePath),
      .chosen =
          [mailbox = mailbox_, this](const std::string& key) {
            post(mailbox, [this, key] { content_.choose(key); });
          },
      .activated =
          [mailbox = mailbox_, this] {
            post(mailbox, [this] {
              if (activate_) activate_();
            });
          },
      .menuOpens = [mailbox = mailbox_, this] { post(mailbox, [this] { content_.rebuild(); }); },
      .registered =
          [mailbox = mailbox_, this] {
            Log::info("app", "tray.registered");
            post(mailbox, [this] { settle(); });
          },
      .released = [mailbox = mailbox_, this] { post(mailbox, [this] { settle(); }); },
      .hosted =
          [mailbox = mailbox_, this](bool hosted) {
            post(mailbox, [this, hosted] {
              if (hosted == busHosted_) return;
              busHosted_ = hosted;
              Log::info("app", "tray.watcher", {{"hosted", hosted}});
              apply();
              settle();
            });
          },
      .notRegistered =
          [](const std::string& reason) {
            Log::error("app", "tray.unregistered", {{"reason", reason}});
          },
      .connect = std::move(bus),
      .registrationLimit = StatusNotifierItem::registrationLimit,
  });
  // Every build goes to the item, the one a host's opening asked for included, changed or not:
  // the host hears back only then.
  content_.onRebuilt([this] {
    if (item_) item_->setMenu(rowsOf(content_));
  });
  item_->setMenu(rowsOf(content_));
}

void TrayMenu::makeXItem(std::string display) {
  if (display.empty()) display = toolkitDisplayName();
  if (display.empty()) return;
  xItem_ = XTrayItem::make({
      .display = std::move(display),
      .toolTip = Brand::name,
      // After the X event that asked, which the item is still reading.
      .activated =
          [mailbox = mailbox_, this] {
            post(mailbox, [this] {
              if (activate_) activate_();
            });
          },
      .menuAsked = [mailbox = mailbox_,
                    this] { post(mailbox, [this] { content_.menu().popup(QCursor::pos()); }); },
      .changed = [mailbox = mailbox_, this] { post(mailbox, [this] { settle(); }); },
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
  {
    const std::scoped_lock hold(mailbox_->lock);
    mailbox_->context = nullptr;
  }
  // With the work it still held.
  context_.reset();
  presence_.preferences().onChange({});
  if (live_) {
    live_->onFramesChanged({});
    live_->onMinute({});
  }
  content_.onRebuilt({});
  heldChanged_ = {};
  // Before anything their calls reach goes.
  item_.reset();
  xItem_.reset();
}

bool TrayMenu::shown() const {
  return presence_.inserted() && ((xItem_ && xItem_->held()) || (item_ && item_->held()));
}

void TrayMenu::follow(const ViewState& state, std::vector<LiveFrames::Session> sessions,
                      bool readsFrames) {
  followed_ = Followed{.state = state, .sessions = std::move(sessions), .readsFrames = readsFrames};
  presence_.update(state);
  watchFrames();
  content_.rebuild();
}

void TrayMenu::preferenceChanged() {
  // Before the first follow the start's own follow brings the presence in line.
  if (!followed_) return;
  presence_.update(followed_->state);
  watchFrames();
}

}  // namespace ombrel

// Last, and only for the X tray below: its macros would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <QSocketNotifier>
#include <QToolTip>

#include "platform/x11_error_router.h"

namespace ombrel {

namespace {

Display* toolkitDisplay() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

// One colour channel of a TrueColor pixel.
struct Channel {
  unsigned long mask = 0;
  int shift = 0;
  unsigned long top = 0;

  explicit Channel(unsigned long bits) : mask(bits) {
    if (!bits) return;
    while (!((bits >> shift) & 1ul)) ++shift;
    top = bits >> shift;
  }
  unsigned long encode(int value) const {
    return ((static_cast<unsigned long>(value) * top + 127) / 255) << shift;
  }
  int decode(unsigned long pixel) const {
    return top ? static_cast<int>(((pixel & mask) >> shift) * 255 / top) : 0;
  }
};

// The freedesktop system tray's opcode for a docking request, and XEmbed's mapped flag.
constexpr long requestDock = 0;
constexpr long xembedMapped = 1;
// Trays set the size they draw icons at; this is where the window starts.
constexpr int startSide = 22;

}  // namespace

std::string TrayMenu::toolkitDisplayName() {
  Display* display = toolkitDisplay();
  return display ? std::string(XDisplayString(display)) : std::string();
}

struct XTrayItem::State {
  Inputs in;
  Display* display = nullptr;
  Window root = None;
  Atom selection = None;
  Atom opcode = None;
  Atom manager = None;
  Atom colors = None;
  Atom visualProperty = None;
  Atom xembedInfo = None;
  // The tray's selection window, while a tray holds the selection.
  Window owner = None;
  // The item's window while shown and a tray is there to take it.
  Window window = None;
  Colormap colormap = None;
  bool argb = false;
  bool shown = false;
  // The tray has made the window its own child.
  bool embedded = false;
  // The window's size as the tray gave it.
  int givenWidth = startSide;
  int givenHeight = startSide;
  // The button pressed on the glyph, which only its release there completes; 0 for none.
  unsigned int pressed = 0;
  // What the owner was last told of: a tray there, and the window held.
  std::pair<bool, bool> told{false, false};
  std::optional<QColor> foreground;
  std::unique_ptr<QSocketNotifier> notifier;
  // Every error of the item's own connection (a tray gone between two requests) is the item's
  // to forget.
  std::optional<X11ErrorRouter::Claim> errors;

  ~State() {
    notifier.reset();
    undock();
    if (display) XSync(display, False);
    errors.reset();
    if (display) XCloseDisplay(display);
  }

  // Everything Xlib has read or can read now, handled; Xlib queues what comes in during a
  // request's round trip, which the descriptor then no longer shows.
  void drain() {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      handle(event);
    }
    report();
  }

  bool held() const { return window != None && embedded; }

  // Tells the owner where the tray or the item's place in it changed.
  void report() {
    const std::pair<bool, bool> now{owner != None, held()};
    if (now == told) return;
    told = now;
    if (in.changed) in.changed();
  }

  void findOwner() {
    // Held still between the question and the watch, so a tray that ends meanwhile is seen.
    XGrabServer(display);
    owner = XGetSelectionOwner(display, selection);
    if (owner != None) XSelectInput(display, owner, StructureNotifyMask | PropertyChangeMask);
    XUngrabServer(display);
    XFlush(display);
    readColors();
  }

  void readColors() {
    foreground.reset();
    if (owner == None) return;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, owner, colors, 0, 12, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && type == XA_CARDINAL && format == 32 && count >= 3) {
      // Format 32 comes as longs, each a 16-bit channel.
      const auto* values = reinterpret_cast<const long*>(data);
      auto channel = [](long value) { return static_cast<int>((value & 0xFFFF) >> 8); };
      foreground = QColor(channel(values[0]), channel(values[1]), channel(values[2]));
    }
    if (data) XFree(data);
  }

  // The tray's visual where it names one with an alpha channel: the item is drawn with its
  // own transparency then, and over the tray's background otherwise.
  std::optional<XVisualInfo> trayVisual() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<XVisualInfo> found;
    if (XGetWindowProperty(display, owner, visualProperty, 0, 1, False, XA_VISUALID, &type, &format,
                           &count, &after, &data) == Success &&
        data && type == XA_VISUALID && format == 32 && count == 1) {
      XVisualInfo wanted{};
      wanted.visualid = static_cast<VisualID>(*reinterpret_cast<const long*>(data));
      int matches = 0;
      if (XVisualInfo* infos = XGetVisualInfo(display, VisualIDMask, &wanted, &matches)) {
        if (matches > 0 && infos[0].depth == 32 && infos[0].c_class == TrueColor) found = infos[0];
        XFree(infos);
      }
    }
    if (data) XFree(data);
    return found;
  }

  void dock() {
    undock();
    if (!shown || owner == None) return;
    givenWidth = givenHeight = startSide;
    XSetWindowAttributes attributes{};
    unsigned long mask = CWEventMask;
    attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                            ButtonReleaseMask | EnterWindowMask | LeaveWindowMask;
    Visual* visual = CopyFromParent;
    int depth = CopyFromParent;
    const std::optional<XVisualInfo> alpha = trayVisual();
    argb = alpha.has_value();
    if (alpha) {
      visual = alpha->visual;
      depth = alpha->depth;
      colormap = XCreateColormap(display, root, visual, AllocNone);
      attributes.colormap = colormap;
      attributes.background_pixel = 0;
      attributes.border_pixel = 0;
      mask |= CWColormap | CWBackPixel | CWBorderPixel;
    } else {
      // The tray's own background shows through, which the glyph is drawn over.
      attributes.background_pixmap = ParentRelative;
      mask |= CWBackPixmap;
    }
    window = XCreateWindow(display, root, 0, 0, startSide, startSide, 0, depth, InputOutput, visual,
                           mask, &attributes);
    XStoreName(display, window, Brand::name);
    std::string instance = Brand::folderName;
    for (char& c : instance) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string className = Brand::name;
    XClassHint hint{instance.data(), className.data()};
    XSetClassHint(display, window, &hint);
    // Trays size what they take in by its hints; without them some give it a pixel's width.
    XSizeHints size{};
    size.flags = PMinSize | PBaseSize;
    size.min_width = size.base_width = startSide;
    size.min_height = size.base_height = startSide;
    XSetWMNormalHints(display, window, &size);
    // XEmbed's version 0, mapped once the tray takes it in.
    const long info[2] = {0, xembedMapped};
    XChangeProperty(display, window, xembedInfo, xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = owner;
    request.xclient.message_type = opcode;
    request.xclient.format = 32;
    request.xclient.data.l[0] = CurrentTime;
    request.xclient.data.l[1] = requestDock;
    request.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display, owner, False, NoEventMask, &request);
    XFlush(display);
  }

  // The tray lets a window go once it is destroyed.
  void undock() {
    if (window != None) XDestroyWindow(display, window);
    window = None;
    embedded = false;
    pressed = 0;
    if (colormap != None) XFreeColormap(display, colormap);
    colormap = None;
    if (display) XFlush(display);
  }

  void draw() {
    if (window == None) return;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        attributes.width <= 0 || attributes.height <= 0)
      return;
    const int width = attributes.width;
    const int height = attributes.height;
    const int side = std::min(width, height);
    const QImage glyph = trayGlyph(side, foreground);
    const int left = (width - side) / 2;
    const int top = (height - side) / 2;
    Visual* visual = attributes.visual;
    if (visual->c_class != TrueColor && visual->c_class != DirectColor) return;
    const Channel red(visual->red_mask);
    const Channel green(visual->green_mask);
    const Channel blue(visual->blue_mask);
    XImage* image = nullptr;
    if (argb) {
      image =
          XCreateImage(display, visual, static_cast<unsigned>(attributes.depth), ZPixmap, 0,
                       nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
      if (!image) return;
      image->data = static_cast<char*>(
          std::calloc(static_cast<std::size_t>(image->bytes_per_line) * height, 1));
      if (!image->data) {
        XDestroyImage(image);
        return;
      }
    } else {
      XClearWindow(display, window);
      image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                        static_cast<unsigned>(height), AllPlanes, ZPixmap);
      if (!image) return;
    }
    const Channel alpha(
        argb ? 0xFFFFFFFFul & ~(visual->red_mask | visual->green_mask | visual->blue_mask) : 0ul);
    for (int y = 0; y < side; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(glyph.constScanLine(y));
      for (int x = 0; x < side; ++x) {
        const QRgb over = line[x];
        const int a = qAlpha(over);
        if (argb) {
          // Premultiplied, as the tray composites it.
          XPutPixel(image, left + x, top + y,
                    alpha.encode(a) | red.encode(qRed(over)) | green.encode(qGreen(over)) |
                        blue.encode(qBlue(over)));
          continue;
        }
        if (a == 0) continue;
        const unsigned long under = XGetPixel(image, left + x, top + y);
        auto mix = [a](int glyphPremultiplied, int background) {
          return glyphPremultiplied + background * (255 - a) / 255;
        };
        XPutPixel(image, left + x, top + y,
                  red.encode(mix(qRed(over), red.decode(under))) |
                      green.encode(mix(qGreen(over), green.decode(under))) |
                      blue.encode(mix(qBlue(over), blue.decode(under))));
      }
    }
    GC gc = XCreateGC(display, window, 0, nullptr);
    XPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XFreeGC(display, gc);
    XDestroyImage(image);
    XFlush(display);
  }

  void handle(const XEvent& event) {
    switch (event.type) {
      case ClientMessage:
        // A tray took the selection, the first or one started again.
        if (event.xclient.window == root && event.xclient.message_type == manager &&
            static_cast<Atom>(event.xclient.data.l[1]) == selection) {
          findOwner();
          dock();
        }
        return;
      case DestroyNotify:
        if (owner != None && event.xdestroywindow.window == owner) {
          // Its windows go back to the root window, where the item has no place.
          owner = None;
          foreground.reset();
          undock();
        }
        return;
      case PropertyNotify:
        if (owner != None && event.xproperty.window == owner && event.xproperty.atom == colors) {
          readColors();
          draw();
        }
        return;
      case Expose:
        if (event.xexpose.window == window && event.xexpose.count == 0) draw();
        return;
      case ReparentNotify:
        if (event.xreparent.window == window) embedded = event.xreparent.parent != root;
        return;
      case ConfigureNotify:
        if (event.xconfigure.window == window) {
          givenWidth = event.xconfigure.width;
          givenHeight = event.xconfigure.height;
          draw();
        }
        return;
      case MapNotify:
        if (event.xany.window == window) draw();
        return;
      case ButtonPress:
        if (event.xbutton.window == window && !pressed) pressed = event.xbutton.button;
        return;
      case ButtonRelease: {
        if (event.xbutton.window != window) return;
        const unsigned int button = std::exchange(pressed, 0u);
        // The press's grab sends the release here wherever it came: only one on the glyph
        // counts, of the button pressed on it.
        if (button != event.xbutton.button || event.xbutton.x < 0 || event.xbutton.y < 0 ||
            event.xbutton.x >= givenWidth || event.xbutton.y >= givenHeight)
          return;
        // On the release: the press's grab has ended, so the menu can take the pointer.
        if (button == Button1 && in.activated) in.activated();
        if (button == Button3 && in.menuAsked) in.menuAsked();
        return;
      }
      case EnterNotify:
        if (event.xcrossing.window == window && !in.toolTip.empty())
          QToolTip::showText(QCursor::pos(), QString::fromStdString(in.toolTip));
        return;
      case LeaveNotify:
        if (event.xcrossing.window == window) QToolTip::hideText();
        return;
      default:
        return;
    }
  }
};

XTrayItem::XTrayItem(std::unique_ptr<State> state) : state_(std::move(state)) {}

XTrayItem::~XTrayItem() = default;

std::unique_ptr<XTrayItem> XTrayItem::make(Inputs inputs) {
  Display* display = XOpenDisplay(inputs.display.empty() ? nullptr : inputs.display.c_str());
  if (!display) return nullptr;
  auto state = std::make_unique<State>();
  state->in = std::move(inputs);
  state->display = display;
  state->errors.emplace(display);
  state->root = DefaultRootWindow(display);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
  state->selection = XInternAtom(display, selection.c_str(), False);
  state->opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
  state->manager = XInternAtom(display, "MANAGER", False);
  state->colors = XInternAtom(display, "_NET_SYSTEM_TRAY_COLORS", False);
  state->visualProperty = XInternAtom(display, "_NET_SYSTEM_TRAY_VISUAL", False);
  state->xembedInfo = XInternAtom(display, "_XEMBED_INFO", False);
  // A tray announces itself to the root window's listeners as it takes the selection.
  XSelectInput(display, state->root, StructureNotifyMask);
  state->findOwner();
  state->told = {state->owner != None, false};
  State* held = state.get();
  state->notifier =
      std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
  QObject::connect(state->notifier.get(), &QSocketNotifier::activated, state->notifier.get(),
                   [held] { held->drain(); });
  state->drain();
  return std::unique_ptr<XTrayItem>(new XTrayItem(std::move(state)));
}

void XTrayItem::setShown(bool shown) {
  if (shown == state_->shown) return;
  state_->shown = shown;
  if (shown) {
    state_->dock();
  } else {
    state_->undock();
  }
  state_->drain();
}

bool XTrayItem::shown() const { return state_->shown; }

unsigned long XTrayItem::window() const { return state_->window; }

bool XTrayItem::trayThere() const { return state_->owner != None; }

bool XTrayItem::held() const { return state_->held(); }

std::optional<QColor> XTrayItem::foreground() const { return state_->foreground; }

TrayMenu::Kind TrayMenu::desktopTray() {
  // The start asked the bus within its bound; the X tray is the X server's to say.
  if (SessionBusStart::statusNotifierHost()) return Kind::bus;
  Display* display = toolkitDisplay();
  if (!display) return Kind::none;
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, name.c_str(), False);
  if (selection == None || XGetSelectionOwner(display, selection) == None) return Kind::none;
  return Kind::x;
}

}  // namespace ombrel
