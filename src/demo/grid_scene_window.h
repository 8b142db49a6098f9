// The all-games grid by itself at the library window's size, under a slim bar of the
// wordmark and the search field, with its search, tab and filter fixed in advance. The
// window's actions do nothing; typing in the search changes the grid as in the library
// window, and nothing reaches the player's data.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "demo/demo_scene.h"
#include "ui/library/all_games_state.h"
#include "ui/library/library_context.h"

class QPaintEvent;
class QResizeEvent;

namespace ombrel {

class AllGamesPage;
class LibraryCollections;
class LibraryUIState;
class SearchField;
class ViewStore;
class Wordmark;

class GridSceneWindow : public QWidget {
 public:
  static constexpr int barHeight = 52;
  // The page's margin, as the library's top bar keeps it.
  static constexpr int leadingInset = 24;
  static constexpr int trailingInset = 24;
  static constexpr int barSpacing = 20;

  struct Inputs {
    std::string query;
    AllGamesState::Tab tab = AllGamesState::Tab::yourGames;
    AllGamesState::Filter filter = AllGamesState::Filter::all;
    // The state the grid shows, as the scene's model publishes it.
    std::shared_ptr<const ViewState> state;
    // None: collections kept in memory only, which touch no file.
    std::shared_ptr<LibraryCollections> collections;
  };

  explicit GridSceneWindow(Inputs inputs, QWidget* parent = nullptr);
  ~GridSceneWindow() override;

  // A scene's root: the window with this search text, tab and filter over the state.
  static DemoRootKind root(std::string query, AllGamesState::Tab tab, AllGamesState::Filter filter,
                           ViewState state);

  AllGamesState& grid() const { return *grid_; }
  LibraryUIState& ui() const { return *ui_; }
  ViewStore* views() const { return views_; }
  Wordmark* wordmark() const { return wordmark_; }
  SearchField* searchField() const { return search_; }
  AllGamesPage* page() const { return page_; }
  // Whether the grid is laid out compact, as the window's size decides.
  bool compact() const { return compact_; }

  QSize sizeHint() const override { return {1280, 820}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  ViewStore* views_;
  std::shared_ptr<AllGamesState> grid_;
  std::unique_ptr<LibraryUIState> ui_;
  LibraryContext context_;
  Wordmark* wordmark_;
  SearchField* search_;
  AllGamesPage* page_;
  bool compact_ = false;
};

}  // namespace ombrel
