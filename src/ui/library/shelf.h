// The lower band of the library home: a heading ("Your Games" with the counts, the week of
// play and a link to All Games) over one horizontally scrolling row of covers in shelf order,
// with the All Games and Add a Game tiles and a ring that glides to the selected cover.
// Covers are kept by game id across view states, so an update repaints only the covers whose
// game changed.
#pragma once

#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/game_item.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/rebuild_gate.h"
#include "ui/library/cover_tile.h"
#include "ui/library/shelf_order.h"

class QHBoxLayout;
class QScrollArea;
class QTimer;
class QVariantAnimation;

namespace ombrel {

class LinkButton;
class PlayWeekButton;
class RevealState;
class SectionHeading;
class TextBlock;
struct LibraryContext;
struct ViewState;

// The one process-wide flag that makes the next shelf shown play its intro; onboarding arms
// it as it ends. Main thread only.
namespace ShelfIntro {
bool pending();
void setPending(bool pending);
void arm();
}  // namespace ShelfIntro

// One game's cover on the shelf: a button around the library's one cover tile, which draws the
// art, its badge, the glow and the rise. The shelf draws the selection ring itself.
class ShelfCover : public KitButton {
  Q_OBJECT

 public:
  struct Inputs {
    GameItem game;
    bool selected = false;
    bool favorite = false;
    bool pick = false;
    bool glows = false;
    double width = 124;
    // The library steps back for a launch.
    bool stepBack = false;
    bool operator==(const Inputs&) const = default;
  };
  // Room above the art for the rise of a hovered or selected cover.
  static constexpr double riseRoom = 12;
  // Room beside the art for the selected cover's scale; half the gap between covers, so
  // neighbours never overlap.
  static constexpr double sideRoom = 8;
  static constexpr double captionHeight = 22;

  ShelfCover(Inputs inputs, int position, bool intro, QWidget* parent = nullptr);

  const Inputs& inputs() const { return inputs_; }
  const std::string& gameID() const { return inputs_.game.id; }
  // Keeps the inputs and repaints only when they differ.
  void setInputs(Inputs inputs);
  // Times the inputs changed after the cover was made, each one repaint.
  int updates() const { return updates_; }
  int paints() const { return paints_; }
  // The words under the cover; empty for a game with none.
  std::string statusText() const;
  // What the cover is announced with after its title.
  std::string accessibilityValue() const;
  // Where the art sits at rest, in the cover's coordinates.
  QRectF artRect() const;
  // The tile that draws the game.
  Cover* tile() const { return tile_; }

  // What the cover's named accessibility actions do.
  struct Actions {
    std::function<void(const PrimaryAction&, const std::string&)> perform;
    std::function<void(const std::string&)> gameSettings;
    std::function<void(const std::string&)> toggleFavorite;
  };
  void setActions(Actions actions) { actions_ = std::move(actions); }
  // The named accessibility actions, in order: the game's main action when it has one,
  // "Game Settings", then "Favorite" or "Unfavorite".
  QStringList accessibleActionNames() const;
  // Runs the named action; false for a name the cover doesn't offer.
  bool runAccessibleAction(const QString& name);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void pointerEntered(const QString& gameID);
  void pointerLeft(const QString& gameID);
  void menuRequested(const QString& gameID, const QPoint& globalPosition);

 protected:
  KitShape focusShape() const override;
  bool showsPress() const override { return false; }
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void describe();
  CoverOptions tileOptions() const;
  // While the intro fades the cover in, its picture is painted here and the tile waits.
  void followReveal();

  Inputs inputs_;
  Actions actions_;
  int updates_ = 0;
  int paints_ = 0;
  RevealState* reveal_;
  Cover* tile_;
  QPixmap revealPicture_;
};

// A tile of the cover row that is no game: All Games and Add a Game.
class ShelfTile : public KitButton {
  Q_OBJECT

 public:
  ShelfTile(double width, std::string title, std::optional<std::string> detail,
            std::optional<std::string> shortcut, std::optional<std::string> symbol,
            QWidget* parent = nullptr);

  const std::string& title() const { return title_; }
  const std::optional<std::string>& detail() const { return detail_; }
  void setDetail(std::optional<std::string> detail);
  void setTileWidth(double width);
  // How far the tile is pushed down to stay level with labelled covers.
  void setTopPadding(double padding);
  double topPadding() const { return topPadding_; }
  void setPosition(int position, bool intro);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QRectF tileRect() const;

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void describe();

  double width_;
  std::string title_;
  std::optional<std::string> detail_;
  std::optional<std::string> shortcut_;
  std::optional<std::string> symbol_;
  double topPadding_ = 0;
  RevealState* reveal_ = nullptr;
};

// The link to All Games beside the heading: "All Games Ctrl+2 →" (Ctrl stands for Command here).
class ShelfAllGamesLink : public KitButton {
  Q_OBJECT

 public:
  explicit ShelfAllGamesLink(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;
};

class Shelf : public QWidget {
  Q_OBJECT

 public:
  static constexpr double labelHeight = 32;
  static constexpr double standardWidth = 124;
  static constexpr double compactWidth = 108;
  // The intro's length: the last staggered reveal's delay and its fade.
  static constexpr int introMilliseconds = 980;

  Shelf(LibraryContext& context, QWidget* parent = nullptr);
  ~Shelf() override;

  void apply(const ViewState& state);
  // The same without copying the snapshot.
  void apply(std::shared_ptr<const ViewState> state);
  // The home's game; none marks nothing.
  void setSelectedID(std::optional<std::string> id);
  void setCompact(bool compact);
  // While the home's game launches the covers and the ring dim.
  void setStepBack(bool stepBack);
  bool stepBack() const { return stepBack_; }
  // The window's left and right arrow keys, for presses that reach the shelf (a clicked
  // cover holds the focus); true when handled.
  void setArrowKeys(std::function<bool(int key)> handle) { arrowKeys_ = std::move(handle); }
  // What a click on a cover calls; by default the model's selection.
  void setSelect(std::function<void(const std::string&)> select) { select_ = std::move(select); }
  // Opens the game context menu of a shown cover; false for a game without one.
  bool openContextMenu(const std::string& gameID, const QPoint& globalPosition);
  QMenu* contextMenu() const { return menu_; }

  const ShelfOrder& order() const { return order_; }
  const std::optional<std::string>& selectedID() const { return selectedID_; }
  bool compact() const { return compact_; }
  bool intro() const { return intro_; }
  const std::optional<std::string>& pointed() const { return pointed_; }
  double coverWidth() const { return compact_ ? compactWidth : standardWidth; }
  // The row is labelled: a favourites or picks label shows.
  bool labelled() const;

  // The covers in row order.
  std::vector<ShelfCover*> covers() const;
  ShelfCover* cover(const std::string& gameID) const;
  ShelfTile* allGamesTile() const { return allGamesTile_; }
  ShelfTile* addGameTile() const { return addGameTile_; }
  SectionHeading* heading() const { return heading_; }
  PlayWeekButton* weekButton() const { return week_; }
  ShelfAllGamesLink* allGamesLink() const { return link_; }
  // The section labels shown, in row order ("" keeps the other covers level).
  std::vector<std::string> labels() const;
  QScrollArea* scrollArea() const { return scroll_; }
  // The ring's frame in the shelf's coordinates; none while no shown cover is selected.
  std::optional<QRectF> ringRect() const;
  bool ringShown() const;
  // The ring's opacity: dimmed while the library steps back.
  double ringOpacity() const;

 signals:
  // The shelf wants another height: the window lays it out again.
  void heightChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class Row;
  class Ring;

  // Through `rendering_` only: a cover's enter or leave inside a render asks for the next one.
  void render();
  void placeHeading();
  void layoutRow();
  void placeRing(bool animated);
  void scrollToSelection();
  void noteHeight();
  bool arrowKey(QKeyEvent* event);
  std::set<std::string> favorites() const;
  std::vector<GameItem> shownGames() const;

  LibraryContext& context_;
  std::shared_ptr<const ViewState> stateHeld_;
  const ViewState* state_ = nullptr;
  std::optional<std::string> selectedID_;
  bool compact_ = false;
  bool stepBack_ = false;
  int lastHeight_ = -1;
  std::function<bool(int)> arrowKeys_;
  std::function<void(const std::string&)> select_;
  QPointer<QMenu> menu_;
  bool intro_;
  std::optional<std::string> pointed_;
  ShelfOrder order_;
  std::vector<std::string> lastIDs_;
  bool headingSet_ = false;
  std::optional<std::string> headingDetail_;

  QHBoxLayout* headingRow_;
  SectionHeading* heading_;
  PlayWeekButton* week_;
  ShelfAllGamesLink* link_;
  QScrollArea* scroll_;
  Row* row_;
  Ring* ring_;
  std::map<std::string, ShelfCover*> covers_;
  std::vector<ShelfCover*> rowCovers_;
  std::vector<TextBlock*> labels_;
  ShelfTile* allGamesTile_;
  ShelfTile* addGameTile_;
  QVariantAnimation* scrollMotion_ = nullptr;
  QTimer* introTimer_;
  RebuildGate rendering_{[this] { render(); }};
  // Observations of the search text and the favourites.
  std::vector<std::shared_ptr<const void>> handles_;
};

}  // namespace ombrel
