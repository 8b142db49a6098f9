/*
 * Drives the library's main window from outside: publish a view state, change the UI state, press
 * a key or move fake time, then read which parts show, where they lie and what they say. The
 * window builds its parts from makers passed in, with placeholders by default, and derives the
 * home game, backdrop, launch overlay and sheets from the published view together with its own UI
 * state. Selecting goes out through a closure and comes back as a newly published view. Layout and
 * keys work without a window on screen; the tests of focus, fades and wrapped text do show theirs.
 */
#include "ui/library/library_window_root.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "library/library_collections.h"
#include "support/qt/child_views.h"
#include "support/qt/qt_testing.h"
#include "support/string_table.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/presence_fade.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/library/fake_preview_timer.h"
#include "ui/library/home_stage.h"
#include "ui/library/placeholder_view.h"

namespace ombrel {
namespace {

using Sheet = LibraryUIState::Sheet;
using testing::FakePreviewTimer;
using testing::FakeWaits;

GameItem game(const std::string& id, GameState state = GameState::installed(),
              bool inLibrary = true) {
  GameItem row;
  row.id = id;
  row.title = "Game " + id;
  row.inLibrary = inLibrary;
  row.state = std::move(state);
  return row;
}

// A catalog game the shelf offers while the library is small.
GameItem pick(const std::string& id, std::int64_t number) {
  GameItem row = game(id, GameState::notInstalled(), false);
  row.origin = Origin::catalog;
  row.number = number;
  return row;
}

// The step list is fixed and just current varies, so a test can make current a step that isn't in
// the list; the overlay's text follows current.
LaunchProgress progress(LaunchProgress::Step step = LaunchProgress::Step::startingGame()) {
  LaunchProgress launch;
  launch.steps = {LaunchProgress::Step::preparingShaders(), LaunchProgress::Step::startingGame()};
  launch.current = step;
  return launch;
}

std::shared_ptr<const ViewState> view(std::vector<GameItem> games,
                                      std::optional<std::string> selected = std::nullopt) {
  auto state = std::make_shared<ViewState>();
  state->games = std::move(games);
  state->selectedID = std::move(selected);
  return state;
}

// One window over a hand-made view state, with fake timers and recorded closures.
struct Window {
  // Favourites stay in memory.
  Shared<LibraryCollections>::Override collections{LibraryCollections::sharedHolder().override(
      std::make_shared<LibraryCollections>(std::nullopt))};
  ViewStore store;
  std::shared_ptr<FakeWaits> landingWaits = std::make_shared<FakeWaits>();
  std::vector<std::string> selected;
  int clearedResults = 0;
  int clearedNotices = 0;
  int shownWindow = 0;
  bool couchOnController = false;
  // Declared last, so it is destroyed first: it points at the store, and its closures capture this
  // window's other members.
  std::unique_ptr<LibraryWindowRoot> root;

  explicit Window(std::shared_ptr<const ViewState> initial, bool demo = false,
                  std::function<void(LibraryWindowRoot::Inputs&)> adjust = {})
      : store(std::move(initial)) {
    LibraryWindowRoot::Inputs in;
    in.views = &store;
    in.demo = demo;
    in.preferences = std::make_shared<UIPreferencesStandIn>();
    // A FakeWaits of its own keeps preview timing out of landingWaits, so that object records the
    // landing's waits alone and advancing it starts no preview.
    in.previewTimer = std::make_unique<FakePreviewTimer>(std::make_shared<FakeWaits>());
    in.landingTimer = std::make_unique<FakePreviewTimer>(landingWaits);
    // Plays the model's part: notes the call, then publishes a copy of the view with the new
    // selection. Without the second half the home game wouldn't follow a key press, and a second
    // press would start from the old game.
    in.actions.select = [this](const std::string& id) {
      selected.push_back(id);
      auto next = std::make_shared<ViewState>(store.view());
      next->selectedID = id;
      store.publish(next);
    };
    in.actions.clearPerformanceResult = [this] { ++clearedResults; };
    in.actions.clearInstallNotice = [this] { ++clearedNotices; };
    in.actions.showWindow = [this] { ++shownWindow; };
    in.couchOnController = [this] { return couchOnController; };
    in.appActive = [] { return true; };
    // Runs after the defaults are in place and before the root takes them, so a test can override
    // any of them.
    if (adjust) adjust(in);
    root = std::make_unique<LibraryWindowRoot>(std::move(in));
    // Above both limits of the compact layout, 1180 by 760.
    resize(1280, 820);
  }

  // A hidden widget hears of its new size only when shown; the root lays out at once.
  void resize(int width, int height) {
    const QSize before = root->size();
    root->resize(width, height);
    QResizeEvent event(root->size(), before);
    QCoreApplication::sendEvent(root.get(), &event);
  }

  LibraryUIState& ui() { return root->ui(); }
  void publish(const std::function<void(ViewState&)>& change) {
    auto next = std::make_shared<ViewState>(store.view());
    change(*next);
    store.publish(next);
  }
  bool press(int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    // A key event starts out accepted. Ignoring it first means that it comes back accepted only if
    // a handler took it, which is what the result reports.
    event.ignore();
    QCoreApplication::sendEvent(root->keyCatcher(), &event);
    return event.isAccepted();
  }
};

class LibraryWindowRootTest : public ::testing::Test {
 protected:
  // Widgets can't be built before the application object exists, so it is made ahead of each
  // test's first window.
  void SetUp() override { testing::qtApp(); }
};

TEST_F(LibraryWindowRootTest, CompactLayoutFollowsTheWindowSize) {
  struct Case {
    int width, height;
    bool compact;
    int shelf, side, bottom;
  };
  // The first three rows sit on the edges: one pixel short in width (1179) or in height (759) is
  // enough for the compact layout, and 1180 by 760 is the smallest full one.
  const Case cases[] = {{1179, 800, true, 250, 40, 16},
                        {1180, 759, true, 250, 40, 16},
                        {1180, 760, false, 290, 56, 40},
                        {1440, 900, false, 290, 56, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Window window(view({game("a")}));
    window.resize(c.width, c.height);
    EXPECT_EQ(window.root->compact(), c.compact);
    EXPECT_EQ(window.root->backdrop().shelfHeight, c.shelf);
    EXPECT_EQ(window.root->shelf()->geometry(), QRect(0, c.height - c.shelf, c.width, c.shelf));
    const QRect stage = window.root->homeStage()->geometry();
    EXPECT_EQ(stage.left(), c.side);
    // QRect::right() and bottom() are the last pixel inside, hence the extra 1. At 1179 wide with
    // 40 at each side, right() is 1138, and 1179 - 1138 - 1 is 40.
    EXPECT_EQ(c.width - stage.right() - 1, c.side);
    EXPECT_EQ(stage.top(), LibraryWindowRoot::topBarHeight + 24);
    EXPECT_EQ(c.height - c.shelf - stage.bottom() - 1, c.bottom);
    EXPECT_EQ(window.root->topBar()->geometry(), QRect(0, 0, c.width, 52));
    EXPECT_EQ(window.root->homeStage()->clearColumnWidth(), c.compact ? 400 : 520);
  }
}

TEST_F(LibraryWindowRootTest, WhatFillsTheWindowFollowsOnboardingCouchModeAndTheRoute) {
  Window window(view({game("a")}), false, [](LibraryWindowRoot::Inputs& in) {
    in.parts.onboarding = [](LibraryContext&, QWidget* parent) { return new QWidget(parent); };
  });
  // Joins the names of the parts that aren't hidden, in this fixed order. isHidden() reads a
  // widget's own flag and not its parents', so it works on a window that isn't on screen, and a
  // part can be listed while the one around it is hidden.
  auto shown = [&] {
    std::string parts;
    for (auto [name, widget] : {std::pair{"onboarding", window.root->onboarding()},
                                {"couch", window.root->couch()},
                                {"library", window.root->library()},
                                {"home", window.root->homeStage()},
                                {"shelf", window.root->shelf()},
                                {"allGames", window.root->allGames()}}) {
      if (!widget->isHidden()) parts += std::string(parts.empty() ? "" : " ") + name;
    }
    return parts;
  };
  EXPECT_EQ(shown(), "library home shelf");
  window.ui().showAllGames();
  EXPECT_EQ(shown(), "library allGames");
  window.ui().enterCouchMode();
  EXPECT_EQ(shown(), "couch home shelf");
  // Couch mode was entered from all games, yet leaving it lands on the home: entering had changed
  // the route.
  window.ui().exitCouchMode();
  EXPECT_EQ(shown(), "library home shelf");
  window.publish([](ViewState& s) { s.onboarding = OnboardingState::welcome; });
  // The route still works underneath, which is why the grid is there as soon as onboarding is
  // done.
  window.ui().showAllGames();
  EXPECT_EQ(shown(), "onboarding allGames");
  window.publish([](ViewState& s) { s.onboarding = OnboardingState::done; });
  EXPECT_EQ(shown(), "library allGames");
}

TEST_F(LibraryWindowRootTest, WithoutAnOnboardingViewTheFirstRunShowsTheLibrary) {
  Window window(view({game("a")}));
  // The state asks for onboarding, but no maker was given; hiding the library as well would leave
  // the window blank.
  window.publish([](ViewState& s) { s.onboarding = OnboardingState::welcome; });
  EXPECT_TRUE(window.root->onboarding()->isHidden());
  EXPECT_FALSE(window.root->library()->isHidden());
}

TEST_F(LibraryWindowRootTest, PartsComeFromTheirMakersWithStandInsByDefault) {
  QWidget* madeBar = nullptr;
  Window window(view({}), false, [&](LibraryWindowRoot::Inputs& in) {
    in.parts.topBar = [&](LibraryContext& context, QWidget* parent) {
      // The context is already filled in when a maker runs, so a part may read the UI state and
      // the views while it is being built.
      EXPECT_NE(context.ui, nullptr);
      EXPECT_NE(context.views, nullptr);
      madeBar = new QWidget(parent);
      return madeBar;
    };
  });
  EXPECT_EQ(window.root->topBar(), madeBar);
  auto* shelf = dynamic_cast<PlaceholderView*>(window.root->shelf());
  ASSERT_NE(shelf, nullptr);
  EXPECT_EQ(shelf->name(), "Shelf");
  EXPECT_EQ(&window.root->context().ui->allGames(), &window.ui().allGames());
}

TEST_F(LibraryWindowRootTest, AQueryOpensTheWindowWithThePaletteShowingIt) {
  Window plain(view({game("a")}));
  EXPECT_FALSE(plain.ui().paletteOpen());
  EXPECT_TRUE(plain.root->commandPalette()->isHidden());

  Window searching(view({game("a")}), false,
                   [](LibraryWindowRoot::Inputs& in) { in.query = "port"; });
  EXPECT_TRUE(searching.ui().paletteOpen());
  EXPECT_EQ(searching.ui().allGames().query(), "port");
  EXPECT_FALSE(searching.root->commandPalette()->isHidden());
  searching.ui().closePalette();
  EXPECT_TRUE(searching.root->commandPalette()->isHidden());
}

TEST_F(LibraryWindowRootTest, TheHomeGameIsTheSelectionElseTheFirstOfTheShelf) {
  Window none(view({}));
  EXPECT_EQ(none.root->homeGame(), nullptr);
  EXPECT_EQ(none.root->homeStage()->anchor(), nullptr);
  EXPECT_EQ(none.root->homeStage()->hero()->name(), "First-run home");

  // x comes first in the list but isn't in the library, so the home takes a, the first game on the
  // shelf.
  Window first(view({game("x", GameState::installed(), false), game("a"), game("b")}));
  ASSERT_NE(first.root->homeGame(), nullptr);
  EXPECT_EQ(first.root->homeGame()->id, "a");
  EXPECT_EQ(first.root->homeStage()->anchor()->objectName(), "cover-a");

  Window chosen(view({game("a"), game("b")}, "b"));
  EXPECT_EQ(chosen.root->homeGame()->id, "b");
  EXPECT_EQ(chosen.root->homeStage()->hero()->detail(), "Game b");
}

TEST_F(LibraryWindowRootTest, AFirstRunShowsTheEmptyHomeUntilThePlayerPicksAGame) {
  // The model's own choice on an empty library is the catalog's first game.
  const std::vector<GameItem> picks = {pick("p1", 1), pick("p2", 2)};
  const auto withPicks = [](LibraryWindowRoot::Inputs&) {};
  {
    // p1 is selected in the view, but by the model; nothing counts as the player's choice yet, so
    // there is no home game and the empty home shows.
    Window window(view(picks, "p1"), false, withPicks);
    EXPECT_EQ(window.root->homeGame(), nullptr);
    EXPECT_NE(window.root->homeStage()->emptyHome(), nullptr);
    EXPECT_TRUE(window.root->homeStage()->hero()->isHidden());
    EXPECT_FALSE(window.root->backdrop().selected.has_value());

    // The first arrow lands on the game the model had selected, and the home shows it.
    EXPECT_TRUE(window.press(Qt::Key_Right));
    // The selection was p1 before and after, so the published id doesn't change here. It is the
    // key press that must turn the model's choice into the player's.
    EXPECT_EQ(window.selected, std::vector<std::string>{"p1"});
    ASSERT_NE(window.root->homeGame(), nullptr);
    EXPECT_EQ(window.root->homeGame()->id, "p1");
    EXPECT_EQ(window.root->homeStage()->emptyHome(), nullptr);
    EXPECT_TRUE(window.press(Qt::Key_Right));
    EXPECT_EQ(window.root->homeGame()->id, "p2");
  }
  {
    // A pick chosen elsewhere (a cover, the palette) shows as well.
    Window window(view(picks, "p1"), false, withPicks);
    // p2 differs from the selection the window started with, so it is taken as a choice by the
    // player. From then on the starting p1 counts too, as the next publish shows.
    window.publish([](ViewState& state) { state.selectedID = "p2"; });
    ASSERT_NE(window.root->homeGame(), nullptr);
    EXPECT_EQ(window.root->homeGame()->id, "p2");
    window.publish([](ViewState& state) { state.selectedID = "p1"; });
    ASSERT_NE(window.root->homeGame(), nullptr);
    EXPECT_EQ(window.root->homeGame()->id, "p1");
  }
  {
    // A window opened before the first snapshot takes the first one with games as the start.
    Window window(view({}), false, withPicks);
    // The selection goes from none to p1, but together with the first games, so it is the starting
    // point and not a choice.
    window.publish([&](ViewState& state) {
      state.games = picks;
      state.selectedID = "p1";
    });
    EXPECT_EQ(window.root->homeGame(), nullptr);
  }
}

TEST_F(LibraryWindowRootTest, ArrowKeysWalkTheShelfOrder) {
  // selects lists the calls that reach the select closure. A key can be handled and yet select
  // nothing, as at either end of the shelf; handled is false where the press should pass on.
  struct Case {
    const char* name;
    std::vector<std::string> library, picks;
    std::optional<std::string> selected;
    int key;
    bool handled;
    std::vector<std::string> selects;
  };
  // The shelf's order is the library's games and then the picks: with a, b and p, right goes from
  // a to b to p and stops there.
  const Case cases[] = {
      {"right from the first", {"a", "b"}, {"p"}, "a", Qt::Key_Right, true, {"b"}},
      {"right from the last library game reaches the picks",
       {"a", "b"},
       {"p"},
       "b",
       Qt::Key_Right,
       true,
       {"p"}},
      {"right on the last keeps it", {"a", "b"}, {"p"}, "p", Qt::Key_Right, true, {}},
      {"left on the first keeps it", {"a", "b"}, {}, "a", Qt::Key_Left, true, {}},
      {"a selection outside the order goes to the first",
       {"a", "b"},
       {},
       "zz",
       Qt::Key_Left,
       true,
       {"a"}},
      {"no selection moves from the home game",
       {"a", "b"},
       {},
       std::nullopt,
       Qt::Key_Right,
       true,
       {"b"}},
      {"an empty shelf ignores the press", {}, {}, std::nullopt, Qt::Key_Right, false, {}},
      {"up on the home passes on", {"a"}, {}, "a", Qt::Key_Up, false, {}},
      {"escape on the home passes on", {"a"}, {}, "a", Qt::Key_Escape, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<GameItem> games;
    for (const auto& id : c.library) games.push_back(game(id));
    // Placeholder rows, so that the numbering below counts the picks too; they are replaced once
    // the count is known.
    for (const auto& id : c.picks) games.push_back(game(id, GameState::notInstalled(), false));
    int number = 0;
    for (GameItem& row : games) row.number = ++number;
    // With a, b and the pick p, number has reached 3, so p is rebuilt as a catalog pick numbered
    // 3, after the library's 1 and 2.
    for (std::size_t at = 0; at < c.picks.size(); ++at)
      games[c.library.size() + at] = pick(c.picks[at], number + static_cast<int>(at));
    // An empty selection compares unequal to zz, so just the one case gets this extra row. The
    // selection then names a real game that the shelf doesn't hold.
    if (c.selected == "zz") {
      // Neither a library game nor a catalog pick.
      games.push_back(game("zz", GameState::installed(), false));
      games.back().origin = Origin::added;
    }
    Window window(view(games, c.selected));
    EXPECT_EQ(window.press(c.key), c.handled);
    EXPECT_EQ(window.selected, c.selects);
  }
}

TEST_F(LibraryWindowRootTest, OnAllGamesArrowsFocusTheGridAndEscapeGoesHome) {
  Window empty(view({}));
  empty.ui().showAllGames();
  // With no games there is nothing to focus, so the key isn't taken and no request is counted.
  EXPECT_FALSE(empty.press(Qt::Key_Down));
  EXPECT_EQ(empty.ui().allGames().gridFocusRequests(), 0);

  Window window(view({game("a")}));
  window.ui().showAllGames();
  EXPECT_TRUE(window.press(Qt::Key_Down));
  EXPECT_TRUE(window.press(Qt::Key_Left));
  // Counts requests rather than focus, so two arrows give 2. On this route arrows don't walk the
  // shelf, so nothing is selected.
  EXPECT_EQ(window.ui().allGames().gridFocusRequests(), 2);
  EXPECT_TRUE(window.selected.empty());
  EXPECT_TRUE(window.press(Qt::Key_Escape));
  EXPECT_EQ(window.ui().route(), LibraryUIState::Route::home);
}

TEST_F(LibraryWindowRootTest, ClosingThePaletteGivesTheKeysBackToTheCatcher) {
  Window window(view({game("a"), game("b")}, "a"), false,
                [](LibraryWindowRoot::Inputs& in) { in.query = "ga"; });
  window.root->show();
  // A widget has focus just while its window is the active one, so the window is activated by hand
  // before focus is checked.
  QApplication::setActiveWindow(window.root.get());
  window.root->topBar()->setFocusPolicy(Qt::StrongFocus);
  // Takes the focus away from the catcher first, so that the check below proves closing the
  // palette put it back.
  window.root->topBar()->setFocus();
  window.ui().closePalette();
  EXPECT_TRUE(window.root->keyCatcher()->hasFocus());
  window.root->hide();
}

TEST_F(LibraryWindowRootTest, EscapeLeavesCouchModeAndGivesTheKeysBack) {
  Window window(view({game("a")}));
  window.root->show();
  QApplication::setActiveWindow(window.root.get());
  window.ui().enterCouchMode();
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_TRUE(window.root->couch()->isAncestorOf(focused) || focused == window.root->couch());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Goes to whatever holds the focus, as a real key would; press() sends straight to the catcher
  // and would miss the couch view's handling.
  QCoreApplication::sendEvent(focused, &escape);
  EXPECT_FALSE(window.ui().couchMode());
  EXPECT_TRUE(window.root->keyCatcher()->hasFocus());
  // Escape on the home outside couch mode changes nothing.
  EXPECT_FALSE(window.press(Qt::Key_Escape));
  EXPECT_FALSE(window.ui().couchMode());
  window.root->hide();
}

TEST_F(LibraryWindowRootTest, ALaunchVeilsTheBackdropAndStepsTheShelfBackOnTheHomeOnly) {
  // Nothing is selected, so the first library game, the one launching, is the home game.
  Window window(view({game("a", GameState::starting(progress()))}));
  EXPECT_EQ(window.root->backdrop().veil, 0.25);
  EXPECT_FALSE(window.root->backdrop().previews);
  EXPECT_TRUE(window.root->stepBack());
  window.ui().showAllGames();
  EXPECT_EQ(window.root->backdrop().veil, 0);
  EXPECT_TRUE(window.root->backdrop().blurredOnly);
  EXPECT_FALSE(window.root->stepBack());

  Window contrast(view({game("a", GameState::starting(progress()))}), false,
                  [](LibraryWindowRoot::Inputs& in) { in.environment.demoHighContrast = true; });
  EXPECT_FALSE(contrast.root->stepBack());
}

TEST_F(LibraryWindowRootTest, TheLandingHoldsTheFinishedLaunchThenGoes) {
  Window window(view({game("a", GameState::starting(progress()))}));
  HomeStage* stage = window.root->homeStage();
  ASSERT_NE(stage->overlay(), nullptr);
  EXPECT_FALSE(stage->overlayFinished());

  // Going from starting to playing in one publish is what creates the landing; the overlay stays
  // and is marked finished instead of going.
  window.publish([](ViewState& s) { s.games.edit()[0].state = GameState::playing(Date{}); });
  ASSERT_NE(stage->overlay(), nullptr);
  EXPECT_TRUE(stage->overlayFinished());
  // The playing state carries no progress, so this is the last one seen while starting.
  EXPECT_EQ(window.root->landed(), progress());
  EXPECT_EQ(window.landingWaits->started.back(), std::chrono::milliseconds(900));

  window.landingWaits->advance(std::chrono::milliseconds(899));
  EXPECT_NE(stage->overlay(), nullptr);
  window.landingWaits->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(stage->overlay(), nullptr);
  EXPECT_FALSE(window.root->landings().landing());
  EXPECT_TRUE(window.root->backdrop().previews);
}

// On screen the finished launch fades out once its landing is over, on the longer timing, or
// the shorter one under Reduce Motion; it is no longer offered while it fades.
TEST_F(LibraryWindowRootTest, TheLandedOverlayFadesOutAfterItsHold) {
  for (const bool reduceMotion : {false, true}) {
    SCOPED_TRACE(reduceMotion ? "Reduce Motion" : "full motion");
    Window window(view({game("a", GameState::starting(progress()))}), false,
                  [&](LibraryWindowRoot::Inputs& in) {
                    in.environment.systemReduceMotion = reduceMotion;
                  });
    window.root->show();
    HomeStage* stage = window.root->homeStage();
    PresenceFade& fade = stage->overlayFade();
    // Runs the fade-in to its end, so that movement seen later belongs to the fade-out.
    fade.progress().seek(1);
    ASSERT_FALSE(fade.moving());
    ASSERT_NE(stage->overlay(), nullptr);

    window.publish([](ViewState& s) { s.games.edit()[0].state = GameState::playing(Date{}); });
    window.landingWaits->advance(std::chrono::milliseconds(900));
    EXPECT_EQ(stage->overlay(), nullptr);
    ASSERT_TRUE(fade.moving()) << "the overlay went on the same frame";
    EXPECT_EQ(fade.progress().target(), 0);
    EXPECT_EQ(fade.now().opacity, 1);
    EXPECT_EQ(fade.now().offset, 0) << "a fade, no slide";
    const double duration = reduceMotion ? Motion::standard.duration : Motion::appear.duration;
    // Seeking sets the fade's time directly, so the halfway look and the end don't depend on a
    // real clock.
    fade.progress().seek(duration / 2);
    EXPECT_GT(fade.now().opacity, 0);
    EXPECT_LT(fade.now().opacity, 1);
    fade.progress().seek(duration);
    EXPECT_FALSE(fade.moving());
    EXPECT_EQ(fade.now().opacity, 0);
    EXPECT_EQ(stage->overlay(), nullptr);
  }
}

// The launch arrives after the window is up, step by step, and the overlay names the step in
// the app's language.
TEST_F(LibraryWindowRootTest, TheLaunchOverlayNamesTheStepInTheAppsLanguage) {
  // Returns the edit to publish. The step is captured by value because the inner function outlives
  // this call.
  const auto launch = [](LaunchProgress::Step step) {
    return [step](ViewState& s) { s.games.edit()[0].state = GameState::starting(progress(step)); };
  };
  {
    Window window(view({game("a")}));
    HomeStage* stage = window.root->homeStage();
    EXPECT_EQ(stage->overlay(), nullptr);
    // The text is the game's title, a dot and the current step; the store's name isn't in it even
    // where the step holds one.
    const struct {
      LaunchProgress::Step step;
      const char* detail;
    } steps[] = {
        {LaunchProgress::Step::restartingStore(Store::steam), "Game a · Restarting the store"},
        {LaunchProgress::Step::openingStore(Store::steam), "Game a · Opening the store"},
        {LaunchProgress::Step::installingEngine(), "Game a · Installing the engine"},
        {LaunchProgress::Step::preparingShaders(), "Game a · Preparing shaders"},
        {LaunchProgress::Step::startingGame(), "Game a · Starting the game"},
    };
    for (const auto& c : steps) {
      window.publish(launch(c.step));
      ASSERT_NE(stage->overlay(), nullptr) << c.detail;
      EXPECT_EQ(stage->overlay()->name(), "Launch overlay");
      EXPECT_EQ(stage->overlay()->detail(), c.detail);
    }
    window.publish([](ViewState& s) { s.games.edit()[0].state = GameState::playing(Date{}); });
    ASSERT_NE(stage->overlay(), nullptr);
    EXPECT_EQ(stage->overlay()->detail(), "Game a · Playing");
  }
  // The German entry swaps the placeholders: the title is the first argument and the step the
  // second, so %2$@: %1$@ puts the step in front. Joining the two pieces in a fixed order would
  // fail here.
  const auto german = testing::speak(
      {"de"}, {{"%@ · %@", "%2$@: %1$@"}, {"Preparing shaders", "Shader werden vorbereitet"}});
  Window window(view({game("a")}));
  window.publish(launch(LaunchProgress::Step::preparingShaders()));
  ASSERT_NE(window.root->homeStage()->overlay(), nullptr);
  EXPECT_EQ(window.root->homeStage()->overlay()->detail(), "Shader werden vorbereitet: Game a");
}

TEST_F(LibraryWindowRootTest, ALandingShowsOnlyForItsGameAndANewLaunchReplacesIt) {
  Window window(view({game("a", GameState::starting(progress())), game("b")}, "a"));
  HomeStage* stage = window.root->homeStage();
  window.publish([](ViewState& s) { s.games.edit()[0].state = GameState::playing(Date{}); });
  ASSERT_TRUE(stage->overlayFinished());

  window.publish([](ViewState& s) { s.selectedID = "b"; });
  EXPECT_EQ(stage->overlay(), nullptr);
  // Hidden isn't over: the watch still holds a's landing while b is shown, so returning to a
  // within the hold brings it back.
  EXPECT_TRUE(window.root->landings().landing());
  window.publish([](ViewState& s) { s.selectedID = "a"; });
  EXPECT_TRUE(stage->overlayFinished());

  // The live launch takes over the overlay, and landed() turns empty, so the old landing can't
  // show beside it.
  window.publish([](ViewState& s) {
    s.games.edit()[0].state = GameState::starting(progress(LaunchProgress::Step::preparingShaders()));
  });
  ASSERT_NE(stage->overlay(), nullptr);
  EXPECT_FALSE(stage->overlayFinished());
  EXPECT_FALSE(window.root->landed());
}

TEST_F(LibraryWindowRootTest, ADemoWindowKeepsTheLandingItStartedWith) {
  Window window(view({game("a", GameState::playing(Date{}))}), true,
                [](LibraryWindowRoot::Inputs& in) {
                  // Handed in from the start, since a game that is already playing creates no
                  // landing by itself.
                  in.landing = LaunchLanding{"a", progress()};
                });
  window.landingWaits->advance(std::chrono::seconds(10));
  ASSERT_NE(window.root->homeStage()->overlay(), nullptr);
  EXPECT_TRUE(window.root->homeStage()->overlayFinished());
  EXPECT_TRUE(window.landingWaits->started.empty());
}

TEST_F(LibraryWindowRootTest, SheetsArePresentedFromTheWindowStateAndCloseThroughIt) {
  Window window(view({game("a")}));
  SheetHost* host = window.root->sheetHost();
  EXPECT_TRUE(host->isHidden());

  window.ui().show(Sheet{Sheet::Vote{}});
  EXPECT_FALSE(host->isHidden());
  ASSERT_NE(host->content(), nullptr);
  EXPECT_EQ(host->shownID(), "vote");
  auto* name = testing::childView<PlaceholderView>(*host->content());
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->name(), "Vote");
  // Two pixels of slack in all cover the rounding when an odd size is halved.
  const QPoint offCentre = host->content()->geometry().center() - window.root->rect().center();
  EXPECT_LE(offCentre.manhattanLength(), 2)
      << host->geometry().width() << "x" << host->geometry().height() << " content "
      << host->content()->geometry().x() << "," << host->content()->geometry().y() << " "
      << host->content()->width() << "x" << host->content()->height();

  // The same identity keeps the content on screen.
  window.ui().show(Sheet{Sheet::RunReport{"a", std::nullopt, "", false}});
  QWidget* report = host->content();
  // Same kind of sheet and same game id with other details, so the content isn't built again.
  window.ui().show(Sheet{Sheet::RunReport{"a", std::nullopt, "crashed", true}});
  EXPECT_EQ(host->content(), report);

  auto* done = host->content()->findChild<QAbstractButton*>();
  ASSERT_NE(done, nullptr);
  done->click();
  EXPECT_FALSE(window.ui().shownSheet());
  EXPECT_TRUE(host->isHidden());
}

TEST_F(LibraryWindowRootTest, SheetMakersArePluggedInAndTheirContentCanReportBusy) {
  SheetContext* seen = nullptr;
  Window window(view({game("a")}), false, [&](LibraryWindowRoot::Inputs& in) {
    in.parts.sheets = [&](const Sheet& sheet, SheetContext& context, QWidget* parent) -> QWidget* {
      if (!sheet.is<Sheet::AddGame>()) return nullptr;
      seen = &context;
      // Set from inside the maker, so the busy flag has to reach the UI state while the sheet is
      // still being shown.
      context.addGameBusy(true);
      return new QWidget(parent);
    };
  });
  window.ui().show(Sheet{Sheet::AddGame{AddGameStart::chooser()}});
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(window.ui().addGameBusy());
  // While the add-game flow is busy, another sheet waits and comes up once it closes.
  window.ui().show(Sheet{Sheet::Vote{}});
  EXPECT_EQ(window.root->sheetHost()->shownID(), "addGame");
  // Closing goes through even while busy; the waiting vote then takes the place.
  window.ui().show(std::nullopt);
  EXPECT_EQ(window.root->sheetHost()->shownID(), "vote");
  EXPECT_NE(testing::childView<PlaceholderView>(*window.root->sheetHost()->content()), nullptr);
}

// A sheet whose paragraph wraps gets its height at the width it is placed at, though its
// size hint counts the paragraph as one line; in a window too short for it, it takes the room
// there is.
TEST_F(LibraryWindowRootTest, ASheetWhoseTextWrapsGetsTheHeightOfEveryLine) {
  TextBlock* paragraph = nullptr;
  Window window(view({game("a")}), false, [&](LibraryWindowRoot::Inputs& in) {
    in.parts.sheets = [&](const Sheet& sheet, SheetContext&, QWidget* parent) -> QWidget* {
      if (!sheet.is<Sheet::Vote>()) return nullptr;
      auto* made = new QWidget(parent);
      // The fixed width is what forces the wrapping; the height is left for the host to work out.
      made->setFixedWidth(420);
      auto* column = new QVBoxLayout(made);
      paragraph = new TextBlock(
          "A paragraph long enough to wrap onto several lines in a sheet of this width, as the "
          "intro of a sheet does when it explains what the sheet sends and what it keeps, and "
          "for how long it keeps it.",
          {}, made);
      column->addWidget(paragraph);
      return made;
    };
  });
  window.root->show();
  window.ui().show(Sheet{Sheet::Vote{}});
  ASSERT_NE(paragraph, nullptr);
  QWidget* content = window.root->sheetHost()->content();
  ASSERT_GT(paragraph->lineCount(paragraph->width()), 2);
  EXPECT_GE(paragraph->height(), paragraph->heightForWidth(paragraph->width()));
  EXPECT_EQ(content->height(), content->heightForWidth(content->width()));
}

TEST_F(LibraryWindowRootTest, CommandsReachTheWindowWhenItFirstShowsAndWhenRequested) {
  auto mailbox = std::make_shared<LibraryWindow>();
  // Asked before any window exists, so the command waits in the mailbox.
  mailbox->request(LibraryCommand::of(LibraryCommand::Kind::allGames));
  Window window(view({game("a")}), false,
                [&](LibraryWindowRoot::Inputs& in) { in.mailbox = mailbox; });
  // Building the root isn't enough to take the command; the first show does that and empties the
  // mailbox.
  EXPECT_EQ(window.ui().route(), LibraryUIState::Route::home);
  window.root->show();
  EXPECT_EQ(window.ui().route(), LibraryUIState::Route::allGames);
  EXPECT_FALSE(mailbox->pending());

  mailbox->request(LibraryCommand::of(LibraryCommand::Kind::vote));
  EXPECT_EQ(window.root->sheetHost()->shownID(), "vote");
  window.root->hide();
  // The mailbox outlives the root, so the root has to stop listening when it is destroyed; a
  // command sent afterwards stays pending.
  window.root.reset();
  // A closed window is not told any more.
  mailbox->request(LibraryCommand::of(LibraryCommand::Kind::home));
  EXPECT_TRUE(mailbox->pending());
}

TEST_F(LibraryWindowRootTest, PicturesOfTheWindow) {
  Window home(view({game("a", GameState::starting(progress())), game("b")}, "a"));
  EXPECT_TRUE(testing::savePicture(*home.root, "library_window_root_home_launching"));
  Window compact(view({game("a"), game("b")}, "a"));
  // Below both limits, so the compact layout is drawn.
  compact.resize(1100, 720);
  EXPECT_TRUE(testing::savePicture(*compact.root, "library_window_root_home_compact"));
  Window grid(view({game("a")}));
  grid.ui().showAllGames();
  grid.ui().show(Sheet{Sheet::GameSettings{"a"}});
  EXPECT_TRUE(testing::savePicture(*grid.root, "library_window_root_all_games_sheet"));
  Window week(view({game("a")}));
  week.ui().show(Sheet{Sheet::Palette{PaletteSheet{PaletteSheet::Week{}}}});
  EXPECT_TRUE(testing::savePicture(*week.root, "library_window_root_week_sheet"));
}

}  // namespace
}  // namespace ombrel
