/*
 * Checks the library's top bar from its choice of density up to its work over a live model. A Bar
 * lays a TopBar across a host of a given width; apply() gives it a view state, and resizing it
 * makes it choose again between the full row and the tighter ones, which fold the store tag and
 * the logging badge and shrink the activity button. Clicks end in the recorder, in the window's
 * state or, in the last fixture, in the model. The logging badge runs its calls one turn of the
 * event loop after its panel has closed, so those tests process events before they look at the
 * result.
 */
#include "ui/library/top_bar.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "model/model_fixture.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/activity_button.h"
#include "ui/kit/floating_popovers.h"
#include "ui/kit/text_block.h"
#include "ui/kit/wordmark.h"
#include "ui/library/logging_badge.h"
#include "ui/library/search_field.h"
#include "ui/library/store_tags.h"
#include "ui/library/views/top_bar_fixture.h"

namespace ombrel {
namespace {

using State = StoreItem::State;
using testing::RecordedCalls;
using testing::storeRow;
using testing::WindowState;
using Density = TopBar::Density;

// The widths belong to the four densities in order, from full to tight. An offer of 400 fails
// against 500 and 420 and fits 360, the third, so the answer is compact. An exact fit counts: 500
// still gives full and 499 does not.
TEST(TopBarDensity, TakesTheFirstRowThatFitsElseTheTightest) {
  const std::array<double, 4> widths{500, 420, 360, 330};
  // At 100 not even the last width of 330 fits; the answer is still tight, so the choice has a
  // result for any of these offers.
  const std::vector<std::pair<double, Density>> cases{
      {900, Density::full},         {500, Density::full},    {499, Density::storesFolded},
      {420, Density::storesFolded}, {400, Density::compact}, {340, Density::tight},
      {100, Density::tight},
  };
  for (const auto& [offered, density] : cases)
    EXPECT_EQ(TopBar::chooseDensity(widths, offered), density) << offered;
}

// Adds a running activity to whatever stores are given, so the bar has an activity button to lay
// out and narrow. The activity belongs to GOG, which need not be among the stores.
ViewState storesView(std::vector<StoreItem> stores) {
  ViewState view;
  view.stores = std::move(stores);
  ActivityItem running = testing::setUpActivity("setup-gog", Store::gog);
  running.fraction = 0.4;
  view.activities = {running};
  return view;
}

// A bar across a window-wide canvas over a hand-made view state.
struct Bar {
  // The view is copied into the window and then applied to the bar, so both start from the same
  // state.
  explicit Bar(ViewState view, int width = 1280) : window(view) {
    host.resize(width, 420);
    StorePanelContext stores = testing::panelContext(window, calls);
    // The activity operations are left empty: these tests read the activity button but do not run
    // its tasks.
    bar = new TopBar(window.context, stores, ActivityOperations{}, &host);
    bar->setGeometry(0, 0, width, static_cast<int>(TopBar::barHeight));
    bar->apply(view);
    host.show();
  }
  // The host and the bar are sized together, since the bar has no layout that would make it follow
  // the host.
  void resize(int width) {
    host.resize(width, 420);
    bar->setGeometry(0, 0, width, static_cast<int>(TopBar::barHeight));
  }

  // The members are destroyed from the bottom up: the host deletes the bar while the window and
  // the calls it refers to still exist.
  bool app = (testing::qtApp(), true);
  RecordedCalls calls;
  WindowState window;
  testing::CanvasHost host;
  TopBar* bar = nullptr;
};

// One bar is given three views in turn, and the menu pointer taken at the start is used
// throughout, so the bar must update its store menu and not replace it.
TEST(TopBar, ShowsTheViewStatesStoresWithTheirWords) {
  Bar b(storesView({storeRow(Store::steam, State::ready())}));
  EXPECT_EQ(b.bar->density(), Density::full);
  StoreMenu* menu = b.bar->storeMenu();
  ASSERT_FALSE(menu->isHidden());
  EXPECT_EQ(menu->tag()->word(), "Steam");
  EXPECT_EQ(menu->tag()->accessibleDescription(), "Steam: Ready");
  EXPECT_FALSE(b.bar->activityButton()->isHidden());
  EXPECT_TRUE(testing::savePicture(b.host, "top-bar-one-store"));

  b.bar->apply(storesView({storeRow(Store::steam, State::open()),
                           storeRow(Store::battlenet, State::needsAttention("i"))}));
  EXPECT_EQ(menu->tag()->word(), "Stores");
  EXPECT_EQ(menu->tag()->toolTip(), "A store needs attention");
  // The tag says just "Stores" for two rows, and the description still spells out each of them.
  EXPECT_EQ(menu->tag()->accessibleDescription(), "Steam: Open, Battle.net: Needs attention");

  b.bar->apply(ViewState{});
  EXPECT_TRUE(menu->isHidden());
}

// The store menu of a whole bar is opened here, to show that the bar hands its panel context and
// the stores on to the panels.
TEST(TopBar, ClickingTheStoreTagOpensItsPanelWithNotesAndActions) {
  StoreItem china = storeRow(Store::battlenetCN, State::notSetUp());
  china.signInNote = "Sign-in opens in Firefox.";
  Bar b(storesView({storeRow(Store::steam, State::ready()), china}));
  StoreMenuAllButton* tag = b.bar->storeMenu()->tag();
  QTest::mouseClick(tag, Qt::LeftButton);
  ASSERT_TRUE(tag->showing());
  // These are the panels of the open list, in the order of the rows: Steam first, then the Chinese
  // Battle.net.
  const auto panels = tag->panels();
  ASSERT_EQ(panels.size(), 2u);
  const auto steam = panels[0]->texts();
  EXPECT_NE(std::find(steam.begin(), steam.end(), "Open Steam"), steam.end());
  const auto cn = panels[1]->texts();
  EXPECT_NE(std::find(cn.begin(), cn.end(), "Sign-in opens in Firefox."), cn.end());
  const std::string setUp = "Set Up " + store::title(Store::battlenetCN);
  EXPECT_NE(std::find(cn.begin(), cn.end(), setUp), cn.end());
  EXPECT_TRUE(testing::savePicture(b.host, "top-bar-store-panel"));

  // The click must do both things: record the call and close the whole list, not just the one
  // panel.
  panels[0]->button("Open Steam")->click();
  EXPECT_EQ(b.calls.lines, std::vector<std::string>{"open steam"});
  EXPECT_FALSE(tag->showing());
}

// Narrowing goes in a fixed order. The search field gives up width first, between its maximum and
// its minimum, and the density changes in steps after that.
TEST(TopBar, NarrowingFoldsTheStoresThenShrinksTheActivityAndTheSearchGivesWayFirst) {
  Bar b(storesView({storeRow(Store::steam, State::ready())}), 1400);
  EXPECT_EQ(b.bar->density(), Density::full);
  EXPECT_EQ(b.bar->searchField()->width(), static_cast<int>(SearchField::fieldWidth));

  std::vector<Density> seen;
  // The loop tries 91 widths from 1400 down to 500 in steps of 10 and notes a density only when it
  // differs from the last one, so a density that came back would appear twice and break the sorted
  // order checked below.
  for (int width = 1400; width >= 500; width -= 10) {
    b.resize(width);
    if (seen.empty() || seen.back() != b.bar->density()) seen.push_back(b.bar->density());
    // The search field has to keep within its two limits at each width, also where the density has
    // just changed and freed some room.
    EXPECT_GE(b.bar->searchField()->width(), static_cast<int>(SearchField::fieldMinWidth));
    EXPECT_LE(b.bar->searchField()->width(), static_cast<int>(SearchField::fieldWidth));
  }
  // The densities come in order and end at the tightest.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << seen.size();
  // 500 is narrow enough for the last density, so the loop went through to the end.
  EXPECT_EQ(seen.back(), Density::tight);
  b.resize(900);
  // The density at 900 is not fixed here. The check says that a bar at compact or tighter must
  // have a compact activity button.
  EXPECT_TRUE(b.bar->activityButton()->compact() || b.bar->density() < Density::compact);
  // The store tag folds one step earlier than the activity button, so its condition is a density
  // lower.
  if (b.bar->density() >= Density::storesFolded) {
    EXPECT_EQ(b.bar->storeMenu()->tag()->word(), "Stores");
  }
  EXPECT_TRUE(testing::savePicture(b.host, "top-bar-narrow"));
}

// The three widths take the bar through roomy and narrow layouts; the buttons must neither change
// places nor drift from the right edge.
TEST(TopBar, TheRoundButtonsKeepTheirOrderAtTheTrailingEdgeAndDoTheirWork) {
  Bar b(storesView({storeRow(Store::steam, State::ready())}));
  for (int width : {1400, 1000, 700}) {
    b.resize(width);
    const QRect add = b.bar->addGameButton()->geometry();
    const QRect couch = b.bar->couchButton()->geometry();
    const QRect settings = b.bar->settingsButton()->geometry();
    EXPECT_LT(add.right(), couch.left()) << width;
    EXPECT_LT(couch.right(), settings.left()) << width;
    // QRect::right() is x plus width minus 1, so the 1 is added to get the true edge. At a width
    // of 1400 that edge must be 1376, which leaves a margin of 24.
    EXPECT_EQ(settings.right() + 1, width - 24) << width;
    EXPECT_LT(b.bar->storeMenu()->geometry().right(), add.left()) << width;
  }
  EXPECT_EQ(b.bar->couchButton()->accessibleName(), "Enter Couch Mode");
  EXPECT_EQ(b.bar->settingsButton()->accessibleName(), "Settings");

  // The settings button calls a function given to the bar, whereas the other two buttons change
  // the window's state directly.
  bool settingsOpened = false;
  b.bar->setOpenSettings([&] { settingsOpened = true; });
  b.bar->settingsButton()->click();
  EXPECT_TRUE(settingsOpened);
  b.bar->addGameButton()->click();
  // Checked first, as the next line looks inside the sheet and needs one to be there.
  ASSERT_TRUE(b.window.ui->shownSheet());
  EXPECT_TRUE(b.window.ui->shownSheet()->is<LibraryUIState::Sheet::AddGame>());
  // The sheet is cleared before the couch button is tried, so that check does not start with a
  // sheet still open.
  b.window.ui->show(std::nullopt);
  b.bar->couchButton()->click();
  EXPECT_TRUE(b.window.ui->couchMode());
}

TEST(TopBar, TheActivityTagTurnsSolidOnlyForTheAlertTint) {
  Bar b(storesView({storeRow(Store::steam, State::ready())}));
  // A running task alone: glass.
  EXPECT_FALSE(b.bar->activityButton()->solid());
  ViewState alert = storesView({storeRow(Store::steam, State::needsAttention("i"))});
  // The running activity is taken out, so the issue alone decides the summary and its tint.
  alert.activities.clear();
  alert.issues = {testing::storeIssue("i", Store::steam, "Steam didn’t close")};
  // The new state goes both to the view store and to the bar, as in the window, so the two do not
  // disagree while the button is read.
  b.window.publish(alert);
  b.bar->apply(alert);
  ASSERT_TRUE(b.bar->activityButton()->summary());
  EXPECT_EQ(b.bar->activityButton()->summary()->tint, Brand::garnetLitColor);
  EXPECT_TRUE(b.bar->activityButton()->solid());
  EXPECT_TRUE(testing::savePicture(b.host, "top-bar-alert"));
  // Back to the first state: the solid look must go again once the alert is over.
  b.window.publish(storesView({storeRow(Store::steam, State::ready())}));
  b.bar->apply(storesView({storeRow(Store::steam, State::ready())}));
  EXPECT_FALSE(b.bar->activityButton()->solid());
}

TEST(TopBar, TheWordmarkStartsAtThePagesMarginInAndOutOfFullScreen) {
  Bar b(ViewState{});
  // The window manager draws the window's buttons in its own title bar, so nothing lies over
  // the bar's leading edge.
  EXPECT_EQ(b.bar->wordmark()->x(), 24);
  b.bar->setFullScreen(true);
  EXPECT_EQ(b.bar->wordmark()->x(), 24);
  // The search field must stay clear of the wordmark in full screen as well.
  EXPECT_GT(b.bar->searchField()->x(), b.bar->wordmark()->geometry().right());
}

TEST(TopBar, TypingInTheSearchFieldWritesTheWindowsSearchText) {
  Bar b(storesView({storeRow(Store::steam, State::ready())}));
  // A widget has keyboard focus only in the active window, so without this line hasFocus() below
  // could be false although the shortcut worked.
  QApplication::setActiveWindow(&b.host);
  // The shortcut is sent to the host and not to the bar, so it has to work from elsewhere in the
  // window.
  QTest::keyClick(&b.host, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(b.bar->searchField()->hasFocus());
  // Until the palette's own field takes over, the capsule takes the keys.
  QTest::keyClicks(b.bar->searchField(), "doom");
  // The typed letters are read from the window's state and not from the field, which shows that
  // the text got through.
  EXPECT_EQ(b.window.ui->allGames().query(), "doom");
  EXPECT_TRUE(testing::savePicture(b.host, "top-bar-searching"));
}

// A view with one ready store and a graphics plan that has the given number of sessions left.
ViewState loggingView(int sessionsLeft) {
  ViewState view = storesView({storeRow(Store::steam, State::ready())});
  view.debugLogging = DebugLoggingPlan::make(DebugPreset::graphics, sessionsLeft, Date{});
  return view;
}

// The badge is followed through its whole life in one bar: hidden without a plan, wide, folded,
// and hidden again when the plan is gone.
TEST(TopBarLoggingBadge, ShowsWhileAPlanIsOnAndFoldsWithTheStores) {
  Bar b(ViewState{}, 1400);
  LoggingBadge* badge = b.bar->loggingBadge();
  EXPECT_TRUE(badge->isHidden());

  b.bar->apply(loggingView(2));
  ASSERT_FALSE(badge->isHidden());
  EXPECT_EQ(b.bar->density(), Density::full);
  EXPECT_FALSE(badge->compact());
  // The second argument asks for the long label, and the accessible name must be the same text.
  EXPECT_EQ(LoggingBadge::label(*badge->plan(), false), "Graphics logging · 2 left");
  EXPECT_EQ(badge->accessibleName(), "Graphics logging · 2 left");
  // Between the activity tag and the store tags, inside the bar.
  EXPECT_LT(b.bar->activityButton()->geometry().right(), badge->geometry().left());
  EXPECT_LT(badge->geometry().right(), b.bar->storeMenu()->geometry().left());
  EXPECT_TRUE(testing::savePicture(b.host, "top-bar-logging"));

  // Folded already in the second density, with the store tags: the short word, narrower.
  const int wide = badge->width();
  // Goes down one pixel at a time to stop at the first width that is no longer full. A larger step
  // could jump over storesFolded, which the next check needs.
  for (int width = 1400; width >= 500 && b.bar->density() == Density::full; --width)
    b.resize(width);
  ASSERT_EQ(b.bar->density(), Density::storesFolded);
  EXPECT_TRUE(b.bar->storeMenu()->folded());
  // In this density the badge is folded and the activity button is not yet compact, which sets it
  // apart from the next tighter one.
  EXPECT_FALSE(b.bar->activityButton()->compact());
  EXPECT_TRUE(badge->compact());
  EXPECT_LT(badge->width(), wide);
  EXPECT_GE(badge->geometry().left(), b.bar->searchField()->geometry().right());
  EXPECT_TRUE(testing::savePicture(b.host, "top-bar-logging-folded"));

  // The new view has the same store but no plan, so the badge must hide because of the plan alone.
  b.bar->apply(storesView({storeRow(Store::steam, State::ready())}));
  EXPECT_TRUE(badge->isHidden());
}

// Each button gets a badge of its own, since a click closes the panel. The record must then hold
// exactly the one call that belongs to the button.
TEST(TopBarLoggingBadge, ItsPanelSaysForHowLongAndRunsItsCallsOnceItHasGone) {
  (void)testing::qtApp();
  struct Case {
    const char* button;
    const char* call;
  };
  for (const Case& c : {Case{"loggingBadgeTurnOff", "off"}, Case{"loggingBadgeSettings", "settings"},
                        Case{"loggingBadgeHelp", "help"}}) {
    // Declared before the host, because the badge's functions hold a reference to this list and
    // the host deletes the badge first.
    std::vector<std::string> calls;
    testing::CanvasHost host;
    host.resize(600, 300);
    auto* badge = new LoggingBadge({.turnOff = [&] { calls.push_back("off"); },
                                    .settings = [&] { calls.push_back("settings"); },
                                    .help = [&] { calls.push_back("help"); }},
                                   &host);
    // The plan comes before the geometry, since the label that sets the size hint depends on it.
    // One session left gives "one more session" in the sentence.
    badge->apply(DebugLoggingPlan::make(DebugPreset::crashes, 1, Date{}));
    badge->setGeometry(QRect(QPoint(40, 10), badge->sizeHint()));
    host.show();
    QTest::mouseClick(badge, Qt::LeftButton);
    ASSERT_TRUE(badge->showing()) << c.button;
    QWidget* panel = badge->panel();
    ASSERT_TRUE(panel);
    auto* sentence = panel->findChild<TextBlock*>("loggingBadgeSentence");
    ASSERT_TRUE(sentence);
    EXPECT_EQ(sentence->text(),
              "Crash logging is on for one more session: the engine writes detailed logs for "
              "support, then it turns itself off.");
    // The panel looks the same for all three buttons, so one picture is enough.
    if (std::string(c.button) == "loggingBadgeTurnOff") {
      EXPECT_TRUE(testing::savePicture(*panel->window(), "top-bar-logging-panel"));
    }
    auto* button = panel->findChild<QAbstractButton*>(c.button);
    ASSERT_TRUE(button) << c.button;
    button->click();
    EXPECT_FALSE(badge->showing());
    // The call runs once the panel has gone, on the next turn of the event loop.
    EXPECT_TRUE(calls.empty());
    // Runs the call that was put off when the panel closed. Before this line the list is empty,
    // and after it has one entry.
    QApplication::processEvents();
    EXPECT_EQ(calls, std::vector<std::string>{c.call});
  }
}

// While its panel is open the badge counts as a floating popover, so the game page's run panel
// steps aside; the panel closing by the badge, by a choice or by the plan's end withdraws it.
TEST(TopBarLoggingBadge, ItsOpenPanelIsAFloatingPopoverUntilItCloses) {
  (void)testing::qtApp();
  // The three ways a panel can close: setShowing(false) on the badge, a button in the panel, and a
  // plan that ends while the panel is open.
  enum class Close { badge, choice, planEnds };
  for (Close close : {Close::badge, Close::choice, Close::planEnds}) {
    // A new registry for each way, so an entry left behind by one cannot hide a failure in the
    // next.
    auto registry = std::make_shared<FloatingPopovers>();
    auto scope = FloatingPopovers::shared().override(registry);
    testing::CanvasHost host;
    host.resize(600, 300);
    auto* badge = new LoggingBadge({.turnOff = [] {}, .settings = [] {}, .help = [] {}}, &host);
    badge->apply(DebugLoggingPlan::make(DebugPreset::crashes, 2, Date{}));
    badge->setGeometry(QRect(QPoint(40, 10), badge->sizeHint()));
    host.show();
    EXPECT_FALSE(registry->open().contains("logging"));
    QTest::mouseClick(badge, Qt::LeftButton);
    ASSERT_TRUE(badge->showing());
    EXPECT_TRUE(registry->open().contains("logging")) << static_cast<int>(close);
    switch (close) {
      case Close::badge: badge->setShowing(false); break;
      case Close::choice:
        badge->panel()->findChild<QAbstractButton*>("loggingBadgeTurnOff")->click();
        break;
      // Applying no plan has to close the panel as well as hide the badge; otherwise the entry
      // "logging" would stay in the registry.
      case Close::planEnds: badge->apply(std::nullopt); break;
    }
    EXPECT_FALSE(badge->showing());
    EXPECT_FALSE(registry->open().contains("logging")) << static_cast<int>(close);
    // Lets the call put off by the choice run while the badge and its host still exist.
    QApplication::processEvents();
  }
}

// The bar over a live model: the badge's three buttons reach the model, each once the
// panel has gone.
class TopBarOverModel : public testing::ModelTest {
 protected:
  // The fixture's widgets are made inside the tests, so the application is ready before the first
  // of them.
  TopBarOverModel() { testing::qtApp(); }

  // Clicks the badge's panel button and lets its call run.
  void choose(LoggingBadge& badge, const char* button) {
    // The badge's panel must be closed when this is called, as the click would otherwise close it
    // instead of opening it.
    QTest::mouseClick(&badge, Qt::LeftButton);
    ASSERT_TRUE(badge.showing()) << button;
    auto* found = badge.panel()->findChild<QAbstractButton*>(button);
    ASSERT_TRUE(found) << button;
    found->click();
    EXPECT_FALSE(badge.showing());
    // The order matters: processing the events runs the badge's call, which reaches the model, and
    // draining main then runs the work that the model queued for it. The other way round, that
    // work would still be waiting when the test looks.
    QApplication::processEvents();
    main->drain();
  }
};

// Each button has one effect on the model: Turn Off ends the plan and asks for no navigation,
// while the other two ask for a navigation and leave the plan on.
TEST_F(TopBarOverModel, TheLoggingBadgeTurnsLoggingOffOrOpensItsSettingsRowOrItsHelpTopic) {
  using Navigation = NavigationRequest::Target;
  struct Case {
    const char* button;
    // The navigation the button asks for; none for Turn Off, which asks for none.
    std::optional<Navigation> navigation;
  };
  const std::vector<Case> cases{
      {"loggingBadgeTurnOff", std::nullopt},
      {"loggingBadgeSettings",
       Navigation{NavigationRequest::Setting{SettingLink::settings(SettingsRow::debugLogging)}}},
      {"loggingBadgeHelp",
       Navigation{NavigationRequest::Help{std::string("logging-presets"), std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // A new model for each case, so a navigation or a plan from the case before cannot pass for
    // this one's.
    auto model = makeLive();
    main->drain();
    // A plan other than the crash preset, so that Turn Off is told from choosing another.
    model->setDebugPreset(DebugPreset::graphics);
    // The plan is set by work queued on main, so it can be read only after the drain.
    main->drain();
    ASSERT_TRUE(model->debugPlan.get());
    ViewState view = storesView({storeRow(Store::steam, State::ready())});
    // The model does not publish to this window's view store, so its plan is copied into the view
    // by hand.
    view.debugLogging = model->debugPlan.get();

    WindowState window(view);
    // Set before the bar is built, because the bar takes the context in its constructor.
    window.context.model = model;
    testing::CanvasHost host;
    host.resize(1280, 300);
    // This form takes no panel context and no activity operations; the bar has just the window's
    // context, and so the model, to work with.
    auto* bar = new TopBar(window.context, &host);
    bar->setGeometry(0, 0, 1280, static_cast<int>(TopBar::barHeight));
    bar->apply(view);
    host.show();
    LoggingBadge* badge = bar->loggingBadge();
    ASSERT_FALSE(badge->isHidden());
    if (c.navigation) {
      choose(*badge, c.button);
      // Checked first, because the next line reads the target through it.
      ASSERT_TRUE(model->navigation.get());
      EXPECT_EQ(model->navigation.get()->target, *c.navigation);
      EXPECT_TRUE(model->debugPlan.get()) << "only Turn Off ends the plan";
    } else {
      // The picture is taken before the click, while the badge is still there to be seen.
      EXPECT_TRUE(testing::savePicture(host, "top-bar-logging-over-model"));
      choose(*badge, c.button);
      EXPECT_FALSE(model->debugPlan.get());
      // The setting must be off as well as the plan gone, so logging does not stay on without a
      // plan.
      EXPECT_FALSE(model->settings().debugLogging);
      EXPECT_FALSE(model->navigation.get());
    }
  }
}

}  // namespace
}  // namespace ombrel
