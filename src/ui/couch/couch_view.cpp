/*
 * Paints couch mode as one widget and turns keys, clicks and controller input into calls on a
 * CouchController, whose change callback leads back to refresh() and a repaint. Painting also
 * records where covers, panel rows and links landed; mouse presses, tooltips and accessibility
 * look those rectangles up, so they answer for the last frame. In full-screen use the view takes
 * over its window, holds display moves back until a transition ends, and posts the way back when
 * destroyed. The CouchScreens functions supply the display list and the ids that tie screens,
 * outputs and moves together.
 */
#include "ui/couch/couch_view.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>

#include "base/brand.h"
#include "core/localizer.h"
#include "model/help_topics.h"
#include "platform/screen_outputs.h"
#include "ui/couch/couch_panels.h"
#include "ui/couch/couch_window_mover.h"
#include "ui/game/game_page_copy.h"
#include "ui/game/game_title.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/status_tag.h"
#include "ui/kit/tokens.h"
#include "ui/library/cover_badge.h"
#include "ui/library/cover_pictures.h"
#include "ui/library/cover_tile.h"
#include "ui/library/library_ui_state.h"

namespace ombrel {

namespace {

QColor cream(double opacity = 1) { return qColor(Brand::creamColor, opacity); }
QFont couchFont(double size, FontWeight weight = FontWeight::regular,
           FontDesign design = FontDesign::standard) {
  return qFont(FontToken{size, weight, design});
}
QString text(const std::string& value) { return QString::fromStdString(value); }

// Seconds on the steady clock, which does not jump when the system time is set; only the
// difference between two readings means anything.
double uptimeNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Maps the keys couch mode answers to. For the rest, the empty result makes keyPressEvent ignore
// the event, so it can travel on to the parent widget.
std::optional<CouchInput> keyInput(int key) {
  switch (key) {
    case Qt::Key_Up: return CouchInput::move(CouchDirection::up);
    case Qt::Key_Down: return CouchInput::move(CouchDirection::down);
    case Qt::Key_Left: return CouchInput::move(CouchDirection::left);
    case Qt::Key_Right: return CouchInput::move(CouchDirection::right);
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: return CouchInput::primary();
    case Qt::Key_Escape: return CouchInput::back();
    default: return std::nullopt;
  }
}

// The boxed name of a glyph: Linux controllers report no symbols.
double paintGlyph(QPainter& painter, const CouchGlyph& glyph, QPointF at, double size,
                  bool onLight, bool highContrast) {
  // `at` is the glyph's left edge and vertical middle, not its top corner.
  QFont mono = couchFont(size * 0.5, FontWeight::semibold, FontDesign::monospaced);
  QFontMetricsF metrics(mono);
  // A short name keeps the box square, a longer one widens it. At size 20, a name 6 wide gives
  // max(20, 6 + 12) = 20, and one 30 wide gives 42. paintDetails and paintHints repeat this sum to
  // place the text beside the box, so the three must change together.
  double width = std::max(size, metrics.horizontalAdvance(text(glyph.name)) + 0.6 * size);
  QRectF box(at.x(), at.y() - size / 2, width, size);
  QColor colour = onLight ? qColor(Brand::canvasColor) : cream();
  painter.setPen(colour);
  painter.setFont(mono);
  painter.drawText(box, Qt::AlignCenter, text(glyph.name));
  QColor border = colour;
  border.setAlphaF(onLight ? 0.55 : highContrast ? 0.6 : 0.35);
  painter.setPen(QPen(border, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  return width;
}

// The focused cover's shadow: the canvas colour, blurred over 18 points, 8 points down. Rings
// that grow outwards and fade stand in for the blur, so a frame needs no offscreen pass.
void paintCoverShadow(QPainter& painter, const QRectF& picture, double opacity) {
  constexpr int steps = 6;
  const double blur = CouchCoverLook::shadowBlur;
  const QRectF under = picture.translated(0, CouchCoverLook::shadowDrop);
  painter.save();
  painter.setPen(Qt::NoPen);
  for (int i = steps; i >= 1; --i) {
    // With a blur of 18 the six spreads are 9, 6, 3, 0, -3 and -6, so the rings reach from 9
    // outside the shifted cover to 6 inside it. The corner radius grows with the outer rings and
    // stays at 10 for the inner ones.
    const double spread = blur * i / steps - blur / 2;
    QPainterPath ring;
    ring.addRoundedRect(under.adjusted(-spread, -spread, spread, spread), 10 + std::max(0.0, spread),
                        10 + std::max(0.0, spread));
    // Layers overlap towards the middle, where the shadow is darkest.
    painter.fillPath(ring, qColor(Brand::canvasColor, opacity / steps * 1.3));
  }
  painter.restore();
}

}  // namespace

namespace CouchScreens {

// Gives out ids on first sight: the first name asked for gets 1, the next 2. An id therefore
// depends on the order of asking and must not be stored for a later run.
std::uint32_t idOfConnector(const QString& connector) {
  // Numbered once per run by connector, so a screen keeps its number while it stays connected,
  // whether XRandR or the toolkit names it.
  static std::map<QString, std::uint32_t> numbers;
  auto found = numbers.find(connector);
  if (found != numbers.end()) return found->second;
  // Counted before the insert. As no entry is removed, a number is not handed out twice, and 0
  // stays free for idOf to mean no screen.
  std::uint32_t next = static_cast<std::uint32_t>(numbers.size()) + 1;
  numbers.emplace(connector, next);
  return next;
}

std::uint32_t idOf(const QScreen* screen) { return screen ? idOfConnector(screen->name()) : 0; }

// Looks through the connected screens by their numbers, so the id of an unplugged screen, or 0,
// gives null.
QScreen* screenOf(std::uint32_t id) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (idOf(screen) == id) return screen;
  }
  return nullptr;
}

// Works mirroring out from geometry alone: screens with the same frame show the same picture, and
// one of them counts as the source for the rest. The main screen wins, then a built-in one, then
// the first listed. A built-in panel and a TV at one frame, neither main, leave the panel unmarked
// and give the TV the panel's id in `mirrors`.
std::vector<TVDisplay> withMirrors(const std::vector<std::pair<TVDisplay, QRect>>& screens) {
  std::vector<TVDisplay> list;
  for (const auto& [display, frame] : screens) {
    TVDisplay marked = display;
    marked.mirrors.reset();
    const TVDisplay* source = nullptr;
    // This loop meets the display itself too, so a screen without twins becomes its own source and
    // keeps `mirrors` empty.
    for (const auto& [other, otherFrame] : screens) {
      if (otherFrame != frame) continue;
      if (!source || (other.main && !source->main) ||
          (other.builtIn && !source->builtIn && !source->main)) {
        source = &other;
      }
    }
    if (source && source->id != display.id) marked.mirrors = source->id;
    list.push_back(std::move(marked));
  }
  return list;
}

// Turns the X server's outputs into displays. Ids go through idOfConnector here as in fromScreens,
// so an output and the toolkit's screen on the same connector share one id.
std::vector<TVDisplay> fromOutputs(const std::vector<ScreenOutput>& outputs) {
  std::vector<TVDisplay> list;
  for (const ScreenOutput& output : outputs) {
    const QString connector = QString::fromStdString(output.connector);
    TVDisplay display;
    display.id = idOfConnector(connector);
    display.builtIn = output.builtIn;
    display.main = output.main;
    const QString own = QString::fromStdString(output.monitorName).trimmed();
    // A display can report any name: cap it.
    display.name = (own.isEmpty() ? connector : own).left(64).toStdString();
    // The source may come later in `outputs`; asking for its number now reserves the one its own
    // entry will get.
    if (output.mirrors) display.mirrors = idOfConnector(QString::fromStdString(*output.mirrors));
    display.width = output.width;
    display.height = output.height;
    display.refreshRate = static_cast<int>(std::lround(output.refreshRate));
    // A rate that rounds to 0 counts as not reported: the toolkit's screen on that connector is
    // asked instead, and 0 stays when there is none. A rate of 59.94 becomes 60 and skips this.
    if (display.refreshRate < 1) {
      display.refreshRate = 0;
      for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == connector)
          display.refreshRate = static_cast<int>(std::lround(screen->refreshRate()));
    }
    list.push_back(std::move(display));
  }
  // The main output leads and the others keep the order they came in, so an unchanged layout gives
  // an equal list when watchScreens compares.
  std::stable_partition(list.begin(), list.end(), [](const TVDisplay& d) { return d.main; });
  return list;
}

namespace {

// Watches raw X events for output changes and calls back once per burst. It filters the
// application's events for exactly its own lifetime, so destroying the object that watchOutputs
// returns ends the watching.
class OutputWatch final : public QObject, public QAbstractNativeEventFilter {
 public:
  OutputWatch(int base, std::function<void()> changed) : base_(base), changed_(std::move(changed)) {
    qApp->installNativeEventFilter(this);
  }
  ~OutputWatch() override { qApp->removeNativeEventFilter(this); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    // This test has to come before the cast below: for another event type, `message` points to
    // something other than an X event.
    if (type != "xcb_generic_event_t" || message == nullptr) return false;
    // An event's kind is its first byte; the top bit marks one another client sent.
    const int kind = *static_cast<const std::uint8_t*>(message) & 0x7F;
    // RRScreenChangeNotify, then RRNotify (output, CRTC and property changes).
    if ((kind == base_ || kind == base_ + 1) && !pending_) {
      // One change can bring several events; the flag folds those that arrive before the event
      // loop turns into a single call. With a base of 89, first bytes of 89, 90 and 217 (89 with
      // the top bit set) match.
      pending_ = true;
      QTimer::singleShot(0, this, [this] {
        // Cleared before the call, so an event that comes in while `changed_` works is queued as a
        // new one.
        pending_ = false;
        if (changed_) changed_();
      });
    }
    // The event is only looked at; false lets the toolkit handle it as usual.
    return false;
  }

 private:
  int base_;
  std::function<void()> changed_;
  bool pending_ = false;
};

}  // namespace

// Gives null off X, or when there is no event base to compare with; the caller is then left with
// the toolkit's screen signals.
std::unique_ptr<QObject> watchOutputs(std::function<void()> changed) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  const std::optional<int> base = ScreenOutputs::eventBase();
  if (!base) return nullptr;
  return std::make_unique<OutputWatch>(*base, std::move(changed));
}

// Checks the server's list against the toolkit's: the outputs that mirror nothing should be as
// many as its screens. A panel with a TV cloning it makes two outputs but one picture, which fits
// one screen. No pictures at all is a mismatch, even for 0 screens.
bool outputsMatchScreens(const std::vector<TVDisplay>& outputs, std::size_t screens) {
  const auto pictures = static_cast<std::size_t>(std::count_if(
      outputs.begin(), outputs.end(), [](const TVDisplay& display) { return !display.mirrors; }));
  return pictures > 0 && pictures == screens;
}

// Prefers the server's outputs when they fit; `ofScreens` is a function so that the second list is
// made only when it is needed.
std::vector<TVDisplay> chosen(std::optional<std::vector<TVDisplay>> outputs, std::size_t screens,
                              const std::function<std::vector<TVDisplay>()>& ofScreens) {
  if (outputs && outputsMatchScreens(*outputs, screens)) return std::move(*outputs);
  return ofScreens();
}

// On a platform other than X, or when the layout can't be read, `outputs` stays empty and chosen()
// falls back to the toolkit's screens.
std::vector<TVDisplay> displays() {
  // On X the server knows every output, clones too; the toolkit shows a clone as one screen.
  std::optional<std::vector<TVDisplay>> outputs;
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    if (const std::optional<RandRLayout> layout = ScreenOutputs::read())
      outputs = fromOutputs(ScreenOutputs::of(*layout));
  }
  return chosen(std::move(outputs), static_cast<std::size_t>(QGuiApplication::screens().size()),
                fromScreens);
}

// The toolkit's own view of the displays, where mirroring can be told only from equal geometry. A
// display is named by its model, else its connector, else a localized word.
std::vector<TVDisplay> fromScreens() {
  std::vector<std::pair<TVDisplay, QRect>> screens;
  QScreen* primary = QGuiApplication::primaryScreen();
  for (QScreen* screen : QGuiApplication::screens()) {
    TVDisplay display;
    display.id = idOf(screen);
    const QString name = screen->name();
    display.builtIn = ScreenOutputs::builtInConnector(name.toStdString());
    display.main = screen == primary;
    QString shown = screen->model().trimmed().isEmpty() ? name : screen->model().trimmed();
    if (shown.isEmpty())
      shown = text(display.builtIn ? localized("Built-in display") : localized("Display"));
    // A display can report any name: cap it.
    display.name = shown.left(64).toStdString();
    display.width = screen->geometry().width();
    display.height = screen->geometry().height();
    display.refreshRate = static_cast<int>(std::lround(screen->refreshRate()));
    screens.emplace_back(display, screen->geometry());
  }
  // Sorted while still paired with their frames, since withMirrors needs the two together and
  // keeps the order it is given.
  std::stable_partition(screens.begin(), screens.end(),
                        [](const auto& screen) { return screen.first.main; });
  return withMirrors(screens);
}

}  // namespace CouchScreens

// The order matters: `pads_` and `displays_` are filled before the controller is made because its
// callbacks hand them out, and the controller exists before the monitor is subscribed to, as those
// callbacks call it.
CouchView::CouchView(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
  setObjectName("couchView");
  CouchAccessible::install();
  setAccessibleName(text(localized("Couch Mode")));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  if (!in_.monitor) in_.monitor = GamepadMonitor::shared();
  // Pads or displays given by the caller stand in for the live ones and also switch off the
  // matching updates further down.
  pads_ = in_.pads ? *in_.pads : in_.monitor->controllers();
  // `scroll_` is the animation's value of the moment, for painting; follow() reasons with the
  // motion's target instead.
  connect(&scrollMotion_, &MotionValue::valueChanged, this, [this](double value) {
    scroll_ = value;
    update();
  });
  for (MotionValue* motion : {&lift_, &settle_, &detailsIn_, &panelIn_})
    connect(motion, &MotionValue::valueChanged, this, [this] { update(); });
  displays_ = in_.displays ? *in_.displays : CouchScreens::displays();

  CouchController::Inputs made;
  made.ui = in_.ui;
  made.model = in_.model.get();
  made.state = in_.state;
  made.pad = [this]() -> std::optional<GamepadInfo> {
    if (in_.pad) return *in_.pad;
    return in_.monitor->connected();
  };
  made.pads = [this] { return pads_; };
  made.displays = [this] { return displays_; };
  made.favorites = in_.favorites;
  made.uptime = uptimeNow;
  // Runs `work` once after the delay, 1.5 seconds becoming 1500 ms. The returned handle keeps the
  // timer: when its last copy goes, the timer is handed to deleteLater. The view is the timer's
  // parent and may delete it first, hence the guarded pointer.
  made.after = [this](double seconds, std::function<void()> work) -> std::shared_ptr<void> {
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, std::move(work));
    timer->start(static_cast<int>(seconds * 1000));
    return std::shared_ptr<void>(timer, [guard = QPointer<QTimer>(timer)](void*) {
      if (guard) guard->deleteLater();
    });
  };
  made.fixedNotice = in_.fixedNotice;
  made.fixedCouchDisplay = in_.couchOn;
  made.settings = in_.settings;
  made.openStreamingHelp = [this] {
    if (in_.openHelp) in_.openHelp(std::string(HelpTopics::streamYourGame));
  };
  controller_ = std::make_unique<CouchController>(std::move(made));
  controller_->onChange([this] { refresh(); });

  // Drawn into the band, never shown: a change of their pictures repaints the view.
  for (GameTitle** art : {&title_, &leaving_}) {
    *art = new GameTitle(this);
    (*art)->hide();
    // The fade's value is part of the key paintTitle caches its picture by, so this repaint also
    // remakes the picture.
    connect((*art)->fade(), &MotionValue::valueChanged, this, [this] { update(); });
  }

  QuietButtonStyle style;
  style.height = 34;
  exit_ = new QuietButton(text(localized("Exit Couch Mode")), style, this);
  exit_->setObjectName("couchExit");
  // Without focus of its own, a click on the button leaves the arrow keys with the view.
  exit_->setFocusPolicy(Qt::NoFocus);
  connect(exit_, &QAbstractButton::clicked, this, [this] { controller_->exitCouch(); });

  inputs_ = in_.monitor->subscribe([this](const CouchInput& input) {
    // The pointer stays hidden until the mouse moves again.
    if (in_.model && !in_.model->demo() && !QGuiApplication::overrideCursor()) {
      // Set once and not stacked, as the condition asks that no override is in place. Without a
      // model, or in a demo, the pointer is left alone.
      QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    }
    controller_->handle(input);
  });
  padWatch_ = in_.monitor->connectedChanges().observe([this] { update(); });
  listWatch_ = in_.monitor->controllerChanges().observe([this] {
    if (in_.pads) return;
    // The new list is in place before the call, so the controller gets both lists while its `pads`
    // callback already returns the new one.
    std::vector<ControllerInfo> before = std::exchange(pads_, in_.monitor->controllers());
    controller_->controllersChanged(before, pads_);
    update();
  });
  if (!in_.displays) watchScreens();
  // Installed on the application because mouse movement over child widgets counts too, and because
  // the events of the top-level window do not pass through this widget.
  qApp->installEventFilter(this);
}

// The override cursor belongs to the application and would stay blank after the view is gone, so
// the stack is emptied here.
CouchView::~CouchView() {
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  leaveWindow();
}

// One handler serves the toolkit's signals and the X watch, which can report the same change more
// than once; comparing whole lists lets the first report through and drops the repeats.
void CouchView::watchScreens() {
  auto changedScreens = [this] {
    std::vector<TVDisplay> now = CouchScreens::displays();
    if (now == displays_) return;
    // `displays_` must hold the new list before the controller hears of it, because its `displays`
    // callback reads that member.
    std::vector<TVDisplay> before = std::exchange(displays_, now);
    controller_->displaysChanged(before, displays_);
  };
  connect(qGuiApp, &QGuiApplication::screenAdded, this, changedScreens);
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, changedScreens);
  connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, changedScreens);
  outputWatch_ = CouchScreens::watchOutputs(changedScreens);
}

// Runs for events of the whole application, so it does little, and the base call lets them go on
// to their targets.
bool CouchView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && (event->type() == QEvent::WindowStateChange ||
                             event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    windowChanged();
  }
  // Any mouse movement brings the pointer back.
  if (event->type() == QEvent::MouseMove && QGuiApplication::overrideCursor()) {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  }
  return QWidget::eventFilter(watched, event);
}

// Where the cover was drawn in the last frame, at its lifted size and in the view's coordinates.
// Empty for a game whose row was not painted.
QRectF CouchView::coverRect(const std::string& gameID) const {
  for (const auto& [id, rect] : tiles_) {
    if (id == gameID) return rect;
  }
  return {};
}

// The shared pointer in `held` keeps the list alive while `games` refers to it, even if the
// controller takes up another one meanwhile. A change that leaves the focus alone does not touch
// the scroll.
void CouchView::refresh() {
  const std::shared_ptr<const std::vector<GameItem>> held = controller_->games();
  const std::vector<GameItem>& games = *held;
  std::optional<GameItem> focused = controller_->focused(games);
  if (focused && focused->id != lastFocus_) follow(focused->id);
  if (in_.fullScreen) followMove();
  update();
}

bool CouchView::reduceMotion() const { return Environment::of(this).reduceMotion(); }

// Starts the motions between two focused covers. With no cover to leave, or before the first
// frame, they jump to their end state, so nothing moves on arrival.
void CouchView::moveFocus(const std::optional<std::string>& from, bool animated) {
  previousFocus_ = from;
  if (!animated || !from) {
    lift_.jumpTo(1);
    settle_.jumpTo(0);
    detailsIn_.jumpTo(1);
    return;
  }
  const bool still = reduceMotion();
  // The cover left behind settles from wherever its lift had come to.
  settle_.jumpTo(lift_.value());
  settle_.animateTo(0, Motion::select, still);
  // Reset only after its value went to `settle_`; the other order would start the settling from 0.
  // A lift stopped at 0.4 hands 0.4 to the old cover while the new one rises from 0, so neither
  // jumps.
  lift_.jumpTo(0);
  lift_.animateTo(1, Motion::select, still);
  detailsIn_.jumpTo(0);
  detailsIn_.animateTo(1, Motion::select, still);
  // The art of the game left fades out as it was; the other one takes the new game.
  std::swap(title_, leaving_);
}

// Makes `gameID` the followed focus and scrolls its row into view. It is also called with the
// unchanged focus after a resize: then no focus motion starts and the scroll jumps to its new
// place.
void CouchView::follow(const std::string& gameID) {
  const std::optional<std::string> from = std::exchange(lastFocus_, gameID);
  if (from != gameID) moveFocus(from, painted_);
  const std::shared_ptr<const std::vector<GameItem>> held = controller_->games();
  const std::vector<GameItem>& games = *held;
  CouchGeometry g = geometryNow();
  auto at = std::find_if(games.begin(), games.end(), [&](const GameItem& game) { return game.id == gameID; });
  // A game that is not in the list has no row to scroll to, though it is remembered as the last
  // focus.
  if (at == games.end()) return;
  int index = static_cast<int>(at - games.begin());
  // paintGrid places a tile at its tileY less the scroll, so with the scroll at this value the row
  // stands `gridTop` below the details band.
  double top = g.tileY(index) - CouchGeometry::gridTop;
  // The room under a row that the cover width leaves for it.
  double bottom = g.tileY(index) + g.rowHeight() + 24;
  // The same strip paintGrid clips the covers to, between the details and the hint band; the two
  // sums must agree or a row could stop half hidden.
  double visible = g.height - CouchGeometry::topBand - g.details - CouchGeometry::bottomBand;
  // The least scrolling that shows the row, from where the scroll is going.
  const double target =
      std::max(0.0, CouchGeometry::scrollToShow(scrollMotion_.target(), top, bottom, visible));
  if (target == scrollMotion_.target()) return;
  if (painted_ && from != gameID) {
    scrollMotion_.animateTo(target, Motion::select, reduceMotion());
  } else {
    scrollMotion_.jumpTo(target);
  }
}

void CouchView::resizeEvent(QResizeEvent*) {
  controller_->widthChanged(width());
  CouchGeometry g = geometryNow();
  QSize size = exit_->sizeHint();
  exit_->setGeometry(static_cast<int>(width() - CouchGeometry::sidePadding - size.width()),
                     static_cast<int>((CouchGeometry::topBand - size.height()) / 2), size.width(),
                     size.height());
  // A new size can move the tiles and changes the visible strip, so the focused row is looked up
  // again.
  if (lastFocus_) follow(*lastFocus_);
  (void)g;
}

// The keyboard focus is taken at each show, the rest happens once: `shown_` keeps a hide and show
// from announcing the view again. The controller learns the width before it is told that the view
// appeared.
void CouchView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setFocus(Qt::OtherFocusReason);
  if (shown_) return;
  shown_ = true;
  controller_->widthChanged(width());
  controller_->appeared();
  // Taking the window is never done inside a layout pass.
  if (in_.fullScreen) QTimer::singleShot(0, this, [this] { adoptWindow(); });
  refresh();
}

// Refuses Tab as a way to move the focus, so the view keeps the keys; Tab then reaches
// keyPressEvent, which ignores it.
bool CouchView::focusNextPrevChild(bool) { return false; }

bool CouchView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // The card's quiet buttons are painted, so their tips are found here.
    const auto* help = static_cast<QHelpEvent*>(event);
    for (const CouchAccessibleItem& item : accessible_) {
      // Covers are buttons as well but carry no description, so they have no tip to show.
      if (item.kind != CouchAccessibleItem::Kind::button || item.description.isEmpty()) continue;
      if (!item.rect.contains(help->pos())) continue;
      QToolTip::showText(help->globalPos(), item.description, this, item.rect.toAlignedRect());
      return true;
    }
    QToolTip::hideText();
    // Ignored yet reported as handled: no tip applies at this point, and the base class is not
    // asked for one.
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

// Carries out a press on an item recorded by the last paint. The state may have changed since
// then, so the panel's kind and the pad's index are checked again before use.
void CouchView::press(const CouchAccessibleItem& item) {
  using Target = CouchAccessibleItem::Target;
  switch (item.target) {
    case Target::none: return;
    case Target::cover: controller_->coverTap(item.gameID); return;
    case Target::panelRow:
    case Target::streamingHelp: {
      // As the pad's primary press on that row.
      const std::optional<CouchPanel>& panel = in_.ui->couchPanel();
      if (!panel || !std::holds_alternative<CouchPanel::TV>(panel->value)) return;
      // The help line acts as a row of its own, whose number comes from the controller and not
      // from the item.
      const int row = item.target == Target::streamingHelp ? controller_->tvHelpRow() : item.index;
      controller_->apply({CouchEffect::TVActivate{row}});
      return;
    }
    case Target::displaysSettings:
      if (in_.openDisplays) in_.openDisplays();
      return;
    case Target::testController:
      // The index counts into `pads_`, which can be shorter by now; an item past its end does
      // nothing.
      if (in_.testController && item.index >= 0 && item.index < static_cast<int>(pads_.size()))
        in_.testController(pads_[static_cast<std::size_t>(item.index)]);
      return;
  }
}

std::string CouchView::streamingHelpLine() const {
  const std::string topic(HelpTopics::streamYourGame);
  return CouchPanels::streamingHelp(in_.helpTitle ? in_.helpTitle(topic) : std::nullopt);
}

void CouchView::keyPressEvent(QKeyEvent* event) {
  std::optional<CouchInput> input = keyInput(event->key());
  // Combinations with Ctrl, Alt or Meta are left to others. Shift is not in the mask, so Shift
  // with an arrow still moves.
  if (!input || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    event->ignore();
    return;
  }
  // Accepted before the repeat test, so the repeats of a held Escape are swallowed here and do not
  // reach a parent.
  event->accept();
  // A held arrow keeps moving; a held Return, Space or Escape acts once.
  if (event->isAutoRepeat() && !input->isMove()) return;
  controller_->handle(*input);
}

// Tests the targets from the top layer down: the TV card's links, the rows of an open panel, the
// details' pill, then the covers. An open panel takes the press even when it hits no row, so
// nothing under it reacts.
void CouchView::mousePressEvent(QMouseEvent* event) {
  QPointF at = event->position();
  // A copy, since the calls below can change or close the panel that `ui` holds.
  std::optional<CouchPanel> panel = in_.ui->couchPanel();
  if (panel && std::holds_alternative<CouchPanel::TV>(panel->value)) {
    if (displaysSettings_.contains(at)) {
      if (in_.openDisplays) in_.openDisplays();
      return;
    }
    if (streamingHelp_.contains(at)) {
      if (in_.openHelp) in_.openHelp(std::string(HelpTopics::streamYourGame));
      return;
    }
  }
  if (panel) {
    for (std::size_t i = 0; i < rowRects_.size(); ++i) {
      if (!rowRects_[i].contains(at)) continue;
      int row = static_cast<int>(i);
      if (std::holds_alternative<CouchPanel::Menu>(panel->value)) {
        if (auto menuRow = CouchMenuRows::fromRaw(row)) controller_->chooseMenu(*menuRow);
      } else if (std::holds_alternative<CouchPanel::RunQuestion>(panel->value)) {
        controller_->chooseRun(row);
      } else if (std::holds_alternative<CouchPanel::Settings>(panel->value)) {
        controller_->chooseSetting(row);
      } else if (std::holds_alternative<CouchPanel::Quit>(panel->value)) {
        // Row 0 cancels; a press on another row quits.
        if (row == 0) {
          controller_->cancelQuit();
        } else {
          controller_->apply({CouchEffect::Quit{}});
        }
      } else if (std::holds_alternative<CouchPanel::TV>(panel->value)) {
        // The card has the controller's rows first and the pads after them: with 2 rows from
        // tvRows(), rectangle 3 stands for `pads_[1]`. The size test covers a pad that has left
        // since the last paint.
        std::size_t displayRows = controller_->tvRows().size();
        if (i < displayRows) {
          controller_->apply({CouchEffect::TVActivate{row}});
        } else if (in_.testController && i - displayRows < pads_.size()) {
          in_.testController(pads_[i - displayRows]);
        }
      }
      return;
    }
    return;
  }
  // The details' pill does what the pad's primary press does there.
  if (details_.pill && details_.pill->rect.contains(at)) {
    // An empty id marks the pill paintDetails draws for an empty library, whose action is leaving
    // couch mode.
    if (details_.gameID.empty()) {
      controller_->exitCouch();
    } else {
      controller_->coverTap(details_.gameID);
    }
    return;
  }
  for (const auto& [id, rect] : tiles_) {
    if (rect.contains(at)) {
      controller_->coverTap(id);
      return;
    }
  }
  QWidget::mousePressEvent(event);
}

// The window.

void CouchView::adoptWindow() {
  QWidget* window = this->window();
  // A second call for the same window must not save its frame again, as by then it may be the
  // full-screen one.
  if (!window || window_ == window) return;
  window_ = window;
  // The application-wide filter sees the window's state and size changes.
  lastFull_ = CouchWindowMover::inFullScreen(window);
  if (QWindow* handle = window->windowHandle()) {
    connect(handle, &QWindow::screenChanged, this, [this] { reportDisplay(); });
  }
  // The signal reports later changes only, so the display of the moment is sent here.
  reportDisplay();
  QScreen* screen = window->screen();
  bool already = CouchWindowMover::inFullScreen(window);
  if (screen) {
    // The window's frame is kept only if it was not full screen yet, since otherwise there is no
    // smaller frame to go back to. The screen's id and frame are kept in both cases, for
    // leaveWindow.
    QRect frame = window->geometry();
    QRect screenFrame = screen->geometry();
    saved_ = CouchSavedFrame::make(
        already ? std::nullopt
                : std::optional(CouchRect{double(frame.x()), double(frame.y()), double(frame.width()),
                                          double(frame.height())}),
        CouchScreens::idOf(screen),
        CouchRect{double(screenFrame.x()), double(screenFrame.y()), double(screenFrame.width()),
                  double(screenFrame.height())});
  }
  if (!already) {
    // Remembers that couch mode itself made the window full screen, which CouchLeave::decide
    // weighs later. The transition begins before the mover is called, so window events raised
    // during that call find it under way.
    entered_ = true;
    beginTransition(true);
    CouchWindowMover::enterFullScreen(window);
  }
  // A move asked for before there was a window waits in `pending_`. It goes now if the window was
  // full screen already; otherwise the transition just begun holds it.
  runPending();
}

// The display is read now but told from the event loop, so the controller is not called in the
// middle of a window event or of adoptWindow.
void CouchView::reportDisplay() {
  QScreen* screen = window_ ? window_->screen() : nullptr;
  std::optional<std::uint32_t> display =
      screen ? std::optional(CouchScreens::idOf(screen)) : std::nullopt;
  QTimer::singleShot(0, this, [this, display] { controller_->displayChanged(display); });
}

// Starts holding moves back. `serial` ties both timers to this transition: if another begins,
// `transition_` goes from, say, 4 to 5, and the timers of 4 find a mismatch and do nothing.
void CouchView::beginTransition(bool entering) {
  int serial = ++transition_;
  transitioning_ = true;
  transitionEnd_ = TransitionEnd::underWay;
  enteringFullScreen_ = entering;
  // A transition whose end never shows holds moves back for three seconds at most.
  QTimer::singleShot(transitionLimit_, this, [this, serial] {
    if (transition_ != serial || !transitioning_) return;
    transitioning_ = false;
    // Unlike endTransition, running out of time leaves the keyboard focus alone and is recorded as
    // a different end.
    transitionEnd_ = TransitionEnd::limit;
    runPending();
  });
  // Leaving a full screen that never showed has nothing to wait for.
  if (!entering && window_ && !CouchWindowMover::showsFullScreen(window_)) {
    QTimer::singleShot(0, this, [this, serial] {
      if (transition_ == serial) endTransition();
    });
  }
}

void CouchView::endTransition() {
  // A window event and the call posted by beginTransition can both arrive here; the later one
  // finds the transition over and must not post another runPending.
  if (!transitioning_) return;
  transitioning_ = false;
  transitionEnd_ = TransitionEnd::shown;
  // The window manager hands the focus round while the window changes; the keys stay here
  // unless a sheet over couch mode has them.
  if (isVisible() && !(in_.ui && in_.ui->shownSheet())) setFocus(Qt::OtherFocusReason);
  // Posted, so the move starts after the window event that ended the transition has been dealt
  // with.
  QTimer::singleShot(0, this, [this] { runPending(); });
}

void CouchView::windowChanged() {
  if (!window_) return;
  bool full = CouchWindowMover::inFullScreen(window_);
  bool shows = CouchWindowMover::showsFullScreen(window_);
  if (full != lastFull_) {
    // The mover's exits and entries are transitions too, so a later move waits for them.
    lastFull_ = full;
    // A change that matches the transition in progress belongs to it; one that comes without a
    // transition, or against it, starts a new one. After adoptWindow the event with `full` true
    // therefore starts nothing.
    if (!transitioning_ || enteringFullScreen_ != full) beginTransition(full);
  }
  if (!transitioning_) return;
  // The two tests have to agree before the transition counts as over: entering needs both true,
  // leaving both false. With one true and one false the wait goes on to a later event or the time
  // limit.
  if (enteringFullScreen_ ? full && shows : !full && !shows) endTransition();
}

void CouchView::followMove() {
  const std::optional<CouchMove>& request = controller_->move();
  // refresh() comes here with the same request still standing, so one that was already sent, or is
  // already waiting, is skipped.
  if (!request || movedSerial_ == request->serial || pending_ == request) return;
  pending_ = request;
  runPending();
}

// Sends the waiting move once there is a window and no transition. `pending_` holds a single
// request, so a newer one replaces an older one that had to wait, and the older is not carried
// out.
void CouchView::runPending() {
  if (!pending_ || !window_ || transitioning_) return;
  CouchMove request = *pending_;
  pending_.reset();
  // Recorded before the move is posted, so a refresh in between does not queue it twice.
  // leaveWindow also reads it to learn whether a move was sent.
  movedSerial_ = request.serial;
  QPointer<QWidget> window = window_;
  // The window is the timer's context: if it is destroyed first, the call is dropped.
  QTimer::singleShot(0, window, [window, request] { CouchWindowMover::move(window, request.display); });
}

void CouchView::leaveWindow() {
  pending_.reset();
  // No window was adopted, so there is no frame or state to put back.
  if (!window_) {
    CouchWindowMover::cancelWait();
    return;
  }
  // The plan is made from the screens as they are now, under the same ids the saved frame uses, so
  // a screen that has gone since can be told by its missing key.
  std::map<std::uint32_t, CouchScreen> screens;
  for (QScreen* screen : QGuiApplication::screens()) {
    QRect f = screen->geometry();
    QRect v = screen->availableGeometry();
    screens.emplace(CouchScreens::idOf(screen),
                    CouchScreen{{double(f.x()), double(f.y()), double(f.width()), double(f.height())},
                                {double(v.x()), double(v.y()), double(v.width()), double(v.height())}});
  }
  CouchLeave plan = CouchLeave::decide(entered_, movedSerial_.has_value(), saved_, screens);
  entered_ = false;
  QPointer<QWidget> window = window_;
  // With no window set, windowChanged returns at once should the application filter still bring an
  // event.
  window_ = nullptr;
  // The view is on its way out: the window's own queue carries the plan out.
  QTimer::singleShot(0, window, [window, plan] { CouchWindowMover::leave(window, plan); });
}

// Drawing.

void CouchView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintTo(painter);
}

// Paints back to front: header, details, covers, hints, launch card, panel, notice. Hit rectangles
// and accessibility items are cleared and refilled on the way, so moving a step can leave them
// empty or out of date.
void CouchView::paintTo(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(rect(), qColor(Brand::canvasColor));
  CouchGeometry g = geometryNow();
  const std::shared_ptr<const std::vector<GameItem>> held = controller_->games();
  const std::vector<GameItem>& games = *held;
  std::optional<GameItem> focused = controller_->focused(games);
  CouchContext context = controller_->makeContext(games, focused, g.columns);
  const GameItem* starting = nullptr;
  for (const GameItem& game : in_.state().games.rows()) {
    if (game.state.is<GameState::Starting>()) {
      starting = &game;
      break;
    }
  }
  // The focus ring goes while something lies over the covers: a panel, a sheet or a starting game.
  bool ringHidden = context.panel || context.sheetOpen || starting;
  // A panel that opens after the first frame arrives; one there from the start just shows.
  const bool panelOpen = context.panel.has_value();
  if (panelOpen != std::exchange(panelWasOpen_, panelOpen)) {
    // The exchange notices closing too; the motion is then set to 1 and stays unused until the
    // next opening sets it back to 0.
    panelIn_.jumpTo(panelOpen && painted_ ? 0 : 1);
    if (panelOpen && painted_) panelIn_.animateTo(1, Motion::standard, reduceMotion());
  }
  // From now on focus changes and opening panels may animate. Set after the panel test, so that
  // the first frame itself counts as not painted.
  painted_ = true;
  paintHeader(painter, g);
  const double shown = detailsIn_.value();
  std::optional<GameItem> previous;
  // Two sets of details are painted only while the fade runs and the game left is still listed. If
  // it was removed, the new details show at full strength at once.
  if (shown < 1 && previousFocus_ && focused && *previousFocus_ != focused->id) {
    for (const GameItem& game : games) {
      if (game.id == *previousFocus_) previous = game;
    }
  }
  if (previous) {
    // The details of the game left fade out as the new ones fade in.
    painter.save();
    // At a value of 0.25 the old details have an opacity of 0.75 and the new ones 0.25. The old
    // ones are painted as not current, which keeps them out of `details_`, where clicks look for
    // the pill.
    painter.setOpacity(1 - shown);
    paintDetails(painter, g, games, previous, controller_->makeContext(games, previous, g.columns),
                 false);
    painter.setOpacity(shown);
    paintDetails(painter, g, games, focused, context, true);
    painter.restore();
  } else {
    paintDetails(painter, g, games, focused, context, true);
  }
  // Emptied before paintGrid, which appends the covers to whatever is here.
  accessible_.clear();
  // The empty library's heading and sentence, read before the grid.
  if (games.empty()) {
    for (const Details::Text& line : details_.lines) {
      CouchAccessibleItem item;
      item.kind = accessible_.empty() ? CouchAccessibleItem::Kind::heading
                                      : CouchAccessibleItem::Kind::text;
      item.name = text(line.text);
      item.rect = line.rect;
      accessible_.push_back(std::move(item));
    }
  }
  paintGrid(painter, g, games, focused, ringHidden);
  paintHints(painter, g, context);
  if (starting) paintLaunch(painter, *starting);
  // Emptied with or without a panel, so a closed card leaves no rectangles behind to be clicked.
  rowRects_.clear();
  panelItems_.clear();
  displaysSettings_ = streamingHelp_ = QRectF();
  if (panelOpen) {
    // The card grows from 0.98 about the middle as it and its veil fade in.
    const double arrived = panelIn_.value();
    painter.save();
    painter.setOpacity(arrived);
    if (arrived < 1) {
      // Moving the middle to the origin, scaling and moving back keeps that point still; half way
      // through, the scale is 0.99. The rectangles paintPanel records are those of the card at
      // rest, without this scale.
      const QPointF middle(width() / 2.0, (height() - CouchGeometry::bottomBand) / 2.0);
      const double scale = 0.98 + 0.02 * arrived;
      painter.translate(middle);
      painter.scale(scale, scale);
      painter.translate(-middle);
    }
    paintPanel(painter, context);
    painter.restore();
  }
  if (const std::optional<std::string>& notice = controller_->notice()) paintNotice(painter, *notice);
  // The open panel first: it is what the player reads while it is over the covers.
  accessible_.insert(accessible_.begin(), std::make_move_iterator(panelItems_.begin()),
                     std::make_move_iterator(panelItems_.end()));
  panelItems_.clear();
}

void CouchView::paintHeader(QPainter& painter, const CouchGeometry&) {
  painter.setPen(cream());
  painter.setFont(qFont(FontToken{Brand::wordmarkFont.points * 1.15, Brand::wordmarkFont.weight,
                                  FontDesign::serif}));
  painter.drawText(QRectF(CouchGeometry::sidePadding, 0, 400, CouchGeometry::topBand),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(Brand::name));
  for (const ActivityItem& activity : in_.state().activities) {
    // The first unfinished activity is shown and the loop stops there. A fraction of 0.456 reads
    // as 46%.
    if (activity.finished) continue;
    std::string line = activity.title;
    if (activity.fraction) line += ", " + std::to_string(std::lround(*activity.fraction * 100)) + "%";
    painter.setFont(couchFont(14));
    painter.setPen(qColor(Brand::stoneColor));
    double right = exit_->geometry().left() - Space::l;
    painter.drawText(QRectF(right - 500, 0, 500, CouchGeometry::topBand),
                     Qt::AlignRight | Qt::AlignVCenter,
                     QFontMetricsF(painter.font()).elidedText(text(line), Qt::ElideRight, 500));
    break;
  }
}

namespace {

// A text of at most `maxLines` lines within `width`, the last one cut short with an ellipsis;
// `spacing` is added between lines. Draws it when `painter` is given; gives its height and
// how many lines it took.
std::pair<double, int> setLines(QPainter* painter, const QFont& font, const QColor& colour,
                                const std::string& value, QPointF at, double width, int maxLines,
                                double spacing) {
  const QString words = text(value);
  QTextLayout layout(words, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  std::vector<std::pair<int, int>> spans;
  // Lines are made to the end of the text, even past `maxLines`, because their count decides
  // whether the last shown line is cut.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    spans.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  const QFontMetricsF metrics(font);
  const int shown = std::min<int>(maxLines, static_cast<int>(spans.size()));
  double y = at.y();
  if (painter) {
    painter->setFont(font);
    painter->setPen(colour);
  }
  for (int i = 0; i < shown; ++i) {
    // With 4 lines and a limit of 2, the second line takes the whole rest of the text, not just
    // its own span, so the ellipsis falls near the right edge. simplified() turns line breaks in
    // that rest into spaces, since the elided text is drawn as a single line.
    const bool cut = i == shown - 1 && shown < static_cast<int>(spans.size());
    const QString line = cut ? metrics.elidedText(words.mid(spans[i].first).simplified(),
                                                  Qt::ElideRight, width)
                             : words.mid(spans[i].first, spans[i].second).trimmed();
    // Drawing at a point takes the baseline, hence the ascent added to the line's top.
    if (painter) painter->drawText(QPointF(at.x(), y + metrics.ascent()), line);
    y += metrics.height() + (i + 1 < shown ? spacing : 0);
  }
  return {y - at.y(), shown};
}

}  // namespace

QRectF CouchView::paintTitle(QPainter& painter, GameTitle& title, const GameItem& game,
                             QPointF bottomLeft, double maxWidth) {
  constexpr double maxHeight = 150;
  // Kept per title widget, so after moveFocus swaps `title_` and `leaving_` each still has its own
  // picture, and the one fading out need not be laid out anew.
  TitlePicture& kept = titlePictures_[&title];
  if (kept.gameID != game.id || kept.title != game.title || !(kept.art == game.art) ||
      kept.maxWidth != maxWidth) {
    kept.gameID = game.id;
    kept.title = game.title;
    kept.art = game.art;
    kept.maxWidth = maxWidth;
    title.apply(game, maxWidth, maxHeight);
  }
  const QSize size = title.sizeHint().boundedTo(QSize(static_cast<int>(std::ceil(maxWidth)),
                                                      static_cast<int>(maxHeight)));
  // The empty rectangle tells paintDetails that the title takes no height.
  if (size.isEmpty()) return {};
  if (title.size() != size) title.resize(size);
  const double ratio = painter.device()->devicePixelRatioF();
  // The picture is made again only when what the title shows changed.
  const QString key = QString::fromStdString(game.id) + '\n' + title.setTitle().text + '\n' +
                      QString::number(title.setTitle().size) + ' ' +
                      QString::number(title.showsLogo()) + QString::number(title.showsText()) +
                      ' ' + QString::number(title.fade()->value()) + ' ' +
                      QString::number(size.width()) + 'x' + QString::number(size.height()) + '@' +
                      QString::number(ratio);
  // The key holds the fade's value as well, so during a fade the picture is made afresh at each
  // step and afterwards reused.
  if (kept.key != key) {
    kept.key = key;
    // Made in device pixels but measured in logical ones: a 300 by 100 title at a ratio of 2 gets
    // a 600 by 200 image that still draws 300 wide. Rendering with DrawChildren alone leaves out
    // the window background, so the transparent fill stays.
    kept.image = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
    kept.image.setDevicePixelRatio(ratio);
    kept.image.fill(Qt::transparent);
    title.render(&kept.image, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  const QRectF box(bottomLeft.x(), bottomLeft.y() - size.height(), size.width(), size.height());
  painter.drawImage(box.topLeft(), kept.image);
  return box;
}

// Lays the details out from the foot of the band upwards: pill, issue or note, title art, status
// line. `y` is the top of what is placed so far, so a missing pill or note takes no room. Only a
// call with `current` true stores its result in `details_`.
void CouchView::paintDetails(QPainter& painter, const CouchGeometry& g,
                             const std::vector<GameItem>& games,
                             const std::optional<GameItem>& focused, const CouchContext& context,
                             bool current) {
  const double left = CouchGeometry::sidePadding;
  const double bottom = CouchGeometry::topBand + g.details;
  const double room = g.width - 2 * left;
  const bool highContrast = Environment::of(this).highContrast();
  Details shown;
  // The pill: the primary glyph 24 high and its title, 22 in from each side, 52 high.
  auto paintPill = [&](const std::string& title, bool prominent, double y) {
    const CouchGlyph glyph = controller_->glyphs().a;
    const QFont pillFont = couchFont(17, FontWeight::semibold);
    const QFont mono = couchFont(24 * 0.5, FontWeight::semibold, FontDesign::monospaced);
    // The width paintGlyph will use, needed ahead of time to size the pill. With a 24 wide glyph
    // and a 100 wide title the pill is 22 + 24 + 12 + 100 + 22 = 180 wide.
    const double glyphWidth =
        std::max(24.0, QFontMetricsF(mono).horizontalAdvance(text(glyph.name)) + 0.6 * 24);
    const double titleWidth = QFontMetricsF(pillFont).horizontalAdvance(text(title));
    const QRectF pill(left, y - 52, 22 + glyphWidth + 12 + titleWidth + 22, 52);
    painter.setPen(Qt::NoPen);
    painter.setBrush(cream(prominent ? 0.94 : 0.4));
    painter.drawRoundedRect(pill, 12, 12);
    paintGlyph(painter, glyph, {pill.left() + 22, pill.center().y()}, 24, true, highContrast);
    // paintGlyph has changed the pen and the font, so both are set again for the title.
    painter.setPen(qColor(Brand::canvasColor));
    painter.setFont(pillFont);
    painter.drawText(QRectF(pill.left() + 22 + glyphWidth + 12, pill.top(), titleWidth + 1, 52),
                     Qt::AlignLeft | Qt::AlignVCenter, text(title));
    shown.pill = Details::Pill{title, pill, prominent};
    return pill;
  };
  if (games.empty()) {
    // From the band's foot up: 32 under the pill, 12 above it, 16 between the stack's parts.
    const QRectF pill = paintPill(localized("Exit Couch Mode"), true, bottom - Space::xl);
    QFont display = qFont(Brand::displayFont);
    display.setLetterSpacing(QFont::AbsoluteSpacing, -1.2);
    const struct {
      std::string words;
      QFont font;
      QColor colour;
    } parts[] = {
        {localized("No games yet"), display, cream()},
        {localized("Add games with a keyboard and mouse, then come back to Couch Mode."),
         couchFont(17), cream(0.84)},
    };
    double y = pill.top() - Space::s;
    // Walked from the last part up, because the foot is the fixed edge. Inserting at the front
    // puts the heading first again, which paintTo relies on when it makes the first line a
    // heading.
    for (auto part = std::rbegin(parts); part != std::rend(parts); ++part) {
      y -= Space::m;
      // Measured first, as drawing needs the part's top and `y` is still its bottom.
      const double height =
          setLines(nullptr, part->font, part->colour, part->words, {}, room, 2, 0).first;
      y -= height;
      const int lines =
          setLines(&painter, part->font, part->colour, part->words, {left, y}, room, 2, 0).second;
      shown.lines.insert(shown.lines.begin(), Details::Text{part->words, part->font, part->colour,
                                                            QRectF(left, y, room, height), lines});
    }
    if (current) details_ = std::move(shown);
    return;
  }
  if (!focused) {
    // Stores empty details, so a pill from an earlier frame can no longer be pressed.
    if (current) details_ = std::move(shown);
    return;
  }
  const GameItem& game = *focused;
  shown.gameID = game.id;
  double y = bottom - Space::l;
  // The action pill: none for a game whose primary is none, a dim one for a disabled action.
  const bool disabled = game.primary.kind == PrimaryAction::Kind::disabled;
  if (!context.primary.isNone() || disabled) {
    std::string title = CouchHints::pillTitle(context.primary, game.primary);
    // Without a title there is no pill, and `y` stays where it was.
    if (!title.empty()) {
      paintPill(title, context.primary.worksHere(), y);
      y -= 52;
    }
  }
  // The issue's two lines, or the game's note, each at most two lines and 640 wide.
  const double textWidth = std::min(640.0, room);
  struct Block {
    std::string words;
    QFont font;
    QColor colour;
    double spacing;
  };
  std::vector<Block> blocks;
  // An issue takes the place of the note; the two are not shown together.
  if (const Issue* issue = CouchAttention::issue(game, in_.state().issues)) {
    const bool running = in_.model && in_.model->anythingRunning();
    blocks.push_back({CouchAttention::headline(*issue, running), couchFont(17, FontWeight::semibold),
                      cream(), 0});
    blocks.push_back({CouchAttention::detail(issue->message), couchFont(17), cream(0.84), 0});
  } else if (const std::optional<std::string> note = GamePageCopy::summary(game)) {
    blocks.push_back({*note, couchFont(17), cream(0.84), 4});
  }
  // Empty texts go before anything is measured, so they add no gap. The test for an empty list
  // that follows also keeps `blocks.size() - 1` from wrapping round.
  std::erase_if(blocks, [](const Block& block) { return block.words.empty(); });
  if (!blocks.empty()) {
    y -= Space::l;
    // The blocks stand on a bottom edge but are drawn from the top down, so their full height is
    // summed first. Heights of 20 and 40 put `top` 60 plus one `Space::xxs` above `y`.
    double height = 0;
    for (const Block& block : blocks) {
      height += setLines(nullptr, block.font, block.colour, block.words, {}, textWidth, 2,
                         block.spacing).first;
    }
    height += Space::xxs * (blocks.size() - 1);
    double top = y - height;
    for (const Block& block : blocks) {
      const auto [h, lines] = setLines(&painter, block.font, block.colour, block.words,
                                       {left, top}, textWidth, 2, block.spacing);
      shown.lines.push_back({block.words, block.font, block.colour, QRectF(left, top, textWidth, h),
                             lines});
      top += h + Space::xxs;
    }
    y -= height;
  }
  // The title art.
  y -= Space::m;
  // The old details use the widget that still holds their art, the one moveFocus swapped out.
  GameTitle* art = current ? title_ : leaving_;
  shown.title = paintTitle(painter, *art, game, {left, y}, std::min(760.0, room));
  // Without art the status line moves down into its place.
  y = shown.title.isEmpty() ? y : shown.title.top();
  y -= Space::m;
  // The status line: the cover's, else the game's support tag.
  const QFont statusFont = couchFont(15, FontWeight::medium);
  const QFontMetricsF statusMetrics(statusFont);
  const QRectF line(left, y - statusMetrics.height(), room, statusMetrics.height());
  painter.setFont(statusFont);
  if (const std::optional<CoverStatus::Line> status = CoverStatus::line(game, false)) {
    const QColor colour = qColor(CoverStatus::color(status->tone, highContrast));
    painter.setPen(colour);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                     statusMetrics.elidedText(text(status->text), Qt::ElideRight, room));
    shown.status = Details::Text{status->text, statusFont, colour, line, 1};
  } else {
    const StatusTag::Look tag = StatusTag::look(game.support);
    const QSizeF markSize = StatusMark::frameSize(tag.mark);
    // Centred on the line's height; the words start 5 after the mark and are elided to what is
    // left of the width.
    const QRectF mark(left, line.center().y() - markSize.height() / 2, markSize.width(),
                      markSize.height());
    StatusMark::paint(painter, mark, tag.mark, tag.tint);
    const QColor colour = qColor(Color::readable(tag.tint));
    const QRectF words = line.adjusted(markSize.width() + 5, 0, 0, 0);
    painter.setPen(colour);
    painter.setFont(statusFont);
    painter.drawText(words, Qt::AlignLeft | Qt::AlignVCenter,
                     statusMetrics.elidedText(text(tag.text), Qt::ElideRight, words.width()));
    shown.status = Details::Text{tag.text, statusFont, colour, line, 1};
  }
  if (current) details_ = std::move(shown);
}

void CouchView::paintGrid(QPainter& painter, const CouchGeometry& g, const std::vector<GameItem>& games,
                          const std::optional<GameItem>& focused, bool ringHidden) {
  // Cleared before the early return: when the window is too low for a grid, no covers from an
  // earlier frame can be clicked.
  tiles_.clear();
  const double top = CouchGeometry::topBand + g.details;
  const double visible = g.height - top - CouchGeometry::bottomBand;
  if (visible <= 0) return;
  painter.save();
  // Rows scrolled part of the way out would otherwise paint over the details and the hint band.
  painter.setClipRect(QRectF(0, top, g.width, visible));
  const bool highContrast = Environment::of(this).highContrast();
  const bool reduceMotion = Environment::of(this).reduceMotion();
  std::shared_ptr<CoverPictures> pictures = CoverPictures::shared().get();
  // Only the rows on screen are drawn, whatever the size of the library.
  int firstRow = std::max(0, static_cast<int>((scroll_ - CouchGeometry::gridTop) /
                                              (g.rowHeight() + CouchGeometry::rowSpacing)) - 1);
  // Both ends take an extra row. With rows 400 apart, a `gridTop` of 20, a scroll of 1000 and 800
  // visible, firstRow is 2 - 1 = 1 and lastRow 4 + 1 = 5; five columns then give tiles 5 to 29, or
  // fewer in a shorter library.
  int lastRow = static_cast<int>((scroll_ + visible) / (g.rowHeight() + CouchGeometry::rowSpacing)) + 1;
  int first = firstRow * g.columns;
  int last = std::min(static_cast<int>(games.size()), (lastRow + 1) * g.columns);
  const QFont focusedTitleFont = couchFont(15, FontWeight::medium);
  const QFont restingTitleFont = couchFont(15);
  const QFont statusFont = couchFont(13);
  for (int i = first; i < last; ++i) {
    const GameItem& game = games[static_cast<std::size_t>(i)];
    bool isFocused = focused && focused->id == game.id;
    // `art` is the cover's place at rest and `drawn` the lifted one: captions line up with the
    // first, clicks and the ring with the second.
    QRectF art(g.tileX(i), top + g.tileY(i) - scroll_, g.coverWidth, g.coverHeight());
    // The focused cover lifts while the one before settles; neither moves under Reduce Motion.
    const double lift = isFocused ? lift_.value()
                        : previousFocus_ == game.id ? settle_.value()
                                                    : 0.0;
    const CouchCoverLook look =
        CouchCoverLook::of(art.width(), isFocused, lift, ringHidden, reduceMotion, highContrast);
    const double scale = look.scale;
    QRectF drawn = art;
    // A 200 by 300 cover at a scale of 1.1 becomes 220 by 330: 10 wider on each side and 30
    // higher, with its foot in place.
    if (scale != 1) {
      // Grown about its bottom edge.
      drawn = QRectF(art.center().x() - art.width() * scale / 2, art.bottom() - art.height() * scale,
                     art.width() * scale, art.height() * scale);
    }
    tiles_.emplace_back(game.id, drawn);
    QPainterPath shape;
    shape.addRoundedRect(drawn, 10, 10);
    // Painted before the picture, since the rings also cover the area the picture will take.
    if (look.shadow > 0) paintCoverShadow(painter, drawn, look.shadow);
    QSize pixels(static_cast<int>(drawn.width()), static_cast<int>(drawn.height()));
    QImage picture = pictures ? pictures->cover(game.art, pixels) : QImage();
    if (!picture.isNull()) {
      painter.fillPath(shape, qColor(Brand::raisedColor));
      painter.save();
      // Intersecting keeps the grid's own clip; replacing it would let a half-scrolled cover spill
      // out of the strip.
      painter.setClipPath(shape, Qt::IntersectClip);
      CoverPicture::paintFilled(painter, drawn, picture);
      painter.restore();
    } else {
      if (pictures) {
        // The load may end after the view is gone, so the callback holds a pointer that turns null
        // with it.
        QPointer<CouchView> self(this);
        pictures->loadCover(game.art, pixels, this, [self] {
          if (self) self->update();
        });
      }
      // The poster the library grid shows for a game without a picture, the same colours here,
      // its corners already cut: at rest it is copied whole to the pixel, with no clip.
      const QImage& label = labelCover(game, art.size(), painter.device()->devicePixelRatioF());
      if (scale == 1) {
        painter.drawImage(drawn.topLeft().toPoint(), label);
      } else {
        // The label is cached at its resting size, so while the cover lifts one image is scaled
        // instead of a new one being painted for each step.
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(drawn, label);
        painter.restore();
      }
    }
    if (look.veil > 0) painter.fillPath(shape, qColor(Brand::canvasColor, look.veil));
    if (look.border > 0) {
      painter.setPen(QPen(cream(look.border), 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(shape);
    }
    if (look.ring) {
      painter.setPen(QPen(cream(), 3));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(drawn.adjusted(-5, -5, 5, 5), 14, 14);
    }
    // Measured from the resting cover: its foot does not move with the lift, so `captionDrop`
    // alone shifts the text.
    double captionY = art.bottom() + CouchGeometry::captionGap + look.captionDrop;
    const QFont& titleFont = look.focusedTitle ? focusedTitleFont : restingTitleFont;
    painter.setFont(titleFont);
    painter.setPen(look.focusedTitle ? cream() : qColor(TextLevel::tertiaryColor(highContrast)));
    QFontMetricsF metrics(titleFont);
    painter.drawText(QRectF(art.left(), captionY, art.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text(game.title), Qt::ElideRight, art.width()));
    if (const std::optional<CoverStatus::Line> status = CoverStatus::line(game, false)) {
      painter.setFont(statusFont);
      painter.setPen(qColor(CoverStatus::color(status->tone, highContrast)));
      painter.drawText(QRectF(art.left(), captionY + 22, art.width(), 20),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(statusFont).elidedText(text(status->text), Qt::ElideRight, art.width()));
    }
    CouchAccessibleItem item;
    item.kind = CouchAccessibleItem::Kind::button;
    item.name = text(game.title);
    item.value = text(CoverAccessibility::statusText(game));
    // Cut to the visible strip, so assistive tools are not given areas that lie under the other
    // bands; a cover with nothing left is not listed.
    item.rect = drawn.intersected(QRectF(0, top, g.width, visible));
    item.selected = isFocused;
    item.target = CouchAccessibleItem::Target::cover;
    item.gameID = game.id;
    if (!item.rect.isEmpty()) accessible_.push_back(std::move(item));
  }
  painter.restore();
}

// Gives the poster for a game without a picture, painted once per look and then taken from the
// cache. The cache owns the image and may drop it at a later insert, so the reference has to be
// used before the next call.
const QImage& CouchView::labelCover(const GameItem& game, QSizeF size, double ratio) {
  // Fetched even when the poster is cached, because its cacheKey() is part of the key: a new icon
  // image then leads to a new poster.
  const QImage icon = CoverPainter::labelIcon(game);
  // Whatever the label draws from: its title, its store line, its icon and its size.
  const QString key = QString::fromStdString(game.id) + '\n' + QString::fromStdString(game.title) +
                      '\n' + QString::number(game.store ? static_cast<int>(*game.store) : -1) + ' ' +
                      QString::number(static_cast<int>(game.origin)) + ' ' +
                      QString::number(icon.cacheKey()) + ' ' + QString::number(size.width()) + 'x' +
                      QString::number(size.height()) + '@' + QString::number(ratio);
  if (const QImage* kept = labelCovers_.object(key)) return *kept;
  auto* made = new QImage((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  made->setDevicePixelRatio(ratio);
  made->fill(Qt::transparent);
  QPainter onto(made);
  onto.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(QPointF(0, 0), size), 10, 10);
  // The radius of 10 must match the one of `shape` in paintGrid, or the veil and the border would
  // miss the poster's corners.
  onto.setClipPath(shape);
  CoverPainter::paintLabelArt(onto, QRectF(QPointF(0, 0), size), game, {}, icon);
  // Ended here so that no painter is still active on the image when the cache takes it over.
  onto.end();
  labelCovers_.insert(key, made);
  return *made;
}

// Fills the bottom band from both ends, the hints first, since where they stop decides how much
// room the chips on the left have.
void CouchView::paintHints(QPainter& painter, const CouchGeometry& g, const CouchContext& context) {
  const bool highContrast = Environment::of(this).highContrast();
  const double top = g.height - CouchGeometry::bottomBand;
  painter.fillRect(QRectF(0, top, g.width, 1), qColor(Color::hairline(false, highContrast)));
  // The hairline takes the first unit of the band's 64, leaving 63, so the middle lies 32.5 below
  // the top.
  const double middle = top + 1 + 63.0 / 2;
  CouchGlyphs glyphs = controller_->glyphs();
  std::vector<CouchHint> hints =
      CouchHints::of(context, glyphs, CouchHints::primaryLabel(context.primary),
                     controller_->choiceRowFocused());
  // Right to left from the trailing inset.
  double x = g.width - CouchGeometry::sidePadding;
  QFont label = couchFont(15, FontWeight::medium);
  QFontMetricsF metrics(label);
  double hintsLeft = x;
  // Walked backwards so that, laid from right to left, the hints still read in their given order.
  for (auto hint = hints.rbegin(); hint != hints.rend(); ++hint) {
    double textWidth = metrics.horizontalAdvance(text(hint->label));
    x -= textWidth;
    painter.setFont(label);
    painter.setPen(cream(0.9));
    painter.drawText(QRectF(x, top, textWidth, 64), Qt::AlignLeft | Qt::AlignVCenter, text(hint->label));
    QFont mono = couchFont(11, FontWeight::semibold, FontDesign::monospaced);
    double glyphWidth = std::max(22.0, QFontMetricsF(mono).horizontalAdvance(text(hint->glyph.name)) + 0.6 * 22);
    x -= 10 + glyphWidth;
    paintGlyph(painter, hint->glyph, {x, middle}, 22, false, highContrast);
    x -= Space::xl;
    hintsLeft = x;
  }
  // The controllers on the left, or the name of the input in use.
  double left = CouchGeometry::sidePadding;
  QFont chipFont = couchFont(14);
  QFontMetricsF chipMetrics(chipFont);
  if (!pads_.empty()) {
    auto widthOf = [&](bool full) {
      double total = 0;
      for (const ControllerInfo& pad : pads_) {
        total += chipMetrics.horizontalAdvance(text(full ? pad.labelWithBattery() : pad.tagWithBattery())) +
                 2 * Space::s + Space::xs;
      }
      return total;
    };
    // Long labels are used for all pads or for none. If the chips start at 48 and need 500, and
    // the hints begin at 700 with a gap of 24 to keep, 548 stays under 676 and the long labels
    // fit.
    bool full = left + widthOf(true) <= hintsLeft - Space::l;
    for (const ControllerInfo& pad : pads_) {
      QString chip = text(full ? pad.labelWithBattery() : pad.tagWithBattery());
      double w = chipMetrics.horizontalAdvance(chip) + 2 * Space::s;
      QRectF box(left, middle - 15, w, 30);
      painter.setPen(QPen(qColor(Color::hairline(true, highContrast)), 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
      bool low = pad.battery && pad.battery->isLow();
      painter.setPen(low ? qColor(Color::danger) : qColor(Brand::stoneColor));
      painter.setFont(chipFont);
      painter.drawText(box, Qt::AlignCenter, chip);
      left += w + Space::xs;
    }
  } else {
    // A fixed pad comes first, as in the controller's own `pad` callback, so both go by the same
    // input.
    std::optional<GamepadInfo> pad = in_.pad ? *in_.pad : in_.monitor->connected();
    painter.setFont(chipFont);
    painter.setPen(qColor(TextLevel::tertiaryColor(highContrast)));
    painter.drawText(QRectF(left, top, hintsLeft - left, 64), Qt::AlignLeft | Qt::AlignVCenter,
                     text(pad ? pad->name : localized("Keyboard")));
  }
}

void CouchView::paintLaunch(QPainter& painter, const GameItem& starting) {
  painter.fillRect(rect(), qColor(Brand::canvasColor, 0.45));
  // paintTo passes a game it found in the Starting state, so there is progress to show; for
  // another state the card would be drawn without it.
  const auto* progress = starting.state.as<GameState::Starting>();
  CouchPanels::paintLaunchCard(painter, QRectF(0, 0, width(), height() - CouchGeometry::bottomBand),
                               starting.title, progress ? &progress->progress : nullptr);
}

// Draws the open panel's card and records its hit rectangles. `context.panel` must hold a value,
// which paintTo checks. The lists were emptied there, so a branch that draws no card leaves no
// rows to click.
void CouchView::paintPanel(QPainter& painter, const CouchContext& context) {
  painter.fillRect(rect(), qColor(Brand::canvasColor, 0.55));
  const bool highContrast = Environment::of(this).highContrast();
  QRectF area(0, 0, width(), height() - CouchGeometry::bottomBand);
  const CouchPanel& panel = *context.panel;
  const ViewState& state = in_.state();
  if (const auto* menu = std::get_if<CouchPanel::Menu>(&panel.value)) {
    rowRects_ = CouchPanels::paintMenu(painter, area, menu->row, highContrast);
  } else if (const auto* quit = std::get_if<CouchPanel::Quit>(&panel.value)) {
    // Without a reason to name there is no card, just the veil.
    if (auto reason = in_.model ? in_.model->quitReason(state) : std::nullopt) {
      rowRects_ = CouchPanels::paintQuit(painter, area, *reason, quit->row, highContrast);
    }
  } else if (const auto* tv = std::get_if<CouchPanel::TV>(&panel.value)) {
    CouchPanels::TVCardParts parts = CouchPanels::paintTV(
        painter, area, displays_, controller_->couchDisplay(), pads_, controller_->tvRows(), tv->row,
        streamingHelpLine(), highContrast);
    rowRects_ = std::move(parts.rows);
    panelItems_ = std::move(parts.items);
    // An absent link becomes an empty rectangle, which contains no point, so mousePressEvent needs
    // no extra test.
    displaysSettings_ = parts.displaysSettings.value_or(QRectF());
    streamingHelp_ = parts.help;
  } else if (const auto* settings = std::get_if<CouchPanel::Settings>(&panel.value)) {
    const GameItem* game = state.game(settings->gameID);
    rowRects_ = CouchPanels::paintSettings(
        painter, area, game ? game->title : localized("Game Settings"),
        controller_->settingsRows(settings->gameID), settings->row,
        controller_->settingsRunning(settings->gameID), highContrast);
  } else if (const auto* run = std::get_if<CouchPanel::RunQuestion>(&panel.value)) {
    if (const GameItem* game = state.game(run->gameID)) {
      std::optional<double> played;
      // The question in the state can be about another game; its played time is used just when the
      // ids agree.
      if (state.runQuestion && state.runQuestion->gameID() == run->gameID) {
        played = state.runQuestion->played;
      }
      rowRects_ = CouchPanels::paintRunQuestion(painter, area, game->title, played, run->row, highContrast);
    }
  }
}

void CouchView::paintNotice(QPainter& painter, const std::string& notice) {
  const bool highContrast = Environment::of(this).highContrast();
  QFont noticeFont = couchFont(15, FontWeight::medium);
  // Padding of 20 on each side, and at most the view's width less 48. In a 1280 wide view a 300
  // wide notice gives a capsule 340 wide that starts at 470; a text too long for the limit is
  // elided.
  double w = std::min(width() - 48.0, QFontMetricsF(noticeFont).horizontalAdvance(text(notice)) + 40);
  QRectF capsule((width() - w) / 2, 84, w, 44);
  painter.setPen(QPen(qColor(Color::hairline(true, highContrast)), 1));
  painter.setBrush(qColor(Brand::raisedColor));
  painter.drawRoundedRect(capsule, 22, 22);
  painter.setPen(cream());
  painter.setFont(noticeFont);
  painter.drawText(capsule.adjusted(20, 0, -20, 0), Qt::AlignCenter,
                   QFontMetricsF(noticeFont).elidedText(text(notice), Qt::ElideRight, w - 40));
}

}  // namespace ombrel
