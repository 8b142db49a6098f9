/*
 * Tests the page a player sees while there is nothing to play, in two layers. The EmptyHomeRules
 * tests call static functions of EmptyHome on a hand-built ViewState and compare texts and store
 * lists, with no widget involved. The EmptyHomeTest tests put the widget on a host through Home,
 * click its buttons, and read the outcome from the recorded store operations or from the sheet the
 * window state shows. Stores, activities and issues refer to each other only by id, so a test sets
 * up a missing activity or issue simply by leaving it out of the view.
 */
#include "ui/library/empty_home.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/store.h"
#include "model/ports/issue_catalog.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/issue_card.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/text_block.h"
#include "ui/library/store_notes.h"
#include "ui/library/views/top_bar_fixture.h"

namespace ombrel {
namespace {

using State = StoreItem::State;
using testing::RecordedCalls;
using testing::setUpActivity;
using testing::storeIssue;
using testing::storeRow;
using testing::WindowState;

// Keeps the order of the buttons, so comparing the result with a list checks order and number as
// well as the texts.
std::vector<std::string> titlesOf(const std::vector<QAbstractButton*>& buttons) {
  std::vector<std::string> out;
  for (QAbstractButton* button : buttons) out.push_back(button->text().toStdString());
  return out;
}

// The three lists are stored as given and nothing links them: State::settingUp("a1") finds an
// activity only if the caller also passes one with the id "a1". The order of the stores is kept
// too, which lets a case list Battle.net ahead of Steam.
ViewState withStores(std::vector<StoreItem> stores, std::vector<ActivityItem> activities = {},
                     std::vector<Issue> issues = {}) {
  ViewState view;
  view.stores = std::move(stores);
  view.activities = std::move(activities);
  view.issues = std::move(issues);
  return view;
}

// The texts and lists of the home, from the view state alone.
TEST(EmptyHomeRules, TitleMessageAndStoresForEachSituation) {
  // The ids "a1" and "a2" must match the ones the cases put into State::settingUp.
  ActivityItem steamSetUp = setUpActivity("a1", Store::steam);
  ActivityItem battleSetUp = setUpActivity("a2", Store::battlenet);
  const Issue steamIssue = storeIssue("i1", Store::steam, "Steam didn’t start");
  // The last two lists differ in purpose: home expects every store the page covers, in display
  // order, while toSetUp expects just those offered for setting up. A store that is ready, setting
  // up or in need of attention is in the first and not in the second.
  struct Case {
    const char* name;
    ViewState view;
    std::string title;
    std::string message;
    std::vector<Store> home;
    std::vector<Store> toSetUp;
  };
  // Differs from the empty view only in the CrossOver count, so the extra clause about CrossOver
  // in the expected message comes from that count alone.
  ViewState counted;
  counted.crossOverCount = 1;
  const std::vector<Case> cases{
      {"first run",
       {},
       "Nothing to play yet.",
       "Set up Steam or Battle.net, or add a game you already have.",
       {Store::steam},
       {Store::steam}},
      {"first run with CrossOver games",
       counted,
       "Nothing to play yet.",
       "Set up Steam or Battle.net, add a game you already have, or bring games over from "
       "CrossOver.",
       {Store::steam},
       {Store::steam}},
      {"Battle.net listed first, Steam ready",
       withStores(
           {storeRow(Store::battlenet, State::notSetUp()), storeRow(Store::steam, State::ready())}),
       "Steam is ready.",
       "Install a game in Steam, or add one you have. It\u00A0shows up here.",
       {Store::steam, Store::battlenet},
       {Store::battlenet}},
      {"both ready",
       withStores(
           {storeRow(Store::steam, State::open()), storeRow(Store::battlenet, State::ready())}),
       "Your stores are ready.",
       "Install a game in Steam or Battle.net, or add one you have. It\u00A0shows up here.",
       {Store::steam, Store::battlenet},
       {}},
      {"both setting up",
       withStores({storeRow(Store::steam, State::settingUp("a1")),
                   storeRow(Store::battlenet, State::settingUp("a2"))},
                  {steamSetUp, battleSetUp}),
       "Setting up Steam and Battle.net.",
       "You can look around meanwhile. Games you install in Steam or Battle.net show up here.",
       {Store::steam, Store::battlenet},
       {}},
      {"three setting up",
       withStores({storeRow(Store::steam, State::settingUp("a1")),
                   storeRow(Store::battlenet, State::settingUp("a2")),
                   storeRow(Store::ea, State::settingUp("a3"))}),
       "Setting up Steam, Battle.net, and EA app.",
       "You can look around meanwhile. Games you install in Steam, Battle.net, or EA app show "
       "up here.",
       {Store::steam, Store::battlenet, Store::ea},
       {}},
      {"Steam ready, Battle.net setting up",
       withStores({storeRow(Store::steam, State::ready()),
                   storeRow(Store::battlenet, State::settingUp("a2"))},
                  {battleSetUp}),
       "Steam is ready.",
       "Install a game in Steam, or add one you have. It\u00A0shows up here.",
       {Store::steam, Store::battlenet},
       {}},
      {"Steam needs attention",
       withStores({storeRow(Store::steam, State::needsAttention("i1")),
                   storeRow(Store::battlenet, State::notSetUp())},
                  {}, {steamIssue}),
       "Nothing to play yet.",
       "Steam didn’t finish setting up. Try again below, or add a game you already have.",
       {Store::steam, Store::battlenet},
       {Store::battlenet}},
      {"Steam setting up, Battle.net needs attention",
       withStores({storeRow(Store::steam, State::settingUp("a1")),
                   storeRow(Store::battlenet, State::needsAttention("gone"))},
                  {steamSetUp}),
       "Setting up Steam.",
       "You can look around meanwhile. Games you install in Steam show up here.",
       {Store::steam, Store::battlenet},
       {}},
  };
  // Needed by storesToSetUp alone; the other three functions work from the view by itself.
  IssueCatalogStandIn catalog;
  for (const Case& c : cases) {
    // The expectations below don't stop the loop, so the trace is what tells which case a failure
    // belongs to.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EmptyHome::title(c.view), c.title);
    EXPECT_EQ(EmptyHome::message(c.view), c.message);
    EXPECT_EQ(EmptyHome::homeStores(c.view), c.home);
    EXPECT_EQ(EmptyHome::storesToSetUp(c.view, &catalog), c.toSetUp);
  }
}

TEST(EmptyHomeRules, AttentionIssuesOnlyWhenListedAndBlockedStoresGetANoteInstead) {
  // Not set up, and yet not to be offered: the blocking code is the only thing that sets this
  // store apart from one that gets a set-up button.
  StoreItem blocked = storeRow(Store::battlenet, State::notSetUp());
  blocked.setUpBlockedBy = IssueCode::storeDidntClose;
  // The unrelated issue is listed first, so taking issues by position would fail here; "i1" has to
  // be found by its id. EA's "missing" matches no issue at all.
  const ViewState view = withStores(
      {storeRow(Store::steam, State::needsAttention("i1")), blocked,
       storeRow(Store::ea, State::needsAttention("missing"))},
      {}, {storeIssue("other", Store::gog, "Other"), storeIssue("i1", Store::steam, "Steam")});
  IssueCatalogStandIn catalog;
  const std::vector<Issue> attention = EmptyHome::attentionIssues(view);
  // Stops the test on a wrong size, since the next line reads the first element.
  ASSERT_EQ(attention.size(), 1u);
  EXPECT_EQ(attention[0].id, "i1");
  // The store whose issue is missing still counts and is named.
  EXPECT_EQ(EmptyHome::attentionStores(view), (std::vector<Store>{Store::steam, Store::ea}));
  EXPECT_EQ(EmptyHome::message(view),
            "Steam and EA app didn’t finish setting up. Try again below, or add a game you already "
            "have.");
  // Battle.net is the one store here that isn't set up, and its block takes it out of the list,
  // which leaves nothing.
  EXPECT_TRUE(EmptyHome::storesToSetUp(view, &catalog).empty());
  // One blocked store gives one note, and the note carries the code the store was blocked by.
  const std::vector<Issue> notes = EmptyHome::blockedIssues(view, &catalog);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, IssueCode::storeDidntClose);
}

TEST(EmptyHomeRules, SetUpRowsShowTheActivityAndTheButtonsItAllows) {
  // Has everything a row can show: a detail text, a fraction, an action that brings up the
  // installer, and an id to cancel by.
  ActivityItem waiting = setUpActivity("a1", Store::steam);
  waiting.detail = "Waiting for the installer";
  waiting.fraction = 0.4;
  waiting.action = ActivityAction::showInstaller(Store::steam);
  // Tests two refusals at once. Not being cancellable takes the id out of the expected row, and an
  // action other than showInstaller leaves the installer flag false.
  ActivityItem stuck = setUpActivity("a2", Store::steam);
  stuck.cancellable = false;
  stuck.action = ActivityAction::open(Store::steam);
  struct Case {
    const char* name;
    ViewState view;
    Store store;
    EmptyHome::SetUpRow row;
  };
  // The expected values are, in order, the store, the text, the fraction, whether the installer is
  // offered, and the id to cancel by. With the activity "gone" the row falls back to "Setting up"
  // with no fraction and nothing to cancel, but the two Battle.net stores keep the installer flag
  // even then.
  const std::vector<Case> cases{
      {"installer waiting",
       withStores({storeRow(Store::steam, State::settingUp("a1"))}, {waiting}),
       Store::steam,
       {Store::steam, "Waiting for the installer", 0.4, true, "a1"}},
      {"not cancellable, another action",
       withStores({storeRow(Store::steam, State::settingUp("a2"))}, {stuck}),
       Store::steam,
       {Store::steam, "Setting up", std::nullopt, false, std::nullopt}},
      {"activity not found",
       withStores({storeRow(Store::steam, State::settingUp("gone"))}),
       Store::steam,
       {Store::steam, "Setting up", std::nullopt, false, std::nullopt}},
      {"Battle.net offers the installer throughout",
       withStores({storeRow(Store::battlenet, State::settingUp("gone"))}),
       Store::battlenet,
       {Store::battlenet, "Setting up", std::nullopt, true, std::nullopt}},
      {"Battle.net (China) too",
       withStores({storeRow(Store::battlenetCN, State::settingUp("gone"))}),
       Store::battlenetCN,
       {Store::battlenetCN, "Setting up", std::nullopt, true, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EmptyHome::setUpRow(c.view, c.store), c.row);
  }
}

// The widget over a window's state and recorded store operations.
struct Home {
  // The view is used twice, first for the window's state and again in apply, so it must not be
  // moved into the window.
  explicit Home(ViewState view, bool demo = false) : window(view) {
    EmptyHome::Inputs inputs;
    // Store operations started from the page end up as text in calls.lines, for example "setUp
    // steam", which is what the tests compare.
    inputs.operations = calls.operations();
    inputs.issues = std::make_shared<IssueCatalogStandIn>();
    inputs.isDemo = demo;
    inputs.ui = window.ui.get();
    host.resize(720, 640);
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(56, 40, 56, 40);
    // The host is the Qt parent and deletes the widget, so home is a plain pointer that must not
    // be deleted here.
    home = new EmptyHome(std::move(inputs), &host);
    column->addWidget(home, 0, Qt::AlignLeft | Qt::AlignBottom);
    // The constructor is handed no stores; apply gives the page its first content, before the host
    // is shown.
    home->apply(view);
    host.show();
  }
  QAbstractButton* action(const std::string& title) {
    for (QAbstractButton* button : home->actionButtons())
      if (button->text().toStdString() == title) return button;
    return nullptr;
  }

  // The order of these members matters: they are destroyed in reverse, so the host and the page
  // inside it go first, while the window state and the recorder they were wired to still exist.
  WindowState window;
  RecordedCalls calls;
  testing::CanvasHost host;
  EmptyHome* home = nullptr;
};

class EmptyHomeTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is made, and SetUp runs ahead of the
  // test body that builds a Home.
  void SetUp() override { testing::qtApp(); }
};

TEST_F(EmptyHomeTest, AFirstRunOffersAddingAGameAndSettingUpSteam) {
  Home h({});
  EXPECT_EQ(h.home->titleText()->text(), "Nothing to play yet.");
  EXPECT_TRUE(h.home->titleText()->style().heading);
  EXPECT_EQ(h.home->messageText()->text(),
            "Set up Steam or Battle.net, or add a game you already have.");
  const std::vector<QAbstractButton*> buttons = h.home->actionButtons();
  EXPECT_EQ(titlesOf(buttons), (std::vector<std::string>{"Add a Game", "Set Up Steam"}));
  // With no store ready, adding a game is the main action. The texts alone wouldn't show which
  // button has the emphasis, so the types are checked.
  EXPECT_NE(dynamic_cast<PrimaryButton*>(buttons[0]), nullptr);
  EXPECT_NE(dynamic_cast<QuietButton*>(buttons[1]), nullptr);
  EXPECT_TRUE(h.home->setUpRowStores().empty());
  EXPECT_TRUE(h.home->issueCards().empty());
  ASSERT_NE(h.home->gameCheckButton(), nullptr);
  EXPECT_EQ(h.home->gameCheckButton()->text().toStdString(), "Check a Game…");

  buttons[1]->click();
  EXPECT_EQ(h.calls.lines, (std::vector<std::string>{"setUp steam"}));
  // Adding a game is followed through the window's state: it opens a sheet there, at the chooser.
  buttons[0]->click();
  // Must hold before the sheet is dereferenced on the next line.
  ASSERT_TRUE(h.window.ui->shownSheet());
  EXPECT_EQ(*h.window.ui->shownSheet(),
            LibraryUIState::Sheet{LibraryUIState::Sheet::AddGame{AddGameStart::chooser()}});
  testing::savePicture(h.host, "empty_home_first_run");
}

TEST_F(EmptyHomeTest, CheckAGameOpensTheGameCheckWithoutAQuery) {
  Home h({});
  h.home->gameCheckButton()->click();
  ASSERT_TRUE(h.window.ui->shownSheet());
  // The nullopt means the check starts with no game named.
  EXPECT_EQ(*h.window.ui->shownSheet(),
            LibraryUIState::Sheet{LibraryUIState::Sheet::GameCheck{std::nullopt}});
  EXPECT_FALSE(h.home->gameCheckButton()->toolTip().isEmpty());
}

TEST_F(EmptyHomeTest, AReadyStoreGetsOpenFirstAndAddAGameTurnsQuiet) {
  Home h(withStores(
      {storeRow(Store::battlenet, State::notSetUp()), storeRow(Store::steam, State::ready())}));
  const std::vector<QAbstractButton*> buttons = h.home->actionButtons();
  // Steam leads although Battle.net is listed first, and Battle.net, which isn't set up, comes
  // last.
  EXPECT_EQ(titlesOf(buttons),
            (std::vector<std::string>{"Open Steam", "Add a Game", "Set Up Battle.net"}));
  EXPECT_NE(dynamic_cast<PrimaryButton*>(buttons[0]), nullptr);
  EXPECT_NE(dynamic_cast<QuietButton*>(buttons[1]), nullptr);
  buttons[0]->click();
  buttons[2]->click();
  // One line for each click, in click order, also shows that opening and setting up each went to
  // the right store.
  EXPECT_EQ(h.calls.lines, (std::vector<std::string>{"open steam", "setUp battlenet"}));
}

TEST_F(EmptyHomeTest, SetUpRowsFollowTheirStoresAcrossUpdates) {
  ActivityItem steam = setUpActivity("a1", Store::steam);
  steam.fraction = 0.2;
  ActivityItem battle = setUpActivity("a2", Store::battlenet);
  Home h(withStores({storeRow(Store::steam, State::settingUp("a1")),
                     storeRow(Store::battlenet, State::settingUp("a2"))},
                    {steam, battle}));
  EXPECT_EQ(h.home->setUpRowStores(), (std::vector<Store>{Store::steam, Store::battlenet}));
  // Steam's row has no installer button because its activity has no such action, while
  // Battle.net's offers one throughout.
  EXPECT_EQ(titlesOf(h.home->setUpRowButtons(Store::steam)), (std::vector<std::string>{"Cancel"}));
  // Both rows have a button that just says "Cancel", so the accessible name has to say which store
  // it belongs to.
  EXPECT_EQ(h.home->setUpRowButtons(Store::steam)[0]->accessibleName().toStdString(),
            "Cancel setting up Steam");
  EXPECT_EQ(titlesOf(h.home->setUpRowButtons(Store::battlenet)),
            (std::vector<std::string>{"Show Installer", "Cancel"}));
  // Neither store is ready or waiting to be set up, so no store button joins this one.
  EXPECT_EQ(titlesOf(h.home->actionButtons()), (std::vector<std::string>{"Add a Game"}));
  testing::savePicture(h.host, "empty_home_two_set_ups");

  // Kept to compare with the row after the update further down.
  QWidget* steamRow = h.home->setUpRowWidget(Store::steam);
  ProgressLine* line = nullptr;
  // Searches all child widgets and tests each by dynamic_cast, which needs no Qt meta-object from
  // ProgressLine itself.
  for (QWidget* child : steamRow->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<ProgressLine*>(child)) line = found;
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->fraction(), 0.2);
  h.home->setUpRowButtons(Store::steam)[0]->click();
  h.home->setUpRowButtons(Store::battlenet)[0]->click();
  // Cancelling passes the id of the activity, bringing the installer forward passes the store.
  EXPECT_EQ(h.calls.lines, (std::vector<std::string>{"cancel a1", "front battlenet"}));

  // Progress moves and Battle.net finishes: Steam's row stays the same widget.
  steam.fraction = 0.6;
  h.home->apply(withStores(
      {storeRow(Store::steam, State::settingUp("a1")), storeRow(Store::battlenet, State::ready())},
      {steam}));
  // The line found earlier belongs to this row, so reading its new fraction below relies on the
  // row having been updated in place.
  EXPECT_EQ(h.home->setUpRowWidget(Store::steam), steamRow);
  EXPECT_EQ(line->fraction(), 0.6);
  EXPECT_EQ(h.home->setUpRowStores(), (std::vector<Store>{Store::steam}));
  // Steam is still at 0.6, but a ready store takes the title over one that is setting up.
  EXPECT_EQ(h.home->titleText()->text(), "Battle.net is ready.");
}

TEST_F(EmptyHomeTest, DemoModeLeavesTheGuardedButtonsInert) {
  // Recovery and log are filled in before the view is built, because the view takes its own copy
  // of the issue.
  Issue issue = storeIssue("i1", Store::steam, "Steam didn’t finish setting up");
  issue.recovery = Recovery::of(Recovery::Kind::tryAgain);
  issue.log = "/tmp/steam.log";
  const ViewState view = withStores({storeRow(Store::steam, State::needsAttention("i1")),
                                     storeRow(Store::battlenet, State::settingUp("a2"))},
                                    {setUpActivity("a2", Store::battlenet)}, {issue});
  // Each pass builds a new Home, so the recorded lines start empty and the two modes can be
  // compared whole.
  for (const bool demo : {false, true}) {
    SCOPED_TRACE(demo ? "demo" : "live");
    Home h(view, demo);
    ASSERT_EQ(h.home->issueCards().size(), 1u);
    auto* card = dynamic_cast<IssueView*>(h.home->issueCards()[0]);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->inputs().compact);
    // The card has no dismiss handler, so it stays as long as the store needs attention.
    EXPECT_FALSE(card->inputs().onDismiss);
    ASSERT_NE(card->recoveryButton(), nullptr);
    card->recoveryButton()->click();
    ASSERT_TRUE(card->inputs().onShowLog);
    // Calls the handler itself instead of clicking, so the guard for demo mode has to be in the
    // handler and not merely in a disabled button.
    card->inputs().onShowLog();
    ASSERT_TRUE(card->inputs().onHelp);
    card->inputs().onHelp();
    // Clicks Show Installer and then Cancel, which gives the last two lines expected in the live
    // pass.
    for (QAbstractButton* button : h.home->setUpRowButtons(Store::battlenet)) button->click();
    // Help opens in demo mode too; the rest asks the model for nothing there.
    const std::vector<std::string> expected =
        demo ? std::vector<std::string>{"help storeDidntClose"}
             : std::vector<std::string>{"resolve i1", "logs", "help storeDidntClose",
                                        "front battlenet", "cancel a2"};
    EXPECT_EQ(h.calls.lines, expected);
    // Saved in one pass only, as both would write under the same name.
    if (!demo) testing::savePicture(h.host, "empty_home_attention");
  }
}

TEST_F(EmptyHomeTest, ABlockedStoreShowsItsNoteAndNoSetUpButton) {
  // Steam is what a first run would offer to set up, so its missing button below is due to the
  // block.
  StoreItem blocked = storeRow(Store::steam, State::notSetUp());
  blocked.setUpBlockedBy = IssueCode::storeDidntClose;
  Home h(withStores({blocked}));
  EXPECT_EQ(titlesOf(h.home->actionButtons()), (std::vector<std::string>{"Add a Game"}));
  ASSERT_EQ(h.home->blockedNotes().size(), 1u);
  // The list holds general widgets, so the type is checked to be sure it is the note.
  EXPECT_NE(dynamic_cast<SetUpBlockedNote*>(h.home->blockedNotes()[0]), nullptr);
}

}  // namespace
}  // namespace ombrel
