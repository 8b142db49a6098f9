// The collections topic's fixtures and views: the player's favourites and collections and a
// week of play as fixed data, the library window seeded with them, the all-games grid over a
// grid state of its own, the collections sheet by itself and the week-of-play panel by
// itself. Nothing here writes to disk: the collections models have no store while a demo
// scene that is not live runs, and the sheets' own models never have one.
#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "library/library_collections.h"
#include "model/ports/play_session.h"
#include "model/view/view_state.h"
#include "ui/library/all_games_state.h"
#include "ui/library/library_context.h"
#include "ui/library/week_of_play_copy.h"

namespace ombrel {

class AllGamesPage;
class AppModel;
class CollectionsRow;
class CollectionsSheet;
class LibraryUIState;
class LibraryWindowRoot;
class PlayStatsPopover;
class ViewStore;

namespace DemoScenes {

// Unless a live scene runs, the shared collections never reach the disk while `owner` lives:
// collections without a store stand in for them, and the ones before come back after it.
void keepSharedCollectionsInMemory(QObject* owner);

// Favourites "diablo-iv" and "overwatch-2"; "Couch games", "Backlog" and "Weekend". New on each
// call.
CollectionsFile collectionsFixture();
// Four games' play over the last week, counted back from the demo clock. New on each call.
std::map<std::string, PlayWeek::Entry> playtimeFixture();
// The same play as the app's record keeps it: the totals only.
Playtime playtimeTotals(const std::map<std::string, PlayWeek::Entry>& play);

// A grid state with an empty search, Your Games and All, and the given sort and choice.
std::shared_ptr<AllGamesState> gridState(AllGamesState::Sort sort,
                                         std::optional<CollectionChoice> collection,
                                         std::shared_ptr<LibraryCollections> collections);

// A collections model without a store holding the file.
std::shared_ptr<LibraryCollections> collectionsModel(const CollectionsFile& file);

}  // namespace DemoScenes

// Puts the fixture collections into the shared collections model and the fixture play time
// into the model each time its content shows, and shows the library window on its home.
class CollectionsDemoSetup : public QWidget {
 public:
  // The shared model gets no store first when a demo scene that is not live runs.
  CollectionsDemoSetup(const ViewState& state, std::shared_ptr<AppModel> model,
                       QWidget* parent = nullptr);
  ~CollectionsDemoSetup() override;

  LibraryWindowRoot* root() const { return root_; }
  // What showing the content does.
  void seed();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::shared_ptr<AppModel> model_;
  std::unique_ptr<ViewStore> views_;
  LibraryWindowRoot* root_ = nullptr;
};

// The all-games grid under a header with the wordmark and the search field, over a grid
// state of its own.
class CollectionsGridWindow : public QWidget {
 public:
  CollectionsGridWindow(const ViewState& state, std::shared_ptr<AllGamesState> grid,
                        std::shared_ptr<AppModel> model, QWidget* parent = nullptr);
  ~CollectionsGridWindow() override;

  AllGamesState& grid() const { return *grid_; }
  LibraryUIState& ui() const { return *ui_; }
  AllGamesPage* page() const { return page_; }
  CollectionsRow* row() const { return row_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<AllGamesState> grid_;
  std::unique_ptr<ViewStore> views_;
  std::unique_ptr<LibraryUIState> ui_;
  std::unique_ptr<LibraryContext> context_;
  AllGamesPage* page_ = nullptr;
  CollectionsRow* row_ = nullptr;
};

// A sheet or panel at the top of a ground of one colour that fills the scene.
class DemoTopFrame : public QWidget {
 public:
  DemoTopFrame(QWidget* content, BrandColor ground, QWidget* parent = nullptr);
  QWidget* content() const { return content_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* content_;
  BrandColor ground_;
};

namespace DemoScenes {

// The collections sheet for a game of the base state (none: managing), over the file or
// else the fixture, with a removal question and a rename editor already open as given.
DemoTopFrame* collectionsSheet(const std::optional<std::string>& gameID,
                               const std::optional<CollectionsFile>& file,
                               const std::optional<std::string>& removing,
                               const std::optional<std::string>& renaming,
                               QWidget* parent = nullptr);
// The week-of-play panel for the play, with the titles of the base state.
DemoTopFrame* playStats(const std::map<std::string, PlayWeek::Entry>& play,
                        QWidget* parent = nullptr);

}  // namespace DemoScenes

}  // namespace ombrel
