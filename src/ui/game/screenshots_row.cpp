/*
 * Draws a game's screenshots as a strip of hoverable tiles beside a title and a count, with a
 * scrolling grid of the listed ones behind a link. State enters through the row's apply, which
 * compares the new list with the one held, rebuilds the strip on a change and picks the animation:
 * entering, leaving, a rolling count or a snapshot fading over the new tiles. A click carries the
 * tile's position in that list, so list and tiles must change together. Clicks in the grid close
 * its popup first, then join the strip's path to the viewer.
 */
#include "ui/game/screenshots_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/localizer.h"
#include "ui/game/screenshot_copy.h"
#include "ui/kit/link_button.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/presence_fade.h"
#include "ui/kit/rolling_text_block.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Room around a tile's picture for its lift above and its shadow below.
constexpr double liftRoom = 4;
// The shadow's outermost ring reaches 3 points beyond the picture and is drawn 3 points lower, so
// it needs exactly 6 points below and 3 at the sides. Reducing either constant would clip it at
// the widget's edge.
constexpr double shadowRoom = 6;
constexpr double sideRoom = 3;

SteamScreenshot fromFacts(const GamePageScreenshot& shot) {
  return SteamScreenshot{.url = shot.url, .thumbnail = shot.thumbnail, .date = shot.date};
}

// Lets two lists be compared by their files and order alone, so a changed date or thumbnail does
// not count as a moved list.
std::vector<std::filesystem::path> urls(const std::vector<SteamScreenshot>& shots) {
  std::vector<std::filesystem::path> made;
  made.reserve(shots.size());
  for (const SteamScreenshot& shot : shots) made.push_back(shot.url);
  return made;
}

TextStyle countStyle(bool highContrast) {
  TextStyle style{FontToken{12, FontWeight::regular}, TextLevel::tertiary,
                  TextLevel::tertiaryColor(highContrast)};
  // Digits of equal width keep the number from shifting sideways as it changes.
  style.monospacedDigits = true;
  return style;
}

}  // namespace

ScreenshotTile::ScreenshotTile(SteamScreenshot shot, ScreenshotImages::Quality quality,
                               QSizeF size, QWidget* parent,
                               std::shared_ptr<ScreenshotImages> images)
    : KitButton(parent),
      size_(size),
      picture_(new ScreenshotImage(std::move(shot),
                                   {.quality = quality,
                                    .fit = false,
                                    .placeholder = std::nullopt,
                                    .backdrop = Brand::raisedColor,
                                    .radius = Radius::s},
                                   this, std::move(images))) {
  setObjectName("screenshotTile");
  // The date is read back from the picture because the shot was moved into it in the initializer
  // list; the parameter must not be used here.
  const std::string taken = ScreenshotCopy::taken(picture_->shot().date);
  setAccessibleName(qs(taken));
  // Qt shows a tooltip that looks like markup as rich text, so the text is escaped.
  setToolTip(qs(taken).toHtmlEscaped());
  setFixedSize(sizeHint());
  connect(&hoverMotion(), &MotionValue::valueChanged, this, [this] { place(); });
  connect(&pressMotion(), &MotionValue::valueChanged, this, [this] { place(); });
  place();
}

// Hover wins over high contrast: a lit tile gets 0.55 in both modes, and only an unlit one
// differs, 0.40 against 0.14.
double ScreenshotTile::rimOpacity(bool lit, bool highContrast) {
  if (lit) return 0.55;
  return highContrast ? 0.40 : 0.14;
}

// Rounds up, so a fractional picture size never loses part of its room. A picture 100.5 wide gives
// 106.5 with both sides, hence a cell 107 wide.
QSize ScreenshotTile::cellSize(QSizeF size) {
  return {static_cast<int>(std::ceil(size.width() + 2 * sideRoom)),
          static_cast<int>(std::ceil(size.height() + liftRoom + shadowRoom))};
}

// The picture's box inside the cell at this moment of the animations. Hover moves it up without
// resizing it; a press shrinks it about its own centre, from full size at amount 0 to
// Lift::pressScale at 1. The image, the shadow and the focus ring all take their geometry from
// here, so they stay together.
QRectF ScreenshotTile::content() const {
  const double lift = Lift::hover * hoverAmount();
  const double scale = 1 - (1 - Lift::pressScale) * pressAmount();
  const QSizeF drawn(size_.width() * scale, size_.height() * scale);
  return {sideRoom + (size_.width() - drawn.width()) / 2,
          liftRoom - lift + (size_.height() - drawn.height()) / 2, drawn.width(), drawn.height()};
}

// Brings the child picture in line with the current hover and press amounts. It runs on each
// change of either motion and on resize. The box is rounded outwards to whole pixels, since a
// child widget cannot sit at a fraction. The final update repaints the shadow, which this widget
// paints itself.
void ScreenshotTile::place() {
  const QRectF box = content();
  picture_->setGeometry(box.toAlignedRect());
  picture_->setOpacity(1 - (1 - Lift::pressDim) * pressAmount());
  const bool highContrast = state().highContrast;
  picture_->setRim(qColor(Brand::creamColor, rimOpacity(state().hover, highContrast)));
  update();
}

void ScreenshotTile::resizeEvent(QResizeEvent* event) {
  KitButton::resizeEvent(event);
  place();
}

KitShape ScreenshotTile::focusShape() const { return KitShape::rounded(content(), Radius::s); }

void ScreenshotTile::paintEvent(QPaintEvent*) {
  // The shadow, behind the picture that draws itself over it.
  const double shown = hoverAmount();
  if (shown <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = content().translated(0, 3);
  // Six stacked translucent shapes, largest first, imitate a blur: the outer edge gets one layer
  // and the middle gets six. At full hover each has alpha 0.35 * 255 / 6 = 14.875, cut to 14. The
  // corner radius grows with the ring, so the outlines stay parallel.
  for (int ring = 6; ring >= 1; --ring) {
    QPainterPath path;
    path.addRoundedRect(box.adjusted(-ring / 2.0, -ring / 2.0, ring / 2.0, ring / 2.0),
                        Radius::s + ring / 2.0, Radius::s + ring / 2.0);
    painter.fillPath(path, QColor(0, 0, 0, static_cast<int>(0.35 * shown * 255 / 6)));
  }
}

// Height of the visible part of the grid, capped at maxRows. The division rounds up: with three
// columns, 7 shots take (7 + 2) / 3 = 3 rows. An empty list counts as one row, which also keeps
// the unsigned rows - 1 from wrapping round. The last 8 points are the 4 above and 4 below the
// cells.
double ScreenshotGrid::height(std::size_t count) {
  const std::size_t rows =
      count == 0 ? 1 : std::min<std::size_t>((count + columns - 1) / columns, maxRows);
  return static_cast<double>(rows) * tileHeight + static_cast<double>(rows - 1) * spacing + 8;
}

// Fixes the geometry from the list's size first and builds tiles last. The list is moved into
// shots_ only after the final read of its size, and buildShown needs cell_, columnPitch_, the
// scroller, the callback, the image cache and tiles_ all in place before its first run.
ScreenshotGrid::ScreenshotGrid(std::vector<SteamScreenshot> shots, std::int64_t total,
                               std::function<void(int)> open, QWidget* parent,
                               std::shared_ptr<ScreenshotImages> images)
    : PopoverPanel(gridWidth, parent) {
  setObjectName("screenshotGrid");
  const bool highContrast = parent && Environment::of(parent).highContrast();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(static_cast<int>(Space::s));
  auto* header = new QHBoxLayout;
  header->setSpacing(static_cast<int>(Space::xs));
  TextStyle headline{TextStep::headline.font(), TextLevel::primary, Brand::creamColor};
  headline.heading = true;
  header->addWidget(new TextBlock(localized("Screenshots"), headline, this), 0, Qt::AlignBaseline);
  total_ = new TextBlock(std::to_string(total), countStyle(highContrast), this);
  total_->setObjectName("screenshotTotal");
  header->addWidget(total_, 0, Qt::AlignBaseline);
  header->addStretch(1);
  column->addLayout(header);

  // The tiles are placed by hand rather than by a layout, so the rows not yet built still
  // take their room and the scroll range is the whole list's from the start.
  body_ = new QWidget;
  body_->setObjectName("screenshotGridCells");
  // Counts the rows of the whole list, not capped by maxRows, because it sizes the scrolled body
  // rather than the part in view.
  const int rows = static_cast<int>((shots.size() + columns - 1) / columns);
  cell_ = ScreenshotTile::cellSize({tileWidth, tileHeight});
  // The tiles' own side room makes up the rest of the 8 points between columns.
  const int gap = static_cast<int>(spacing - 2 * sideRoom);
  columnPitch_ = cell_.width() + gap;
  const int cellsWidth = columns * cell_.width() + (columns - 1) * gap;
  // The 4 points at the top are repeated in the tile positions, in buildShown and in reveal;
  // change them together. As a minimum size this holds the scroll range even though the scroll
  // area may resize the body.
  body_->setMinimumSize(cellsWidth, 4 + rows * cell_.height() + 4);
  scroller_ = new QScrollArea(this);
  scroller_->setObjectName("screenshotGridScroller");
  scroller_->setFrameShape(QFrame::NoFrame);
  scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller_->setWidgetResizable(true);
  scroller_->viewport()->setAutoFillBackground(false);
  scroller_->setWidget(body_);
  // Set after: the scroll area fills its widget's background.
  body_->setAutoFillBackground(false);
  // Each tile keeps room around its picture for the lift and the shadow, so a row takes the
  // tile's own height plus that room, which the grid's spacing of 8 points absorbs.
  const double room = liftRoom + shadowRoom - spacing;
  scroller_->setFixedHeight(static_cast<int>(std::ceil(height(shots.size()) +
                                                       std::min<std::size_t>(
                                                           (shots.size() + columns - 1) / columns,
                                                           maxRows) * room)));
  column->addWidget(scroller_);
  // The columns start at the padding, the tiles' side room in it, and the scroll bar lies in
  // the trailing padding rather than over the third column.
  const int bar = scroller_->verticalScrollBar()->sizeHint().width();
  const int leading = 18 - static_cast<int>(sideRoom);
  // Replaces the even padding set at the top, now that the scroll bar's width is known. The right
  // margin is what remains of the panel after the left margin, the cells and the bar, and stops at
  // 0 when nothing remains.
  column->setContentsMargins(leading, 18, std::max(0, gridWidth - leading - cellsWidth - bar), 18);
  shots_ = std::move(shots);
  open_ = std::move(open);
  images_ = std::move(images);
  // One slot per screenshot, null until its tile is built, so a slot's index is also the
  // screenshot's position in the list.
  tiles_.assign(shots_.size(), nullptr);
  connect(scroller_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildShown(); });
  buildShown();
  // The total can exceed the list handed over; the footnote then says how many of the newest are
  // here.
  if (static_cast<std::int64_t>(shots_.size()) < total) {
    footnote_ = new TextBlock(ScreenshotCopy::newest(static_cast<std::int64_t>(shots_.size())),
                              countStyle(highContrast), this);
    footnote_->setObjectName("screenshotFootnote");
    column->addWidget(footnote_);
  }
}

// Creates the missing tiles for the rows near the view and keeps those already built, so scrolling
// back costs nothing and repeated calls are harmless. It runs once at construction, on each scroll
// and from reveal.
void ScreenshotGrid::buildShown() {
  if (tiles_.empty() || cell_.height() <= 0) return;
  // The rows in view and the one after, so a scroll step never shows an empty row.
  const int top = scroller_->verticalScrollBar()->value();
  const int shown = std::max(scroller_->height(), static_cast<int>(height(tiles_.size())));
  const int first = std::max(0, (top - 4) / cell_.height());
  // With cells 100 high and 300 in view, a scroll position of 250 gives first = 246 / 100 = 2 and
  // last = 546 / 100 + 1 = 6, where row 5 is the last one partly seen.
  const int last = (top + shown - 4) / cell_.height() + 1;
  ScreenshotTile* before = nullptr;
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    const int row = static_cast<int>(i) / columns;
    if (!tiles_[i] && row >= first && row <= last) {
      auto* tile = new ScreenshotTile(shots_[i], ScreenshotImages::Quality::grid,
                                      {tileWidth, tileHeight}, body_, images_);
      const int position = static_cast<int>(i);
      connect(tile, &QAbstractButton::clicked, this, [open = open_, position] {
        if (open) open(position);
      });
      tile->setGeometry(QRect(QPoint((position % columns) * columnPitch_, 4 + row * cell_.height()),
                              cell_));
      // A child created after its parent is already on screen stays hidden until shown explicitly,
      // which is the case for tiles built while scrolling.
      tile->show();
      tiles_[i] = tile;
      // Tab walks the tiles in their order, whenever each was built.
      if (before) setTabOrder(before, tile);
    }
    // Moves past existing tiles too, so a tile built later is linked behind its nearest built
    // predecessor and not behind the last one created.
    if (tiles_[i]) before = tiles_[i];
  }
}

std::size_t ScreenshotGrid::builtTiles() const {
  return static_cast<std::size_t>(
      std::count_if(tiles_.begin(), tiles_.end(), [](ScreenshotTile* tile) { return tile; }));
}

// Scrolls the row into view with up to a cell's height of margin around its middle, then builds
// directly, because the scroll bar sends no signal when its value does not change. An index
// outside the list gives null.
ScreenshotTile* ScreenshotGrid::reveal(int index) {
  if (index < 0 || index >= static_cast<int>(tiles_.size())) return nullptr;
  const int row = index / columns;
  scroller_->ensureVisible(0, 4 + row * cell_.height() + cell_.height() / 2, 0, cell_.height());
  buildShown();
  return tiles_[static_cast<std::size_t>(index)];
}

std::vector<SteamScreenshot> ScreenshotsRow::shots(const GameItem& game,
                                                   const GamePageFacts* facts) {
  // Facts loaded for another game are refused by id, so the strip does not show a previous page's
  // pictures. A game that is starting also counts as having none.
  if (!facts || facts->gameID != game.id || game.store != Store::steam ||
      game.state.as<GameState::Starting>())
    return {};
  std::vector<SteamScreenshot> shots;
  shots.reserve(facts->screenshots.size());
  for (const GamePageScreenshot& shot : facts->screenshots) shots.push_back(fromFacts(shot));
  return shots;
}

bool ScreenshotsRow::hasShots(const GameItem& game, const GamePageFacts* facts) {
  return !shots(game, facts).empty();
}

// Keeps the total from falling below what is listed: a recorded count of 0 with 5 shots listed
// gives 5, and null facts give the listed number.
std::int64_t ScreenshotsRow::total(const GamePageFacts* facts, std::size_t listed) {
  return std::max<std::int64_t>(facts ? facts->screenshotCount : 0,
                                static_cast<std::int64_t>(listed));
}

// The tiles as they were before the list changed, fading out over the new ones.
class ScreenshotsRow::ListLayer final : public QWidget {
 public:
  explicit ListLayer(ScreenshotsRow* row) : QWidget(row), row_(row) {
    // The snapshot lies over the new tiles while it fades, so clicks have to pass through to them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }
  void hold(QPixmap picture, QPoint at) {
    picture_ = std::move(picture);
    at_ = at;
    setGeometry(row_->rect());
    show();
    raise();
  }
  void clear() {
    picture_ = QPixmap();
    hide();
  }
  bool holding() const { return !picture_.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.setOpacity(std::clamp(row_->listFade().value(), 0.0, 1.0));
    painter.drawPixmap(at_, picture_);
  }

 private:
  ScreenshotsRow* row_;
  QPixmap picture_;
  QPoint at_;
};

ScreenshotsRow::ScreenshotsRow(QWidget* parent, std::shared_ptr<ScreenshotImages> images,
                               Presenter present)
    : QWidget(parent),
      images_(images ? std::move(images) : ScreenshotImages::shared()),
      presenter_(std::move(present)) {
  setObjectName("screenshotsRow");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  stage_ = new QWidget(this);
  auto* staged = new QVBoxLayout(stage_);
  staged->setContentsMargins(0, 0, 0, 0);
  staged->setSpacing(0);
  column->addWidget(stage_, 0, Qt::AlignLeft);
  hide();
  presence_ = new PresenceFade(this, stage_, rise, {Motion::appear, Motion::standard}, false);
  listFade_ = new MotionValue(0, this);
  listLayer_ = new ListLayer(this);
  // Reaching 0 drops the snapshot, which is also what ends listChanging. Until then each value
  // only repaints the layer at its new opacity.
  connect(listFade_, &MotionValue::valueChanged, listLayer_, [this](double value) {
    if (value <= 0) listLayer_->clear();
    listLayer_->update();
  });
}

ScreenshotsRow::~ScreenshotsRow() = default;

QAbstractButton* ScreenshotsRow::showAllButton() const { return showAll_; }

ScreenshotGrid* ScreenshotsRow::grid() const {
  return popup_.window() ? popup_.window()->content() : nullptr;
}

// Takes the new state of the page; a call that changes nothing returns before touching any widget.
// The comparisons with the old title, id, list and total must come before those members are
// overwritten, since they decide which animation runs.
void ScreenshotsRow::apply(const GameItem& game, const GamePageFacts* facts, bool compact) {
  std::vector<SteamScreenshot> listed = shots(game, facts);
  const std::int64_t total = ScreenshotsRow::total(facts, listed.size());
  const bool changed = listed != shots_ || total != total_ || builtCompact_ != compact ||
                       title_ != game.title || gameID_ != game.id;
  // Only the same game's strip moves; another game's page is simply there.
  const bool sameGame = builtCompact_.has_value() && gameID_ == game.id;
  title_ = game.title;
  gameID_ = game.id;
  if (!changed) return;
  const bool was = !shots_.empty();
  const bool now = !listed.empty();
  const bool listMoved = sameGame && was && now && urls(listed) != urls(shots_);
  shots_ = std::move(listed);
  total_ = total;
  // A grid of the list before would open the viewer at the wrong place.
  popup_.discard();
  showingAll_ = false;
  if (sameGame && was && !now) {
    // The strip sinks away with its tiles; the line goes once it has.
    QPointer<ScreenshotsRow> self(this);
    // The old tiles stay up during the fade although shots_ is already empty. If screenshots
    // return before it ends, the check on shots_ keeps this callback from rebuilding.
    // builtCompact_ has a value here because sameGame requires one.
    presence_->leave([self] {
      if (self && self->shots_.empty()) self->rebuild(*self->builtCompact_);
    });
    return;
  }
  QPixmap before;
  QPoint beforeAt;
  if (listMoved && tilesBox_ && isVisible() && !Environment::of(this).reduceMotion()) {
    // Taken before rebuild, which deletes tilesBox_. The position is stored in the row's
    // coordinates, because that is where the layer paints.
    before = tilesBox_->grab();
    beforeAt = tilesBox_->mapTo(this, QPoint(0, 0));
  }
  // Set for this one rebuild only: the number rolls within a game, but is made afresh when the
  // page moves to another.
  rollTotal_ = sameGame;
  rebuild(compact);
  rollTotal_ = false;
  if (sameGame && !was && now) {
    presence_->enter();
  } else if (!sameGame || !presence_->moving()) {
    // Jumps to the end state without animation. Within the same game a fade already running is
    // left to finish instead of being cut short.
    presence_->settle(now);
  }
  if (!before.isNull()) {
    listLayer_->hold(std::move(before), beforeAt);
    // Starting from 1 each time means a change arriving in the middle of an earlier fade shows its
    // own snapshot at full strength.
    listFade_->jumpTo(1);
    listFade_->animateTo(0, listChange, false);
  }
}

bool ScreenshotsRow::listChanging() const { return listLayer_->holding(); }

void ScreenshotsRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  presence_->paint(painter);
}

void ScreenshotsRow::rebuild(bool compact) {
  builtCompact_ = compact;
  // The count stays the one view across a rebuild, so it can roll to the new total.
  RollingTextBlock* kept = rollTotal_ ? totalText_ : nullptr;
  // Deleting line_ deletes its children, so the count is moved out first and put into the new line
  // below. With no shots left it has no new home and is deleted.
  if (kept) kept->setParent(this);
  delete line_;
  line_ = nullptr;
  tilesBox_ = nullptr;
  tiles_.clear();
  totalText_ = nullptr;
  showAll_ = nullptr;
  if (shots_.empty()) {
    delete kept;
    return;
  }
  layout()->setContentsMargins(0, static_cast<int>(compact ? Space::s : Space::m), 0, 0);
  const bool highContrast = Environment::of(this).highContrast();
  const std::size_t shownCount = std::min<std::size_t>(shots_.size(), limit(compact));
  spreads_ = spreads(shownCount, compact);

  line_ = new QWidget(this);
  line_->setObjectName("screenshotsLine");
  auto* strip = new QHBoxLayout(line_);
  strip->setContentsMargins(0, 0, 0, 0);
  strip->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  TextStyle title{FontToken{12, FontWeight::medium}, TextLevel::primary,
                  BrandColor{Brand::creamColor.hex, 0.92}};
  title.heading = true;
  // The header keeps its ideal size; the tiles and the gap give way.
  const auto ideal = [](QWidget* view) {
    view->setFixedSize(view->sizeHint());
    return view;
  };
  header->addWidget(ideal(new TextBlock(localized("Screenshots"), title, line_)), 0,
                    Qt::AlignVCenter);
  const std::string count = std::to_string(total_);
  if (kept) {
    kept->setParent(line_);
    kept->setStyle(countStyle(highContrast));
    totalText_ = kept;
  } else {
    totalText_ = new RollingTextBlock(count, countStyle(highContrast), false, line_);
    totalText_->setObjectName("screenshotTotal");
  }
  header->addWidget(ideal(totalText_), 0, Qt::AlignVCenter);
  // The link appears only when the strip shows fewer than the total. Otherwise showAll_ stays
  // null, which toggleShowAll checks.
  if (static_cast<std::int64_t>(shownCount) < total_) {
    auto* link = new LinkButton(qs(localized("Show All")), FontToken{12, FontWeight::medium},
                                [this] { toggleShowAll(); }, line_);
    link->setObjectName("screenshotsShowAll");
    link->setToolTip(qs(localized("All your screenshots of %@", "", {title_})).toHtmlEscaped());
    showAll_ = link;
    header->addWidget(ideal(link), 0, Qt::AlignVCenter);
  }
  strip->addLayout(header);
  if (spreads_)
    strip->addStretch(1);
  // The first tile brings its own side room, so that is taken off here and the visible gap to the
  // picture is Space::s.
  strip->addSpacing(static_cast<int>(Space::s - sideRoom));
  tilesBox_ = new QWidget(line_);
  tilesBox_->setObjectName("screenshotTiles");
  auto* tiles = new QHBoxLayout(tilesBox_);
  tiles->setContentsMargins(0, 0, 0, 0);
  // Each tile keeps 3 points of room on both sides: 6 points between pictures.
  tiles->setSpacing(0);
  for (std::size_t i = 0; i < shownCount; ++i) {
    auto* tile = new ScreenshotTile(shots_[i], ScreenshotImages::Quality::small,
                                    tileSize(compact), tilesBox_, images_);
    const int position = static_cast<int>(i);
    connect(tile, &QAbstractButton::clicked, this, [this, position] { open(position); });
    tiles->addWidget(tile, 0, Qt::AlignVCenter);
    tiles_.push_back(tile);
  }
  strip->addWidget(tilesBox_, 0, Qt::AlignVCenter);
  // Spread over the card's width (the tiles' outer room beyond it), but never narrower than
  // the header and tiles need, so no tile is pushed over another.
  const int natural = line_->sizeHint().width();
  line_->setFixedWidth(spreads_ ? std::max(natural, static_cast<int>(cardWidth + 2 * sideRoom))
                                : natural);
  line_->setAccessibleName(qs(localized("Screenshots")));
  static_cast<QVBoxLayout*>(stage_->layout())->addWidget(line_, 0, Qt::AlignLeft);
  line_->show();
  if (kept) {
    // Changing a widget's parent hides it, so the kept count must be shown again before it rolls.
    // Its size is fixed anew afterwards, as the new number may have more digits.
    totalText_->show();
    totalText_->roll(count);
    totalText_->setFixedSize(totalText_->sizeHint());
  }
}

void ScreenshotsRow::open(int index) {
  // While the strip fades out, its tiles can still be clicked although shots_ is empty; this check
  // turns such clicks into nothing. It also covers a grid click whose list shrank before the
  // delayed call.
  if (index < 0 || index >= static_cast<int>(shots_.size())) return;
  // The opening holds its own copy of the list, so a later apply does not change what is being
  // viewed.
  viewing_.emplace(shots_, index);
  present();
}

void ScreenshotsRow::toggleShowAll() {
  // The same link opens and closes the grid. showingAll_ is also cleared by the window's own
  // callback, so a popup closed some other way does not make the next click a mere close.
  if (showingAll_) {
    popup_.close();
    showingAll_ = false;
    return;
  }
  if (!showAll_) return;
  QPointer<ScreenshotsRow> self(this);
  auto* grid = new ScreenshotGrid(
      shots_, total_, [self](int index) {
        if (self) self->openFromGrid(index);
      },
      this, images_);
  auto* window = new ScreenshotGridWindow(
      grid,
      [self] {
        if (self) self->showingAll_ = false;
      },
      this);
  showingAll_ = true;
  popup_.open(window, showAll_);
}

void ScreenshotsRow::openFromGrid(int index) {
  popup_.close();
  showingAll_ = false;
  // The popup is gone before the sheet comes.
  QPointer<ScreenshotsRow> self(this);
  // Zero delay means the next pass of the event loop, after the click that started this has been
  // fully handled.
  QTimer::singleShot(0, this, [self, index] {
    if (self) self->open(index);
  });
}

void ScreenshotsRow::present() {
  if (!viewing_) return;
  QPointer<ScreenshotsRow> self(this);
  // The id is copied into the callback, so a viewer that closes late is told apart from a newer
  // one: if A closes after B has opened, the ids differ and B's opening stays.
  const QUuid id = viewing_->id;
  auto closed = [self, id] {
    // A newer opening is left alone.
    if (self && self->viewing_ && self->viewing_->id == id) self->viewing_.reset();
  };
  // A presenter given at construction takes the place of the real viewer and receives the same
  // title, opening and closing callback.
  if (presenter_) return presenter_(title_, *viewing_, std::move(closed));
  ScreenshotViewer::present(title_, *viewing_, this, std::move(closed), reveal_);
}

}  // namespace ombrel
