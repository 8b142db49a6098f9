/*
 * Lays out sections of games as rows of cover tiles, paints them in one scrolling viewport, and
 * turns pointer, keyboard and screen reader input into calls to open or play a game. New sections
 * are flattened into one list of tiles with an index by game id; the layout places them in content
 * coordinates, and painting and hit testing shift by the scroll value. Hover, press, cursor and
 * reveal state go by game id, so they live through updates that move tiles. Painting fills a cache
 * on the tiles it draws and trims it when too many are kept.
 */
#include "ui/library/games_grid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCursor>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "base/phrase.h"
#include "core/localizer.h"
#include "ui/kit/environment.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/symbols.h"
#include "ui/kit/tokens.h"
#include "ui/library/cover_pictures.h"
#include "ui/library/cover_tile.h"

namespace ombrel {

namespace GridCursor {

// Rebuilds the rows as the layout does: a section starts a new row, and no row holds more than
// `columns` games. With 4 columns, a section of 6 games and one of 5 give rows of 4, 2, 4 and 1. A
// missing or unknown cursor goes to the first game whichever key was pressed, and an empty grid
// gives none.
std::optional<std::string> move(const std::optional<std::string>& cursor, Key key,
                                const std::vector<GridSection>& sections, int columns) {
  // A count of zero would divide by zero in the remainder below.
  columns = std::max(columns, 1);
  std::vector<std::vector<const std::string*>> rows;
  std::vector<const std::string*> all;
  for (const GridSection& section : sections) {
    for (std::size_t at = 0; at < section.games.size(); ++at) {
      if (at % columns == 0) rows.emplace_back();
      rows.back().push_back(&section.games[at].id);
      all.push_back(&section.games[at].id);
    }
  }
  if (all.empty()) return std::nullopt;
  if (!cursor) return *all.front();
  std::size_t row = 0, position = 0, overall = 0;
  bool found = false;
  // `m` counts the games across rows while `r` and `i` give the row and the place in it. One pass
  // so finds the place that up and down need and the overall one for left and right.
  for (std::size_t r = 0, m = 0; r < rows.size() && !found; ++r) {
    for (std::size_t i = 0; i < rows[r].size(); ++i, ++m) {
      if (*rows[r][i] == *cursor) {
        row = r, position = i, overall = m, found = true;
        break;
      }
    }
  }
  if (!found) return *all.front();
  switch (key) {
    case Key::left:
      // Left and right run on through the ends of rows and sections, and stop at the first and the
      // last game.
      return *all[overall == 0 ? 0 : overall - 1];
    case Key::right:
      return *all[std::min(overall + 1, all.size() - 1)];
    case Key::up:
      if (row == 0) return cursor;
      // A shorter row takes the cursor to its last game: from the fourth place of a row, a move
      // into a row of 2 lands on the second. The old column is not remembered, so the next move
      // starts from the second place.
      return *rows[row - 1][std::min(position, rows[row - 1].size() - 1)];
    case Key::down:
      if (row + 1 >= rows.size()) return cursor;
      return *rows[row + 1][std::min(position, rows[row + 1].size() - 1)];
    case Key::other:
      return cursor;
  }
  return cursor;
}

}  // namespace GridCursor

namespace GridCovers {

// A number of columns needs that many minimum widths and one gap fewer, so adding one gap to the
// width turns this into a plain division. If the minimum were 140 and the gap 20, a width of 620
// would give 640 / 160 = 4. The result is at least 1, because the layout divides by it.
int columnCount(double width) {
  return std::max(1, static_cast<int>((width + columnSpacing) / (columnSpacing + minimumWidth)));
}

bool offersPlay(const GameItem& game) {
  return game.primary.kind == PrimaryAction::Kind::play && AllGamesState::isInstalled(game);
}

// The words under a cover give way to a badge on it, and a status of the attention tone is not
// written there either. The tile keeps the full status beside this one, for the value a screen
// reader speaks.
std::optional<AllGamesState::StatusLine> shownStatus(
    const std::optional<CoverBadge>& badge,
    const std::optional<AllGamesState::StatusLine>& status) {
  if (badge || !status || status->tone == AllGamesState::StatusLine::Tone::attention)
    return std::nullopt;
  return status;
}

std::string spokenValue(const std::optional<AllGamesState::StatusLine>& status) {
  if (!status) return {};
  // Only the first letter of each word changes, so "In CrossOver" and "GOG" keep theirs.
  QString text = QString::fromStdString(status->text);
  // "ready to play" becomes "Ready To Play".
  bool wordStart = true;
  for (qsizetype at = 0; at < text.size(); ++at) {
    const QChar c = text.at(at);
    if (c.isSpace()) {
      wordStart = true;
    } else if (wordStart) {
      // Half of a surrogate pair has no title case of its own, so such a character stays as it is
      // and the letters after it are left alone too.
      if (!c.isSurrogate()) text[at] = c.toTitleCase();
      wordStart = false;
    }
  }
  return text.toStdString();
}

}  // namespace GridCovers

namespace {

constexpr double titleGap = Space::xs;
constexpr double statusGap = 3;
constexpr double headerGap = Space::m;
constexpr double noteWidth = 520;

// Tiles far from the screen let go of what they keep once more than this many keep it.
constexpr int keptSlack = 24;

// One accessible child per tile; it asks the grid for the tile each time, so it stays right
// across updates and goes invalid when the game leaves the grid.
class TileAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TileAccessible(GamesGrid* grid, std::string gameID) : grid_(grid), id_(std::move(gameID)) {}

  bool isValid() const override { return grid_ && grid_->tile(id_); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return grid_ ? QAccessible::queryAccessibleInterface(grid_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}
  QAccessible::Role role() const override { return QAccessible::Button; }

  QString text(QAccessible::Text kind) const override {
    const GamesGrid::Tile* shown = grid_ ? grid_->tile(id_) : nullptr;
    if (!shown) return {};
    switch (kind) {
      case QAccessible::Name:
        return QString::fromStdString(shown->game.title);
      case QAccessible::Value:
        return QString::fromStdString(GridCovers::spokenValue(shown->status));
      case QAccessible::Help:
        return QString::fromStdString(localized("Shows this game"));
      default:
        return {};
    }
  }

  // `tileRect` answers in viewport coordinates. Only the corner is mapped to the screen, as the
  // size stays the same.
  QRect rect() const override {
    const auto area = grid_ ? grid_->tileRect(id_) : std::nullopt;
    if (!area) return {};
    const QRect local = area->toAlignedRect();
    return QRect(grid_->viewport()->mapToGlobal(local.topLeft()), local.size());
  }

  // The grid widget takes the keyboard focus, so a tile is not focusable itself. It reports focus
  // while the grid shows its focus ring on that game. A game that has left the grid counts as
  // offscreen.
  QAccessible::State state() const override {
    QAccessible::State flags;
    if (!grid_) return flags;
    const auto area = grid_->tileRect(id_);
    if (!area || !grid_->viewport()->rect().intersects(area->toAlignedRect()))
      flags.offscreen = true;
    flags.focusable = false;
    flags.focused = grid_->showsKeyboardFocus(id_);
    flags.hotTracked = grid_->isHovered(id_);
    return flags;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  // Press opens the game. Play follows the same rule as the capsule on the cover, but needs no
  // hover, since a screen reader has no pointer over the tile.
  QStringList actionNames() const override {
    const GamesGrid::Tile* shown = grid_ ? grid_->tile(id_) : nullptr;
    if (!shown) return {};
    QStringList names{QAccessibleActionInterface::pressAction()};
    if (GridCovers::offersPlay(shown->game)) names << QStringLiteral("Play");
    return names;
  }

  void doAction(const QString& name) override;

  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  const std::string& gameID() const { return id_; }

 private:
  QPointer<GamesGrid> grid_;
  std::string id_;
};

class GridAccessible : public QAccessibleWidget {
 public:
  explicit GridAccessible(GamesGrid* grid) : QAccessibleWidget(grid, QAccessible::List) {}
  ~GridAccessible() override { clear(); }

  GamesGrid* grid() const { return static_cast<GamesGrid*>(widget()); }

  int childCount() const override { return static_cast<int>(grid()->tiles().size()); }

  // Children are made on first request and kept by game id, so a game has the same object after
  // its tile moves. Registering hands the object to Qt's accessibility cache, which owns it from
  // then on: it must be freed through `deleteAccessibleInterface` and not with `delete`.
  QAccessibleInterface* child(int index) const override {
    const auto& tiles = grid()->tiles();
    if (index < 0 || index >= static_cast<int>(tiles.size())) return nullptr;
    const std::string& id = tiles[index].game.id;
    auto found = children_.find(id);
    if (found == children_.end()) {
      auto* made = new TileAccessible(grid(), id);
      QAccessible::registerAccessibleInterface(made);
      found = children_.emplace(id, made).first;
    }
    return found->second;
  }

  // Comparing pointers works because `child` gives back the same object for the same game.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int at = 0; at < childCount(); ++at)
      if (this->child(at) == child) return at;
    return -1;
  }

  // Tiles of games that left the grid are let go.
  void prune() {
    for (auto at = children_.begin(); at != children_.end();) {
      if (grid()->tile(at->first)) {
        ++at;
        continue;
      }
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(at->second));
      at = children_.erase(at);
    }
  }

 private:
  // Qt's cache would otherwise go on holding the tiles' interfaces after the grid's own is gone.
  void clear() {
    for (auto& [id, child] : children_)
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(child));
    children_.clear();
  }

  mutable std::map<std::string, TileAccessible*> children_;
};

// Qt asks with the class name as its meta-object spells it, namespace included, so renaming the
// class or the namespace needs the same change here. Null lets Qt go on to other factories and to
// the base classes.
QAccessibleInterface* gridAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String("ombrel::GamesGrid") && object && object->isWidgetType())
    return new GridAccessible(static_cast<GamesGrid*>(object));
  return nullptr;
}

}  // namespace

// Names other than "Play", the press action among them, open the game.
void TileAccessible::doAction(const QString& name) {
  if (grid_) grid_->activate(id_, name == QStringLiteral("Play"));
}

namespace AllGamesIntro {

// Numbers the games in reading order from 0 to `lastIndex` - 1 and leaves out the rest, for which
// `revealIndex` gives `lastIndex`. The index that sets a cover's reveal delay thus stops growing,
// however many games there are.
std::map<std::string, int> revealOrder(const std::vector<GridSection>& sections) {
  std::map<std::string, int> order;
  int index = 0;
  for (const GridSection& section : sections) {
    for (const GameItem& game : section.games) {
      if (index == lastIndex) return order;
      // A game listed twice keeps its first number, though the second listing still uses one up.
      order.emplace(game.id, index++);
    }
  }
  return order;
}

int revealIndex(const std::map<std::string, int>& order, const std::string& gameID) {
  const auto found = order.find(gameID);
  return found == order.end() ? lastIndex : found->second;
}

}  // namespace AllGamesIntro

// C++ initialises members in the order they are declared, so the fonts must be declared ahead of
// the two line spacings measured from them.
GamesGrid::GamesGrid(QWidget* parent)
    : QAbstractScrollArea(parent),
      titleFont_(qFont(TextStep::caption.font())),
      headingFont_(qFont(TextStep::headline.font())),
      detailFont_(qFont(TextStep::callout.font())),
      playFont_(qFont(TextStep::callout.font(FontWeight::semibold))),
      titleLineSpacing_(QFontMetricsF(titleFont_).lineSpacing()),
      headingLineSpacing_(QFontMetricsF(headingFont_).lineSpacing()) {
  // A static local is initialised once, so the first grid installs the factory for all of them,
  // before its own accessible interface can be asked for.
  static const bool installed = [] {
    QAccessible::installFactory(gridAccessible);
    return true;
  }();
  (void)installed;
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Without tracking, move events come only while a button is held, and the hover would not follow
  // the pointer.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  verticalScrollBar()->setSingleStep(40);
}

GamesGrid::~GamesGrid() = default;

// Null for a game that is not in the grid. The pointer leads into `tiles_`, so the next change of
// sections makes it stale; keep the id for longer use.
const GamesGrid::Tile* GamesGrid::tile(const std::string& gameID) const {
  const auto found = index_.find(gameID);
  return found == index_.end() ? nullptr : &tiles_[found->second];
}

// Makes one tile per listing, in section order, and `layoutTiles` relies on that order to pair
// `sections_` with `tiles_`. An equal list returns at once, with no layout and no repaint.
void GamesGrid::setSections(std::vector<GridSection> sections) {
  if (sections == sections_) return;
  sections_ = std::move(sections);
  revealOrder_ = AllGamesIntro::revealOrder(sections_);
  std::vector<Tile> before = std::exchange(tiles_, {});
  const std::map<std::string, std::size_t> beforeIndex = std::exchange(index_, {});
  // Counted anew below, where only a tile that takes over an old cache starts out with one.
  keptTiles_ = 0;
  for (const GridSection& section : sections_) {
    for (const GameItem& game : section.games) {
      Tile made;
      made.game = game;
      made.status = AllGamesState::statusLine(game, section.context);
      // The badge is chosen from the status, and the words shown depend on both, so these steps
      // keep this order.
      made.badge = CoverBadge::grid(game, made.status);
      made.shown = GridCovers::shownStatus(made.badge, made.status);
      made.title = QString::fromStdString(game.title);
      if (made.shown) made.statusText = QString::fromStdString(made.shown->text);
      // A game in two sections keeps its first tile for the keys and the pointer.
      if (index_.emplace(game.id, tiles_.size()).second) {
        // What the game's tile kept and measured goes on with it; what it kept notices itself
        // what changed. Most updates leave the tiles where they were.
        const std::size_t at = tiles_.size();
        Tile* was = nullptr;
        // The same position is tried first, which spares a map lookup when nothing moved. The old
        // index then finds a game that did move.
        if (at < before.size() && before[at].game.id == game.id) {
          was = &before[at];
        } else if (const auto found = beforeIndex.find(game.id); found != beforeIndex.end()) {
          was = &before[found->second];
        }
        if (was) {
          made.kept = std::move(was->kept);
          // The width was measured for these exact words, so it carries over only while they are
          // equal.
          if (was->statusText == made.statusText) made.statusAdvance = was->statusAdvance;
        }
      }
      if (made.kept) ++keptTiles_;
      tiles_.push_back(std::move(made));
    }
  }
  // What belongs to departed games goes before the layout, because the layout can move the scroll
  // bar and so start a new hit test and hover.
  pruneState();
  layoutTiles();
  viewport()->update();
}

// Needs the rebuilt `index_`, since `tile` decides which games are gone. Without the pruning,
// motions and accessible children would pile up as games come and go.
void GamesGrid::pruneState() {
  const auto gone = [this](const std::optional<std::string>& id) { return id && !tile(*id); };
  if (gone(hovered_)) hovered_.reset();
  if (gone(pressed_)) pressed_.reset();
  // The cursor stays on a game that left: the next arrow key starts again at the first game.
  for (auto at = hoverMotion_.begin(); at != hoverMotion_.end();)
    at = tile(at->first) ? std::next(at) : hoverMotion_.erase(at);
  if (auto* accessible = dynamic_cast<GridAccessible*>(QAccessible::queryAccessibleInterface(this)))
    accessible->prune();
}

double GamesGrid::inset() const {
  return Space::pageInsets(Environment::of(this).compact).horizontal;
}

// Gives headers and tiles their rectangles in content coordinates, with `y` running down the page.
// Scrolling leaves these rectangles alone; a new width or new sections set them again.
void GamesGrid::layoutTiles() {
  const double width = std::max(0.0, viewport()->width() - 2 * inset());
  columns_ = GridCovers::columnCount(width);
  // With a width of 620, 4 columns and a gap of 20, a cell would get (620 - 60) / 4 = 140. The
  // upper limit leaves spare room at the right of a wide row, and the lower one keeps the cell
  // width above zero in a viewport with no width.
  cellWidth_ = std::clamp((width - GridCovers::columnSpacing * (columns_ - 1)) / columns_, 1.0,
                          GridCovers::maximumWidth);
  const double artHeight = cellWidth_ / CoverLook::aspect;
  const QFontMetricsF title(titleFont_);
  const QFontMetricsF heading(headingFont_);
  const QFontMetricsF note(titleFont_);
  headers_.clear();
  double y = Space::xs;
  // The index in `tiles_` of the section's first game, so `at + i` pairs game `i` of the section
  // with its tile.
  std::size_t at = 0;
  bool first = true;
  for (const GridSection& section : sections_) {
    if (!first) y += GridCovers::sectionSpacing;
    first = false;
    // A section without a title gets no header, and its note does not show.
    if (section.title) {
      Header header;
      header.title = QString::fromStdString(*section.title);
      header.titleWidth = heading.horizontalAdvance(header.title);
      header.detail = QString::fromStdString(
          Phrase::gameCount(static_cast<std::int64_t>(section.games.size()), Phrase::CountWords{}));
      double height = heading.lineSpacing();
      if (section.note) {
        header.note = QString::fromStdString(*section.note);
        header.noteTop = height + Space::xxs;
        // `paintEvent` draws the note at this same limited width. Another width there would wrap
        // the words into a different height from the one set aside here.
        const QRectF wrapped = note.boundingRect(QRectF(0, 0, std::min(noteWidth, width), 1000),
                                                 Qt::TextWordWrap, header.note);
        height = header.noteTop + wrapped.height();
      }
      header.rect = QRectF(inset(), y, width, height);
      headers_.push_back(header);
      y += height + headerGap;
    }
    for (std::size_t start = 0; start < section.games.size(); start += columns_) {
      const std::size_t end = std::min(section.games.size(), start + columns_);
      int lines = 0;
      for (std::size_t i = start; i < end; ++i) {
        Tile& cell = tiles_[at + i];
        cell.statusLines = 0;
        if (cell.shown) {
          // Measured once for its words: a resize or an update that keeps them measures nothing.
          if (cell.statusAdvance < 0) cell.statusAdvance = title.horizontalAdvance(cell.statusText);
          // In a cell 140 wide, a status 140 wide stays on one line and one of 141 gets two.
          cell.statusLines = cell.statusAdvance <= cellWidth_ ? 1 : 2;
        }
        lines = std::max(lines, cell.statusLines);
      }
      // The row takes the height of its tallest status, so the next row starts level. A row with
      // no status leaves out the gap as well.
      const double rowHeight = artHeight + titleGap + title.lineSpacing() +
                               (lines ? statusGap + lines * title.lineSpacing() : 0);
      for (std::size_t i = start; i < end; ++i) {
        Tile& cell = tiles_[at + i];
        const double x = inset() + (i - start) * (cellWidth_ + GridCovers::columnSpacing);
        cell.art = QRectF(x, y, cellWidth_, artHeight);
        cell.cell = QRectF(x, y, cellWidth_, rowHeight);
      }
      y += rowHeight;
      // No gap follows a section's last row, as `sectionSpacing` is added before the next section.
      if (end < section.games.size()) y += GridCovers::rowSpacing;
    }
    at += section.games.size();
  }
  contentHeight_ = y + Space::xxl;
  // Comes last: a smaller range can move the scroll value at once, and `scrollContentsBy` then
  // looks for the tile under the pointer in the rectangles just set.
  updateScrollBars();
}

// The content height is rounded up so its last fraction can be reached: 1200.3 in a viewport 800
// high gives a range of 0 to 401. Content that fits gives an empty range, and the bar hides.
void GamesGrid::updateScrollBars() {
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(viewport()->height());
  bar->setRange(0, std::max(0, static_cast<int>(std::ceil(contentHeight_)) - viewport()->height()));
}

void GamesGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  layoutTiles();
}

// Tiles are painted at an offset read from the scroll bar, so no pixels are shifted here and the
// whole viewport repaints. Scrolling under a resting pointer sends no mouse move, hence the new
// hit test.
void GamesGrid::scrollContentsBy(int, int) {
  // The pointer now rests on another cover.
  const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
  if (viewport()->underMouse()) pointerAt(at);
  viewport()->update();
}

std::optional<QRectF> GamesGrid::tileRect(const std::string& gameID) const {
  const Tile* shown = tile(gameID);
  if (!shown) return std::nullopt;
  return shown->cell.translated(0, -verticalScrollBar()->value());
}

// Centres the capsule on the art, a fixed distance above its lower edge, and raises it with the
// cover by `lift`. The width is the padding on both sides, the icon, a gap of 5 and the label.
// `paintTile` places the icon and the label with the same numbers, so the two must change
// together.
QRectF GamesGrid::capsuleRect(const QRectF& art, double lift) const {
  const QFontMetricsF metrics(playFont_);
  const double width =
      Space::s * 2 + IconSize::small.size() + 5 + metrics.horizontalAdvance(playLabel());
  const bool reduceMotion = Environment::of(this).reduceMotion();
  const QRectF risen = art.translated(0, reduceMotion ? 0 : -CoverLook::hoverRise * lift);
  return QRectF(risen.center().x() - width / 2, risen.bottom() - Space::s - GridCovers::playHeight,
                width, GridCovers::playHeight);
}

// None unless the cover is hovered and can be played. The lift is 1 here whatever the animation
// shows, so the click area is at its final place from the start of the hover.
std::optional<QRectF> GamesGrid::playRect(const std::string& gameID) const {
  const Tile* shown = tile(gameID);
  if (!shown || !showsPlay(gameID)) return std::nullopt;
  return capsuleRect(shown->art.translated(0, -verticalScrollBar()->value()), 1);
}

// Decides what is drawn, while `playRect` decides what can be clicked. A cover the pointer has
// just left still shows its fading capsule but no longer offers it as a target.
std::optional<GamesGrid::PlayLook> GamesGrid::playLook(const std::string& gameID) const {
  const Tile* shown = tile(gameID);
  if (!shown || !GridCovers::offersPlay(shown->game)) return std::nullopt;
  // The capsule comes and goes with the cover's hover, on its timing.
  const double opacity = std::clamp(hoverValue(gameID), 0.0, 1.0);
  if (opacity <= 0) return std::nullopt;
  const bool pressed = pressed_ && *pressed_ == gameID && pressedPlay_;
  // One animation serves all the capsules, so its value counts only for the one last lit. It takes
  // the fill from 0.94 to 1; half lit gives 0.97.
  const double lit = capsuleLit_ == gameID && capsuleHover_ ? capsuleHover_->value() : 0;
  return PlayLook{opacity, pressLook(pressed, 0.98, 0.85, Environment::of(this).reduceMotion()),
                  0.94 + 0.06 * std::clamp(lit, 0.0, 1.0)};
}

QString GamesGrid::playLabel() const { return QString::fromStdString(localized("Play")); }

// The hover is set first, because `playRect` answers only for a hovered cover. The other way
// round, the capsule of a cover just entered would not light until the next move.
void GamesGrid::pointerAt(const QPointF& point) {
  const std::optional<std::string> over = tileAt(point);
  setHovered(over);
  const auto capsule = over ? playRect(*over) : std::nullopt;
  setCapsuleHovered(capsule && capsule->contains(point) ? over : std::nullopt);
}

void GamesGrid::setCapsuleHovered(std::optional<std::string> gameID) {
  if (capsuleHovered_ == gameID) return;
  capsuleHovered_ = gameID;
  if (!capsuleHover_) {
    capsuleHover_ = new MotionValue(0, this);
    connect(capsuleHover_, &MotionValue::valueChanged, viewport(), qOverload<>(&QWidget::update));
  }
  const bool reduceMotion = Environment::of(this).reduceMotion();
  if (gameID) {
    // Another capsule lights from dark; the one left dims with its cover.
    if (capsuleLit_ != gameID) capsuleHover_->jumpTo(0);
    // Stays set after the pointer leaves, so `playLook` can go on reading the value as it falls.
    capsuleLit_ = gameID;
    capsuleHover_->animateTo(1, Motion::hover, reduceMotion);
  } else {
    capsuleHover_->animateTo(0, Motion::hover, reduceMotion);
  }
  viewport()->update();
}

// Cells take in the title and the status under the art, and the gaps between them give none. The
// hover rise is not counted, so a rising cover cannot slip away from the pointer and drop again.
std::optional<std::string> GamesGrid::tileAt(const QPointF& point) const {
  const QPointF content = point + QPointF(0, verticalScrollBar()->value());
  for (const Tile& each : tiles_)
    if (each.cell.contains(content)) return each.game.id;
  return std::nullopt;
}

// A forced hover counts beside the pointer's, so two covers can be hovered at once.
bool GamesGrid::isHovered(const std::string& gameID) const {
  return (hovered_ && *hovered_ == gameID) || (forceHover_ && *forceHover_ == gameID);
}

bool GamesGrid::showsPlay(const std::string& gameID) const {
  const Tile* shown = tile(gameID);
  return shown && isHovered(gameID) && GridCovers::offersPlay(shown->game);
}

// A cursor by itself draws nothing. The grid must have focus and the keyboard must have been used,
// so a first click into the grid brings up no ring.
bool GamesGrid::showsKeyboardFocus(const std::string& gameID) const {
  return hasFocus() && keyboardUsed_ && cursor_ && *cursor_ == gameID;
}

void GamesGrid::setForceHover(std::optional<std::string> gameID) {
  if (forceHover_ == gameID) return;
  const auto before = forceHover_;
  forceHover_ = std::move(gameID);
  // Asked after the change, so the old cover stays raised if the pointer still rests on it.
  if (before) animateHover(*before, isHovered(*before));
  if (forceHover_) animateHover(*forceHover_, true);
  viewport()->update();
}

// The state changes before the signals go out, so a slot that asks `isHovered` gets the new
// answer. The cover left is announced before the one entered.
void GamesGrid::setHovered(std::optional<std::string> gameID) {
  if (hovered_ == gameID) return;
  const auto before = hovered_;
  hovered_ = std::move(gameID);
  if (before) animateHover(*before, isHovered(*before));
  if (hovered_) animateHover(*hovered_, true);
  viewport()->update();
  if (before) emit hoverChanged(QString::fromStdString(*before), false);
  if (hovered_) emit hoverChanged(QString::fromStdString(*hovered_), true);
}

// A cover gets its motion on first hover and keeps it until the game leaves the grid. The motion
// has no parent object: the map alone owns it, and erasing the entry ends it.
void GamesGrid::animateHover(const std::string& gameID, bool on) {
  auto& motion = hoverMotion_[gameID];
  if (!motion) {
    motion = std::make_unique<MotionValue>(0);
    connect(motion.get(), &MotionValue::valueChanged, viewport(), qOverload<>(&QWidget::update));
  }
  motion->animateTo(on ? 1 : 0, Motion::hover, Environment::of(this).reduceMotion());
}

double GamesGrid::hoverValue(const std::string& gameID) const {
  const auto found = hoverMotion_.find(gameID);
  if (found == hoverMotion_.end()) return isHovered(gameID) ? 1 : 0;
  return found->second->value();
}

// The grid keeps ownership. Null until the cover is first hovered, and the pointer dies when the
// game leaves the grid.
MotionValue* GamesGrid::hoverMotion(const std::string& gameID) const {
  const auto found = hoverMotion_.find(gameID);
  return found == hoverMotion_.end() ? nullptr : found->second.get();
}

// `keyboardUsed_` is set here because `focusInEvent` sets it only for Tab and Backtab, and this
// focus comes with another reason. A cursor already set is kept.
void GamesGrid::focusForKeyboard() {
  keyboardUsed_ = true;
  if (!cursor_) {
    if (!sections_.empty() && !sections_.front().games.empty())
      cursor_ = sections_.front().games.front().id;
  }
  setFocus(Qt::OtherFocusReason);
  viewport()->update();
}

// Scrolls just far enough to show the tile, and not at all when it is in view. For a cell from 700
// to 900 in a viewport 600 high at scroll 0, the lower edge with its room is 906, so the scroll
// goes to 306.
void GamesGrid::scrollToGame(const std::string& gameID) {
  const Tile* shown = tile(gameID);
  if (!shown) return;
  QScrollBar* bar = verticalScrollBar();
  // Room for the rise and the focus ring.
  const double top = shown->cell.top() - 12;
  const double bottom = shown->cell.bottom() + 6;
  if (top < bar->value()) {
    // The scroll bar holds a value below 0 at 0, so the first row needs no special case.
    bar->setValue(static_cast<int>(std::floor(top)));
  } else if (bottom > bar->value() + viewport()->height()) {
    bar->setValue(static_cast<int>(std::ceil(bottom - viewport()->height())));
  }
}

// The way in for accessible actions, which may rest on a list of actions read earlier. A play no
// longer offered therefore does nothing, and does not open the game instead.
void GamesGrid::activate(const std::string& gameID, bool play) {
  const Tile* shown = tile(gameID);
  if (!shown) return;
  if (play) {
    if (GridCovers::offersPlay(shown->game) && actions_.play) actions_.play(gameID);
  } else if (actions_.open) {
    actions_.open(gameID);
  }
}

// Keys the grid does not take are ignored, so they pass on to the parent widget.
void GamesGrid::keyPressEvent(QKeyEvent* event) {
  using Key = GridCursor::Key;
  std::optional<Key> arrow;
  switch (event->key()) {
    case Qt::Key_Left:
      arrow = Key::left;
      break;
    case Qt::Key_Right:
      arrow = Key::right;
      break;
    case Qt::Key_Up:
      arrow = Key::up;
      break;
    case Qt::Key_Down:
      arrow = Key::down;
      break;
    default:
      break;
  }
  if (arrow) {
    keyboardUsed_ = true;
    // Uses the column count of the last layout, so up and down follow the rows on screen. The key
    // is accepted even at an edge, which keeps it from moving something in the parent.
    cursor_ = GridCursor::move(cursor_, *arrow, sections_, columns_);
    if (cursor_) scrollToGame(*cursor_);
    viewport()->update();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // The cursor may still name a game that has left the grid; Return then goes to the parent.
    if (cursor_ && tile(*cursor_) && actions_.open) {
      actions_.open(*cursor_);
      event->accept();
      return;
    }
    event->ignore();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    if (actions_.close) actions_.close();
    // Escape is taken even when no close call is set.
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown ||
      event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
    // The cursor stays where it is, so the next arrow key goes on from there and scrolls back to
    // it.
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->ignore();
}

void GamesGrid::focusInEvent(QFocusEvent* event) {
  if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
    keyboardUsed_ = true;
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void GamesGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // The focus ring needs focus, so losing it calls for a repaint.
  viewport()->update();
}

// The base class sends the viewport's events through here. Returning true ends the handling, and a
// `break` leaves the event to the base class, as for mouse buttons other than the left.
bool GamesGrid::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      pointerAt(mouse->position());
      return true;
    }
    case QEvent::Leave:
      setHovered(std::nullopt);
      setCapsuleHovered(std::nullopt);
      return true;
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      pressed_ = tileAt(mouse->position());
      pressedPlay_ = false;
      if (pressed_) {
        // Settled at the press and kept for the release, which plays only when both fall on the
        // capsule.
        const auto capsule = playRect(*pressed_);
        pressedPlay_ = capsule && capsule->contains(mouse->position());
      }
      viewport()->update();
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      // Cleared before the calls below, so the cover does not stay pressed whatever the action
      // does to the grid. A release on another tile or between tiles cancels the click.
      const auto pressed = std::exchange(pressed_, std::nullopt);
      viewport()->update();
      if (!pressed || tileAt(mouse->position()) != pressed) return true;
      const auto capsule = playRect(*pressed);
      if (pressedPlay_ && capsule && capsule->contains(mouse->position())) {
        if (actions_.play) actions_.play(*pressed);
      } else if (actions_.open) {
        actions_.open(*pressed);
      }
      return true;
    }
    case QEvent::ToolTip: {
      const auto* help = static_cast<QHelpEvent*>(event);
      const auto id = tileAt(help->pos());
      const auto capsule = id ? playRect(*id) : std::nullopt;
      // Only the capsule has a tooltip. The rectangle passed along lets Qt hide it once the
      // pointer leaves the capsule.
      if (capsule && capsule->contains(help->pos())) {
        QToolTip::showText(help->globalPos(), QString::fromStdString(localized("Play")), viewport(),
                           capsule->toAlignedRect());
      } else {
        QToolTip::hideText();
        event->ignore();
      }
      return true;
    }
    case QEvent::ScreenChangeInternal:
      // Another screen may scale and hint the covers and their words differently.
      for (Tile& each : tiles_) each.kept.reset();
      // The count must go with the caches. The next paint makes and counts them again.
      keptTiles_ = 0;
      break;
    case QEvent::ContextMenu: {
      const auto* menu = static_cast<QContextMenuEvent*>(event);
      if (const auto id = tileAt(menu->pos()))
        emit contextMenuRequested(QString::fromStdString(*id), menu->globalPos());
      // Taken between tiles too, so a click there does not go on to the parent.
      return true;
    }
    default:
      break;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

// Made once per paint and shared by the tiles, so the colours are not worked out again for each
// one.
struct GamesGrid::Pens {
  QPen primary;
  QPen secondary;
  QPen playing;
  QPen attention;
  QPen quiet;
  QPen cream;
  QPen tertiary;
  QPen canvas;
};

// Paints one tile at its content place moved by `offset`, which carries the scroll and the drop of
// a running reveal. Shadow, glow, face and ring take the rise and the press scaling, the words
// under the art stay at rest, and the capsule comes last so it lies on top.
void GamesGrid::paintTile(QPainter& painter, Tile& shown, const QPointF& offset,
                          const Environment& environment, const Pens& pens) {
  const bool reduceMotion = environment.reduceMotion();
  const std::string& id = shown.game.id;
  const bool focus = showsKeyboardFocus(id);
  const bool hover = isHovered(id);
  const bool play = hover && GridCovers::offersPlay(shown.game);
  const double hovered = hoverValue(id);
  // Hover lifts along its animation, while focus lifts fully at once. `lifted` switches straight
  // away and picks the title colour and the glow.
  const double lift = std::max(hovered, focus ? 1.0 : 0.0);
  const bool lifted = hover || focus;
  const bool pressed = pressed_ && *pressed_ == id && !pressedPlay_;
  QRectF art = shown.art.translated(offset);
  if (!reduceMotion) art.translate(0, -CoverLook::hoverRise * lift);
  const KitShape shape = KitShape::rounded(art, CoverLook::radius);
  if (!shown.kept) {
    // A tile gets its cache at its first painting. The count must grow with it, as `paintEvent`
    // compares it with a limit.
    shown.kept = std::make_shared<Kept>();
    ++keptTiles_;
  }
  Kept& kept = *shown.kept;

  if (pressed) {
    // Presses shrink the art a little; nothing dims.
    painter.save();
    // Moves the centre to the origin, scales, and moves back, so the art shrinks towards its
    // middle. Scaling alone would also pull it towards the painter's origin.
    painter.translate(art.center());
    painter.scale(0.985, 0.985);
    painter.translate(-art.center());
  }
  CoverShadow::paint(painter, art);
  if (lifted && !reduceMotion) {
    if (const auto tint = tintGlowColor(true, std::nullopt, environment))
      paintTintGlow(painter, shape, Glow::cover, *tint, lift);
  }
  LabelCoverBadgeRoom room =
      CoverBadgeRoom::room(shown.badge, shown.badge && shown.badge->isAttention() ? 2 : 1);
  // A label cover keeps its text clear of the play capsule while it shows.
  if (play) room.bottom = std::max(room.bottom, Space::s + GridCovers::playHeight + 6);
  const double border = environment.highContrast() ? 0.35 : hover ? 0.24 : 0.06;
  // Braced initialisers run in the order written, so the art is asked for its picture before its
  // opacity is read.
  const KeptFace::Look look{
      .game = shown.game,
      .badge = shown.badge,
      .badgeLines = 2,
      .room = room,
      .labelFollowsArt = play,
      .rim = qColor(Brand::creamColor, border),
      .environment = environment,
      .picture = kept.art.picture(shown.game.art, art.size(), devicePixelRatioF(), reduceMotion,
                                  [view = QPointer<QWidget>(viewport())] {
                                    // This callback can outlast the viewport, so it holds a
                                    // guarded pointer that turns null with it.
                                    if (view) view->update();
                                  }),
      .pictureOpacity = kept.art.opacity()};
  if (KeptFace::stamps(painter)) {
    kept.face.draw(painter, art, look);
  } else {
    KeptFace::paintAfresh(painter, art, look);
  }
  if (focus) paintFocusRing(painter, shape);
  // Ends the press scaling before the words are drawn, so they do not shrink.
  if (pressed) painter.restore();

  // The title and the status under the art, which does not rise.
  if (painter.font() != titleFont_) painter.setFont(titleFont_);
  painter.setPen(lifted ? pens.primary : pens.secondary);
  const QRectF base = shown.art.translated(offset);
  const double lineSpacing = titleLineSpacing_;
  const QRectF line(base.left(), base.bottom() + titleGap, base.width(), lineSpacing);
  kept.title.draw(painter, line, Qt::AlignLeft | Qt::AlignVCenter, shown.title, true);
  if (shown.shown) {
    using Tone = AllGamesState::StatusLine::Tone;
    painter.setPen(shown.shown->tone == Tone::playing     ? pens.playing
                   : shown.shown->tone == Tone::attention ? pens.attention
                                                          : pens.quiet);
    // Takes the number of lines `layoutTiles` made room for, so the words keep within the row's
    // height.
    const QRectF status(base.left(), line.bottom() + statusGap, base.width(),
                        lineSpacing * std::max(shown.statusLines, 1));
    kept.status.draw(painter, status, shown.statusText, shown.statusLines > 1);
  } else if (kept.status.count() > 0) {
    // The cache lives on through updates, so the words of a status that has ended would otherwise
    // stay in it and be reported by `kept`.
    kept.status.clear();
  }

  if (const auto capsule = playLook(id)) {
    // Starts from the art at rest, because `capsuleRect` adds the rise itself; the risen `art`
    // would count it twice.
    const QRectF pill = capsuleRect(shown.art.translated(offset), lift);
    painter.save();
    // Multiplied, so the capsule also fades with a running reveal: 0.5 on a cover at 0.5 gives
    // 0.25.
    painter.setOpacity(painter.opacity() * capsule->opacity);
    applyPress(painter, pill, capsule->press);
    paintElevation(painter, Elevation::cover, KitShape::capsule(pill));
    QPainterPath path;
    path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.fillPath(path, qColor(Brand::creamColor, capsule->fill));
    painter.setPen(pens.canvas);
    const QRectF inner = pill.adjusted(Space::s, 0, -Space::s, 0);
    const double icon = IconSize::small.size();
    const QRectF iconBox(inner.left(), inner.top(), icon, inner.height());
    Symbols::draw(painter, "play.fill", iconBox, IconSize::small);
    painter.setFont(playFont_);
    painter.drawText(inner.adjusted(icon + 5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     playLabel());
    painter.restore();
  }
}

// `near` is in content coordinates, like the cells. Dropping a cache loses nothing lasting, as
// `paintTile` makes it again when the tile comes back into view.
void GamesGrid::dropKept(const QRectF& near) {
  for (Tile& each : tiles_) {
    if (!each.kept || each.cell.intersects(near)) continue;
    each.kept.reset();
    --keptTiles_;
  }
}

// Copies out what the last paint left in the cache. None for a tile not painted yet, or one whose
// cache was dropped.
std::optional<GamesGrid::KeptFacts> GamesGrid::kept(const std::string& gameID) const {
  const Tile* shown = tile(gameID);
  if (!shown || !shown->kept) return std::nullopt;
  const Kept& kept = *shown->kept;
  KeptFacts facts;
  facts.artSize = kept.face.artSize();
  facts.pixelSize = kept.face.pixelSize();
  facts.artTitle = kept.face.title();
  facts.badge = kept.face.badge();
  facts.faceMakes = kept.face.makes();
  facts.picture = kept.face.showsPicture();
  facts.pictureOpacity = kept.art.opacity();
  facts.title = kept.title.shownText();
  for (int at = 0; at < kept.status.count(); ++at) facts.status.push_back(kept.status.line(at));
  return facts;
}

// Turning the intro off lets running reveals finish, because `revealOf` looks for those before it
// reads the flag. Covers not seen until then appear at once.
void GamesGrid::setIntro(bool on) {
  if (on) {
    // A new appearance: every cover may reveal again.
    revealed_.clear();
    reveals_.clear();
  }
  intro_ = on;
  viewport()->update();
}

// None for a cover at rest, whether its reveal has ended or has not begun.
std::optional<double> GamesGrid::reveal(const std::string& gameID) const {
  const auto found = reveals_.find(gameID);
  if (found == reveals_.end()) return std::nullopt;
  return found->second->value();
}

// Gives the running reveal, starts a new one, or returns null for a cover to paint at rest. The
// insert stands last in the condition below, so a game is marked as revealed only when a reveal
// really starts.
MotionValue* GamesGrid::revealOf(const std::string& gameID, const Environment& environment) {
  if (const auto running = reveals_.find(gameID); running != reveals_.end())
    return running->second.get();
  // Covers that come into view after the intro show at once, and each reveals only once.
  if (!intro_ || !Reveal::animates(true, environment) || !revealed_.insert(gameID).second)
    return nullptr;
  const bool reduceMotion = environment.reduceMotion();
  auto motion = std::make_unique<MotionValue>(0);
  MotionValue* made = motion.get();
  // The id is captured by value, since the handler outlives this call.
  connect(made, &MotionValue::valueChanged, this, [this, gameID](double value) {
    viewport()->update();
    if (value < 1) return;
    // Ended: the cover paints at rest from now on. Deleted later, as this runs inside it.
    if (auto done = reveals_.find(gameID); done != reveals_.end()) {
      // `release` takes the motion away from the map, so `erase` does not delete the object whose
      // signal is being handled. A pointer held by the paint in progress also stays valid until
      // control returns to the event loop.
      done->second.release()->deleteLater();
      reveals_.erase(done);
    }
  });
  // Stored before the animation starts, so the handler finds the entry whenever the value reaches
  // 1.
  reveals_.emplace(gameID, std::move(motion));
  made->animateTo(1, Reveal::animation(reduceMotion), false,
                  Reveal::delay(AllGamesIntro::revealIndex(revealOrder_, gameID), reduceMotion));
  return made;
}

void GamesGrid::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const double scroll = verticalScrollBar()->value();
  // In content coordinates and widened by the reach of the shadow, since a cover just past the
  // edge still throws its shadow into view.
  const QRectF visible(0, scroll - CoverShadow::outset, viewport()->width(),
                       viewport()->height() + 2 * CoverShadow::outset);
  const Environment environment = Environment::of(this);
  const Pens pens{
      .primary = QPen(textLevelColor(TextLevel::primary, environment)),
      .secondary = QPen(textLevelColor(TextLevel::secondary, environment)),
      .playing = QPen(qColor(Brand::vineColor)),
      .attention = QPen(qColor(Color::danger)),
      .quiet = QPen(qColor(TextLevel::tertiaryColor(environment.highContrast()))),
      .cream = QPen(qColor(Brand::creamColor)),
      .tertiary = QPen(textLevelColor(TextLevel::tertiary, environment)),
      .canvas = QPen(qColor(Brand::canvasColor)),
  };

  for (Header& header : headers_) {
    if (!header.rect.intersects(visible)) continue;
    const QRectF at = header.rect.translated(0, -scroll);
    const double titleWidth = header.titleWidth;
    const double lineHeight = headingLineSpacing_;
    painter.setFont(headingFont_);
    painter.setPen(pens.cream);
    header.titleLine.draw(painter, QRectF(at.left(), at.top(), titleWidth + 1, lineHeight),
                          Qt::AlignLeft | Qt::AlignVCenter, header.title);
    painter.setFont(detailFont_);
    painter.setPen(pens.tertiary);
    header.detailLine.draw(
        painter, QRectF(at.left() + titleWidth + Space::xs, at.top(), at.width(), lineHeight),
        Qt::AlignLeft | Qt::AlignVCenter, header.detail);
    if (!header.note.isEmpty()) {
      painter.setFont(titleFont_);
      painter.drawText(QRectF(at.left(), at.top() + header.noteTop, std::min(noteWidth, at.width()),
                              at.height() - header.noteTop),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, header.note);
    }
  }

  paintedTiles_ = 0;
  const double rise = Reveal::rise(environment.reduceMotion());
  for (Tile& each : tiles_) {
    if (!each.cell.intersects(visible)) continue;
    if (MotionValue* revealing = revealOf(each.game.id, environment)) {
      // One value drives both the fade and the place: at 0 the cover is invisible and a full
      // `rise` low, at 1 it is opaque and in place.
      const double shown = revealing->value();
      painter.save();
      painter.setOpacity(shown);
      // Whole points, so the cover's kept picture is stamped rather than made again.
      paintTile(painter, each, QPointF(0, -scroll + std::round((1 - shown) * rise)), environment,
                pens);
      painter.restore();
    } else {
      paintTile(painter, each, QPointF(0, -scroll), environment, pens);
    }
    ++paintedTiles_;
  }
  // A few screens' worth stays kept: the covers on screen and those half a screen away.
  if (keptTiles_ > 2 * paintedTiles_ + keptSlack) {
    // With 30 tiles painted the limit is 2 * 30 + 24 = 84, so the 85th kept tile sets off the
    // trim. The band kept contains the visible area, so the tiles just painted are not dropped.
    const double margin = viewport()->height() / 2.0;
    dropKept(visible.adjusted(0, -margin, 0, margin));
  }
}

}  // namespace ombrel
