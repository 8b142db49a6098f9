// The all-games page: the filter and sort bar and the collections row above, and the cover
// grid of the page's sections below, or the empty state when no section holds a game. It
// follows the view store and the page's choices and rebuilds the sections on every change; a
// secondary click on a cover opens the game's context menu, and typing a letter or digit on
// the page starts a search.
#pragma once

#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/store.h"
#include "ui/library/all_games_state.h"
#include "ui/library/change_notice.h"
#include "ui/library/game_context_menu.h"
#include "ui/library/games_grid.h"

class QGraphicsOpacityEffect;
class QKeyEvent;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace ombrel {

class FilterSortBar;
class LibraryUIState;
class MotionValue;
class ViewStore;
struct ViewState;

// The page's window actions over the window's interface state: the page opens and leaves
// through the route, the add-game flow and the search through the window's sheet and palette.
AllGamesActions allGamesWindowActions(LibraryUIState& ui);

// Typing a letter or digit while no text field has focus starts a search: the window's root
// hands its unhandled key presses here. True when the press was taken.
namespace AllGamesTyping {
// Letters, marks and digits of any script, without Ctrl, Alt or Meta, not a held key's repeat.
bool takes(const QKeyEvent& event);
bool type(const QKeyEvent& event, AllGamesState& state, const AllGamesActions& actions);
}  // namespace AllGamesTyping

class AllGamesPage : public QWidget {
 public:
  struct Calls {
    // Starts a game; the grid hands it the game's id.
    std::function<void(const std::string&)> play{};
    // Selects a game in the model.
    std::function<void(const std::string&)> select{};
    // Opens the store an empty grid's filter names.
    std::function<void(Store)> bringStoreToFront{};
    // What the covers' context menu calls; without them no menu opens.
    std::optional<GameContextMenu::Calls> menu{};
    // The pointer came onto a cover or left it; `where` is the grid, for its environment.
    std::function<void(const std::string&, bool entered, const QWidget* where)> hovered{};
  };

  AllGamesPage(ViewStore* views, AllGamesState& state, AllGamesActions actions, Calls calls,
               QWidget* parent = nullptr);

  GamesGrid* grid() const { return grid_; }
  FilterSortBar* bar() const { return bar_; }
  // Where the collections row goes, between the bar and the grid; empty until one is placed.
  QWidget* collectionsSlot() const { return collectionsSlot_; }
  // Shown instead of the grid when no section holds a game; the page makes its own first.
  void setEmptyState(QWidget* empty);
  QWidget* emptyState() const { return empty_; }
  bool showsEmptyState() const;
  // The context menu open now, if any.
  QMenu* contextMenu() const { return menu_; }
  // Opens the game's context menu at a point on the screen; false when there is none.
  bool openContextMenu(const std::string& gameID, const QPoint& globalPosition);

  // How far the page has faded in since it last appeared, 0 to 1.
  double shownFraction() const;
  // The fade-in runs on the page's own painter opacity, whose effect is gone once it ends.
  bool fading() const;
  // Covers that come into view now reveal in turn; false from AllGamesIntro::seconds after
  // the page appeared.
  bool intro() const { return grid_->intro(); }

  // Told when a cover opens its game and the page leaves: the game, a picture of the cover
  // and where it lay, in the window's coordinates.
  using CoverLeaving = std::function<void(const std::string&, const QPixmap&, const QRect&)>;
  void setCoverLeaving(CoverLeaving leaving) { coverLeaving_ = std::move(leaving); }

  // The sections as the page last built them.
  const std::vector<GridSection>& sections() const { return grid_->sections(); }
  void rebuild();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // rebuild(), or once the page is shown again when it is hidden now.
  void rebuildWhenShown();
  void leave();
  void coverLeaves(const std::string& gameID);
  void placeInsets();
  void fadeIn();
  void showFaded(double shown);

  ViewStore* views_;
  AllGamesState& state_;
  AllGamesActions actions_;
  Calls calls_;
  QWidget* barFrame_;
  FilterSortBar* bar_;
  QWidget* collectionsSlot_;
  QStackedWidget* stack_;
  GamesGrid* grid_;
  QWidget* empty_;
  QPointer<QMenu> menu_;
  CoverLeaving coverLeaving_;
  MotionValue* fade_;
  QTimer* introEnd_;
  QPointer<QGraphicsOpacityEffect> fadeEffect_;
  ChangeNotice<AllGamesState::Field>::Handle following_;
  std::int64_t focusRequests_ = 0;
  // A change came while the page was hidden and is not built yet.
  bool stale_ = false;
};

}  // namespace ombrel
