/*
 * Shows the real search field and the real grid page over one fixed view state, in a window whose
 * actions do nothing. The constructor builds the states first and then the widgets that use them;
 * the destructor undoes this in the opposite order. The grid state is shared: the page gets it
 * directly and the search field reaches it through the context. place() positions everything by
 * hand, once at construction and again on every resize.
 */
#include "demo/grid_scene_window.h"

#include <QPainter>
#include <QResizeEvent>

#include "library/library_collections.h"
#include "model/ports/ui_preferences.h"
#include "model/view/view_state.h"
#include "ui/kit/environment.h"
#include "ui/kit/tokens.h"
#include "ui/kit/wordmark.h"
#include "ui/library/all_games_page.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/library_window_root.h"
#include "ui/library/search_field.h"
#include "ui/view_store.h"

namespace ombrel {

namespace {

// Answers that no search is open, whatever the field holds; the other calls are accepted and
// dropped.
AllGamesActions inertActions() {
  return AllGamesActions{.open = [] {},
                         .close = [](Motion::Animation) {},
                         .addGame = [](std::optional<std::string>) {},
                         .searchOpen = [] { return false; },
                         .openSearch = [] {}};
}

}  // namespace

GridSceneWindow::GridSceneWindow(Inputs inputs, QWidget* parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("All Games"));
  views_ = new ViewStore(std::move(inputs.state), this);
  if (!inputs.collections) inputs.collections = std::make_shared<LibraryCollections>(std::nullopt);
  grid_ =
      std::make_shared<AllGamesState>(AllGamesState::Choices{.query = std::move(inputs.query),
                                                             .tab = inputs.tab,
                                                             .filter = inputs.filter,
                                                             .sort = AllGamesState::Sort::recent,
                                                             .collection = std::nullopt},
                                      std::move(inputs.collections));
  // The grid shows, so a search it holds stays.
  ui_ = std::make_unique<LibraryUIState>(
      LibraryUIState::Inputs{.route = LibraryUIState::Route::allGames,
                             .preferences = std::make_shared<UIPreferencesStandIn>(),
                             .paletteOpen = false,
                             .allGames = grid_,
                             .userPreferences = nullptr,
                             .demo = nullptr,
                             .previewTimer = std::make_unique<QtPreviewTimer>()});
  // Holds plain pointers to the store and the UI state, so both must exist before this line and
  // outlive the search field that receives the context.
  context_ = LibraryContext{.views = views_, .model = nullptr, .ui = ui_.get()};

  wordmark_ = new Wordmark(this);
  search_ = new SearchField(context_, this);
  page_ = new AllGamesPage(
      views_, *grid_, inertActions(),
      AllGamesPage::Calls{.play = [](const std::string&) {}, .select = [](const std::string&) {}},
      this);
  // Needs all three child widgets, so it comes last.
  place();
}

// Qt deletes child widgets in the base destructor, after this class's members are gone. Left to
// that, the page and the search field would outlive the grid and UI states they were given.
// Deleting a child here also takes it off the parent's list, so it is not deleted twice. The
// wordmark and the view store are left to Qt.
GridSceneWindow::~GridSceneWindow() {
  // The views follow the states; they go first.
  delete page_;
  delete search_;
}

DemoRootKind GridSceneWindow::root(std::string query, AllGamesState::Tab tab,
                                   AllGamesState::Filter filter, ViewState state) {
  // The state is moved once into shared, constant storage. The builder below runs after this call
  // has returned, so it captures by value, and each window it makes shares that state and copies
  // the text.
  auto shown = std::make_shared<const ViewState>(std::move(state));
  return DemoRootKind::content([text = std::move(query), tab, filter,
                                shown](QWidget* parent) -> QWidget* {
    return new GridSceneWindow(
        Inputs{.query = text, .tab = tab, .filter = filter, .state = shown, .collections = nullptr},
        parent);
  });
}

void GridSceneWindow::place() {
  const int w = width();
  const int h = height();
  // Recomputed on every resize: the harness sizes the window after it is shown.
  const bool nowCompact = Space::isCompact(w, h);
  // Passes the new size class on only when it flips, not at every resize step. compact_ starts as
  // false, so a window that begins large makes no adjustment. The other fields stay empty because
  // this window decides only the compact one.
  if (nowCompact != compact_) {
    compact_ = nowCompact;
    Environment::adjust(this, Environment::Layer{.demoHighContrast = std::nullopt,
                                                 .demoReduceMotion = std::nullopt,
                                                 .demoReduceTransparency = std::nullopt,
                                                 .onGlass = std::nullopt,
                                                 .compact = compact_,
                                                 .popoverRows = std::nullopt,
                                                 .demoNow = std::nullopt,
                                                 .artTint = std::nullopt});
  }
  const QSize mark = wordmark_->sizeHint();
  wordmark_->setGeometry(leadingInset, (barHeight - mark.height()) / 2, mark.width(),
                         mark.height());
  const int searchX = leadingInset + mark.width() + barSpacing;
  const QSize field = search_->sizeHint();
  // The field shrinks before it would run into the right margin, and never below 0. With a
  // wordmark 100 wide, searchX is 144: a window 400 wide leaves 232 for the field, one 160 wide
  // leaves -8, which becomes 0.
  const int fieldWidth = std::max(0, std::min(field.width(), w - trailingInset - searchX));
  search_->setGeometry(searchX, (barHeight - field.height()) / 2, fieldWidth, field.height());
  // The page gets all the height under the bar, 768 of 820 at the preferred size, and 0 in a
  // window lower than the bar.
  page_->setGeometry(0, barHeight, w, std::max(0, h - barHeight));
}

void GridSceneWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::panelColor));
  // Drawn second at 85 percent, so a little of the panel colour below still shows through; the
  // order of the two fills matters.
  painter.fillRect(rect(), qColor(Brand::canvasColor, 0.85));
}

void GridSceneWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

}  // namespace ombrel
