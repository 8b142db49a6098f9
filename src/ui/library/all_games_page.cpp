/*
 * Feeds the cover grid from the view store and the page's state, and sends what the player does
 * back through the state, actions_ and calls_. A change in either source goes to
 * rebuildWhenShown(), which builds at once or marks the page stale; showEvent() then makes up for
 * the missed build before it starts the fade. rebuild() turns the games into sections and picks
 * the grid or the empty state. The fade's effect exists only while the page fades in, and fading()
 * reads its presence.
 */
#include "ui/library/all_games_page.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "model/view/view_state.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"
#include "ui/library/filter_sort_bar.h"
#include "ui/library/grid_empty_state.h"
#include "ui/library/library_ui_state.h"
#include "ui/view_store.h"

namespace ombrel {

namespace AllGamesTyping {

bool takes(const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return false;
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = event.text();
  if (text.isEmpty()) return false;
  // One press can produce several code points, and a single one outside these categories rejects
  // it all, so a space, punctuation or the control character of Enter starts no search. UTF-32
  // keeps a letter beyond the 16-bit range whole instead of as two surrogates.
  for (const char32_t point : text.toUcs4()) {
    switch (QChar::category(point)) {
      case QChar::Letter_Uppercase:
      case QChar::Letter_Lowercase:
      case QChar::Letter_Titlecase:
      case QChar::Letter_Modifier:
      case QChar::Letter_Other:
      case QChar::Mark_NonSpacing:
      case QChar::Mark_SpacingCombining:
      case QChar::Mark_Enclosing:
      case QChar::Number_DecimalDigit:
      case QChar::Number_Letter:
      case QChar::Number_Other:
        break;
      default:
        return false;
    }
  }
  return true;
}

bool type(const QKeyEvent& event, AllGamesState& state, const AllGamesActions& actions) {
  if (!takes(event)) return false;
  state.typeIntoSearch(event.text().toStdString(), actions);
  return true;
}

}  // namespace AllGamesTyping

// The actions hold a plain pointer to the state, so it must outlive each copy of them. Closing
// ignores the animation it is handed, and adding a game without a title opens the chooser.
AllGamesActions allGamesWindowActions(LibraryUIState& ui) {
  using Sheet = LibraryUIState::Sheet;
  LibraryUIState* window = &ui;
  return {
      .open = [window] { window->showAllGames(); },
      .close = [window](Motion::Animation) { window->goHome(); },
      .addGame =
          [window](std::optional<std::string> title) {
            window->show(Sheet{Sheet::AddGame{title ? AddGameStart::named(std::move(*title))
                                                    : AddGameStart::chooser()}});
          },
      .searchOpen = [window] { return window->paletteOpen(); },
      .openSearch = [window] { window->openSearch(); },
  };
}

// Members are initialized in the order the class declares them: barFrame_ has to stay before bar_,
// and stack_ before grid_, since each is the other's parent. focusRequests_ starts at the state's
// present count, so requests made before the page existed do not pull the focus to the grid.
AllGamesPage::AllGamesPage(ViewStore* views, AllGamesState& state, AllGamesActions actions,
                           Calls calls, QWidget* parent)
    : QWidget(parent),
      views_(views),
      state_(state),
      actions_(std::move(actions)),
      calls_(std::move(calls)),
      barFrame_(new QWidget(this)),
      bar_(new FilterSortBar(views, state, barFrame_)),
      collectionsSlot_(new QWidget(this)),
      stack_(new QStackedWidget(this)),
      grid_(new GamesGrid(stack_)),
      empty_(nullptr),
      fade_(new MotionValue(1, this)),
      introEnd_(new QTimer(this)),
      focusRequests_(state.gridFocusRequests()) {
  setObjectName("allGamesPage");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* barLayout = new QVBoxLayout(barFrame_);
  barLayout->setSpacing(0);
  barLayout->addWidget(bar_);
  collectionsSlot_->setObjectName("collectionsSlot");
  auto* slotLayout = new QVBoxLayout(collectionsSlot_);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  slotLayout->setSpacing(0);
  column->addWidget(barFrame_);
  column->addWidget(collectionsSlot_);
  column->addWidget(stack_, 1);
  stack_->addWidget(grid_);
  empty_ = new GridEmptyState(
      views_, state_, {.addGame = actions_.addGame, .bringStoreToFront = calls_.bringStoreToFront},
      stack_);
  stack_->addWidget(empty_);
  placeInsets();
  introEnd_->setSingleShot(true);
  connect(introEnd_, &QTimer::timeout, this, [this] { grid_->setIntro(false); });

  grid_->setActions({
      .open =
          [this](const std::string& id) {
            // openGame() is handed the page's actions, closing among them, so the cover's picture
            // is taken first, while the page is still in place.
            coverLeaves(id);
            state_.openGame(id, calls_.select, actions_, Environment::of(this).reduceMotion());
          },
      .play =
          [this](const std::string& id) {
            if (calls_.play) calls_.play(id);
          },
      .close = [this] { leave(); },
  });

  following_ = state_.changes().observe([this](AllGamesState::Field field) {
    if (field == AllGamesState::Field::gridFocusRequests) {
      // The count is compared with the last one seen, so a notice without a new request moves no
      // focus. Focus changes no section, hence the return before the rebuild.
      if (state_.gridFocusRequests() != focusRequests_) {
        focusRequests_ = state_.gridFocusRequests();
        grid_->focusForKeyboard();
      }
      return;
    }
    rebuildWhenShown();
  });
  if (views_) connect(views_, &ViewStore::changed, this, [this] { rebuildWhenShown(); });
  connect(grid_, &GamesGrid::hoverChanged, this, [this](const QString& gameID, bool entered) {
    if (calls_.hovered) calls_.hovered(gameID.toStdString(), entered, grid_);
  });
  connect(grid_, &GamesGrid::contextMenuRequested, this,
          [this](const QString& gameID, const QPoint& at) {
            openContextMenu(gameID.toStdString(), at);
          });
  // Inside a window the covers are built when the page is first shown: the window opens on
  // the home, and its first snapshot is soon replaced.
  if (parentWidget() != nullptr) {
    stale_ = true;
  } else {
    rebuild();
  }
}

bool AllGamesPage::openContextMenu(const std::string& gameID, const QPoint& globalPosition) {
  if (!calls_.menu || !views_ || !views_->current()) return false;
  const ViewState& view = views_->view();
  const GameItem* game = view.game(gameID);
  if (!game) return false;
  const bool favorite = state_.collections() && state_.collections()->isFavorite(gameID);
  // The earlier menu is closed only once the new one is certain to open; a game the view does not
  // know leaves it alone. The guarded pointer reads null if that menu has been deleted.
  if (menu_) menu_->close();
  menu_ = GameContextMenu::make(*game, view, favorite, *calls_.menu, this);
  // popup() rather than exec(): no nested event loop while the menu shows.
  menu_->popup(globalPosition);
  return true;
}

void AllGamesPage::keyPressEvent(QKeyEvent* event) {
  // The empty state leaves the page with Escape, as the grid does.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    leave();
    event->accept();
    return;
  }
  // Letters and digits that nothing on the page took start a search.
  if (AllGamesTyping::type(*event, state_, actions_)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AllGamesPage::placeInsets() {
  // The bar's layout must exist by now, so the constructor calls this only after creating it.
  // Later calls come from event() when the environment changes, as the side inset depends on its
  // compact setting.
  const int side = static_cast<int>(Space::pageInsets(Environment::of(this).compact).horizontal);
  barFrame_->layout()->setContentsMargins(side, static_cast<int>(Space::xs), side,
                                          static_cast<int>(Space::l));
}

bool AllGamesPage::event(QEvent* event) {
  if (event->type() == Environment::changedEvent()) placeInsets();
  return QWidget::event(event);
}

void AllGamesPage::setEmptyState(QWidget* empty) {
  if (!empty || empty == empty_) return;
  // Removing a widget from the stack does not delete it, so the old empty state is deleted
  // separately. If it was the one showing, the stack falls back to the grid until the next rebuild
  // chooses again; on a hidden page that is when it is shown.
  stack_->removeWidget(empty_);
  empty_->deleteLater();
  empty_ = empty;
  stack_->addWidget(empty_);
  rebuildWhenShown();
}

bool AllGamesPage::showsEmptyState() const { return stack_->currentWidget() == empty_; }

void AllGamesPage::rebuildWhenShown() {
  // While the window shows the home the page is hidden: sorting thousands of covers for it
  // waits until it is shown, and changes in between cost one build. Inside a window that
  // holds for a page not on screen yet too, as while the window is being put together.
  const bool waits = parentWidget() != nullptr
                         ? !isVisible()
                         : isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide);
  // A page without a parent counts as hidden even before its first show, so the attribute tells
  // the cases apart: one never shown or hidden explicitly builds at once, while one that was shown
  // and then hidden waits.
  if (waits) {
    stale_ = true;
    return;
  }
  rebuild();
}

void AllGamesPage::rebuild() {
  stale_ = false;
  static const std::vector<GameItem> none;
  const std::vector<GameItem>& games = views_ && views_->current() ? views_->view().games.rows() : none;
  auto sections = GridSections::sections(state_, games);
  // Sections can exist without games, so their number decides nothing: sizes 0, 0, 0 show the
  // empty state, while 0, 2, 0 show the grid.
  const bool anyGame = std::any_of(sections.begin(), sections.end(),
                                   [](const GridSection& each) { return !each.games.empty(); });
  grid_->setSections(std::move(sections));
  QWidget* shown = anyGame ? static_cast<QWidget*>(grid_) : empty_;
  if (stack_->currentWidget() == shown) return;
  // The keyboard stays with the page: a hidden grid would hand its focus, and a focus ring,
  // to the empty state's first button.
  const bool gridHadFocus = grid_->hasFocus();
  if (gridHadFocus) setFocus(Qt::OtherFocusReason);
  stack_->setCurrentWidget(shown);
  // When games return, the grid takes back the focus that the page kept while the empty state was
  // showing.
  if (anyGame && (gridHadFocus || hasFocus())) grid_->setFocus(Qt::OtherFocusReason);
}

void AllGamesPage::showEvent(QShowEvent* event) {
  // The missed build comes before the fade and the focus, so the page does not appear with
  // outdated covers.
  if (stale_) rebuild();
  QWidget::showEvent(event);
  fadeIn();
  // During a search the focus is left where it is, so that typing is not interrupted.
  if (!state_.isSearching()) grid_->setFocus(Qt::OtherFocusReason);
}

double AllGamesPage::shownFraction() const { return fade_->value(); }

bool AllGamesPage::fading() const { return fadeEffect_ != nullptr; }

// Once per appearance. A demo scene shows the page at rest, and Reduce Motion keeps a shorter
// fade rather than none.
void AllGamesPage::fadeIn() {
  const Environment environment = Environment::of(this);
  if (environment.demoScene()) {
    grid_->setIntro(false);
    fade_->jumpTo(1);
    showFaded(1);
    return;
  }
  if (!fadeEffect_) {
    // The effect paints the page through a picture of its own, so it lives only while the
    // fade runs.
    fadeEffect_ = new QGraphicsOpacityEffect(this);
    // The widget owns the effect from here on. The connection below uses the effect as its
    // context, so it ends with it, and the next appearance connects a new one without doubling the
    // calls.
    setGraphicsEffect(fadeEffect_);
    connect(fade_, &MotionValue::valueChanged, fadeEffect_,
            [this](double shown) { showFaded(shown); });
  }
  grid_->setIntro(true);
  // Starting the timer again replaces a run still under way, so a page hidden and shown quickly
  // gets its full intro time.
  introEnd_->start(static_cast<int>(AllGamesIntro::seconds * 1000));
  fade_->jumpTo(0);
  showFaded(0);
  fade_->animateTo(1, environment.reduceMotion() ? Motion::standard : Motion::select, false);
}

// Below 1 the value becomes the effect's opacity. At 1 the effect is removed, which deletes it and
// empties the guarded fadeEffect_, so fading() turns false and later calls return at once.
void AllGamesPage::showFaded(double shown) {
  if (!fadeEffect_) return;
  if (shown < 1) {
    fadeEffect_->setOpacity(shown);
    return;
  }
  setGraphicsEffect(nullptr);
}

void AllGamesPage::coverLeaves(const std::string& gameID) {
  if (!coverLeaving_) return;
  const GamesGrid::Tile* tile = grid_->tile(gameID);
  if (!tile) return;
  // Tiles lie in the grid's scrolled content, so the scroll offset comes off first, and only the
  // visible part is grabbed. A cover 200 high at 900, scrolled by 750, lies at 150 to 350; a
  // viewport 300 high leaves 150 to 300, a picture 150 high. A cover wholly out of view reports
  // nothing.
  const QRectF art = tile->art.translated(0, -grid_->verticalScrollBar()->value());
  const QRect shown = art.toAlignedRect().intersected(grid_->viewport()->rect());
  if (shown.isEmpty()) return;
  const QPixmap picture = grid_->viewport()->grab(shown);
  coverLeaving_(gameID, picture,
                QRect(grid_->viewport()->mapTo(window(), shown.topLeft()), shown.size()));
}

void AllGamesPage::leave() {
  if (actions_.close)
    actions_.close(Environment::of(this).reduceMotion() ? Motion::standard : Motion::select);
}

}  // namespace ombrel
