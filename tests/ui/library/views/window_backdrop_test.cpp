// The library window's backdrop and first-run home, as the window root places them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QResizeEvent>

#include "support/qt/qt_testing.h"
#include "ui/kit/text_block.h"
#include "ui/library/all_games_page.h"
#include "ui/library/backdrop.h"
#include "ui/library/empty_home.h"
#include "ui/library/fake_preview_timer.h"
#include "ui/library/games_grid.h"
#include "ui/library/home_stage.h"
#include "ui/library/library_parts.h"
#include "ui/library/library_window_root.h"
#include "ui/library/placeholder_view.h"

namespace ombrel {
namespace {

using std::chrono::milliseconds;
using testing::FakePreviewTimer;
using testing::FakeWaits;

// An installed library game whose title follows from its id: "a" becomes "Game a".
GameItem game(const std::string& id) {
  GameItem row;
  row.id = id;
  row.title = "Game " + id;
  row.inLibrary = true;
  row.state = GameState::installed();
  return row;
}

// A whole library window over a store with the given games, sized but not shown. Time for previews
// stands still until a test advances it.
struct Window {
  // The store needs its state at construction, so the lambda builds one and moves the games into
  // it first.
  explicit Window(std::vector<GameItem> games, LibraryWindowParts parts = {})
      : store([&] {
          auto state = std::make_shared<ViewState>();
          state->games = std::move(games);
          return state;
        }()) {
    LibraryWindowRoot::Inputs in;
    in.views = &store;
    in.demo = false;
    in.preferences = std::make_shared<UIPreferencesStandIn>();
    in.previewTimer = std::make_unique<FakePreviewTimer>(previews);
    // The landing timer gets waits of its own, so advancing previews does not set it off.
    in.landingTimer = std::make_unique<FakePreviewTimer>(std::make_shared<FakeWaits>());
    in.appActive = [] { return true; };
    in.parts = std::move(parts);
    root = std::make_unique<LibraryWindowRoot>(std::move(in));
    // Qt holds back the resize event of a widget that is not shown. Sending it by hand lets the
    // root lay out its children at 1280 by 820 right away.
    const QSize before = root->size();
    root->resize(1280, 820);
    QResizeEvent event(root->size(), before);
    QCoreApplication::sendEvent(root.get(), &event);
  }
  std::string backdropGame() const {
    const auto& shown = root->backdropView()->facts().game;
    return shown ? shown->id : "none";
  }

  // The root holds a pointer to the store and shares the waits. It is declared last so that it is
  // destroyed first.
  ViewStore store;
  std::shared_ptr<FakeWaits> previews = std::make_shared<FakeWaits>();
  std::unique_ptr<LibraryWindowRoot> root;
};

// Makes sure the Qt application exists before a test body creates its first widget.
class WindowBackdropTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::qtApp(); }
};

TEST_F(WindowBackdropTest, AFirstRunShowsTheEmptyHomeInTheHerosPlace) {
  Window empty({});
  EmptyHome* home = empty.root->homeStage()->emptyHome();
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->titleText()->text(), "Nothing to play yet.");
  EXPECT_TRUE(empty.root->homeStage()->hero()->isHidden());
  const QRect placed = home->geometry();
  EXPECT_EQ(placed.left(), 0);
  // QRect counts its bottom inclusively, so the last row of a stage of height h is h - 1.
  EXPECT_EQ(placed.bottom(), empty.root->homeStage()->height() - 1);
  EXPECT_EQ(empty.backdropGame(), "none");
  empty.root->show();
  // Steam becomes ready while the window shows: the new buttons show too.
  auto ready = std::make_shared<ViewState>(empty.store.view());
  StoreItem steam;
  steam.store = Store::steam;
  steam.state = StoreItem::State::ready();
  ready->stores = {steam};
  empty.store.publish(ready);
  ASSERT_EQ(home->actionButtons().size(), 2u);
  // Qt leaves a child hidden when it is added to a parent that is already visible, until it is
  // shown explicitly. A missing show would leave the buttons counted but unseen.
  for (QAbstractButton* button : home->actionButtons())
    EXPECT_TRUE(button->isVisibleTo(empty.root.get())) << button->text().toStdString();
  testing::savePicture(*empty.root, "library_window_first_run");

  Window stocked({game("a")});
  EXPECT_EQ(stocked.root->homeStage()->emptyHome(), nullptr);
  EXPECT_FALSE(stocked.root->homeStage()->hero()->isHidden());
}

TEST_F(WindowBackdropTest, TheBackdropLiesUnderTheLibraryAndFollowsTheHomeAndTheRoute) {
  Window w({game("a"), game("b")});
  PreviewingBackdrop* backdrop = w.root->backdropView();
  ASSERT_NE(backdrop, nullptr);
  EXPECT_EQ(backdrop->parentWidget(), w.root->library());
  // Direct children are listed in stacking order, so the front one lies beneath all its siblings.
  EXPECT_EQ(w.root->library()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).front(),
            backdrop);
  EXPECT_EQ(backdrop->geometry(), w.root->library()->rect());
  EXPECT_EQ(w.backdropGame(), "a");
  EXPECT_FALSE(backdrop->facts().blurredOnly);

  // Asks for a preview of "b"; it takes effect only when the faked wait has run, here after 300
  // ms.
  previewsBackdrop(w.root->ui(), "b", true, backdrop);
  w.previews->advance(milliseconds{300});
  EXPECT_EQ(w.backdropGame(), "b");

  // A new route drops the preview at once and shows only the blurred art.
  w.root->ui().showAllGames();
  EXPECT_EQ(w.backdropGame(), "a");
  EXPECT_TRUE(backdrop->facts().blurredOnly);
}

// Follows a pointer move from the grid's viewport through the hovered tile to the shared preview,
// and back out again.
TEST_F(WindowBackdropTest, HoveringAGridCoverPreviewsItsGameAfterTheWaitAndLeavingEndsIt) {
  Window window({game("a"), game("b"), game("c")}, builtLibraryParts());
  window.root->show();
  window.root->ui().showAllGames();
  QCoreApplication::processEvents();
  AllGamesPage* page = nullptr;
  // The page has no meta-object of its own, so it is told apart by its type.
  for (QWidget* child : window.root->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<AllGamesPage*>(child)) page = found;
  ASSERT_NE(page, nullptr);
  GamesGrid* grid = page->grid();
  // The grid gets a fixed size, and the posted layout work is run, before a tile's place is read
  // from it.
  grid->resize(1000, 600);
  QCoreApplication::processEvents();
  const auto over = grid->tileRect("b");
  ASSERT_TRUE(over.has_value());
  // The tile's rectangle is used in the viewport's coordinates, and the viewport is also the
  // widget that gets the event.
  QMouseEvent moved(QEvent::MouseMove, over->center(),
                    grid->viewport()->mapToGlobal(over->center()), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(grid->viewport(), &moved);
  ASSERT_EQ(grid->hovered(), std::optional<std::string>("b"));
  // Hovering is known at once, but the preview has to wait for its delay, so a pointer just
  // passing over does not change the backdrop.
  EXPECT_FALSE(window.root->ui().backdropPreview().gameID().has_value()) << "no wait yet";
  window.previews->advance(BackdropPreview::defaultDelay);
  EXPECT_EQ(window.root->ui().backdropPreview().gameID(), std::optional<std::string>("b"));

  QEvent left(QEvent::Leave);
  QCoreApplication::sendEvent(grid->viewport(), &left);
  // Advances by the grace time and the delay together, enough for the preview to end whichever of
  // the two is running.
  window.previews->advance(BackdropPreview::defaultGrace + BackdropPreview::defaultDelay);
  EXPECT_FALSE(window.root->ui().backdropPreview().gameID().has_value());
  window.root->hide();
}

}  // namespace
}  // namespace ombrel
