/*
 * Checks StoreMenuPanel in two ways: its static functions run on hand-made view states, and the
 * live widget is clicked and read back through its texts. In the widget tests a Panel ties the
 * pieces together: a click on a button found by its title ends as a line in calls.lines, and a
 * request to close raises dismissals. No model stands behind the buttons, so a click by itself
 * changes no store state; a test that needs the next state publishes it through the window. The
 * last tests cover SignInBrowserNote::make and blockingIssue, which also work from a store's row.
 */
#include "ui/library/store_panel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <algorithm>

#include "support/qt/qt_testing.h"
#include "ui/kit/issue_card.h"
#include "ui/library/store_notes.h"
#include "ui/library/views/top_bar_fixture.h"

namespace ombrel {
namespace {

using State = StoreItem::State;
using testing::RecordedCalls;
using testing::storeGame;
using testing::storeIssue;
using testing::storeRow;
using testing::WindowState;

// The kit's plain widgets carry no meta-object of their own, so findChildren cannot tell them.
template <class T>
std::vector<T*> childrenOf(QWidget* widget) {
  // The search goes through the whole subtree, so a card nested in a layout container is found
  // too, but the widget passed in is not itself a candidate.
  std::vector<T*> found;
  for (QWidget* child : widget->findChildren<QWidget*>())
    if (auto* typed = dynamic_cast<T*>(child)) found.push_back(typed);
  return found;
}

// The match is on the whole string: "Quit Steam" is not found in a list that holds just "Quit
// Steam…". The tests rely on this to tell the button that acts at once from the one that asks
// first.
bool has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// One panel in a window-sized host over a view state, with its calls and its dismissals.
struct Panel {
  // The panel's callbacks keep pointers into this object: the dismissal lambda holds this, and the
  // recorded operations hold the address of calls. A Panel must therefore stay where it was built
  // and not be copied or moved.
  explicit Panel(ViewState view, Store store = Store::steam, bool isDemo = false)
      : window(std::move(view)) {
    // The host gets its size before the panel is placed, so that saved pictures have a fixed frame
    // of 320 by 640.
    host.resize(320, 640);
    StorePanelContext context = testing::panelContext(window, calls);
    context.isDemo = isDemo;
    // The host is the parent and deletes the panel. The two false arguments stay the same for all
    // tests that go through this struct.
    panel = new StoreMenuPanel(
        store, context, false, false, [this] { ++dismissals; }, &host);
    panel->move(20, 20);
    host.show();
    fit();
  }
  // As the popover does: the panel at its height for its width.
  void fit() {
    // The width is fixed and the height follows from the content, so fit() has to run again after
    // a click or a new state changes the content and before a picture is taken.
    panel->resize(StoreMenuPanel::panelWidth, panel->heightForWidth(StoreMenuPanel::panelWidth));
  }
  std::vector<std::string> texts() const { return panel->texts(); }
  void click(const std::string& title) {
    // ASSERT_NE returns from click() alone, not from the test that called it. A missing button is
    // thus reported with its title, there is no call through a null pointer, and the test goes on
    // to its next check.
    QAbstractButton* button = panel->button(title);
    ASSERT_NE(button, nullptr) << title;
    button->click();
  }

  // The application comes before the first widget.
  bool app = (testing::qtApp(), true);
  // Members are built in the order they are declared and destroyed in reverse. The host, and with
  // it the panel, goes first, while the calls and the view store that the panel points into are
  // still alive.
  RecordedCalls calls;
  WindowState window;
  testing::CanvasHost host;
  StoreMenuPanel* panel = nullptr;
  // Counts the requests to close instead of keeping a flag, so a panel that asked twice would fail
  // a check for 1.
  int dismissals = 0;
};

// Activities, issues and games stay empty, so what the panel shows comes from this one row.
ViewState oneStore(StoreItem item) {
  ViewState view;
  view.stores = {std::move(item)};
  return view;
}

// The view has two Steam rows and one Battle.net row, and each list mixes entries that belong to
// Steam's facts with one that does not. A filter that lets too much through therefore changes a
// count or an id below.
TEST(StoreMenuPanelFacts, WorksOutTheStoresRowActivityGamesAndIssues) {
  ViewState view;
  view.stores = {storeRow(Store::battlenet, State::ready()),
                 storeRow(Store::steam, State::needsAttention("steam-broken")),
                 storeRow(Store::steam, State::ready())};
  // This activity has the right store and would count as work if it were not finished; finished is
  // the one thing that keeps hasStoreActivity false.
  ActivityItem finished = testing::setUpActivity("old", Store::steam);
  finished.finished = true;
  view.activities = {finished};
  // The first issue has the id that the Steam row's needsAttention state names, so it becomes
  // stateIssue. The second has the same store but another id and lands in otherIssues, and the
  // Epic one is dropped.
  view.issues = {storeIssue("steam-broken", Store::steam, "Steam stopped"),
                 storeIssue("other", Store::steam, "Steam is slow"),
                 storeIssue("epic", Store::epic, "Epic is slow")};
  // Doom is the one entry that is both on Steam and playing: Quake is merely installed, and Diablo
  // is playing on another store.
  view.games = {storeGame("1", "Doom", Store::steam, GameState::playing(Date{})),
                storeGame("2", "Quake", Store::steam, GameState::installed()),
                storeGame("3", "Diablo", Store::battlenet, GameState::playing(Date{}))};

  // The catalog may be null when the facts needed here do not include a blocking issue.
  const auto facts = StoreMenuPanel::facts(view, Store::steam, nullptr);
  // The first row of the store decides.
  EXPECT_TRUE(facts.state.is<State::NeedsAttention>());
  ASSERT_TRUE(facts.stateIssue);
  EXPECT_EQ(facts.stateIssue->id, "steam-broken");
  // A size of 1 also shows that the state's own issue is not listed a second time among the
  // others.
  ASSERT_EQ(facts.otherIssues.size(), 1u);
  EXPECT_EQ(facts.otherIssues[0].id, "other");
  ASSERT_EQ(facts.runningGames.size(), 1u);
  EXPECT_EQ(facts.runningGames[0].title, "Doom");
  // A finished activity does not count as work on the store.
  EXPECT_FALSE(facts.hasStoreActivity);

  // A store without a row still gives usable facts: the item is empty and the state falls back to
  // NotSetUp.
  const auto absent = StoreMenuPanel::facts(view, Store::gog, nullptr);
  EXPECT_FALSE(absent.item);
  EXPECT_TRUE(absent.state.is<State::NotSetUp>());
}

// The same blocked row is read twice with only its state changed, which shows that the state, and
// not the mere presence of setUpBlockedBy, decides whether a blocking issue is given.
TEST(StoreMenuPanelFacts, FindsTheSetUpActivityAndTheBlockingIssueOnlyWhenNotSetUp) {
  IssueCatalogStandIn catalog;
  ViewState view;
  view.activities = {testing::setUpActivity("setup-gog", Store::gog)};
  // The state carries the id of the activity above, and the facts must return that activity.
  StoreItem blocked = storeRow(Store::gog, State::settingUp("setup-gog"));
  blocked.setUpBlockedBy = IssueCode::installerSignerUnknown;
  view.stores = {blocked};
  auto facts = StoreMenuPanel::facts(view, Store::gog, &catalog);
  ASSERT_TRUE(facts.activity);
  EXPECT_EQ(facts.activity->id, "setup-gog");
  EXPECT_TRUE(facts.hasStoreActivity);
  EXPECT_FALSE(facts.blockingIssue);

  // The activity list stays as it was. With the state set back to notSetUp, the code on the row
  // now turns into an issue through the catalog.
  view.stores[0].state = State::notSetUp();
  facts = StoreMenuPanel::facts(view, Store::gog, &catalog);
  ASSERT_TRUE(facts.blockingIssue);
  EXPECT_EQ(facts.blockingIssue->code, IssueCode::installerSignerUnknown);
  // The issue must carry the store's scope, as it is made from the row's code and not taken from
  // the view's issue list.
  EXPECT_EQ(facts.blockingIssue->scope, ActivityItem::Scope::store(Store::gog));
}

TEST(StoreMenuPanelTexts, QuitTitlesAndQuestions) {
  const GameItem doom = storeGame("1", "Doom", Store::steam, GameState::playing(Date{}));
  // The ellipsis tells that a question follows. With 0 running games the title has none, and with
  // 2 it does.
  EXPECT_EQ(StoreMenuPanel::quitTitle(Store::steam, 0), "Quit Steam");
  EXPECT_EQ(StoreMenuPanel::quitTitle(Store::steam, 2), "Quit Steam…");
  // A single game is named by its title; from the next case on a number takes its place. The count
  // is the length of the list, so the same game passed three times reads as 3 games.
  EXPECT_EQ(StoreMenuPanel::quitQuestion(Store::steam, {doom}), "Quit Steam and Doom?");
  EXPECT_EQ(StoreMenuPanel::quitQuestion(Store::steam, {doom, doom, doom}),
            "Quit Steam and 3 games?");
  EXPECT_EQ(StoreMenuPanel::signInID(Store::steam), "store-sign-in-steam");
}

// Each case builds a fresh panel and compares its texts with two lists. A text in neither list is
// not checked, so a new action needs an entry here in the states that offer it and in those that
// must not.
TEST(StoreMenuPanel, OffersExactlyTheActionsOfEachState) {
  // setUpActivity makes cancellable activities, so this one has to be switched off to show that
  // Cancel follows the activity.
  ActivityItem fixed = testing::setUpActivity("setup", Store::steam);
  fixed.cancellable = false;
  ActivityItem installer = testing::setUpActivity("setup", Store::epic);
  // The Epic installer button comes from this action on the activity, whereas the Battle.net case
  // expects the button with no activity at all.
  installer.action = ActivityAction::showInstaller(Store::epic);
  struct Case {
    std::string name;
    Store store;
    StoreItem::State state;
    std::vector<ActivityItem> activities;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
  };
  // The three setting-up rows belong together: Battle.net without an activity offers both buttons,
  // Steam with an activity that cannot be cancelled offers neither, and Epic with an installer
  // action offers both again.
  const std::vector<Case> cases{
      {"not set up",
       Store::steam,
       State::notSetUp(),
       {},
       {"Not set up", "Set Up Steam", "Installs Steam in its own Windows space."},
       {"Open Steam"}},
      {"ready", Store::steam, State::ready(), {}, {"Ready", "Open Steam"}, {"Set Up Steam"}},
      {"open, nothing running",
       Store::steam,
       State::open(),
       {},
       {"Show Steam", "Quit Steam"},
       {"Open Steam"}},
      {"battle.net setting up, no activity",
       Store::battlenet,
       State::settingUp("setup"),
       {},
       {"Setting up", "Show Installer", "Cancel"},
       {}},
      {"steam setting up, not cancellable",
       Store::steam,
       State::settingUp("setup"),
       {fixed},
       {"Setting up"},
       {"Cancel", "Show Installer"}},
      {"epic with an installer to show",
       Store::epic,
       State::settingUp("setup"),
       {installer},
       {"Show Installer", "Cancel"},
       {}},
  };
  for (const Case& c : cases) {
    ViewState view = oneStore(storeRow(c.store, c.state));
    view.activities = c.activities;
    Panel panel(view, c.store);
    const auto texts = panel.texts();
    for (const auto& text : c.shown) EXPECT_TRUE(has(texts, text)) << c.name << ": " << text;
    for (const auto& text : c.absent) EXPECT_FALSE(has(texts, text)) << c.name << ": " << text;
  }
}

// A panel closes after opening, showing or quitting the store, and stays open after starting or
// cancelling the set-up, where it goes on to show the progress.
TEST(StoreMenuPanel, ButtonsCallTheModelAndCloseWhereTheyShould) {
  struct Case {
    StoreItem::State state;
    std::string button;
    std::string call;
    bool closes;
  };
  // No games run in these views, so "Quit Steam" acts at once. The id in settingUp("setup") is
  // what comes back in "cancel setup", even though the view has no such activity.
  const std::vector<Case> cases{
      {State::notSetUp(), "Set Up Steam", "setUp steam", false},
      {State::ready(), "Open Steam", "open steam", true},
      {State::open(), "Show Steam", "front steam", true},
      {State::open(), "Quit Steam", "quit steam", true},
      {State::settingUp("setup"), "Cancel", "cancel setup", false},
  };
  for (const Case& c : cases) {
    Panel panel(oneStore(storeRow(Store::steam, c.state)));
    panel.click(c.button);
    // Comparing the whole list also fails when a click makes a second call.
    EXPECT_EQ(panel.calls.lines, std::vector<std::string>{c.call}) << c.button;
    EXPECT_EQ(panel.dismissals, c.closes ? 1 : 0) << c.button;
  }
}

// With a game running, quitting takes two steps: the first click swaps the actions for a question,
// and only the confirming button reaches the store.
TEST(StoreMenuPanel, QuittingWithRunningGamesAsksFirstAndReturnCancels) {
  // The panel gets a copy of this view, so the games added further down do not reach it; they are
  // for the second panel.
  ViewState view = oneStore(storeRow(Store::steam, State::open()));
  view.games = {storeGame("1", "Doom", Store::steam, GameState::playing(Date{}))};
  Panel panel(view);
  panel.click("Quit Steam…");
  EXPECT_TRUE(panel.calls.lines.empty());
  EXPECT_TRUE(has(panel.texts(), "Quit Steam and Doom?"));
  EXPECT_TRUE(has(panel.texts(), "Your game closes too. Anything you haven’t saved is lost."));
  // The question replaces the normal actions instead of standing beside them.
  EXPECT_FALSE(has(panel.texts(), "Show Steam"));

  // Return means Cancel.
  QTest::keyClick(panel.panel, Qt::Key_Return);
  // The list is still empty and the ellipsis title is back, so the key both avoided the quit and
  // led back to the first step.
  EXPECT_TRUE(panel.calls.lines.empty());
  EXPECT_TRUE(has(panel.texts(), "Quit Steam…"));

  panel.click("Quit Steam…");
  // One game and the store make two things, hence "Quit Both". With more games the button reads
  // "Quit All".
  panel.click("Quit Both");
  EXPECT_EQ(panel.calls.lines, std::vector<std::string>{"quit steam"});
  EXPECT_EQ(panel.dismissals, 1);

  // Doom and Quake are playing and Hexen is only installed, so the question must say 2 games and
  // not 3.
  view.games.push_back(storeGame("2", "Quake", Store::steam, GameState::playing(Date{})));
  view.games.push_back(storeGame("3", "Hexen", Store::steam, GameState::installed()));
  Panel many(view);
  many.click("Quit Steam…");
  EXPECT_TRUE(has(many.texts(), "Quit Steam and 2 games?"));
  EXPECT_TRUE(has(many.texts(), "Quit All"));
  // The question has another height than the actions it replaced, so the panel is fitted again
  // before the picture.
  many.fit();
  EXPECT_TRUE(testing::savePicture(many.host, "store-panel-quit"));
}

TEST(StoreMenuPanel, RepairIsOfferedOnlyForAnIdleSteamThatCanBeRepaired) {
  struct Case {
    std::string name;
    Store store;
    StoreItem::State state;
    std::optional<std::string> blocker;
    bool storeWork;
    bool withRepair;
    bool offered;
  };
  // Rows one and two offer the repair. Each of the others differs from the first in a single
  // field, so a failure points to the one condition that is not honoured: the blocker, work on the
  // store, the state, the store itself or the missing operation.
  const std::vector<Case> cases{
      {"ready steam", Store::steam, State::ready(), std::nullopt, false, true, true},
      {"steam needs attention", Store::steam, State::needsAttention("i"), std::nullopt, false, true,
       true},
      {"blocked", Store::steam, State::ready(), "Steam is running.", false, true, false},
      {"a steam task runs", Store::steam, State::ready(), std::nullopt, true, true, false},
      {"open steam", Store::steam, State::open(), std::nullopt, false, true, false},
      {"battle.net", Store::battlenet, State::ready(), std::nullopt, false, true, false},
      {"no repair operation", Store::steam, State::ready(), std::nullopt, false, false, false},
  };
  for (const Case& c : cases) {
    ViewState view = oneStore(storeRow(c.store, c.state));
    if (c.storeWork) view.activities = {testing::setUpActivity("work", c.store)};
    Panel panel(std::move(view), c.store);
    // The panel inside this struct was built with the default recorder, so the case's settings
    // come too late for it. They take effect in the context made below, because operations() looks
    // at withRepair when it runs.
    panel.calls.steamBlocker = c.blocker;
    panel.calls.withRepair = c.withRepair;
    StorePanelContext context = testing::panelContext(panel.window, panel.calls);
    // The host owns this second panel too and deletes it together with the first. It is neither
    // shown nor clicked, and just asked for its button.
    auto* fresh = new StoreMenuPanel(c.store, context, false, false, {}, &panel.host);
    // The title is built from the case's store, so the Battle.net row looks for a repair button of
    // its own name.
    const std::string repair = "Repair " + store::title(c.store) + "…";
    EXPECT_EQ(fresh->button(repair) != nullptr, c.offered) << c.name;
  }
}

// The panel goes through the question twice on the same widget, first cancelling and then
// confirming, so the test also shows that cancelling leaves the repair available.
TEST(StoreMenuPanel, RepairAsksFirstThenRepairsAndCancelLeavesItAlone) {
  Panel panel(oneStore(storeRow(Store::steam, State::ready())));
  panel.click("Repair Steam…");
  EXPECT_TRUE(has(panel.texts(), "Repair Steam?"));
  EXPECT_FALSE(has(panel.texts(), "Open Steam"));
  EXPECT_TRUE(testing::savePicture(panel.host, "store-panel-repair"));
  panel.click("Cancel");
  EXPECT_TRUE(panel.calls.lines.empty());
  EXPECT_TRUE(has(panel.texts(), "Open Steam"));
  panel.click("Repair Steam…");
  panel.click("Repair");
  EXPECT_EQ(panel.calls.lines, std::vector<std::string>{"repairSteam"});
  // Repairing keeps the panel open, unlike quitting, which closes it.
  EXPECT_EQ(panel.dismissals, 0);
}

// The tip's key is the one that signInID gives for Steam. Closing a panel marks it as dismissed
// only when the store was ready, that is, when the hint had been shown.
TEST(StoreMenuPanel, SignInHintShowsUntilAReadyPanelCloses) {
  const std::string hint = std::string("Sign in to Steam in its own window. ") + Brand::name +
                           " never sees your password.";
  {
    // The inner block destroys this panel before the next is built, and each Panel has preferences
    // of its own, so nothing done here can dismiss the tip for the ready panel.
    Panel notSetUp(oneStore(storeRow(Store::steam, State::notSetUp())));
    EXPECT_FALSE(has(notSetUp.texts(), hint));
    notSetUp.host.hide();
    EXPECT_FALSE(notSetUp.window.preferences->isTipDismissed("store-sign-in-steam"));
  }
  Panel ready(oneStore(storeRow(Store::steam, State::ready())));
  EXPECT_TRUE(has(ready.texts(), hint));
  ready.fit();
  EXPECT_TRUE(testing::savePicture(ready.host, "store-panel-ready"));
  // Hiding the host hides the panel in it, and that stands for the popover closing.
  ready.host.hide();
  EXPECT_TRUE(ready.window.preferences->isTipDismissed("store-sign-in-steam"));
  ready.host.show();
  StorePanelContext context = testing::panelContext(ready.window, ready.calls);
  // A second panel over the same preferences must leave the hint out, which shows that the
  // dismissal is read back and does not just live in the first widget.
  StoreMenuPanel again(Store::steam, context);
  EXPECT_FALSE(has(again.texts(), hint));
}

TEST(StoreMenuPanel, ShowsTheSignInNoteTheBlockingIssueAndOtherIssues) {
  StoreItem china = storeRow(Store::battlenetCN, State::ready());
  // The tags in the note are there on purpose: texts() and the accessible name must give them back
  // as plain characters, not treat them as formatting.
  china.signInNote = "Sign-in opens in <b>Firefox</b>.";
  china.signInBlocked = true;
  ViewState view = oneStore(china);
  view.issues = {storeIssue("slow", Store::battlenetCN, "Battle.net is slow")};
  Panel panel(view, Store::battlenetCN);
  EXPECT_TRUE(has(panel.texts(), "Sign-in opens in <b>Firefox</b>."));
  EXPECT_TRUE(has(panel.texts(), "Battle.net is slow"));
  auto notes = childrenOf<SignInBrowserNote>(panel.panel);
  // The size check has to stop the test here, since the next lines read the first element.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(notes[0]->warns());
  // signInBlocked turns the note into a warning, and the prefix tells a screen reader what the
  // look tells the eye.
  EXPECT_EQ(notes[0]->accessibleName().toStdString(), "Warning: Sign-in opens in <b>Firefox</b>.");
  auto cards = childrenOf<IssueView>(panel.panel);
  ASSERT_EQ(cards.size(), 1u);
  ASSERT_NE(cards[0]->closeButton(), nullptr);
  cards[0]->closeButton()->click();
  // The card's close button passes on the issue's id. The view itself is not changed by the
  // recorder.
  EXPECT_EQ(panel.calls.lines, std::vector<std::string>{"dismiss slow"});
  EXPECT_TRUE(testing::savePicture(panel.host, "store-panel-china-note"));

  StoreItem blocked = storeRow(Store::steam, State::notSetUp());
  blocked.setUpBlockedBy = IssueCode::installerSignerUnknown;
  Panel blockedPanel(oneStore(blocked));
  EXPECT_FALSE(has(blockedPanel.texts(), "Set Up Steam"));
  // panelContext hands the panel an IssueCatalogStandIn, and the text to look for is simply the
  // name of the code. The issue takes the place of the set-up button.
  EXPECT_TRUE(has(blockedPanel.texts(), "installerSignerUnknown"));
}

// One panel lives through three states. The click only records a call, and the two publishes play
// the part of the model's answer.
TEST(StoreMenuPanel, FollowsNewViewStatesFromSetUpToOpen) {
  Panel panel(oneStore(storeRow(Store::steam, State::notSetUp())));
  panel.click("Set Up Steam");
  ViewState setting = oneStore(storeRow(Store::steam, State::settingUp("setup")));
  ActivityItem activity = testing::setUpActivity("setup", Store::steam);
  activity.detail = "12 of 80 MB";
  setting.activities = {activity};
  // publish reaches the panel through the view store, with no call on the panel itself.
  panel.window.publish(setting);
  EXPECT_TRUE(has(panel.texts(), "12 of 80 MB"));
  EXPECT_TRUE(testing::savePicture(panel.host, "store-panel-setting-up"));
  panel.window.publish(oneStore(storeRow(Store::steam, State::ready())));
  EXPECT_TRUE(has(panel.texts(), "Open Steam"));
}

// A null row, a row with no note and a row with an empty note all give a null result, so callers
// have to check it before adding the note to a layout.
TEST(SignInBrowserNote, ComesOnlyFromANonEmptyNote) {
  testing::qtApp();
  StoreItem item = storeRow(Store::battlenetCN, State::ready());
  EXPECT_EQ(SignInBrowserNote::make(nullptr), nullptr);
  EXPECT_EQ(SignInBrowserNote::make(&item), nullptr);
  item.signInNote = "";
  EXPECT_EQ(SignInBrowserNote::make(&item), nullptr);
  item.signInNote = "Sign-in opens in Firefox.";
  auto note = SignInBrowserNote::make(&item);
  ASSERT_NE(note, nullptr);
  // Without signInBlocked the note does not warn, and its accessible name is the bare text without
  // a prefix.
  EXPECT_FALSE(note->warns());
  EXPECT_EQ(note->accessibleName(), "Sign-in opens in Firefox.");
}

// blockingIssue comes in two forms: one judges a single row, the other looks for the store's row
// in a view.
TEST(BlockingIssue, TheFirstRowOfTheStoreDecides) {
  IssueCatalogStandIn catalog;
  // Both rows carry the same code, so the difference in the results comes from the state alone.
  StoreItem ready = storeRow(Store::steam, State::ready());
  ready.setUpBlockedBy = IssueCode::installerSignerUnknown;
  StoreItem blocked = storeRow(Store::steam, State::notSetUp());
  blocked.setUpBlockedBy = IssueCode::installerSignerUnknown;
  EXPECT_FALSE(blockingIssue(ready, catalog));
  EXPECT_TRUE(blockingIssue(blocked, catalog));
  ViewState view;
  // Swapping the two rows flips the answer: with the ready row first, the blocked one behind it is
  // not considered. A store with no row at all has no blocking issue.
  view.stores = {ready, blocked};
  EXPECT_FALSE(blockingIssue(view, Store::steam, catalog));
  view.stores = {blocked, ready};
  EXPECT_TRUE(blockingIssue(view, Store::steam, catalog));
  EXPECT_FALSE(blockingIssue(view, Store::gog, catalog));
}

}  // namespace
}  // namespace ombrel
