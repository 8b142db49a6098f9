/*
 * Builds the shelf: a horizontal row of game covers and tiles under a heading, with one selection
 * ring drawn above it. Data comes in through apply() as a shared snapshot; new data, selection,
 * search text, pointer moves and launch dimming request a rendering. render() sorts the games with
 * ShelfOrder, reuses covers by game id and calls layoutRow(), which places the row and then the
 * ring. Clicks, menus and accessible actions go out through callbacks, the model and the ui. The
 * intro flag is shared by all shelves: read at construction and cleared when a shelf shows.
 */
#include "ui/library/shelf.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/brand.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "model/view/all_games_caption.h"
#include "model/view/game_search.h"
#include "model/view/view_state.h"
#include "ui/kit/menu_actions.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/library/backdrop.h"
#include "ui/library/cover_badge.h"
#include "ui/library/game_context_menu.h"
#include "ui/library/library_context.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/week_of_play.h"
#include "ui/view_store.h"

namespace ombrel {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Shared by the whole process. A shelf copies it when constructed, so arm() has no effect on a
// shelf that already exists.
bool introPending = false;

QColor cream(double opacity) { return qColor(Brand::creamColor, opacity); }

// Left and right walk the shelf's selection through the window; a button would move the
// keyboard focus with them instead.
bool passesArrow(QKeyEvent* event) {
  const int key = event->key();
  if (key != Qt::Key_Left && key != Qt::Key_Right) return false;
  // Arrow keys from the keypad carry KeypadModifier, which is let through here. With Shift, Ctrl
  // or another modifier the key stays with the button.
  if (event->modifiers() & ~Qt::KeypadModifier) return false;
  // An ignored key event travels on to the parent widgets, which is how it gets to the shelf's
  // event filter on the scroll area.
  event->ignore();
  return true;
}

// Two lines at most: a longer label ends in "…" inside its room above the covers.
const TextStyle labelStyle{FontToken{11.5, FontWeight::medium, FontDesign::standard},
                           TextLevel::tertiary, std::nullopt, 2};

}  // namespace

namespace ShelfIntro {
bool pending() { return introPending; }
void setPending(bool pending) { introPending = pending; }
void arm() { introPending = true; }
}  // namespace ShelfIntro

// ShelfCover.

ShelfCover::ShelfCover(Inputs inputs, int position, bool intro, QWidget* parent)
    : KitButton(parent), inputs_(std::move(inputs)) {
  setFocusPolicy(Qt::StrongFocus);
  // Presses and the menu fall through the tile to the button; the tile keeps its own hover.
  tile_ = new Cover(inputs_.game, tileOptions(), this);
  // Backs off by Cover::margin from the corner of artRect(), so art drawn that far inside the tile
  // falls on the rectangle that the focus shape and the ring use.
  tile_->move(QPoint(static_cast<int>(sideRoom - Cover::margin),
                     static_cast<int>(riseRoom - Cover::margin)));
  tile_->resize(tile_->sizeHint());
  reveal_ = new RevealState(this, position, intro);
  connect(&reveal_->progress(), &MotionValue::valueChanged, this, [this] { followReveal(); });
  // The signal reports changes, so the starting state of the reveal is taken over by hand.
  followReveal();
  describe();
}

// Reads inputs_, so setInputs() has to store the new inputs before it asks for these options.
CoverOptions ShelfCover::tileOptions() const {
  CoverOptions options;
  options.selected = inputs_.selected;
  options.width = inputs_.width;
  options.pick = inputs_.pick;
  options.forceHover = false;
  // The shelf draws one ring that glides between covers.
  options.drawsOutline = false;
  options.glows = inputs_.glows;
  options.stepBack = inputs_.stepBack;
  return options;
}

// While the cover fades or slides in, the real tile is hidden and paintEvent() draws one picture
// of it, taken at the first step. At opacity 1 and offset 0 the picture is dropped and the tile
// shows again.
void ShelfCover::followReveal() {
  const bool revealing = reveal_->opacity() < 1 || reveal_->offset() != 0;
  if (revealing && revealPicture_.isNull()) revealPicture_ = tile_->grab();
  if (!revealing) revealPicture_ = QPixmap();
  tile_->setVisible(!revealing);
  update();
}

void ShelfCover::setInputs(Inputs inputs) {
  // render() hands inputs to every kept cover, so this test is what spares unchanged covers a
  // repaint.
  if (inputs == inputs_) return;
  // Compared before the move below overwrites the old width.
  const bool resized = inputs.width != inputs_.width;
  inputs_ = std::move(inputs);
  ++updates_;
  tile_->setGame(inputs_.game);
  tile_->setOptions(tileOptions());
  if (resized) tile_->resize(tile_->sizeHint());
  describe();
  if (resized) updateGeometry();
  update();
}

std::string ShelfCover::statusText() const {
  const auto line = inputs_.pick
                        ? AllGamesCaption::caption(inputs_.game, AllGamesCaption::Mode::support)
                        : AllGamesCaption::statusLine(inputs_.game);
  return line ? line->text : std::string();
}

// Joins the two parts with a comma: a status "Ready" on a favorite reads "Ready, In Favorites".
// Without a status the favorite text stands alone, and a plain game with no status gives an empty
// string.
std::string ShelfCover::accessibilityValue() const {
  const std::string status = statusText();
  if (!inputs_.favorite) return status;
  const std::string favorite = localized("In Favorites");
  return status.empty() ? favorite : status + ", " + favorite;
}

namespace {

// A cover is one element with its named actions beside the press.
class ShelfCoverAccessible final : public QAccessibleWidget {
 public:
  explicit ShelfCoverAccessible(ShelfCover* cover)
      : QAccessibleWidget(cover, QAccessible::Button) {}

  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() + cover()->accessibleActionNames();
  }
  void doAction(const QString& name) override {
    // Names the cover doesn't know, such as the built-in press, go to the base class.
    if (!cover()->runAccessibleAction(name)) QAccessibleWidget::doAction(name);
  }

 private:
  // The cast holds because the factory below creates this interface after a qobject_cast to
  // ShelfCover has succeeded.
  ShelfCover* cover() const { return static_cast<ShelfCover*>(object()); }
};

QAccessibleInterface* shelfCoverAccessible(const QString&, QObject* object) {
  if (auto* cover = qobject_cast<ShelfCover*>(object)) return new ShelfCoverAccessible(cover);
  // A null result tells Qt that this factory doesn't handle the object, so others can be tried.
  return nullptr;
}

// Each cover calls this through describe(); the static's initializer runs once, so the factory is
// registered a single time.
void installShelfCoverAccessible() {
  static const bool installed = [] {
    QAccessible::installFactory(shelfCoverAccessible);
    return true;
  }();
  (void)installed;
}

QString gameSettingsAction() { return qs(localized("Game Settings")); }
QString favoriteAction(bool favorite) {
  return qs(favorite ? localized("Unfavorite") : localized("Favorite"));
}

}  // namespace

QStringList ShelfCover::accessibleActionNames() const {
  QStringList names;
  if (const auto main = CoverAccessibility::mainAction(inputs_.game)) names << qs(main->name);
  names << gameSettingsAction() << favoriteAction(inputs_.favorite);
  return names;
}

// Matches on the localized name, so it has to build names in the same way as
// accessibleActionNames(). A known name returns true even when its callback is unset, and the base
// class is then not asked.
bool ShelfCover::runAccessibleAction(const QString& name) {
  const std::string& id = inputs_.game.id;
  if (const auto main = CoverAccessibility::mainAction(inputs_.game);
      main && name == qs(main->name)) {
    if (actions_.perform) actions_.perform(main->action, id);
    return true;
  }
  if (name == gameSettingsAction()) {
    if (actions_.gameSettings) actions_.gameSettings(id);
    return true;
  }
  // The name depends on the present state: a favorite answers to "Unfavorite" and no longer to
  // "Favorite".
  if (name == favoriteAction(inputs_.favorite)) {
    if (actions_.toggleFavorite) actions_.toggleFavorite(id);
    return true;
  }
  return false;
}

void ShelfCover::describe() {
  // The factory has to be in place before the setters below. They notify Qt's accessibility layer,
  // which may then create an interface for this cover and keep it.
  installShelfCoverAccessible();
  setAccessibleName(qs(inputs_.game.title));
  setAccessibleDescription(qs(accessibilityValue()));
  setCheckable(true);
  setChecked(inputs_.selected);
}

// The art is two wide by three high: a width of 100 gives a height of 150. The rooms around it
// belong to the button too, so pointer events there count for the cover.
QRectF ShelfCover::artRect() const {
  return {sideRoom, riseRoom, inputs_.width, inputs_.width * 1.5};
}

QSize ShelfCover::sizeHint() const {
  // Rounds up, so a fractional width doesn't cut the last pixel column or row.
  return {static_cast<int>(std::ceil(inputs_.width + 2 * sideRoom)),
          static_cast<int>(std::ceil(riseRoom + inputs_.width * 1.5 + captionHeight))};
}

KitShape ShelfCover::focusShape() const { return KitShape::rounded(artRect(), Radius::s); }

void ShelfCover::enterEvent(QEnterEvent* event) {
  KitButton::enterEvent(event);
  // The id goes along because the shelf keeps track of the pointed game by id, not by widget.
  emit pointerEntered(qs(inputs_.game.id));
}

void ShelfCover::leaveEvent(QEvent* event) {
  KitButton::leaveEvent(event);
  emit pointerLeft(qs(inputs_.game.id));
}

void ShelfCover::keyPressEvent(QKeyEvent* event) {
  // A plain Left or Right is already marked as ignored here; handing it to the button as well
  // would move the focus.
  if (!passesArrow(event)) KitButton::keyPressEvent(event);
}

void ShelfCover::contextMenuEvent(QContextMenuEvent* event) {
  emit menuRequested(qs(inputs_.game.id), event->globalPos());
  event->accept();
}

void ShelfCover::paintEvent(QPaintEvent*) {
  ++paints_;
  // Outside a reveal there is nothing to draw, since the child tile paints itself.
  if (revealPicture_.isNull()) return;
  QPainter painter(this);
  painter.setOpacity(reveal_->opacity());
  // The slide is rounded to whole pixels; the picture is drawn from the place where the hidden
  // tile sits, so the change back to the tile causes no jump.
  painter.drawPixmap(tile_->pos() + QPoint(0, static_cast<int>(std::lround(reveal_->offset()))),
                     revealPicture_);
}

// ShelfTile.

ShelfTile::ShelfTile(double width, std::string title, std::optional<std::string> detail,
                     std::optional<std::string> shortcut, std::optional<std::string> symbol,
                     QWidget* parent)
    : KitButton(parent),
      width_(width),
      title_(std::move(title)),
      detail_(std::move(detail)),
      shortcut_(std::move(shortcut)),
      symbol_(std::move(symbol)) {
  setFocusPolicy(Qt::StrongFocus);
  describe();
}

// With a detail the name reads like "All Games, 12 games"; without one it is the title alone.
void ShelfTile::describe() { setAccessibleName(qs(detail_ ? title_ + ", " + *detail_ : title_)); }

void ShelfTile::setDetail(std::optional<std::string> detail) {
  if (detail == detail_) return;
  detail_ = std::move(detail);
  describe();
  update();
}

void ShelfTile::setTileWidth(double width) {
  if (width == width_) return;
  width_ = width;
  updateGeometry();
  update();
}

// layoutRow() puts tiles at the top of the row but covers below the label line. This padding makes
// up the difference, so it must equal the label height whenever the row has labels.
void ShelfTile::setTopPadding(double padding) {
  if (padding == topPadding_) return;
  topPadding_ = padding;
  updateGeometry();
  update();
}

void ShelfTile::setPosition(int position, bool intro) {
  // The first call decides the place in the reveal. Later renderings pass new positions, but they
  // don't start the reveal again.
  if (!reveal_) reveal_ = new RevealState(this, position, intro);
}

QRectF ShelfTile::tileRect() const {
  return {0, ShelfCover::riseRoom + topPadding_, width_, width_ * 1.5};
}

QSize ShelfTile::sizeHint() const {
  // Ends a caption's height below the tile, as a cover does below its art, so both kinds reach the
  // same bottom edge.
  return {static_cast<int>(std::ceil(width_)),
          static_cast<int>(std::ceil(tileRect().bottom() + ShelfCover::captionHeight))};
}

void ShelfTile::keyPressEvent(QKeyEvent* event) {
  if (!passesArrow(event)) KitButton::keyPressEvent(event);
}

KitShape ShelfTile::focusShape() const { return KitShape::rounded(tileRect(), Radius::s); }

void ShelfTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (reveal_) {
    // Set before anything is drawn, so the background, border and words fade and slide as one.
    painter.setOpacity(reveal_->opacity());
    painter.translate(0, reveal_->offset());
  }
  const QRectF tile = tileRect();
  applyPress(
      painter, tile,
      pressLook(pressAmount(), pressDefaultScale, pressDefaultDim, environment().reduceMotion()));
  const double hover = hoverAmount();
  const bool contrast = environment().highContrast();
  QPainterPath shape;
  shape.addRoundedRect(tile, Radius::s, Radius::s);
  // The fill grows with the hover from 0.025 to 0.06; at half hover it is 0.0425.
  painter.fillPath(shape, cream(0.025 + (0.06 - 0.025) * hover));
  painter.fillPath(shape, qColor(Brand::canvasColor, 0.35));
  const double border = contrast ? 0.45 : 0.2 + 0.1 * hover;
  painter.setPen(QPen(cream(border), 1));
  // Half a pixel inwards, the one-pixel pen lies wholly inside the tile's edge.
  painter.drawPath(KitShape::rounded(tile, Radius::s).inset(0.5).path());

  const QColor ink = cream(contrast ? 1 : 0.85 + 0.15 * hover);
  const QFont titleFont = symbol_ ? qFont(TextStep::bodyDense.font(FontWeight::medium))
                                  : qFont(TextStep::headline.font());
  const QFont detailFont = qFont(TextStep::caption.font());
  const QFont shortcutFont = qFont(TextStep::mono.font());
  // Eight on each side, matching the offset at which the title is drawn.
  const double inner = tile.width() - 16;
  const QFontMetricsF titleMetrics(titleFont);
  // The height of 1000 is just generous room, so the title wraps by its width and the box returns
  // the height it really needs.
  const QRectF titleBox = titleMetrics.boundingRect(
      QRectF(0, 0, inner, 1000), Qt::AlignHCenter | Qt::TextWordWrap, qs(title_));
  // Adds up the height of the whole block first, so that it can be centred. Each part counted here
  // must advance y by the same amount when drawn below, or the block sits off centre.
  double height = titleBox.height();
  if (symbol_) height += IconSize::mark.size() + 2 + Space::xs;
  if (detail_) height += Space::xs + QFontMetricsF(detailFont).height();
  if (shortcut_) height += Space::xs + QFontMetricsF(shortcutFont).height();
  double y = tile.center().y() - height / 2;
  if (symbol_) {
    painter.setPen(ink);
    Symbols::draw(painter, *symbol_, QRectF(tile.left(), y, tile.width(), IconSize::mark.size()),
                  IconSize::mark);
    y += IconSize::mark.size() + 2 + Space::xs;
  }
  painter.setPen(ink);
  painter.setFont(titleFont);
  painter.drawText(QRectF(tile.left() + 8, y, inner, titleBox.height()),
                   Qt::AlignHCenter | Qt::TextWordWrap, qs(title_));
  y += titleBox.height();
  const QColor tertiary = qColor(TextLevel::tertiaryColor(contrast));
  if (detail_) {
    y += Space::xs;
    painter.setPen(tertiary);
    painter.setFont(detailFont);
    const double line = QFontMetricsF(detailFont).height();
    painter.drawText(QRectF(tile.left(), y, tile.width(), line), Qt::AlignHCenter, qs(*detail_));
    y += line;
  }
  if (shortcut_) {
    y += Space::xs;
    painter.setPen(tertiary);
    painter.setFont(shortcutFont);
    painter.drawText(QRectF(tile.left(), y, tile.width(), QFontMetricsF(shortcutFont).height()),
                     Qt::AlignHCenter, qs(*shortcut_));
  }
}

// ShelfAllGamesLink.

namespace {
const char* const linkWords[] = {"All Games", "Ctrl+2", "\u2192"};
}

ShelfAllGamesLink::ShelfAllGamesLink(QWidget* parent) : KitButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setText(qs(localized("All Games")));
  setAccessibleName(text());
  setToolTip(qs(localized("All your games and the catalog")));
}

// Uses the same fonts, words and gaps as paintEvent(); a change in one has to be made in the
// other, or the arrow is cut off or leaves an empty end.
QSize ShelfAllGamesLink::sizeHint() const {
  const QFontMetricsF body(qFont(TextStep::bodyDense.font()));
  const QFontMetricsF mono(qFont(TextStep::mono.font()));
  const double width = body.horizontalAdvance(text()) + mono.horizontalAdvance(qs(linkWords[1])) +
                       body.horizontalAdvance(qs(linkWords[2])) + 2 * Space::xs;
  return {static_cast<int>(std::ceil(width)), 28};
}

KitShape ShelfAllGamesLink::focusShape() const { return KitShape::rounded(QRectF(rect()), 4); }

void ShelfAllGamesLink::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  applyPress(
      painter, QRectF(rect()),
      pressLook(pressAmount(), pressDefaultScale, pressDefaultDim, environment().reduceMotion()));
  const QFont body = qFont(TextStep::bodyDense.font());
  const QFont mono = qFont(TextStep::mono.font());
  const QFontMetricsF bodyMetrics(body);
  // Centres the line by its ascent and descent. With a height of 28, an ascent of 12 and a descent
  // of 4 the baseline is 18, so the line spans 6 to 22.
  const double baseline = (height() + bodyMetrics.ascent() - bodyMetrics.descent()) / 2;
  const bool contrast = environment().highContrast();
  double x = 0;
  const QString words[] = {text(), qs(linkWords[1]), qs(linkWords[2])};
  for (int index = 0; index < 3; ++index) {
    // The middle word is the shortcut: it has the mono font and a fixed tertiary colour, while the
    // words beside it brighten with the hover.
    const QFont& font = index == 1 ? mono : body;
    painter.setFont(font);
    painter.setPen(index == 1 ? qColor(TextLevel::tertiaryColor(contrast))
                              : cream(contrast ? 1 : 0.85 + 0.15 * hoverAmount()));
    painter.drawText(QPointF(x, baseline), words[index]);
    x += QFontMetricsF(font).horizontalAdvance(words[index]) + Space::xs;
  }
}

// The content of the cover row; the shelf places its children.
class Shelf::Row : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return hint; }
  // Written by layoutRow(), which also resizes the row to it, because the scroll area doesn't size
  // its content.
  QSize hint;
};

// The one selection ring, drawn over the row so that it is not clipped at the row's top.
class Shelf::Ring : public QWidget {
 public:
  explicit Ring(QWidget* parent) : QWidget(parent) {
    // The ring's widget covers the entire shelf above the covers, so without this it would take
    // their clicks and hovers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
    motion_ = new QVariantAnimation(this);
    motion_->setDuration(static_cast<int>(Motion::select.duration * 1000));
    motion_->setEasingCurve(motionEasing());
    connect(motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      // Both the old and the new band are repainted; with the new one alone, the ring would leave
      // a trace where it was.
      const std::optional<QRectF> before = drawn_;
      drawn_ = value.toRectF();
      repaintAround(before);
      repaintAround(drawn_);
    });
  }

  // The ring lies over the covers: repainting only its own band keeps the others untouched.
  void repaintAround(const std::optional<QRectF>& frame) {
    // The margin of 8 takes in what is painted outside the frame, and toAlignedRect() rounds
    // outwards.
    if (frame) update(frame->adjusted(-8, -8, 8, 8).toAlignedRect());
  }

  // Chooses between four cases. No target removes the ring; an animated change glides from where
  // the ring is drawn now; with no glide running it jumps; during a glide the end point alone is
  // moved. A ring that wasn't drawn before appears in place, as there is nothing to glide from.
  void moveTo(std::optional<QRectF> target, bool animated) {
    // The clip counts as well: when the viewport changes under an unmoved ring, the ring must
    // still be repainted.
    if (target == target_ && (clip == paintedClip_)) return;
    target_ = target;
    paintedClip_ = clip;
    const std::optional<QRectF> before = drawn_;
    if (!target) {
      motion_->stop();
      drawn_.reset();
    } else if (animated && drawn_ && *drawn_ != *target) {
      motion_->stop();
      // Starts from the drawn frame, not from the former target, so a new selection in the middle
      // of a glide carries on without a jump.
      motion_->setStartValue(*drawn_);
      motion_->setEndValue(*target);
      motion_->start();
    } else if (motion_->state() != QAbstractAnimation::Running) {
      drawn_ = target;
    } else {
      // For example, a glide towards x 300 while the row scrolls by 40 now ends at 260, where the
      // cover has gone.
      motion_->setEndValue(*target);
    }
    repaintAround(before);
    repaintAround(drawn_);
  }
  const std::optional<QRectF>& target() const { return target_; }
  void setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    repaintAround(drawn_);
  }
  bool shown() const { return shown_; }
  // Only the row's visible stretch shows the ring.
  // Dimmed with the covers while the library steps back.
  void setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    repaintAround(drawn_);
  }
  double opacity() const { return opacity_; }
  QRectF clip;
  double scale = CoverLook::selectedScale;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!drawn_ || !shown_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(clip);
    painter.setOpacity(opacity_);
    CoverPainter::paintRing(painter, *drawn_, scale, Environment::of(this).highContrast());
  }

 private:
  QVariantAnimation* motion_;
  // Where the ring belongs. It differs from drawn_, the frame painted at the moment, while a glide
  // runs.
  std::optional<QRectF> target_;
  std::optional<QRectF> drawn_;
  QRectF paintedClip_;
  bool shown_ = true;
  double opacity_ = 1;
};

// Shelf.

Shelf::Shelf(LibraryContext& context, QWidget* parent)
    : QWidget(parent), context_(context), intro_(ShelfIntro::pending()) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);

  headingRow_ = new QHBoxLayout();
  auto* headingRow = headingRow_;
  headingRow->setSpacing(static_cast<int>(Space::s));
  heading_ =
      new SectionHeading(localized("Your Games"), SectionHeading::Level::page, std::nullopt, this);
  week_ = new PlayWeekButton(context_, this);
  link_ = new ShelfAllGamesLink(this);
  headingRow->addWidget(heading_, 0, Qt::AlignBottom);
  headingRow->addStretch(1);
  headingRow->addWidget(week_, 0, Qt::AlignBottom);
  headingRow->addSpacing(static_cast<int>(Space::xxs));
  headingRow->addWidget(link_, 0, Qt::AlignBottom);
  column->addLayout(headingRow);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // layoutRow() sets the row's size itself; a resizable widget would be stretched to the viewport
  // instead.
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  row_ = new Row();
  row_->setAutoFillBackground(false);
  scroll_->setWidget(row_);
  // The row lies on the window's canvas; the scroll area would fill it with the palette.
  row_->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll_);
  column->addStretch(1);
  placeHeading();
  // Two filters with two jobs: the viewport's resizes move the ring's clip, and the scroll area's
  // key presses are checked for arrows.
  scroll_->viewport()->installEventFilter(this);
  scroll_->installEventFilter(this);
  // The ring is a child of the shelf and doesn't scroll with the row, so it is placed again at
  // each scroll step, without a glide that would lag behind.
  connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { placeRing(false); });

  allGamesTile_ = new ShelfTile(coverWidth(), localized("All Games"), std::nullopt,
                                std::string("Ctrl+2"), std::nullopt, row_);
  addGameTile_ = new ShelfTile(coverWidth(), localized("Add a Game"), std::nullopt, std::nullopt,
                               std::string("plus"), row_);
  // Stays hidden until render() finds games beyond those on the shelf.
  allGamesTile_->hide();

  ring_ = new Ring(this);
  ring_->raise();

  introTimer_ = new QTimer(this);
  introTimer_->setSingleShot(true);
  introTimer_->setInterval(introMilliseconds);
  // After the intro the ring appears, and covers made from then on are created without a reveal.
  connect(introTimer_, &QTimer::timeout, this, [this] {
    intro_ = false;
    ring_->setShown(true);
  });
  ring_->setShown(!intro_);

  auto showAllGames = [this] {
    if (context_.ui) context_.ui->showAllGames();
  };
  connect(link_, &QAbstractButton::clicked, this, showAllGames);
  connect(allGamesTile_, &QAbstractButton::clicked, this, showAllGames);
  connect(addGameTile_, &QAbstractButton::clicked, this, [this] {
    if (context_.ui)
      context_.ui->show(
          LibraryUIState::Sheet{LibraryUIState::Sheet::AddGame{AddGameStart::chooser()}});
  });

  if (context_.ui) {
    AllGamesState& allGames = context_.ui->allGames();
    // The search text decides which games show, and the collections supply the favorites; both are
    // read afresh in render(). The stored handles keep the observation going as long as the shelf
    // lives.
    handles_.push_back(allGames.changes().observe([this](AllGamesState::Field field) {
      if (field == AllGamesState::Field::query || field == AllGamesState::Field::collections)
        rendering_.request();
    }));
  }
  if (context_.views) {
    connect(context_.views, &ViewStore::changed, this,
            [this](const std::shared_ptr<const ViewState>& snapshot) { apply(snapshot); });
    // The signal covers later snapshots, so the present one is applied by hand.
    apply(context_.views->current());
  } else {
    rendering_.request();
  }
}

Shelf::~Shelf() = default;

void Shelf::apply(const ViewState& state) {
  // Hold the store's snapshot rather than copying a library of rows.
  if (context_.views && &context_.views->view() == &state)
    apply(context_.views->current());
  else
    apply(std::make_shared<const ViewState>(state));
}

void Shelf::apply(std::shared_ptr<const ViewState> state) {
  // A null snapshot becomes an empty state, so state_ is valid once apply() has run.
  if (!state) state = std::make_shared<const ViewState>();
  stateHeld_ = std::move(state);
  // A plain pointer into stateHeld_; the two must change together, or state_ would point into a
  // released snapshot.
  state_ = stateHeld_.get();
  week_->apply(*state_);
  rendering_.request();
}

void Shelf::setSelectedID(std::optional<std::string> id) {
  if (id == selectedID_) return;
  selectedID_ = std::move(id);
  rendering_.request();
  // Scrolls by the covers as they are placed now, before the requested rendering. A game without a
  // cover yet causes no scroll.
  scrollToSelection();
}

void Shelf::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  week_->setCompact(compact);
  placeHeading();
  rendering_.request();
  // The heading's spacing has changed already, and that alone can alter the height.
  noteHeight();
}

void Shelf::placeHeading() {
  const int inset = static_cast<int>(Space::pageInsets(compact_).horizontal);
  headingRow_->setContentsMargins(inset, 0, inset, 0);
  layout()->setSpacing(static_cast<int>(compact_ ? Space::s : Space::m));
}

bool Shelf::labelled() const { return order_.picksLabel().has_value() || order_.favoriteCount > 0; }

std::set<std::string> Shelf::favorites() const {
  if (!context_.ui) return {};
  const auto& collections = context_.ui->allGames().collections();
  return collections ? collections->favoriteIDs() : std::set<std::string>{};
}

std::vector<GameItem> Shelf::shownGames() const {
  if (!state_) return {};
  // Without a search the list is returned whole. A search keeps the games that score above zero,
  // in their given order and not by score.
  if (!context_.ui || !context_.ui->allGames().isSearching()) return state_->games;
  const SearchQuery query(context_.ui->allGames().trimmedQuery());
  std::vector<GameItem> matching;
  for (const GameItem& game : state_->games)
    if (SearchFold::score(game.title, game.searchTerms, game.store, query) > 0)
      matching.push_back(game);
  return matching;
}

void Shelf::render() {
  const std::set<std::string> favoriteIDs = favorites();
  const bool searching = context_.ui && context_.ui->allGames().isSearching();
  // Without a search the state's list goes in directly, which spares the copy that shownGames()
  // would make.
  order_ = searching || !state_ ? ShelfOrder(shownGames(), favoriteIDs)
                                : ShelfOrder(state_->games, favoriteIDs);

  heading_->titleText()->setText(order_.title());
  // Setting the detail lays the heading out again, so only a new one is set.
  if (std::optional<std::string> detail = order_.detail();
      !headingSet_ || detail != headingDetail_) {
    heading_->setDetail(detail);
    headingDetail_ = std::move(detail);
    headingSet_ = true;
  }

  // Covers are kept by id; only the ones whose inputs change repaint.
  std::vector<std::pair<const GameItem*, bool>> shown;
  // This order is a contract with layoutRow(), which takes the covers by count: library first,
  // then picks.
  for (const GameItem& game : order_.library) shown.push_back({&game, false});
  for (const GameItem& game : order_.picks) shown.push_back({&game, true});
  std::map<std::string, ShelfCover*> kept;
  std::vector<ShelfCover*> rowCovers;
  // Made hidden, and shown once placed: shown at the row's start, a cover under the pointer
  // would take the enter from the one beneath.
  std::vector<ShelfCover*> made;
  int position = 0;
  for (const auto& [game, pick] : shown) {
    // A game listed twice gets one cover, at its first place; as the library comes first, it wins
    // over a pick.
    if (kept.contains(game->id)) continue;
    // The glow follows the pointer when it is over a cover and the selection otherwise. With A
    // selected and the pointer on B, B glows and A doesn't.
    ShelfCover::Inputs inputs{*game,
                              selectedID_ == game->id,
                              favoriteIDs.contains(game->id),
                              pick,
                              pointed_ ? *pointed_ == game->id : selectedID_ == game->id,
                              coverWidth(),
                              stepBack_};
    ShelfCover* cover = nullptr;
    if (auto found = covers_.find(game->id); found != covers_.end()) {
      cover = found->second;
      // Taking reused covers out leaves in covers_ just those whose games have gone; they are
      // collected as `gone` below.
      covers_.erase(found);
      cover->setInputs(std::move(inputs));
    } else {
      // Picks reveal after the All Games tile's place.
      const int revealAt = pick ? position + 1 : position;
      cover = new ShelfCover(std::move(inputs), revealAt, intro_, row_);
      // Copied for the lambda, because the game pointer refers into order_, which the next
      // rendering replaces.
      const std::string id = game->id;
      connect(cover, &QAbstractButton::clicked, this, [this, id] {
        // A selection callback replaces the model's own selection; the two are not both called.
        if (select_)
          select_(id);
        else if (context_.model)
          context_.model->select(id);
      });
      cover->setActions({
          .perform =
              [this](const PrimaryAction& action, const std::string& chosen) {
                if (context_.model) context_.model->perform(action, chosen);
              },
          .gameSettings =
              [this](const std::string& chosen) {
                if (context_.ui)
                  context_.ui->show(
                      LibraryUIState::Sheet{LibraryUIState::Sheet::GameSettings{chosen}});
              },
          .toggleFavorite =
              [this](const std::string& chosen) {
                if (!context_.ui) return;
                if (const auto& collections = context_.ui->allGames().collections())
                  collections->toggleFavorite(chosen);
              },
      });
      connect(cover, &ShelfCover::pointerEntered, this, [this, cover](const QString& entered) {
        pointed_ = entered.toStdString();
        if (context_.ui) previewsBackdrop(*context_.ui, *pointed_, true, cover);
        rendering_.request();
      });
      connect(cover, &ShelfCover::menuRequested, this,
              [this](const QString& gameID, const QPoint& at) {
                openContextMenu(gameID.toStdString(), at);
              });
      connect(cover, &ShelfCover::pointerLeft, this, [this, cover](const QString& left) {
        if (context_.ui) previewsBackdrop(*context_.ui, left.toStdString(), false, cover);
        // A leave that comes after the next cover's enter leaves that cover pointed.
        if (pointed_ && *pointed_ == left.toStdString()) {
          pointed_.reset();
          rendering_.request();
        }
      });
      made.push_back(cover);
    }
    kept[game->id] = cover;
    rowCovers.push_back(cover);
    ++position;
  }
  // The containers are whole before any cover is hidden or shown: Qt sends leave and enter
  // from inside hide() and show(), and their handlers read them.
  const std::map<std::string, ShelfCover*> gone = std::exchange(covers_, std::move(kept));
  rowCovers_ = std::move(rowCovers);

  std::vector<std::string> ids = order_.ids();
  if (ids != lastIDs_) {
    // A game that left the shelf can't stay pointed, or the glow would be kept from the selection.
    if (pointed_ && std::find(ids.begin(), ids.end(), *pointed_) == ids.end()) pointed_.reset();
    lastIDs_ = std::move(ids);
  }

  allGamesTile_->setDetail(localized("%@ games", {}, {std::to_string(order_.total)}));
  // Continues the numbering used for the covers. With 5 library games and 3 picks, the covers take
  // 0 to 4, this tile 5, the picks 6 to 8 and the last tile 9.
  allGamesTile_->setPosition(static_cast<int>(order_.library.size()), intro_);
  addGameTile_->setPosition(static_cast<int>(order_.library.size() + order_.picks.size() + 1),
                            intro_);
  const double tilePadding = labelled() ? labelHeight : 0;
  for (ShelfTile* tile : {allGamesTile_, addGameTile_}) {
    tile->setTileWidth(coverWidth());
    tile->setTopPadding(tilePadding);
  }
  layoutRow();

  for (const auto& [id, cover] : gone) {
    // A cover that goes away counts as the pointer leaving it.
    if (context_.ui) coverGone(*context_.ui, id);
    cover->hide();
    // Deleted later rather than here, since one of the cover's own event handlers may still be on
    // the call stack.
    cover->deleteLater();
  }
  for (ShelfCover* cover : made) cover->show();
  allGamesTile_->setVisible(order_.more >= 1);
}

// Walks x from left to right, where x is the left edge of the next art. With an inset of 24,
// covers 100 wide and a gap of 16, arts start at 24, 140 and 256. Widgets are placed first, and
// hidden or shown afterwards.
void Shelf::layoutRow() {
  const double inset = Space::pageInsets(compact_).horizontal;
  const double top = Space::s;
  const double bottom = compact_ ? Space::l : Space::xl;
  const bool withLabels = labelled();
  const double coverTop = top + (withLabels ? labelHeight : 0);

  // Labels are kept while their texts and places stay.
  std::vector<std::pair<std::string, QRect>> wanted;
  auto addLabel = [&](const std::string& text, double x) {
    wanted.push_back(
        {text,
         QRectF(x, top + ShelfCover::riseRoom, coverWidth() * 3, labelHeight).toAlignedRect()});
  };

  double x = inset;
  const double gap = Space::m;
  std::size_t index = 0;
  auto placeCovers = [&](std::size_t count) {
    // The second test guards the list's end: skipped duplicates can make rowCovers_ shorter than
    // the counts in order_.
    for (std::size_t placed = 0; placed < count && index < rowCovers_.size(); ++placed, ++index) {
      ShelfCover* cover = rowCovers_[index];
      const QSize size = cover->sizeHint();
      // The button reaches half a gap beyond its art on each side.
      cover->setGeometry(QRect(
          QPoint(static_cast<int>(x - ShelfCover::sideRoom), static_cast<int>(coverTop)), size));
      x += cover->artRect().width() + gap;
    }
  };
  // Works by counts alone, so it relies on the favorites standing at the front of the library
  // list.
  const std::size_t favorites = order_.favoriteCount;
  const std::size_t others = order_.library.size() - favorites;
  if (favorites > 0) {
    addLabel(localized("Favorites"), x);
    placeCovers(favorites);
    if (others > 0) x += Space::xs;
  }
  if (others > 0) {
    if (withLabels) addLabel("", x);
    placeCovers(others);
  }
  // Computed from the cover's measures rather than from placed widgets, so a row without covers
  // keeps its height.
  double height = coverTop + ShelfCover::riseRoom + coverWidth() * 1.5 + ShelfCover::captionHeight;
  auto placeTile = [&](ShelfTile* tile) {
    const QSize size = tile->sizeHint();
    tile->setGeometry(QRect(QPoint(static_cast<int>(x), static_cast<int>(top)), size));
    x += size.width() + gap;
  };
  if (order_.more >= 1) placeTile(allGamesTile_);
  if (!order_.picks.empty()) {
    if (!order_.library.empty()) addLabel(order_.picksTitle(order_.picks), x);
    placeCovers(order_.picks.size());
  }
  placeTile(addGameTile_);
  // x stands one gap past the last tile; that gap is exchanged for the page inset. A tile ending
  // at 500 with a gap of 16 and an inset of 24 gives a row width of 524.
  x = x - gap + inset;
  // As with the covers, the labels that go leave the list before any label is hidden or shown.
  std::vector<TextBlock*> goneLabels;
  while (labels_.size() > wanted.size()) {
    goneLabels.push_back(labels_.back());
    labels_.pop_back();
  }
  for (std::size_t at = 0; at < wanted.size(); ++at) {
    if (at == labels_.size()) labels_.push_back(new TextBlock({}, labelStyle, row_));
    // A label over the last covers stops where the row does.
    QRect frame = wanted[at].second;
    // QRect's right edge is inclusive, hence the -1: in a row 524 wide a label ends at 523 at the
    // latest.
    frame.setRight(std::min(frame.right(), static_cast<int>(std::ceil(x)) - 1));
    labels_[at]->setText(wanted[at].first);
    labels_[at]->setGeometry(frame);
  }
  row_->hint = QSize(static_cast<int>(std::ceil(x)), static_cast<int>(std::ceil(height + bottom)));
  row_->resize(row_->hint);
  scroll_->setFixedHeight(row_->hint.height());
  for (TextBlock* label : goneLabels) {
    label->hide();
    label->deleteLater();
  }
  // Iterates over a copy, because show() can send events whose handlers may change labels_ during
  // the loop.
  const std::vector<TextBlock*> shownLabels = labels_;
  for (TextBlock* label : shownLabels) label->show();
  // Comes after the covers have their geometry, since the ring's target is read from it.
  placeRing(true);
  noteHeight();
}

std::optional<QRectF> Shelf::ringRect() const { return ring_->target(); }

bool Shelf::ringShown() const { return ring_->shown() && ring_->target().has_value(); }

// Finds the ring's frame from the selected cover's present place, scroll offset included. With no
// selection, or a selected game that has no cover here, the target is empty and the ring goes
// away.
void Shelf::placeRing(bool animated) {
  // Covering the shelf exactly makes the ring's coordinates the shelf's own, so mapped frames need
  // no further shift.
  ring_->setGeometry(rect());
  ring_->raise();
  const QRect viewport(scroll_->viewport()->mapTo(this, QPoint(0, 0)), scroll_->viewport()->size());
  // Above the row the ring may reach into the heading's margin; sideways it stops at the row.
  ring_->clip = QRectF(viewport.left(), 0, viewport.width(), height());
  const bool reduceMotion = Environment::of(this).reduceMotion();
  ring_->scale = reduceMotion ? 1 : CoverLook::selectedScale;
  ring_->setOpacity(stepBack_ ? LaunchStepBack::dim : 1);
  std::optional<QRectF> target;
  if (selectedID_)
    if (ShelfCover* selected = cover(*selectedID_)) {
      const QRectF art = selected->artRect().translated(selected->mapTo(this, QPoint(0, 0)));
      target = CoverLook::risenBounds(art, reduceMotion);
    }
  // A hidden shelf moves its ring at once, so no glide is left running when it appears.
  ring_->moveTo(target, animated && !reduceMotion && isVisible());
}

double Shelf::ringOpacity() const { return ring_->opacity(); }

void Shelf::setStepBack(bool stepBack) {
  if (stepBack == stepBack_) return;
  stepBack_ = stepBack;
  // One rendering dims both parts: the covers through their inputs, and the ring through
  // placeRing() at the end of the layout.
  rendering_.request();
}

// lastHeight_ is negative until the first measurement, which is stored without a signal; after
// that, a different height is announced.
void Shelf::noteHeight() {
  const int height = sizeHint().height();
  if (height == lastHeight_) return;
  const bool first = lastHeight_ < 0;
  lastHeight_ = height;
  if (!first) emit heightChanged();
}

bool Shelf::arrowKey(QKeyEvent* event) {
  const int key = event->key();
  if (key != Qt::Key_Left && key != Qt::Key_Right) return false;
  if (event->modifiers() & ~Qt::KeypadModifier) return false;
  // The handler decides whether the key was used. Without a handler the key counts as unused and
  // goes on.
  return arrowKeys_ && arrowKeys_(key);
}

void Shelf::keyPressEvent(QKeyEvent* event) {
  if (arrowKey(event)) return event->accept();
  QWidget::keyPressEvent(event);
}

bool Shelf::openContextMenu(const std::string& gameID, const QPoint& globalPosition) {
  ShelfCover* shown = cover(gameID);
  // Needs a cover on the shelf and a state, and returns false without opening a menu otherwise.
  if (!shown || !state_) return false;
  const GameItem* game = state_->game(gameID);
  // The state may not know the id, in which case the copy held by the cover serves.
  if (!game) game = &shown->inputs().game;
  const std::set<std::string> favoriteIDs = favorites();
  if (menu_) menu_->close();
  GameContextMenu::Calls calls =
      GameContextMenu::windowCalls(context_, MenuActions::shared(context_.model));
  menu_ = GameContextMenu::make(*game, *state_, favoriteIDs.contains(gameID), std::move(calls),
                                this);
  // popup() rather than exec(): no nested event loop while the menu shows.
  menu_->popup(globalPosition);
  return true;
}

// Moves the row by the least that brings the cover into view. With a view 800 wide at 0 and a
// cover ending at 899, the target is 899 - 800 + 1 = 100; a cover starting left of the view sets
// the target to its left edge.
void Shelf::scrollToSelection() {
  if (!selectedID_) return;
  ShelfCover* selected = cover(*selectedID_);
  if (!selected) return;
  QScrollBar* bar = scroll_->horizontalScrollBar();
  const int left = selected->geometry().left();
  const int right = selected->geometry().right();
  const int view = scroll_->viewport()->width();
  int target = bar->value();
  if (left < target)
    target = left;
  else if (right > target + view)
    target = right - view + 1;
  if (target == bar->value()) return;
  // A hidden shelf, or one with reduced motion, jumps to the target instead of gliding.
  if (Environment::of(this).reduceMotion() || !isVisible()) {
    bar->setValue(target);
    return;
  }
  if (!scrollMotion_) {
    scrollMotion_ = new QVariantAnimation(this);
    scrollMotion_->setDuration(static_cast<int>(Motion::select.duration * 1000));
    scrollMotion_->setEasingCurve(motionEasing());
    connect(scrollMotion_, &QVariantAnimation::valueChanged, this,
            [bar](const QVariant& value) { bar->setValue(value.toInt()); });
  }
  scrollMotion_->stop();
  // Starts from the bar's present value, so a selection change during a scroll continues from
  // there.
  scrollMotion_->setStartValue(bar->value());
  scrollMotion_->setEndValue(target);
  scrollMotion_->start();
}

std::vector<ShelfCover*> Shelf::covers() const { return rowCovers_; }

// Returns null for a game without a cover; callers have to check.
ShelfCover* Shelf::cover(const std::string& gameID) const {
  const auto found = covers_.find(gameID);
  return found == covers_.end() ? nullptr : found->second;
}

std::vector<std::string> Shelf::labels() const {
  std::vector<std::string> texts;
  for (const TextBlock* label : labels_) texts.push_back(label->text());
  return texts;
}

void Shelf::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeRing(false);
}

void Shelf::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The intro plays once: the next shelf shows at once.
  ShelfIntro::setPending(false);
  // The countdown starts at the first showing, not at construction, so a shelf built early still
  // plays its intro. The timer test keeps a second show event from starting it over.
  if (intro_ && !introTimer_->isActive()) {
    ring_->setShown(false);
    introTimer_->start();
  }
  placeRing(false);
}

void Shelf::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Hiding in the middle of the intro ends it; otherwise the stopped timer would leave the ring
  // hidden for good.
  if (introTimer_->isActive()) {
    introTimer_->stop();
    intro_ = false;
    ring_->setShown(true);
  }
}

bool Shelf::eventFilter(QObject* watched, QEvent* event) {
  // The viewport can change size without the shelf doing so, and the ring's clip depends on it.
  // The event itself is passed on.
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize) placeRing(false);
  // A focused cover or tile passes the arrows up; the scroll area would scroll with them.
  if (watched == scroll_ && event->type() == QEvent::KeyPress &&
      arrowKey(static_cast<QKeyEvent*>(event))) {
    event->accept();
    // Returning true stops the event here, so the scroll area doesn't handle it too. An arrow that
    // the handler declines still gets its usual treatment.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ombrel
