// The root of a library window: it owns the window's interface state, renders the published
// view state, and decides what fills the window: onboarding until it is done, couch mode while
// it is on, else the library (canvas, backdrop, top bar, the home or all-games page, the
// command palette over everything) with the sheet presenter above it all. A hidden key
// catcher turns the arrow keys and Escape into library navigation.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/library_command.h"
#include "model/view/view_state.h"
#include "ui/kit/environment.h"
#include "ui/library/launch_landing.h"
#include "ui/library/library_context.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/palette_services.h"
#include "ui/library/palette_sheets_host.h"
#include "ui/library/shelf_order.h"
#include "ui/library/window_sheets.h"
#include "ui/view_store.h"

namespace ombrel {

class BackdropArt;
class CollectionsSheetHost;
class HomeStage;
class LibraryWindowRoot;
class PreviewingBackdrop;

// A one-shot wait on a QTimer, for the window's hover preview and landing hold.
class QtPreviewTimer final : public PreviewTimer {
 public:
  QtPreviewTimer();
  ~QtPreviewTimer() override;
  void start(std::chrono::milliseconds duration, std::function<void()> fired) override;
  void cancel() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The parts other views of the window provide. An empty maker leaves a stand-in that names
// the part. Each part follows the view store itself (see followViews).
struct LibraryWindowParts {
  using Factory = std::function<QWidget*(LibraryContext&, QWidget* parent)>;
  Factory topBar;
  Factory shelf;
  Factory commandPalette;
  Factory allGames;
  Factory onboarding;
  Factory couch;
  // Whether the all-games grid shows a game now. Default: a game passes the chosen filter.
  std::function<bool(const ViewState&, const AllGamesState&)> gridShowsGames;
  // Sheet contents; a maker that returns null leaves the window's own content for the case.
  SheetFactory sheets;
  PaletteSheetParts paletteSheets;
  // Runs once every part is made, to wire the parts to each other and to the root's actions.
  std::function<void(LibraryWindowRoot&)> connect;
};

// Lets a view with apply(const ViewState&) follow the window's view store from now on.
template <class View>
View* followViews(LibraryContext& context, View* view) {
  view->apply(context.views->view());
  QObject::connect(context.views, &ViewStore::changed, view,
                   [view](const std::shared_ptr<const ViewState>& state) { view->apply(*state); });
  return view;
}

class LibraryWindowRoot : public QWidget {
 public:
  // What the root calls outside the window; filled from the model when it is given.
  struct Actions {
    std::function<void(const std::string&)> select;
    std::function<void()> clearPerformanceResult;
    std::function<void()> clearInstallNotice;
    // Forgets the notice and installs its game.
    std::function<void()> confirmInstallNotice;
    // Brings the app and the library window forward.
    std::function<void()> showWindow;
    // Opens the app's settings window; the app fills it.
    std::function<void()> openSettings;
    // What the command palette reaches; the model's operations come from the model.
    PaletteServices palette;
  };

  struct Inputs {
    // Required; outlives the root.
    ViewStore* views = nullptr;
    // May be absent in tests; then `actions` and `demo` stand for it.
    std::shared_ptr<AppModel> model;
    LibraryUIState::Route route = LibraryUIState::Route::home;
    std::optional<LaunchLanding> landing;
    // Opens the window with the command palette showing this search.
    std::optional<std::string> query;
    std::optional<bool> demo;
    Actions actions;
    LibraryWindowParts parts;
    std::shared_ptr<UIPreferences> preferences;
    std::shared_ptr<UIPreferences> userPreferences;
    std::shared_ptr<DemoRun> demoRun;
    // Default: QtPreviewTimer.
    std::unique_ptr<PreviewTimer> previewTimer;
    std::unique_ptr<PreviewTimer> landingTimer;
    // The pictures behind the window; default: none until the artwork exists.
    std::shared_ptr<BackdropArt> backdropArt;
    // Where the app's commands wait for the window; none: no pick-up.
    std::shared_ptr<LibraryWindow> mailbox;
    std::function<bool()> couchOnController;
    std::function<bool()> appActive;
    Environment environment;
  };

  static constexpr int minimumWidth = 1060;
  static constexpr int minimumHeight = 700;
  static constexpr int topBarHeight = 52;

  explicit LibraryWindowRoot(Inputs inputs, QWidget* parent = nullptr);
  ~LibraryWindowRoot() override;

  LibraryUIState& ui() const { return *ui_; }
  const Actions& actions() const { return in_.actions; }
  bool demo() const { return demo_; }
  LibraryContext& context() { return context_; }
  WindowEvents& events() { return *events_; }
  LaunchLandingWatch& landings() { return *landings_; }

  // The view state the window renders.
  const ViewState& state() const;
  bool compact() const { return compact_; }
  const GameItem* homeGame() const;
  const std::optional<LaunchProgress>& launch() const { return launch_; }
  const std::optional<LaunchProgress>& landed() const { return landed_; }
  // The shelf steps back while the home's game launches, unless high contrast is on.
  bool stepBack() const;
  // The home's shelf in order, with the window's favourites first: what the arrow keys walk
  // and where the home's game comes from when none is selected.
  ShelfOrder shelfOrder() const;

  // What the backdrop is given.
  struct Backdrop {
    std::optional<std::string> selected;
    bool previews = true;
    int shelfHeight = 290;
    double veil = 0;
    bool blurredOnly = false;
    bool operator==(const Backdrop&) const = default;
  };
  Backdrop backdrop() const;
  // Draws it behind everything of the library.
  PreviewingBackdrop* backdropView() const { return backdropView_; }

  QWidget* onboarding() const { return onboarding_; }
  QWidget* couch() const { return couch_; }
  QWidget* library() const { return library_; }
  QWidget* topBar() const { return topBar_; }
  QWidget* shelf() const { return shelf_; }
  QWidget* allGames() const { return allGames_; }
  HomeStage* homeStage() const { return homeStage_; }
  QWidget* commandPalette() const { return palette_; }
  SheetHost* sheetHost() const { return sheets_; }
  CollectionsSheetHost* collectionsSheetHost() const { return collectionsSheet_; }
  QWidget* keyCatcher() const { return catcher_; }

  // Arrow keys and Escape from the catcher; false passes the press on.
  bool handleKey(int key);
  bool step(int by);
  bool focusGrid();

  // The selection shows on the home.
  void gameLinkOpened() { events_->gameLinkOpened(); }

  QSize minimumSizeHint() const override { return {minimumWidth, minimumHeight}; }
  QSize sizeHint() const override { return {1280, 820}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void render();
  void showBackdrop();
  void uiChanged(LibraryUIState::Field field);
  void place();
  void focusCatcher();
  QWidget* installNoticeSheet(const std::string& gameID, SheetContext& made, QWidget* host);
  QWidget* make(const LibraryWindowParts::Factory& factory, const char* name, QWidget* parent,
                QSize size = {});
  void showOnShelf();
  void noteSelection();

  Inputs in_;
  std::unique_ptr<LibraryUIState> ui_;
  LibraryContext context_;
  std::unique_ptr<WindowEvents> events_;
  std::unique_ptr<LaunchLandingWatch> landings_;
  // A snapshot made on the spot while the model has published none yet.
  std::optional<ViewState> firstState_;
  bool demo_ = false;
  bool compact_ = false;
  bool shownOnce_ = false;
  std::optional<LaunchProgress> launch_;
  std::optional<LaunchProgress> landed_;
  std::optional<LibraryUIState::Sheet> lastSheet_;
  LibraryUIState::Route lastRoute_;
  std::optional<std::string> lastHomeID_;
  // The selection of the first state with games, and whether the player has picked a game
  // since; a changed selection counts as picked.
  std::optional<std::optional<std::string>> openedSelection_;
  bool chosen_ = false;
  bool lastPaletteOpen_ = false;
  ChangeNotice<LibraryUIState::Field>::Handle watch_;
  // Favourites reorder the shelf, and with it the home's game when none is selected.
  std::shared_ptr<const void> favoritesWatch_;

  QWidget* onboarding_ = nullptr;
  QWidget* couch_ = nullptr;
  QWidget* library_ = nullptr;
  QWidget* catcher_ = nullptr;
  PreviewingBackdrop* backdropView_ = nullptr;
  QWidget* topBar_ = nullptr;
  QWidget* allGames_ = nullptr;
  HomeStage* homeStage_ = nullptr;
  QWidget* shelf_ = nullptr;
  QWidget* palette_ = nullptr;
  SheetHost* sheets_ = nullptr;
  CollectionsSheetHost* collectionsSheet_ = nullptr;
};

}  // namespace ombrel
