// The all-games page: the bar and the collections row above (placed by the window), and the
// cover grid of the page's sections below, or the empty state when no section holds a game.
// It follows the view store and the page's choices and rebuilds the sections on every change.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/library/all_games_state.h"
#include "ui/library/change_notice.h"
#include "ui/library/games_grid.h"

class QKeyEvent;
class QStackedWidget;
class QVBoxLayout;

namespace ombrel {

class ViewStore;
struct ViewState;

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
    std::function<void(const std::string&)> play;
    // Selects a game in the model.
    std::function<void(const std::string&)> select;
  };

  AllGamesPage(ViewStore* views, AllGamesState& state, AllGamesActions actions, Calls calls,
               QWidget* parent = nullptr);

  GamesGrid* grid() const { return grid_; }
  // The filter bar and the collections row go here, above the grid.
  QVBoxLayout* top() const { return top_; }
  // Shown instead of the grid when no section holds a game.
  void setEmptyState(QWidget* empty);
  bool showsEmptyState() const;

  // The sections as the page last built them.
  const std::vector<GridSection>& sections() const { return grid_->sections(); }
  void rebuild();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void leave();

  ViewStore* views_;
  AllGamesState& state_;
  AllGamesActions actions_;
  Calls calls_;
  QVBoxLayout* top_;
  QStackedWidget* stack_;
  GamesGrid* grid_;
  QWidget* empty_;
  ChangeNotice<AllGamesState::Field>::Handle following_;
  std::int64_t focusRequests_ = 0;
};

}  // namespace ombrel
