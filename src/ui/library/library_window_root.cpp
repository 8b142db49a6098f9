/*
 * Builds the widgets of a library window and keeps them in step with the published view state and
 * the window's own interface state. The constructor fills in missing actions, makes the interface
 * state, then the widgets, and only then subscribes to changes. After that, changes from either
 * source lead to render(), which works out the home's game and its launch, chooses what is visible
 * and has place() set the geometry. Keys go the other way: they become a selection or a call on
 * the interface state, and the result comes back as a change to render.
 */
#include "ui/library/library_window_root.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "base/brand.h"
#include "library/library_collections.h"
#include "model/app_model.h"
#include "ui/kit/tokens.h"
#include "ui/library/all_games_page.h"
#include "ui/library/backdrop.h"
#include "ui/library/collections_sheet.h"
#include "ui/library/command_palette.h"
#include "ui/library/empty_home.h"
#include "ui/library/home_stage.h"
#include "ui/library/placeholder_view.h"
#include "ui/library/shelf.h"
#include "ui/library/store_notes.h"

namespace ombrel {

struct QtPreviewTimer::Impl {
  QTimer timer;
  std::function<void()> fired;
};

// The lambda holds a bare pointer to Impl, which is sound because the timer lives inside Impl: the
// connection ends when the timer does.
QtPreviewTimer::QtPreviewTimer() : impl_(std::make_unique<Impl>()) {
  impl_->timer.setSingleShot(true);
  impl_->timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&impl_->timer, &QTimer::timeout, [impl = impl_.get()] {
    // The wait may start another one from inside.
    std::function<void()> fired = std::exchange(impl->fired, {});
    if (fired) fired();
  });
}

// Defaulted here rather than in the header because unique_ptr needs the complete Impl to delete
// it.
QtPreviewTimer::~QtPreviewTimer() = default;

// One wait at a time: a start during a running wait replaces its callback and counts the full
// duration again, so the earlier callback does not run.
void QtPreviewTimer::start(std::chrono::milliseconds duration, std::function<void()> fired) {
  impl_->fired = std::move(fired);
  impl_->timer.start(static_cast<int>(duration.count()));
}

void QtPreviewTimer::cancel() {
  impl_->timer.stop();
  // Dropping the callback also releases whatever it captured, instead of holding it until the next
  // start.
  impl_->fired = {};
}

namespace {

// Holds the window's keyboard focus while nothing else has it; draws nothing.
class KeyCatcher : public QWidget {
 public:
  // The handler returns true when it used the key. On false the event is ignored, and Qt offers it
  // to the parent widgets up to the root's keyPressEvent.
  KeyCatcher(std::function<bool(int)> handle, QWidget* parent)
      : QWidget(parent), handle_(std::move(handle)) {
    setObjectName("keyCatcher");
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Keypad arrows carry KeypadModifier and count as plain arrows. With another modifier, such as
    // Ctrl+Left, the press is passed on untouched.
    if (event->modifiers() & ~Qt::KeypadModifier) return event->ignore();
    if (handle_(event->key())) return event->accept();
    event->ignore();
  }
  void paintEvent(QPaintEvent*) override {}

 private:
  std::function<bool(int)> handle_;
};

// Takes the preview timer out of the inputs, so it can be called only once for a given set; the
// other values are copied.
LibraryUIState::Inputs uiInputs(LibraryWindowRoot::Inputs& in) {
  LibraryUIState::Inputs ui;
  ui.route = in.route;
  ui.preferences = in.preferences;
  ui.paletteOpen = in.query.has_value();
  ui.userPreferences = in.userPreferences;
  ui.demo = in.demoRun;
  ui.previewTimer =
      in.previewTimer ? std::move(in.previewTimer) : std::make_unique<QtPreviewTimer>();
  // The search text has to be in place before the interface state exists, so a window opened with
  // a query brings its own all-games state. An empty query still counts as one and opens the
  // palette.
  if (in.query) {
    ui.allGames = std::make_shared<AllGamesState>();
    ui.allGames->setQuery(*in.query);
  }
  return ui;
}

}  // namespace

LibraryWindowRoot::LibraryWindowRoot(Inputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), lastRoute_(in_.route) {
  setObjectName("libraryWindowRoot");
  setMinimumSize(minimumWidth, minimumHeight);
  demo_ = in_.demo.value_or(in_.model && in_.model->isDemo);
  if (in_.model) {
    // The default actions hold the model by shared pointer, so it stays alive as long as they do.
    // An action the caller supplied is kept.
    const std::shared_ptr<AppModel> model = in_.model;
    if (!in_.actions.select) {
      in_.actions.select = [model](const std::string& id) { model->select(id); };
    }
    if (!in_.actions.clearPerformanceResult) {
      in_.actions.clearPerformanceResult = [model] { model->closePerformanceResult(); };
    }
    if (!in_.actions.clearInstallNotice) {
      in_.actions.clearInstallNotice = [model] { model->dismissInstallNotice(); };
    }
    if (!in_.actions.confirmInstallNotice) {
      in_.actions.confirmInstallNotice = [model] { model->confirmInstallNotice(); };
    }
    in_.actions.palette.fillFrom(model);
    // A window shown before the model published its first snapshot never shows an empty
    // library.
    if (!demo_ && in_.views->view() == ViewState{}) firstState_ = ViewState::build(*model);
  }
  if (!in_.actions.showWindow && in_.mailbox) {
    in_.actions.showWindow = [mailbox = in_.mailbox] { mailbox->show(); };
  }

  // Records the selection the window opens with, before the first render asks homeGame() whether
  // the player has chosen. It needs firstState_ to be settled, since state() reads it.
  noteSelection();
  ui_ = std::make_unique<LibraryUIState>(uiInputs(in_));
  // The context carries a bare pointer to the interface state, so it is filled after ui_ is made
  // and before the first widget receives it.
  context_ = LibraryContext{in_.views, in_.model, ui_.get()};
  lastPaletteOpen_ = ui_->paletteOpen();

  // The actions are handed over here, so their defaults must have been filled in above.
  events_ = std::make_unique<WindowEvents>(
      WindowEvents::Inputs{.ui = ui_.get(),
                           .demo = demo_,
                           .clearPerformanceResult = in_.actions.clearPerformanceResult,
                           .clearInstallNotice = in_.actions.clearInstallNotice,
                           .showWindow = in_.actions.showWindow,
                           .couchOnController = in_.couchOnController,
                           .appActive = in_.appActive,
                           .testingController = {}});
  landings_ = std::make_unique<LaunchLandingWatch>(
      in_.landingTimer ? std::move(in_.landingTimer) : std::make_unique<QtPreviewTimer>(), demo_,
      in_.landing);

  // Comes before the first render, where stepBack() may read the high contrast setting from it.
  Environment::provide(this, in_.environment);

  // Qt puts later siblings on top of earlier ones, so the order of creation is also the starting
  // stacking order; place() and render() adjust it for the backdrop, palette and sheets.
  onboarding_ = make(in_.parts.onboarding, "Onboarding", this);
  couch_ = make(in_.parts.couch, "Couch mode", this);
  library_ = new QWidget(this);
  library_->setObjectName("library");
  BackdropView::Inputs backdropInputs;
  backdropInputs.art = in_.backdropArt;
  // The games a hovered cover may be previewed from.
  backdropView_ = new PreviewingBackdrop(
      ui_->backdropPreview(), [this]() -> const std::vector<GameItem>& { return state().games; },
      std::move(backdropInputs), library_);
  catcher_ = new KeyCatcher([this](int key) { return handleKey(key); }, library_);
  catcher_->setGeometry(0, 0, 1, 1);
  homeStage_ = new HomeStage(library_);
  homeStage_->setEmptyHome(new EmptyHome(EmptyHome::through(context_), homeStage_));
  shelf_ = make(in_.parts.shelf, "Shelf", library_);
  if (auto* shelf = dynamic_cast<Shelf*>(shelf_)) {
    // A clicked cover keeps the focus; its arrow keys still walk the shelf.
    shelf->setArrowKeys([this](int key) { return handleKey(key); });
    shelf->setSelect(in_.actions.select);
    // A shelf that grows or shrinks (labels, compact covers) moves the home stage with it.
    QObject::connect(shelf, &Shelf::heightChanged, this, [this] { place(); });
  }
  allGames_ = make(in_.parts.allGames, "All Games", library_);
  topBar_ = make(in_.parts.topBar, "Top bar", library_);
  palette_ = make(in_.parts.commandPalette, "Command palette", this);
  palette_->hide();
  sheets_ = new SheetHost(context_, this);
  // The caller's maker is asked first. If it declines, palette sheets and the install notice have
  // content of their own here, and for the other cases null goes back to the host.
  sheets_->setFactory(
      [this](const LibraryUIState::Sheet& sheet, SheetContext& made, QWidget* host) -> QWidget* {
        if (in_.parts.sheets) {
          if (QWidget* content = in_.parts.sheets(sheet, made, host)) return content;
        }
        if (const auto* palette = std::get_if<LibraryUIState::Sheet::Palette>(&sheet.value)) {
          return makePaletteSheet(palette->sheet, made, host, in_.parts.paletteSheets);
        }
        if (const auto* notice = std::get_if<LibraryUIState::Sheet::InstallNotice>(&sheet.value)) {
          return installNoticeSheet(notice->gameID, made, host);
        }
        return nullptr;
      });

  // The collections sheet follows the window's pick, over everything else.
  collectionsSheet_ = new CollectionsSheetHost(context_, this);

  // The observers call render(), which touches every widget, so they are attached only after all
  // of them exist.
  watch_ = ui_->changes().observe([this](LibraryUIState::Field field) { uiChanged(field); });
  // The handle must be kept: the destructor resets it to end the observation. Other fields of the
  // all-games state, such as the search text, need no render of the root.
  favoritesWatch_ = ui_->allGames().changes().observe([this](AllGamesState::Field field) {
    if (field == AllGamesState::Field::collections) render();
  });
  // The order matters. The on-the-spot snapshot goes first so that state() reads the store, the
  // selection is noted before homeGame() depends on it, and the events hear of the state after it
  // is drawn.
  QObject::connect(in_.views, &ViewStore::changed, this, [this] {
    firstState_.reset();
    noteSelection();
    render();
    events_->viewChanged(state());
  });
  if (in_.mailbox) {
    QPointer<LibraryWindowRoot> self(this);
    // The mailbox outlives windows: a closed window's observer finds nothing to tell.
    in_.mailbox->onRequest([self] {
      if (self) pickUpLibraryCommand(*self->in_.mailbox, self->ui());
    });
  }

  if (in_.parts.connect) in_.parts.connect(*this);

  landings_->onChange([this] { render(); });
  render();
  events_->viewChanged(state());
  lastHomeID_ = homeGame() ? std::optional(homeGame()->id) : std::nullopt;
}

// These callbacks capture the root, so they are detached before the members they read are
// destroyed.
LibraryWindowRoot::~LibraryWindowRoot() {
  watch_.reset();
  favoritesWatch_.reset();
  landings_->onChange({});
}

// The snapshot wins until the store announces its first change and it is dropped. Do not keep the
// returned reference, or a game pointer taken from it, across that signal.
const ViewState& LibraryWindowRoot::state() const {
  return firstState_ ? *firstState_ : in_.views->view();
}

// Without collections the favourites are an empty set.
ShelfOrder LibraryWindowRoot::shelfOrder() const {
  const std::shared_ptr<LibraryCollections>& collections = ui_->allGames().collections();
  return ShelfOrder(state().games,
                    collections ? collections->favoriteIDs() : std::set<std::string>{});
}

// States without games are skipped, so a selection is compared only once there is a library to
// show. Opened with A selected, a later state with B sets chosen_; returning to A does not clear
// it. Opened with no selection, the first selection counts as a pick too.
void LibraryWindowRoot::noteSelection() {
  const ViewState& view = state();
  if (chosen_ || view.games.empty()) return;
  if (!openedSelection_) {
    openedSelection_ = view.selectedID;
  } else if (*openedSelection_ != view.selectedID) {
    chosen_ = true;
  }
}

// Null means the empty home. With library games A and B in shelf order and nothing selected, the
// result is A. With an empty library and catalog game C selected, it is null until chosen_ is set,
// then C.
const GameItem* LibraryWindowRoot::homeGame() const {
  const ViewState& view = state();
  const ShelfOrder order = shelfOrder();
  // With nothing in the library, the catalog game the model selected on its own (a first
  // run's default) is no game of the player's: the empty home shows until the player picks.
  if (const GameItem* selected = view.selectedGame()) {
    if (selected->inLibrary || chosen_ || !order.library.empty()) return selected;
  }
  if (order.library.empty()) return nullptr;
  // The order is a local, so the game is looked up in the view, whose entries outlive this call.
  return view.game(order.library.front().id);
}

bool LibraryWindowRoot::stepBack() const {
  return ui_->route() == LibraryUIState::Route::home && launch_ &&
         !Environment::of(this).highContrast();
}

LibraryWindowRoot::Backdrop LibraryWindowRoot::backdrop() const {
  Backdrop backdrop;
  if (const GameItem* home = homeGame()) backdrop.selected = home->id;
  // Hover previews stop during a launch and also during the landing after it, while the veil below
  // belongs to the launch alone.
  backdrop.previews = !launch_ && !landed_;
  // The same two heights serve as the fallback in place(); change them together.
  backdrop.shelfHeight = compact_ ? 250 : 290;
  backdrop.veil = ui_->route() == LibraryUIState::Route::home && launch_ ? 0.25 : 0;
  backdrop.blurredOnly = ui_->route() == LibraryUIState::Route::allGames;
  return backdrop;
}

QWidget* LibraryWindowRoot::installNoticeSheet(const std::string& gameID, SheetContext& made,
                                               QWidget* host) {
  InstallNoticeOperations operations;
  operations.clear = in_.actions.clearInstallNotice;
  operations.confirm = in_.actions.confirmInstallNotice;
  // Without a model the help operation stays unset.
  if (in_.model) operations.showHelp = showHelpThrough(*in_.model);
  return new InstallNoticeSheet(gameID, in_.views, std::move(operations), made.dismiss, host);
}

// The result is never null: an empty factory, or one that returns null, gives a placeholder. The
// size matters only to that placeholder.
QWidget* LibraryWindowRoot::make(const LibraryWindowParts::Factory& factory, const char* name,
                                 QWidget* parent, QSize size) {
  QWidget* made = factory ? factory(context_, parent) : nullptr;
  if (!made) made = new PlaceholderView(name, parent, size);
  // Covers a factory that ignored the parent it was given; for one that used it, this does
  // nothing.
  made->setParent(parent);
  return made;
}

// Safe to repeat, since it derives everything from the current state. launch_ and landed_ come
// first because stepBack(), backdrop() and place() read the stored values.
void LibraryWindowRoot::render() {
  const ViewState& view = state();
  const GameItem* home = homeGame();
  launch_ = liveLaunch(home);
  landed_ = landedLaunch(home, launch_, landings_->landing());

  // Without an onboarding view to show, the first run goes straight to the library.
  const bool onboarding = view.onboarding != OnboardingState::done && in_.parts.onboarding;
  // Only one of the three layers shows, in this order of precedence: with onboarding pending and
  // couch mode on, couch_ stays hidden until onboarding ends.
  onboarding_->setVisible(onboarding);
  couch_->setVisible(!onboarding && ui_->couchMode());
  library_->setVisible(!onboarding && !ui_->couchMode());
  const bool allGames = ui_->route() == LibraryUIState::Route::allGames;
  allGames_->setVisible(allGames);
  homeStage_->setVisible(!allGames);
  shelf_->setVisible(!allGames);
  homeStage_->apply(home, view, compact_, launch_, landed_);
  showOnShelf();
  // isHidden() reports only this widget's own flag, so the test also works before the window is
  // first shown, when isVisible() would still be false. The palette is the root's child, so hiding
  // library_ does not hide it.
  if (!library_->isHidden() && ui_->paletteOpen()) {
    palette_->show();
  } else if (library_->isHidden() || !dynamic_cast<CommandPalette*>(palette_)) {
    // The command palette fades out by itself once closed; nothing else has a way out.
    palette_->hide();
  }
  if (palette_->isVisible()) palette_->raise();
  // Comes before place(), which lays out the presented content and raises the sheets above the
  // palette.
  sheets_->present(ui_->shownSheet(), view);
  place();
  update();

  // The home's game changed: a preview of another game's art no longer applies.
  const std::optional<std::string> homeID = home ? std::optional(home->id) : std::nullopt;
  if (homeID != lastHomeID_) {
    lastHomeID_ = homeID;
    ui_->backdropPreview().clear();
  }
  landings_->observe(LaunchLanding::Moment::of(home));
  showBackdrop();
}

void LibraryWindowRoot::showOnShelf() {
  auto* shelf = dynamic_cast<Shelf*>(shelf_);
  if (!shelf) return;
  const GameItem* home = homeGame();
  shelf->setCompact(compact_);
  shelf->setStepBack(stepBack());
  // The shelf marks the home's game, which can be the first library game when the view has no
  // selection.
  shelf->setSelectedID(home ? std::optional(home->id) : std::nullopt);
}

void LibraryWindowRoot::showBackdrop() {
  const Backdrop facts = backdrop();
  PreviewingBackdrop::Window window;
  if (const GameItem* home = homeGame()) window.selected = *home;
  window.previews = facts.previews;
  window.shelfHeight = facts.shelfHeight;
  window.veil = facts.veil;
  window.blurredOnly = facts.blurredOnly;
  backdropView_->show(window);
}

// Assignments are announced even when the value stays the same, so sheet, route and palette are
// compared with the last value seen. Changes of the couch panel or the collection pick do nothing
// here.
void LibraryWindowRoot::uiChanged(LibraryUIState::Field field) {
  using F = LibraryUIState::Field;
  if (field == F::shownSheet) {
    const std::optional<LibraryUIState::Sheet> before =
        std::exchange(lastSheet_, ui_->shownSheet());
    if (before != lastSheet_) {
      render();
      // The events get the sheet that was up before, after the new one is presented.
      events_->sheetChanged(before);
    }
    return;
  }
  if (field == F::route && ui_->route() != lastRoute_) {
    lastRoute_ = ui_->route();
    ui_->backdropPreview().clear();
    render();
    // Focus moves after the render, once the home is visible again.
    if (lastRoute_ == LibraryUIState::Route::home) focusCatcher();
    return;
  }
  if (field == F::paletteOpen && ui_->paletteOpen() != lastPaletteOpen_) {
    lastPaletteOpen_ = ui_->paletteOpen();
    render();
    if (!lastPaletteOpen_) focusCatcher();
    events_->paletteOpenChanged();
    return;
  }
  if (field == F::couchMode) {
    render();
    // Couch mode takes the keys while it shows, so Escape reaches it; leaving hands them back.
    if (ui_->couchMode()) {
      // While onboarding covers couch mode its view is hidden and is not given the focus.
      if (couch_->isVisible()) couch_->setFocus(Qt::OtherFocusReason);
    } else {
      focusCatcher();
    }
  }
}

// Works out compact_ from the size before anything uses it. For example, at 1280 by 820, not
// compact and with a shelf that gives no size hint, the shelf is 290 high at y 530 and the
// all-games page gets 768 below the 52 of the top bar.
void LibraryWindowRoot::place() {
  const QRect all = rect();
  compact_ = Space::isCompact(width(), height());
  onboarding_->setGeometry(all);
  couch_->setGeometry(all);
  library_->setGeometry(all);
  backdropView_->setGeometry(library_->rect());
  backdropView_->lower();
  palette_->setGeometry(all);
  sheets_->setGeometry(all);
  sheets_->placeContent();
  // The raises run from bottom to top: the sheets here, then the collections sheet above them.
  sheets_->raise();
  if (collectionsSheet_) {
    collectionsSheet_->setGeometry(all);
    collectionsSheet_->placeSheet();
    collectionsSheet_->raise();
  }

  const int w = width();
  const int h = height();
  topBar_->setGeometry(0, 0, w, topBarHeight);
  allGames_->setGeometry(0, topBarHeight, w, std::max(0, h - topBarHeight));
  const int shelfHeight = compact_ ? 250 : 290;
  int shelfTall = shelf_->sizeHint().isValid() ? shelf_->sizeHint().height() : shelfHeight;
  shelfTall = std::min(shelfTall, std::max(0, h - topBarHeight));
  shelf_->setGeometry(0, h - shelfTall, w, shelfTall);
  const int side = static_cast<int>(Space::pageInsets(compact_).horizontal);
  const int top = topBarHeight + static_cast<int>(Space::l);
  const int bottom = static_cast<int>(compact_ ? Space::m : Space::xxl);
  homeStage_->setGeometry(side, top, std::max(0, w - 2 * side),
                          std::max(0, h - shelfTall - bottom - top));
  // render() applies the home before calling place(), with the compact_ of the previous size, so
  // it is applied again with the fresh value.
  homeStage_->apply(homeGame(), state(), compact_, launch_, landed_);
  Environment::Layer layer;
  layer.compact = compact_;
  // Only the library subtree gets the compact setting; onboarding and couch mode sit outside it.
  Environment::adjust(library_, layer);
}

void LibraryWindowRoot::focusCatcher() {
  // A sheet that is up keeps the keys: the palette closing as it opens must not take them.
  if (sheets_->content()) return;
  if (library_->isVisible()) catcher_->setFocus(Qt::OtherFocusReason);
}

// Also serves the shelf's arrow keys. On the home, Up, Down and Escape return false and stay free
// for others.
bool LibraryWindowRoot::handleKey(int key) {
  const bool allGames = ui_->route() == LibraryUIState::Route::allGames;
  switch (key) {
    case Qt::Key_Left:
      return step(-1);
    case Qt::Key_Right:
      return step(+1);
    case Qt::Key_Up:
    case Qt::Key_Down:
      return allGames && focusGrid();
    case Qt::Key_Escape:
      if (!allGames) return false;
      ui_->goHome();
      return true;
    default:
      return false;
  }
}

// With shelf A, B, C and home B, +1 selects C. At C, +1 clamps back to C and returns true, so the
// key is used up without a new selection. A home game that is not on the shelf, or none, leads to
// the first game in either direction.
bool LibraryWindowRoot::step(int by) {
  if (ui_->route() == LibraryUIState::Route::allGames) return focusGrid();
  const std::vector<std::string> ids = shelfOrder().ids();
  if (ids.empty()) return false;
  const GameItem* home = homeGame();
  const auto found = home ? std::find(ids.begin(), ids.end(), home->id) : ids.end();
  std::size_t target = 0;
  if (found != ids.end()) {
    const auto index = static_cast<long>(found - ids.begin());
    target = static_cast<std::size_t>(
        std::clamp<long>(index + by, 0, static_cast<long>(ids.size()) - 1));
    if (static_cast<long>(target) == index) return true;
  }
  // Set before the selection goes out, so homeGame() accepts the game as the player's pick even
  // when the library is empty.
  if (!chosen_) {
    chosen_ = true;
    // The first step may land on the game the model already selected.
    if (state().selectedID == ids[target]) render();
  }
  if (in_.actions.select) in_.actions.select(ids[target]);
  return true;
}

// Returns false when the filter leaves no game to focus, so the caller can pass the key on. The
// focus is only requested here, through the shared all-games state.
bool LibraryWindowRoot::focusGrid() {
  AllGamesState& grid = ui_->allGames();
  bool shows = false;
  if (in_.parts.gridShowsGames) {
    shows = in_.parts.gridShowsGames(state(), grid);
  } else {
    const ViewState& view = state();
    shows = std::any_of(view.games.begin(), view.games.end(), [&](const GameItem& game) {
      return AllGamesState::matches(grid.filter(), game);
    });
  }
  if (!shows) return false;
  grid.requestGridFocus();
  return true;
}

void LibraryWindowRoot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The backdrop draws the library; this shows only around onboarding and couch mode.
  painter.fillRect(rect(), qColor(Brand::canvasColor));
}

void LibraryWindowRoot::resizeEvent(QResizeEvent*) {
  const bool wasCompact = compact_;
  place();
  // Crossing the compact limit changes more than geometry: render() also passes the new value to
  // the shelf and the backdrop.
  if (wasCompact != compact_) render();
}

void LibraryWindowRoot::showEvent(QShowEvent*) {
  // Later shows, such as after hiding the window, must not raise it or move the focus again.
  if (shownOnce_) return;
  shownOnce_ = true;
  // The window takes the keys when it first comes up, so Ctrl+K, the search's shortcut and
  // typing work without a click first.
  QWidget* top = window();
  top->raise();
  top->activateWindow();
  focusCatcher();
  // Handles a command that was left before this window came up; later ones arrive through
  // onRequest.
  if (in_.mailbox) pickUpLibraryCommand(*in_.mailbox, *ui_);
}

void LibraryWindowRoot::keyPressEvent(QKeyEvent* event) {
  // Couch mode leaves with Escape, as every other overlay does, when its view kept the key.
  if (ui_->couchMode() && !ui_->shownSheet() && event->key() == Qt::Key_Escape &&
      event->modifiers() == Qt::NoModifier) {
    // A sheet over couch mode is excluded above, so Escape does not end couch mode behind it.
    ui_->exitCouchMode();
    event->accept();
    return;
  }
  // A letter or digit that nothing in the window took starts a search; not behind a sheet
  // or in couch mode, where the search cannot show.
  if (!ui_->shownSheet() && !ui_->couchMode() &&
      AllGamesTyping::type(*event, ui_->allGames(), allGamesWindowActions(*ui_))) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Minimising also sends a hide event, but Qt does not count a minimised window as hidden, so the
// landing goes on.
void LibraryWindowRoot::hideEvent(QHideEvent*) {
  // A window that goes away ends its landing at once.
  if (!isVisible() && window()->isHidden()) landings_->end();
}

}  // namespace ombrel
