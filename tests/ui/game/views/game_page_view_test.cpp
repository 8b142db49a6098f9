/*
 * Drives the game page through real Qt widgets and checks what the user sees and which calls leave
 * the page. The page tests hand a Recorder's callbacks to a Page, feed apply() a game and a view
 * state, then click or press keys and compare the recorded strings. The wrapping line of facts and
 * the support popover also have tests that build them alone. Some work runs only once the event
 * loop turns, so where processEvents() stands between a click and a check matters.
 */
#include "ui/game/game_page_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <set>
#include <string>
#include <vector>

#include "support/qt/qt_testing.h"
#include "ui/game/facts_line.h"
#include "ui/game/game_overflow.h"
#include "ui/game/support_level.h"
#include "ui/game/views/page_canvas.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/issue_card.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

using testing::Canvas;

using Sheet = LibraryUIState::Sheet;

// Builds the item the tests share. The title holds markup so that a test comparing names notices
// if the tags get interpreted or stripped. A playtime of 7200 seconds is what the page words as
// "Played 2 h.". Any store given sets the origin to steam, and no store makes it an added game.
GameItem game(GameState state, PrimaryAction primary, std::optional<Store> store = {}) {
  GameItem item;
  item.id = "g1";
  item.title = "Lantern <b>Lane</b>";
  item.state = std::move(state);
  item.primary = std::move(primary);
  item.store = store;
  item.origin = store ? Origin::steam : Origin::added;
  item.inLibrary = true;
  item.support = ombrel::Support::supported;
  item.playtime = 7200;
  return item;
}

// Every call the page makes, written down.
struct Recorder {
  // One list for every callback, in the order they arrive. Tests compare the whole list, so an
  // extra or repeated call fails as surely as a missing one.
  std::vector<std::string> calls;
  // The lambdas keep a pointer to this Recorder, so it must stay in place and outlive the page
  // that uses them; the tests declare it before the Page for that reason. The shortcut callbacks
  // stay unset here, and a test that needs them fills them in on the returned value.
  GamePageCalls all() {
    GamePageCalls c;
    c.perform = [this](const PrimaryAction& a, const std::string& id) {
      calls.push_back("perform " + PrimaryAction::buttonTitle(a.kind) + " " + id);
    };
    c.resolveIssue = [this](const std::string& id) { calls.push_back("resolve " + id); };
    c.showGame = [this](const std::string& id) { calls.push_back("show " + id); };
    c.cancelTask = [this](const std::string& id) { calls.push_back("cancelTask " + id); };
    c.cancelLaunch = [this](const std::string& id) { calls.push_back("cancelLaunch " + id); };
    c.bringStoreToFront = [this](Store s) { calls.push_back("front " + store::title(s)); };
    c.revealInFinder = [this](const std::string& id) { calls.push_back("reveal " + id); };
    c.openStore = [this](Store s) { calls.push_back("open " + store::title(s)); };
    c.showLogs = [this] { calls.push_back("logs"); };
    c.sendDiagnostics = [this](const Issue& issue) { calls.push_back("diagnostics " + issue.id); };
    c.show = [this](const Sheet& sheet) { calls.push_back("sheet " + sheet.id()); };
    c.openURL = [this](const std::string& url) { calls.push_back("url " + url); };
    c.remove = [this](const std::string& id, const std::string&) {
      calls.push_back("remove " + id);
    };
    return c;
  }
};

struct Page {
  explicit Page(GamePageCalls calls) {
    testing::qtApp();
    // Room for the title set large over the buttons, as the home stage gives the page.
    canvas.resize(560, 460);
    view = new GamePageView(std::move(calls), &canvas);
    // Leaves a margin of 20 on all four sides: 20 + 520 + 20 is the canvas width of 560, and 20 +
    // 420 + 20 its height of 460.
    view->setGeometry(20, 20, 520, 420);
    canvas.show();
  }
  // Runs before the members are destroyed, so work that a click has queued finishes while the
  // canvas and the Recorder still exist.
  ~Page() { QApplication::processEvents(); }
  Canvas canvas;
  GamePageView* view;
};

// Comparing whole vectors also pins the number of runs: one text gives one run with no separator
// beside it, two texts give three.
TEST(FactsLineRuns, SeparatorOnlyBetweenTwoTextsAndHighContrastLiftsPlayed) {
  using Run = FactsLine::Run;
  const BrandColor second = TextLevel::secondaryColor;
  EXPECT_EQ(FactsLine::runs("Hint", std::nullopt, false), (std::vector<Run>{{"Hint", second}}));
  EXPECT_EQ(FactsLine::runs(std::nullopt, "Played 2 h.", false),
            (std::vector<Run>{{"Played 2 h.", TextLevel::tertiaryColor(false)}}));
  // The separator is two em spaces in the secondary colour, even though the text after it takes
  // the tertiary one.
  EXPECT_EQ(FactsLine::runs("Hint", "Played", true),
            (std::vector<Run>{{"Hint", second},
                              {"\u2003\u2003", second},
                              {"Played", TextLevel::tertiaryColor(true)}}));
  EXPECT_TRUE(FactsLine::runs(std::nullopt, std::nullopt, true).empty());
  // The expectations above call tertiaryColor() themselves and would accept whatever it returns,
  // so this line ties the high contrast value to a fixed colour.
  EXPECT_EQ(TextLevel::tertiaryColor(true), Brand::stoneColor);
}

// Wraps the same text at 194 widths, from 120 to 699 in steps of 3, so that the breaks fall in
// many different places.
TEST(FactsLineLayout, AWrappedLineNeverPartsANumberFromItsUnit) {
  testing::qtApp();
  FactsLine line;
  line.setTexts("Ombrel runs DirectX 10 and 11. Games that only support DirectX 12 won't start.",
                "Played 2 h 12 min. Last played today.");
  for (int width = 120; width <= 700; width += 3) {
    const std::vector<std::string> lines = line.lines(width);
    ASSERT_FALSE(lines.empty());
    // The last line is left out because nothing follows it that a number could be parted from.
    for (std::size_t index = 0; index + 1 < lines.size(); ++index) {
      const std::string& text = lines[index];
      const std::size_t end = text.find_last_not_of(' ');
      ASSERT_NE(end, std::string::npos);
      // No line before the last may end in a digit, which covers "12" from "min" and also "10"
      // from "and". "11." passes because it ends in a full stop. The cast matters because isdigit
      // is undefined for negative values, which bytes of the em space can be where char is signed.
      EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(text[end])))
          << "at " << width << ": \"" << text << "\" / \"" << lines[index + 1] << "\"";
    }
  }
  // What is read aloud keeps its plain spaces.
  EXPECT_EQ(line.text(), "Ombrel runs DirectX 10 and 11. Games that only support DirectX 12 won't "
                         "start.\u2003\u2003Played 2 h 12 min. Last played today.");
}

// Covers the plain case: a store game that is installed, with no activity and no issue, so one
// main button and the overflow are there but no secondary or cancel button.
TEST(GamePageView, ShowsTagTitleFactsAndTheButtonsOfAnInstalledGame) {
  Recorder recorder;
  Page page(recorder.all());
  page.view->apply(game(GameState::installed(), PrimaryAction::play(), Store::steam), {}, false);
  QApplication::processEvents();
  EXPECT_EQ(page.view->supportTag()->tag()->text(), "Supported");
  EXPECT_EQ(page.view->factsLine()->text(), "Steam starts the game.\u2003\u2003Played 2 h.");
  ASSERT_NE(page.view->mainButton(), nullptr);
  EXPECT_EQ(page.view->mainButton()->text().toStdString(), "Play");
  EXPECT_EQ(page.view->mainButton()->accessibleName().toStdString(), "Play Lantern <b>Lane</b>");
  EXPECT_TRUE(page.view->mainButton()->style().glow);
  EXPECT_EQ(page.view->secondaryButton(), nullptr);
  ASSERT_NE(page.view->overflow(), nullptr);
  EXPECT_EQ(page.view->overflow()->accessibleName().toStdString(), "More for Lantern <b>Lane</b>");
  EXPECT_EQ(page.view->cancelButton(), nullptr);
  EXPECT_TRUE(testing::savePicture(page.canvas, "game_page_installed"));

  QTest::mouseClick(page.view->mainButton(), Qt::LeftButton);
  // The mouse press above and Return here must both trigger the action, hence two equal entries in
  // the list below.
  page.view->mainButton()->setFocus();
  QTest::keyClick(page.view->mainButton(), Qt::Key_Return);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"perform Play g1", "perform Play g1"}));
}

// Builds a new page for each row, so no call or widget carries over. An empty main or secondary
// means the button must not exist at all, not merely be hidden.
TEST(GamePageView, ButtonsByState) {
  ViewState view;
  ActivityItem copy;
  copy.id = "copy-1";
  // The scope ties the copy to the game under test. All rows get this activity, but only the
  // importing one turns it into a Cancel button, and that button passes on the activity's id
  // "copy-1" rather than the game's "g1".
  copy.scope = ActivityItem::Scope::game("g1");
  copy.cancellable = true;
  view.activities = {copy};
  struct Case {
    const char* name;
    GameItem game;
    std::optional<std::string> main;
    std::optional<std::string> secondary;
    // The call expected from the secondary button; it is compared only in rows that have one.
    std::string press;
  };
  const Case cases[] = {
      {"install", game(GameState::notInstalled(), PrimaryAction::install(), Store::steam),
       "Install", std::nullopt, "perform Install g1"},
      {"downloading", game(GameState::downloading(0.4), PrimaryAction::disabled("Downloading 40%"),
                           Store::steam),
       "Downloading 40%", "Show Steam", "front Steam"},
      {"importing", game(GameState::importing(0.4), PrimaryAction::disabled("Copying 40%")),
       "Copying 40%", "Cancel", "cancelTask copy-1"},
      {"show", game(GameState::playing({}), PrimaryAction::showGame()),
       "Show Lantern <b>Lane</b>", std::nullopt, ""},
      {"none", game(GameState::installed(), PrimaryAction::none()), std::nullopt, std::nullopt,
       ""},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    Page page(recorder.all());
    page.view->apply(c.game, view, false);
    QApplication::processEvents();
    // Checks presence in both directions, and has to be an ASSERT because the next lines
    // dereference the pointer.
    ASSERT_EQ(page.view->mainButton() != nullptr, c.main.has_value()) << c.name;
    if (c.main) {
      EXPECT_EQ(page.view->mainButton()->text().toStdString(), *c.main) << c.name;
    }
    ASSERT_EQ(page.view->secondaryButton() != nullptr, c.secondary.has_value()) << c.name;
    if (c.secondary) {
      EXPECT_EQ(page.view->secondaryButton()->text().toStdString(), *c.secondary) << c.name;
      QTest::mouseClick(page.view->secondaryButton(), Qt::LeftButton);
      EXPECT_EQ(recorder.calls, std::vector<std::string>{c.press}) << c.name;
    }
    // A disabled button must swallow the click. In the downloading row the list already holds
    // "front Steam" from the secondary button, so it has to stay at one entry.
    if (c.main && !page.view->mainButton()->isEnabled()) {
      QTest::mouseClick(page.view->mainButton(), Qt::LeftButton);
      EXPECT_EQ(recorder.calls.size(), c.secondary ? 1u : 0u) << c.name;
    }
    testing::savePicture(page.canvas, std::string("game_page_") + c.name);
  }
}

// Follows one launch through three stages: before the request is sent it can be cancelled, after
// that the wait can be stopped, and once the game's window is awaited there is no button.
TEST(GamePageView, ALaunchShowsOnlyItsCancelControlAndEscapeCancels) {
  Recorder recorder;
  Page page(recorder.all());
  LaunchProgress progress;
  page.view->apply(game(GameState::starting(progress), PrimaryAction::play()), {}, false);
  QApplication::processEvents();
  EXPECT_EQ(page.view->mainButton(), nullptr);
  EXPECT_EQ(page.view->overflow(), nullptr);
  ASSERT_NE(page.view->cancelButton(), nullptr);
  EXPECT_EQ(page.view->cancelButton()->text().toStdString(), "Cancel");
  page.view->cancelButton()->setFocus();
  QTest::keyClick(page.view->cancelButton(), Qt::Key_Escape);
  // Control with a full stop is the second way to cancel. Qt maps ControlModifier to the Command
  // key on macOS, so this is the usual cancel shortcut there.
  QTest::keyClick(page.view->cancelButton(), Qt::Key_Period, Qt::ControlModifier);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"cancelLaunch g1", "cancelLaunch g1"}));

  progress.requestSent = true;
  page.view->apply(game(GameState::starting(progress), PrimaryAction::play()), {}, false);
  // Read straight after apply() without processing events, so the new label must be in place when
  // apply() returns.
  EXPECT_EQ(page.view->cancelButton()->text().toStdString(), "Stop Waiting");
  EXPECT_EQ(page.view->cancelButton()->toolTip().toStdString(), "Stop waiting for the game");
  progress.waitingForWindow = true;
  page.view->apply(game(GameState::starting(progress), PrimaryAction::play()), {}, false);
  EXPECT_EQ(page.view->cancelButton(), nullptr);
  page.view->setFocus();
  // Sent to the page itself, as the button is gone. Escape must not cancel at this stage, so the
  // count stays at the two calls made earlier.
  QTest::keyClick(page.view, Qt::Key_Escape);
  EXPECT_EQ(recorder.calls.size(), 2u);
}

// The card of a game that closed right after starting asks to open Details and choose Send
// Diagnostics: both are there, and the button starts the e-mail about that issue.
TEST(GamePageView, AnIssueCardHasTheDetailsAndSendDiagnosticsItsTextAsksFor) {
  Recorder recorder;
  Page page(recorder.all());
  Issue closed;
  closed.id = "gameClosedAtStart@game:g1";
  closed.code = IssueCode::gameClosedAtStart;
  closed.scope = ActivityItem::Scope::game("g1");
  closed.title = "Lantern Lane closed right after starting";
  closed.message =
      "This can happen after a game update. Try again. If it repeats, open Details "
      "and choose Send Diagnostics.";
  closed.recovery = Recovery::of(Recovery::Kind::tryAgain);
  ViewState view;
  view.issues = {closed};
  page.view->apply(game(GameState::installed(), PrimaryAction::play()), view, false);
  QApplication::processEvents();
  IssueView* card = page.view->issueCard();
  ASSERT_NE(card, nullptr);
  ASSERT_NE(card->detailsToggle(), nullptr);
  // isVisibleTo() asks whether the widget would show if the canvas did, so the answer does not
  // depend on the state of the window on screen.
  EXPECT_TRUE(card->detailsToggle()->isVisibleTo(&page.canvas));
  ASSERT_NE(card->sendDiagnosticsButton(), nullptr);
  // The button exists from the start but stays hidden until Details is opened, so a null check
  // alone would not show that the user can reach it.
  EXPECT_FALSE(card->sendDiagnosticsButton()->isVisibleTo(&page.canvas));
  QTest::mouseClick(card->detailsToggle(), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(card->sendDiagnosticsButton()->isVisibleTo(&page.canvas));
  QTest::mouseClick(card->sendDiagnosticsButton(), Qt::LeftButton);
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"diagnostics " + closed.id});
}

TEST(SupportLevelPopover, OffersAReportOnlyForLevelsThatAskForOne) {
  testing::qtApp();
  struct Case {
    // A variant: either one of the plain support levels or a Compat value with its own texts.
    GameItem::Support support;
    bool report;
  };
  const Case cases[] = {{ombrel::Support::tuned, false},
                        {ombrel::Support::supported, false},
                        {ombrel::Support::tuning, true},
                        {ombrel::Support::preview, true},
                        {GameItem::Compat{"Anti-cheat · Online", "No.", true}, true}};
  for (const Case& c : cases) {
    GameItem item = game(GameState::installed(), PrimaryAction::play());
    item.support = c.support;
    item.lastTested = TuningProfile::Tested{"2026-03-05", "1.2", ""};
    std::vector<std::string> order;
    // The callbacks only note their names, so the popover outlives its own "close" and both of its
    // controls can be pressed in turn. Each must close first and act second.
    SupportLevelPopover popover(
        item, [&] { order.push_back("close"); }, [&] { order.push_back("report"); },
        [&](const std::string& url) { order.push_back("url " + url); });
    EXPECT_EQ(popover.width(), SupportLevelPopover::panelWidth);
    ASSERT_EQ(popover.reportButton() != nullptr, c.report);
    if (c.report) {
      popover.reportButton()->click();
      EXPECT_EQ(order, (std::vector<std::string>{"close", "report"}));
    }
    // Drops the entries of the report button, so the link is judged on its own calls whether or
    // not the level offers a report.
    order.clear();
    popover.testingLink()->click();
    EXPECT_EQ(order, (std::vector<std::string>{"close", "url " + Brand::gamesPage()}));
    popover.resize(popover.sizeHint());
    // Compat has to be ruled out first, since std::get on a variant holding the other type throws.
    if (std::holds_alternative<GameItem::Compat>(c.support))
      testing::savePicture(popover, "support_popover_compat");
    else if (std::get<ombrel::Support>(c.support) == ombrel::Support::tuned)
      testing::savePicture(popover, "support_popover_tuned");
  }
}

TEST(SupportTag, TogglesItsPopoverAndTheReportOpensTheRunReportSheet) {
  Recorder recorder;
  Page page(recorder.all());
  GameItem item = game(GameState::installed(), PrimaryAction::play());
  item.support = ombrel::Support::preview;
  page.view->apply(item, {}, false);
  SupportTag* tag = page.view->supportTag();
  EXPECT_EQ(tag->toolTip().toStdString(), "What this means");
  tag->click();
  ASSERT_TRUE(tag->popover().showing());
  ASSERT_NE(tag->popover().window(), nullptr);
  tag->popover().window()->content()->reportButton()->click();
  EXPECT_FALSE(tag->popover().showing());
  // Built only for its id, which is what the Recorder writes down for a sheet.
  const Sheet report{Sheet::RunReport{"g1", std::nullopt, "", false}};
  // The sheet is the only entry, so opening and closing the popover makes no recorded call of its
  // own.
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"sheet " + report.id()});
  // The report closed the popover from inside. One click must open it again, which fails if the
  // tag still believes it is open.
  tag->click();
  EXPECT_TRUE(tag->popover().showing());
  tag->click();
  EXPECT_FALSE(tag->popover().showing());
}

TEST(GameOverflow, EntriesCloseThePopoverBeforeTheyRun) {
  Recorder recorder;
  Page page(recorder.all());
  ViewState view;
  StoreItem steam;
  steam.store = Store::steam;
  steam.state = StoreItem::State::ready();
  // The page gets a ready Steam along with a Steam game, and the menu below then lists "Open
  // Steam".
  view.stores = {steam};
  page.view->apply(game(GameState::installed(), PrimaryAction::play(), Store::steam), view, false);
  GameOverflow* overflow = page.view->overflow();
  overflow->click();
  ASSERT_NE(overflow->window(), nullptr);
  std::vector<std::string> titles;
  for (TextActionButton* row : overflow->window()->content()->rows())
    titles.push_back(row->text().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"Game Settings…", "Show in the file manager", "Open Steam",
                                              "Show Logs", "Performance Summary…",
                                              "Remove from Library…"}));
  overflow->window()->content()->resize(overflow->window()->content()->sizeHint());
  testing::savePicture(*overflow->window()->content(), "game_overflow_popover");
  // Row 1 is "Show in the file manager", as the list of titles above has just established, so the
  // call expected is "reveal g1".
  overflow->window()->content()->rows()[1]->click();
  EXPECT_FALSE(overflow->showing());
  // The popover is already closed but the entry has not run: the call is put off to the event loop
  // and arrives with the processEvents() below.
  EXPECT_TRUE(recorder.calls.empty());
  QApplication::processEvents();
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"reveal g1"});

  // Pressing twice opens and closes without running anything.
  overflow->click();
  overflow->click();
  QApplication::processEvents();
  EXPECT_FALSE(overflow->showing());
  EXPECT_EQ(recorder.calls.size(), 1u);
}

// The menu offers what the game's shortcut app is when it opens: an entry added (or removed)
// after the page was built comes with no new snapshot of the game.
TEST(GameOverflow, OpensWithTheShortcutAppAsItIsNow) {
  Recorder recorder;
  GamePageCalls calls = recorder.all();
  std::set<std::string> shortcuts;
  calls.shortcutsAvailable = [] { return true; };
  // Hands out a copy of the set as it is at the moment of the call. The two callbacks below change
  // only the set and never call apply(), so the menu can follow only by asking again.
  calls.shortcuts = [&shortcuts] { return shortcuts; };
  calls.addShortcut = [&shortcuts](const std::string& id) { shortcuts.insert(id); };
  calls.removeShortcut = [&shortcuts](const std::string& id) { shortcuts.erase(id); };
  Page page(calls);
  page.view->apply(game(GameState::installed(), PrimaryAction::play()), {}, false);
  GameOverflow* overflow = page.view->overflow();
  ASSERT_NE(overflow, nullptr);
  // Opens the menu and chooses the shortcut row, which is gone from the menu afterwards.
  auto choose = [&](const std::string& offered, const std::string& other) {
    // The lambda runs three times, so a failure names the label it was looking for.
    SCOPED_TRACE(offered);
    overflow->click();
    ASSERT_NE(overflow->window(), nullptr);
    TextActionButton* chosen = nullptr;
    for (TextActionButton* row : overflow->window()->content()->rows()) {
      // The two labels exclude each other: a menu offering both to add and to remove is wrong.
      EXPECT_NE(row->text().toStdString(), other);
      if (row->text().toStdString() == offered) chosen = row;
    }
    // Within the lambda an ASSERT returns only from the lambda, so the test goes on to its later
    // checks after a failure here.
    ASSERT_NE(chosen, nullptr);
    chosen->click();
    QApplication::processEvents();
    EXPECT_FALSE(overflow->showing());
  };
  choose("Add to Applications", "Remove from Applications");
  EXPECT_EQ(shortcuts, std::set<std::string>{"g1"});
  choose("Remove from Applications", "Add to Applications");
  EXPECT_TRUE(shortcuts.empty());
  // A third round shows that the offer turns back after a removal, not just once after the first
  // change.
  choose("Add to Applications", "Remove from Applications");
}

TEST(GameOverflow, AnEntryWhoseServiceIsAbsentIsNotOffered) {
  Recorder recorder;
  GamePageCalls calls = recorder.all();
  // Assigning nullptr empties the std::function, which is how a caller says that a service is
  // absent. The row must then vanish rather than stay and do nothing.
  calls.revealInFinder = nullptr;
  calls.showLogs = nullptr;
  calls.remove = nullptr;
  Page page(calls);
  page.view->apply(game(GameState::installed(), PrimaryAction::play()), {}, false);
  page.view->overflow()->click();
  std::vector<std::string> titles;
  for (TextActionButton* row : page.view->overflow()->window()->content()->rows())
    titles.push_back(row->text().toStdString());
  // The exact list also shows that no shortcut row appears, since the Recorder leaves those
  // callbacks unset, and that a game without a store gets no entry to open one.
  EXPECT_EQ(titles, (std::vector<std::string>{"Game Settings…", "Performance Summary…"}));
}

}  // namespace
}  // namespace ombrel
