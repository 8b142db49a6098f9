// The all-games cover grid: one widget that lays out and paints the covers of its sections
// itself (no widget per cover), so a thousand games scroll smoothly. Its tiles are keyed by
// game id: hover, the press, the keyboard cursor and each tile's hover motion follow the id
// through updates. Assistive technology sees one child per tile.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QPen>
#include <QRectF>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/kit/modifiers.h"
#include "ui/kit/text_block.h"
#include "ui/library/cover_badge.h"
#include "ui/library/cover_pictures.h"
#include "ui/library/games_grid_kept.h"
#include "ui/library/grid_sections.h"

namespace ombrel {

class MotionValue;

namespace GridCursor {
enum class Key { left, right, up, down, other };
// Where an arrow key moves the keyboard cursor over the sections cut into rows of `columns`:
// the first game when there is no cursor or it is gone; no wrap at either end.
std::optional<std::string> move(const std::optional<std::string>& cursor, Key key,
                                const std::vector<GridSection>& sections, int columns);
}  // namespace GridCursor

namespace GridCovers {
inline constexpr double minimumWidth = 144;
inline constexpr double maximumWidth = 168;
inline constexpr double columnSpacing = 24;
inline constexpr double rowSpacing = 32;
inline constexpr double sectionSpacing = 40;
inline constexpr double playHeight = 28;
// The columns the grid lays out in a content width: at least one.
int columnCount(double width);
// Whether hovering a game's cover offers its play capsule.
bool offersPlay(const GameItem& game);
// The status under the title: none when a badge shows the game's state on the art.
std::optional<AllGamesState::StatusLine> shownStatus(
    const std::optional<CoverBadge>& badge, const std::optional<AllGamesState::StatusLine>& status);
// The accessibility value: each word of the status capitalised, the rest of it kept.
std::string spokenValue(const std::optional<AllGamesState::StatusLine>& status);
}  // namespace GridCovers

// The staggered reveal of the first covers while the page appears.
namespace AllGamesIntro {
// The reveal steps: the first covers in order take 0 to staggerCap - 1, every other cover
// the last step.
inline constexpr int lastIndex = 12;
// Seconds after the page appears during which covers that come into view reveal: the
// longest reveal.
inline constexpr double seconds = 0.98;
// The games of all sections in order, the first lastIndex of them numbered from 0; a game
// listed twice keeps its first number.
std::map<std::string, int> revealOrder(const std::vector<GridSection>& sections);
int revealIndex(const std::map<std::string, int>& order, const std::string& gameID);
}  // namespace AllGamesIntro

class GamesGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  struct Actions {
    // Opens the game (its page on the home).
    std::function<void(const std::string&)> open;
    // Starts the game.
    std::function<void(const std::string&)> play;
    // Leaves the page.
    std::function<void()> close;
  };

  // What a tile keeps between paints; made when it is first painted and let go when the tile
  // is far from the screen.
  struct Kept {
    KeptFace face;
    KeptLine title;
    KeptStatus status;
    CoverArt art;
  };

  struct Tile {
    GameItem game;
    std::optional<AllGamesState::StatusLine> status;
    std::optional<CoverBadge> badge;
    // What shows under the title.
    std::optional<AllGamesState::StatusLine> shown;
    int statusLines = 0;
    // In content coordinates: the art, and the whole cell with its text.
    QRectF art;
    QRectF cell;
    QString title;
    QString statusText;
    // How wide the status is on one line; below 0 until measured.
    double statusAdvance = -1;
    std::shared_ptr<Kept> kept;
  };

  struct Header {
    QString title;
    QString detail;
    QString note;
    QRectF rect;
    double noteTop = 0;
    double titleWidth = 0;
    KeptLine titleLine;
    KeptLine detailLine;
  };

  explicit GamesGrid(QWidget* parent = nullptr);
  ~GamesGrid() override;

  void setActions(Actions actions) { actions_ = std::move(actions); }
  // Reconciles the tiles by game id; what the pointer and the keys were on stays on it.
  void setSections(std::vector<GridSection> sections);
  const std::vector<GridSection>& sections() const { return sections_; }
  const std::vector<Tile>& tiles() const { return tiles_; }
  const std::vector<Header>& headers() const { return headers_; }
  const Tile* tile(const std::string& gameID) const;

  // A demo scene shows one cover as hovered.
  void setForceHover(std::optional<std::string> gameID);
  const std::optional<std::string>& hovered() const { return hovered_; }
  const std::optional<std::string>& cursor() const { return cursor_; }
  bool keyboardUsed() const { return keyboardUsed_; }
  int columnCount() const { return columns_; }
  double cellWidth() const { return cellWidth_; }
  double contentHeight() const { return contentHeight_; }
  // Shows the keyboard look and puts the cursor on the first game when it has none.
  void focusForKeyboard();
  // Whether the cover is drawn hovered, with its capsule, or with the keyboard look.
  bool isHovered(const std::string& gameID) const;
  bool showsPlay(const std::string& gameID) const;
  bool showsKeyboardFocus(const std::string& gameID) const;
  // The least scrolling that shows the cover.
  void scrollToGame(const std::string& gameID);
  // In viewport coordinates; only while the capsule takes a click.
  std::optional<QRectF> playRect(const std::string& gameID) const;
  // How the play capsule is drawn now: it fades with the cover's hover and shrinks and dims
  // while pressed. None while it isn't drawn.
  struct PlayLook {
    double opacity = 1;
    PressLook press;
    // The cream's opacity: full while the pointer is over the capsule itself.
    double fill = 0.94;
    bool operator==(const PlayLook&) const = default;
  };
  std::optional<PlayLook> playLook(const std::string& gameID) const;
  // The cover's hover as it moves; none before its first hover. Pictures and tests seek it.
  MotionValue* hoverMotion(const std::string& gameID) const;
  // The hover of the capsule under the pointer as it moves; none before the first.
  MotionValue* capsuleHoverMotion() const { return capsuleHover_; }
  // The capsule's own label, as drawn.
  QString playLabel() const;
  std::optional<QRectF> tileRect(const std::string& gameID) const;
  // Opens the game, or starts it when `play` and its cover offers play.
  void activate(const std::string& gameID, bool play);
  // How many tiles the last paint drew.
  int paintedTiles() const { return paintedTiles_; }

  // What a game's first tile kept from its last paint: the picture of its art and the words
  // under it as they were drawn. None when it keeps nothing.
  struct KeptFacts {
    QSizeF artSize;
    QSize pixelSize;
    std::string artTitle;
    std::optional<CoverBadge> badge;
    int faceMakes = 0;
    // The game's picture, not its label art.
    bool picture = false;
    // How far the picture has faded in over the label art, 0 to 1.
    double pictureOpacity = 1;
    QString title;
    std::vector<QString> status;
  };
  std::optional<KeptFacts> kept(const std::string& gameID) const;
  // How many tiles keep something.
  int keptTiles() const { return keptTiles_; }

  // While on, covers that come into view fade and rise in, staggered by their place in the
  // reveal order; turning it on again starts a new appearance.
  void setIntro(bool on);
  bool intro() const { return intro_; }
  // How far a cover's reveal has come, 0 to 1; none when it shows at rest.
  std::optional<double> reveal(const std::string& gameID) const;

 signals:
  void contextMenuRequested(const QString& gameID, const QPoint& globalPosition);
  // The pointer came onto a cover or left it.
  void hoverChanged(const QString& gameID, bool entered);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void layoutTiles();
  void updateScrollBars();
  double inset() const;
  std::optional<std::string> tileAt(const QPointF& viewportPoint) const;
  void setHovered(std::optional<std::string> gameID);
  // The pointer at a point of the viewport: the cover under it and whether it is on that
  // cover's capsule. Only state and a repaint.
  void pointerAt(const QPointF& viewportPoint);
  void setCapsuleHovered(std::optional<std::string> gameID);
  void animateHover(const std::string& gameID, bool on);
  double hoverValue(const std::string& gameID) const;
  // The capsule over the art of a cover risen by `lift` of its hover rise.
  QRectF capsuleRect(const QRectF& art, double lift) const;
  struct Pens;
  void paintTile(QPainter& painter, Tile& tile, const QPointF& offset,
                 const Environment& environment, const Pens& pens);
  // The running reveal of a cover coming into view, started here when the intro is on.
  MotionValue* revealOf(const std::string& gameID, const Environment& environment);
  // Lets go of what tiles far outside `near` keep, so a long scroll keeps a few screens.
  void dropKept(const QRectF& near);
  void pruneState();

  Actions actions_;
  std::vector<GridSection> sections_;
  std::vector<Tile> tiles_;
  std::vector<Header> headers_;
  std::map<std::string, std::size_t> index_;
  std::optional<std::string> hovered_;
  std::optional<std::string> forceHover_;
  // The cover whose capsule the pointer is over, and that capsule's hover as it moves.
  std::optional<std::string> capsuleHovered_;
  std::optional<std::string> capsuleLit_;
  MotionValue* capsuleHover_ = nullptr;
  std::optional<std::string> pressed_;
  bool pressedPlay_ = false;
  std::optional<std::string> cursor_;
  bool keyboardUsed_ = false;
  int columns_ = 1;
  double cellWidth_ = GridCovers::maximumWidth;
  double contentHeight_ = 0;
  int paintedTiles_ = 0;
  int keptTiles_ = 0;
  std::map<std::string, std::unique_ptr<MotionValue>> hoverMotion_;
  bool intro_ = false;
  std::map<std::string, int> revealOrder_;
  // The covers revealed in this appearance, and the reveals still running.
  std::set<std::string> revealed_;
  std::map<std::string, std::unique_ptr<MotionValue>> reveals_;
  QFont titleFont_;
  QFont headingFont_;
  QFont detailFont_;
  QFont playFont_;
  double titleLineSpacing_ = 0;
  double headingLineSpacing_ = 0;
};

}  // namespace ombrel
