// The run history panel and the History button, the card of what changed since a game last
// ran well, and the settings other players use, alone and as the game page places them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "support/qt/qt_testing.h"
#include "ui/game/game_page_calls.h"
#include "ui/game/game_page_cards.h"
#include "ui/game/game_page_view.h"
#include "ui/game/last_run_card.h"
#include "ui/game/player_settings_card.h"
#include "ui/game/run_changes_card.h"
#include "ui/game/run_changes_copy.h"
#include "ui/game/run_history_panel.h"
#include "ui/game/run_panel_slot.h"
#include "ui/game/views/page_canvas.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/issue_card.h"
#include "ui/kit/page_card.h"
#include "ui/kit/plain_button.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

using testing::Canvas;
using testing::placed;

// Monday 2025-03-03 12:00 UTC.
const Date noon = Date::fromUnixSeconds(1741003200);

// `low` left empty stands for a run without a 1% low, and `over100` is what the panel words as
// hitches: `measured(61, std::nullopt, 2)` comes out as "61 FPS, 2 hitches". The defaults give "1%
// low 31, no hitches".
FrameSummary measured(double average, std::optional<double> low = 31, std::int64_t over100 = 0) {
  FrameSummary made;
  made.frames = 4000;
  made.averageFPS = average;
  made.low1FPS = low;
  made.over100 = over100;
  return made;
}

// Views under the canvas count days from the fixed noon.
void atNoon(Canvas& canvas) {
  // Sentences such as "yesterday" depend on the current day, so a test that checks them calls this
  // before it builds its views. Otherwise the expected text would hold on one calendar day only.
  Environment::Layer layer;
  layer.demoNow = noon;
  Environment::adjust(&canvas, layer);
}

// `hoursAgo` places the end of the run and `minutes` reaches back from there to its start. With
// `run(26, std::nullopt, 0.5)` the run ended on 2 March at 10:00 UTC and began thirty seconds
// earlier. Empty `frames` means the run was not measured.
LastRun run(double hoursAgo, std::optional<FrameSummary> frames, double minutes = 30) {
  const Date ended = noon.adding(-hoursAgo * 3600);
  return LastRun{ended.adding(-minutes * 60), ended, std::move(frames), std::nullopt};
}

// Four runs go in newest first, and the third row or second bar may stand for different runs: the
// rows keep the given order while the chart reverses it. The unmeasured run keeps its place in
// both, so the positions in the chart still match the runs.
TEST(RunHistoryPanelView, ListsEveryRunNewestFirstUnderTheTrendOfMeasuredRuns) {
  Canvas canvas({460, 420});
  const std::vector<LastRun> history{run(1, measured(58.2)), run(26, std::nullopt, 0.5),
                                     run(50, measured(61, std::nullopt, 2)),
                                     run(100, measured(44))};
  auto* panel = placed(canvas, new RunHistoryPanel(history, noon), RunHistoryPanel::width);
  EXPECT_EQ(panel->titleText()->text(), "Your last 4 runs");
  // Three of the four runs have frames, which is enough for a chart. The check must stop the test
  // here, because the lines below go through the pointer.
  ASSERT_NE(panel->bars(), nullptr);
  // The chart runs oldest first, so the newest run stands on the right.
  EXPECT_EQ(panel->bars()->averages(),
            (std::vector<std::optional<double>>{44, 61, std::nullopt, 58.2}));
  // The bars keep the exact averages, but the spoken description rounds them, so 58.2 is read as
  // 58. The gap is put into words, since a screen reader can't see an empty place.
  EXPECT_EQ(panel->trend()->accessibleDescription().toStdString(),
            "44, 61, not measured, 58");
  const auto rows = panel->rows();
  ASSERT_EQ(rows.size(), 4u);
  // In a row, cell 0 is the day, cell 1 the length and cell 2 the measurements. An `over100` of 0
  // is written out as "no hitches" and not left out.
  EXPECT_EQ(rows[0][2], "58 FPS, 1% low 31, no hitches");
  EXPECT_EQ(rows[1][1], "Under a minute");
  EXPECT_EQ(rows[1][2], "Not measured");
  // This run has no 1% low, so that part of the text is dropped altogether. A zero in its place
  // would read as a real measurement.
  EXPECT_EQ(rows[2][2], "61 FPS, 2 hitches");
  testing::savePicture(canvas, "run_history_panel");

  // Two measured runs make no chart; the runs are all still listed.
  auto* two = new RunHistoryPanel({run(1, measured(58)), run(26, std::nullopt),
                                   run(50, measured(61))},
                                  noon);
  // What counts for the chart is the number of measured runs, not the length of the list: three
  // runs are passed here, but only two have frames.
  EXPECT_EQ(two->bars(), nullptr);
  EXPECT_EQ(two->trend(), nullptr);
  EXPECT_EQ(two->rows().size(), 3u);
  // This panel was made without a parent and never placed on the canvas, so the test owns it and
  // has to delete it.
  delete two;
  auto* one = new RunHistoryPanel({run(1, measured(58))}, noon);
  EXPECT_EQ(one->titleText()->text(), "Your last run");
  delete one;
}

// Heights scale to the largest average. Here 60 takes the full 40 points and 30 takes 30 / 60 × 40
// = 20, while the unmeasured run and the run at 0 both get the least height of 2. Only `measured`
// tells those last two apart.
TEST(RunTrendBarsLayout, HeightsByTheLargestAverageNeverUnderTwoPoints) {
  const QSizeF area(300, 40);
  const auto bars = RunTrendBars::layout({30, std::nullopt, 60, 0}, area);
  ASSERT_EQ(bars.size(), 4u);
  EXPECT_DOUBLE_EQ(bars[0].rect.height(), 20);
  EXPECT_FALSE(bars[1].measured);
  EXPECT_DOUBLE_EQ(bars[1].rect.height(), 2);
  EXPECT_DOUBLE_EQ(bars[2].rect.height(), 40);
  EXPECT_DOUBLE_EQ(bars[3].rect.height(), 2);
  EXPECT_TRUE(bars[3].newest);
  EXPECT_DOUBLE_EQ(bars[0].rect.width(), 26);
  // A width of 26 and a second bar starting at 30 leave a gap of 4. Four such bars take 4 × 26 + 3
  // × 4 = 116 of the 300 points, so bars don't stretch to fill a wide chart.
  EXPECT_DOUBLE_EQ(bars[1].rect.left(), 30);
  // The tallest bar is 40 high and ends at 40, so it fills the area from top to bottom.
  // `QRectF::bottom()` is top plus height, without the one-pixel offset of `QRect`.
  EXPECT_DOUBLE_EQ(bars[2].rect.bottom(), 40);
  // All at 0 (or below): every bar at its least height, nothing divided by 0.
  for (const auto& bar : RunTrendBars::layout({0, 0, -5}, area))
    EXPECT_DOUBLE_EQ(bar.rect.height(), 2);
  // Ten bars in a narrow chart narrow rather than overflow.
  std::vector<std::optional<double>> ten(10, 50.0);
  // At full size ten bars need 10 × 26 + 9 × 4 = 296 points. That fits the 300 of `area` but not
  // the 130 given here, so the widths have to shrink. The small tolerance in the check allows for
  // rounding in the sums.
  const auto narrow = RunTrendBars::layout(ten, QSizeF(130, 40));
  EXPECT_LE(narrow.back().rect.right(), 130.0 + 1e-9);
  // The newest unmeasured: the last place is a rule, no bar in cream.
  ten.back() = std::nullopt;
  EXPECT_FALSE(RunTrendBars::layout(ten, area).back().measured);
}

// The two buttons have separate conditions: History needs a second run, Share needs card content.
// The first card meets neither, so it has no button group at all, and the later cards meet both.
TEST(LastRunCardButtons, HistoryFromTwoRunsShareWithACardAndThePopoverListsTheRuns) {
  Canvas canvas({460, 360});
  LastRunCard::Inputs inputs;
  inputs.run = run(1, measured(62));
  inputs.demoNow = noon;
  // The history includes the run the card itself shows. A list of one therefore holds nothing the
  // card doesn't already say, and no History button appears.
  inputs.history = {inputs.run};
  auto* alone = placed(canvas, new LastRunCard(inputs, {}), 400);
  EXPECT_EQ(alone->buttons(), nullptr);
  EXPECT_EQ(alone->historyButton(), nullptr);
  delete alone;

  inputs.history = {inputs.run, run(30, measured(50))};
  // Content that is present but empty is enough to bring up the Share button, so the test needn't
  // fill it in.
  inputs.share = RunCardContent{};
  auto* card = placed(canvas, new LastRunCard(inputs, {}), 400);
  card->show();
  // The position of the button group is read below, so pending layout events have to run first.
  QApplication::processEvents();
  ASSERT_NE(card->historyButton(), nullptr);
  ASSERT_NE(card->shareButton(), nullptr);
  EXPECT_EQ(card->historyButton()->toolTip().toStdString(), "Your recent runs of this game");
  // Over the top trailing corner.
  const QRect group = card->buttons()->geometry();
  EXPECT_EQ(group.top(), 7);
  // `QRect::right()` is the last column inside the rectangle, one less than its left edge plus its
  // width, hence the extra 1. In a card 400 wide, a group whose last column is 387 leaves 400 -
  // 387 - 1 = 12.
  EXPECT_EQ(card->width() - group.right() - 1, 12);
  testing::savePicture(canvas, "last_run_card_buttons");

  card->historyButton()->click();
  QApplication::processEvents();
  ASSERT_TRUE(card->showingHistory());
  ASSERT_NE(card->historyWindow(), nullptr);
  RunHistoryPanel* panel = card->historyWindow()->content();
  EXPECT_EQ(panel->titleText()->text(), "Your last 2 runs");
  // The newest run ended an hour before `demoNow`, on the same day. The popover takes its day from
  // the card's inputs, as this test doesn't set a clock on the canvas.
  EXPECT_EQ(panel->rows()[0][0], "Today");
  card->toggleHistory();
  EXPECT_FALSE(card->showingHistory());

  // The same two runs and share content are used again, so the form alone accounts for the
  // difference. In the compact form `buttons()` is null even though a History button exists, so
  // its absence says nothing about the button.
  inputs.compact = true;
  auto* compact = placed(canvas, new LastRunCard(inputs, {}), 560);
  ASSERT_NE(compact->historyButton(), nullptr);
  EXPECT_EQ(compact->buttons(), nullptr);  // in the row, not over the corner
}

// `fix` is the action that would take the change back, and `settled` marks a change that already
// is as it was. Most changes in these tests have neither, so both have defaults.
RunChange change(RunChange::Kind kind, std::optional<std::string> name,
                 std::optional<std::string> before, std::optional<std::string> after,
                 std::optional<RunFix> fix = std::nullopt, bool settled = false) {
  return RunChange{kind, std::move(name), std::move(before), std::move(after), fix, settled};
}

// The good session ended exactly a day before noon, which reads as "yesterday", and the bad one
// ten minutes before noon. The id matches the game made by `installedGame`, which the page tests
// rely on.
RunChangesReport report(std::vector<RunChange> changes) {
  RunChangesReport made;
  made.gameID = "g1";
  made.trouble = RunTrouble::closedAtStart();
  made.goodEnded = noon.adding(-86400);
  made.badEnded = noon.adding(-600);
  made.changes = std::move(changes);
  return made;
}

const RunChange osChange = change(RunChange::Kind::macOS, std::nullopt, "12.4", "12.5");
const RunChange storeChange = change(RunChange::Kind::store, "battlenet", std::nullopt, std::nullopt);
// Of the three shared changes this is the only one with a fix. The tests below use that to tell
// which change a card chose and which row has a button.
const RunChange latency = change(RunChange::Kind::setting, "Low-latency mode", std::nullopt, "On",
                                 RunFix::resetSetting(GameSettingKey::lowLatency));

// Stands in for the page and keeps what a card reports. The callbacks hold `this`, so the object
// must stay in place and alive for as long as a card may call them.
struct Recorded {
  std::vector<std::pair<RunFix, std::string>> fixes;
  std::vector<RunChangesReport> hidden;
  RunChangesCard::Calls calls() {
    return {[this](const RunFix& fix, const std::string& id) { fixes.emplace_back(fix, id); },
            [this](const RunChangesReport& r) { hidden.push_back(r); }};
  }
};

// Steps through none, one and two changes. With none the card has just its heading; with one it
// adds the sentence and the footnote; with two it offers See All, and the footnote moves into the
// popover. The flag after the report picks the wide, compact form.
TEST(RunChangesCardView, FootnoteAndSeeAllByTheNumberOfChanges) {
  Canvas canvas({520, 360});
  atNoon(canvas);
  Recorded recorded;
  auto* none = placed(canvas, new RunChangesCard(report({}), false, recorded.calls()), 470);
  EXPECT_EQ(none->card()->footnoteText(), nullptr);
  EXPECT_EQ(none->seeAllButton(), nullptr);
  EXPECT_EQ(none->list()->heading()->text(),
            "It closed at start this time. Your last good session was yesterday.");
  // An empty report still makes a card, with a heading and no sentences, so code that reads the
  // first sentence has to check the count.
  EXPECT_TRUE(none->list()->sentences().empty());
  delete none;

  auto* one = placed(canvas, new RunChangesCard(report({osChange}), false, recorded.calls()), 470);
  ASSERT_NE(one->card()->footnoteText(), nullptr);
  EXPECT_EQ(one->card()->footnoteText()->text(),
            "These changed since then. That doesn’t mean they caused it.");
  EXPECT_EQ(one->seeAllButton(), nullptr);
  EXPECT_EQ(one->card()->options().maxWidth, PageCardSize::regular);
  delete one;

  auto* two = placed(canvas, new RunChangesCard(report({osChange, storeChange}), true, recorded.calls()), 560);
  EXPECT_EQ(two->card()->footnoteText(), nullptr);
  ASSERT_NE(two->seeAllButton(), nullptr);
  EXPECT_EQ(two->seeAllButton()->text().toStdString(), "See All 2 Changes…");
  EXPECT_EQ(two->card()->options().maxWidth, PageCardSize::wide);
  // The popover's window is looked up only after it has been opened. It must list both changes and
  // show the footnote that the card left out.
  two->toggleAll();
  ASSERT_NE(two->allWindow(), nullptr);
  ASSERT_NE(two->allWindow()->content()->footnoteText(), nullptr);
  EXPECT_EQ(two->allWindow()->content()->list()->sentences().size(), 2u);
}

// A fix clicked in the popover has to show in two lists, the popover's and the card's own. The
// test follows one click through the recorded call to both.
TEST(RunChangesCardView, ShowsTheFixableChangeAndAFixShowsDoneInTheCardAndThePopover) {
  Canvas canvas({520, 360});
  atNoon(canvas);
  Recorded recorded;
  auto* card = placed(canvas,
                      new RunChangesCard(report({osChange, storeChange, latency}), false,
                                         recorded.calls()),
                      470);
  // Three changes go in and one sentence comes out. The card passes over the first two, which
  // nobody can undo from here, and picks the one with a fix. An empty `before` with "On" after it
  // is worded as "You turned on".
  EXPECT_EQ(card->list()->sentences(),
            (std::vector<std::string>{"You turned on Low-latency mode."}));
  testing::savePicture(canvas, "run_changes_card");
  card->toggleAll();
  RunChangesList* all = card->allWindow()->content()->list();
  ASSERT_EQ(all->controls().size(), 3u);
  // Each change has one entry in `controls()`, in the order of the report, and null where there is
  // nothing to click. Indexes therefore match between sentences and controls.
  EXPECT_EQ(all->controls()[0], nullptr);
  auto* fix = dynamic_cast<QuietButton*>(all->controls()[2]);
  ASSERT_NE(fix, nullptr);
  EXPECT_EQ(fix->text().toStdString(), "Reset");
  fix->click();
  QApplication::processEvents();
  ASSERT_EQ(recorded.fixes.size(), 1u);
  EXPECT_EQ(recorded.fixes[0].first, RunFix::resetSetting(GameSettingKey::lowLatency));
  EXPECT_EQ(recorded.fixes[0].second, "g1");
  // The control is fetched anew because a text has taken the place of the button. The earlier
  // `fix` pointer must not be used past the click.
  auto* done = dynamic_cast<TextBlock*>(all->controls()[2]);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->text(), "Reset done");
  // Index 0 here and index 2 above are the same change, since the card's list holds only the one
  // it picked.
  auto* inCard = dynamic_cast<TextBlock*>(card->list()->controls()[0]);
  ASSERT_NE(inCard, nullptr);
  EXPECT_EQ(inCard->text(), "Reset done");

  auto* close = card->card()->closeButton();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->toolTip().toStdString(), "Hide until something new goes wrong");
  card->hideReport();
  ASSERT_EQ(recorded.hidden.size(), 1u);
  // The whole report comes back with the call, and the end of the bad session tells which trouble
  // was hidden. A later one has another end time.
  EXPECT_EQ(recorded.hidden[0].badEnded, noon.adding(-600));
}

// Five is the limit for a list at first sight. Six changes show five and a toggle, while exactly
// five show all and need no toggle.
TEST(RunChangesListView, LongListsShowFiveAtFirstAndSettledChangesSayBackAsBefore) {
  Canvas canvas({520, 500});
  std::vector<RunChange> six;
  for (int i = 0; i < 6; ++i)
    six.push_back(change(RunChange::Kind::components, "Part " + std::to_string(i), std::nullopt,
                         std::nullopt));
  auto* list = placed(canvas, new RunChangesList({report(six), noon, true, std::nullopt, {}, {}}), 440);
  EXPECT_EQ(list->sentences().size(), 5u);
  ASSERT_NE(list->toggleButton(), nullptr);
  EXPECT_EQ(list->toggleButton()->text().toStdString(), "Show All 6");
  // The list is rebuilt in place, so the sentences and the toggle are read again after the events
  // have run and not kept from before.
  list->toggleButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(list->sentences().size(), 6u);
  EXPECT_EQ(list->toggleButton()->text().toStdString(), "Show Fewer");
  six.pop_back();
  auto* five = new RunChangesList({report(six), noon, true, std::nullopt, {}, {}});
  EXPECT_EQ(five->sentences().size(), 5u);
  EXPECT_EQ(five->toggleButton(), nullptr);
  delete five;

  // No fix action: no buttons, but a settled change still says so.
  const RunChange settled = change(RunChange::Kind::setting, "Game Mode", std::nullopt, "On",
                                   RunFix::resetSetting(GameSettingKey::gameMode), true);
  auto* plain = new RunChangesList({report({latency, settled}), noon, true, std::nullopt, {}, {}});
  ASSERT_EQ(plain->controls().size(), 2u);
  // This change has a fix, but the list was given no action to run it, so its place stays null and
  // no dead button appears.
  EXPECT_EQ(plain->controls()[0], nullptr);
  auto* back = dynamic_cast<TextBlock*>(plain->controls()[1]);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->text(), "Back as before");
  delete plain;
}

// The second argument decides what the page shows: a card that offers the rows, or, once applied,
// the line with Undo. The id is the same as in `installedGame`.
PlayerSettingsOffer offer(std::vector<PlayerSettingsOffer::Row> rows, bool applied = false) {
  return PlayerSettingsOffer{"g1", std::move(rows), applied};
}

// The player counts differ on purpose, and the smallest is in the middle. A card that took the
// first or the last count would give 14 or 22 where 9 is expected.
const std::vector<PlayerSettingsOffer::Row> threeRows{
    {GameSettingKey::frameRateLimit, GameSettingValue::integer(60), "Frame rate limit: 60", 14},
    {GameSettingKey::upscaling, GameSettingValue::text("quality"), "Upscaling: Quality", 9},
    {GameSettingKey::rawMouse, GameSettingValue::boolean(true), "Raw mouse input: On", 22}};

TEST(PlayerSettingsCardView, RegularAndCompactFormsAndTheirCalls) {
  Canvas canvas({520, 360});
  std::vector<std::string> used, hidden;
  PlayerSettingsCard::Calls calls{[&](const std::string& id) { used.push_back(id); },
                                  [&](const std::string& id) { hidden.push_back(id); }};
  auto* card = placed(canvas, new PlayerSettingsCard(offer(threeRows), "Hollow Garden", false, calls), 470);
  EXPECT_EQ(card->card()->titleText()->text(), "Settings other players use");
  // The sentence speaks for all the settings together, so it uses the lowest count: of 14, 9 and
  // 22 that is 9. A higher number would claim more than the rows bear out.
  EXPECT_EQ(card->sentenceText()->text(), "9 players who said Hollow Garden ran well use these.");
  ASSERT_EQ(card->rows().size(), 3u);
  EXPECT_EQ(card->rows()[1]->nameText()->text(), "Upscaling");
  EXPECT_TRUE(card->rows()[1]->experimental());
  EXPECT_EQ(card->rows()[1]->valueText()->text(), "Quality");
  // The experimental mark is a separate flag on the row, not part of the name text, so the
  // accessible name has to spell it out.
  EXPECT_EQ(card->rows()[1]->accessibleName().toStdString(), "Upscaling (experimental): Quality");
  EXPECT_EQ(card->summaryText(), nullptr);
  EXPECT_EQ(card->useButton()->toolTip().toStdString(),
            "Changes these settings for Hollow Garden from its next start. You can undo it.");
  testing::savePicture(canvas, "player_settings_card");
  card->useButton()->click();
  // Using the settings doesn't remove the card by itself, so the same card can take this second
  // click. Taking it away is up to the page, as a later test shows.
  card->notNowButton()->click();
  EXPECT_EQ(used, std::vector<std::string>{"g1"});
  EXPECT_EQ(hidden, std::vector<std::string>{"g1"});
  delete card;

  auto* compact = placed(canvas, new PlayerSettingsCard(offer({threeRows[0]}), "Hollow Garden", true, calls), 560);
  EXPECT_EQ(compact->sentenceText()->text(),
            "14 players who said Hollow Garden ran well use this setting.");
  ASSERT_NE(compact->summaryText(), nullptr);
  // The compact form puts the settings in one summary text and makes no rows. The unit "fps" isn't
  // in the row's own text "Frame rate limit: 60", so the summary is not a plain copy of it.
  EXPECT_EQ(compact->summaryText()->text(), "Frame rate limit: 60 fps");
  EXPECT_TRUE(compact->rows().empty());
  EXPECT_EQ(compact->card()->options().maxWidth, PageCardSize::wide);
}

TEST(PlayerSettingsLineView, UndoAndHideCallWithTheGame) {
  Canvas canvas({520, 120});
  std::vector<std::string> undone, forgotten;
  auto* line = placed(canvas,
                      new PlayerSettingsLine("g1", "Hollow Garden",
                                             {[&](const std::string& id) { undone.push_back(id); },
                                              [&](const std::string& id) { forgotten.push_back(id); }}),
                      470);
  EXPECT_EQ(line->undoButton()->toolTip().toStdString(),
            "Puts back the settings Hollow Garden had before.");
  EXPECT_EQ(line->hideButton()->toolTip().toStdString(), "Hide this line. The settings stay.");
  testing::savePicture(canvas, "player_settings_line");
  line->undoButton()->click();
  static_cast<QAbstractButton*>(line->hideButton())->click();
  // Exactly one entry in each list shows that the buttons don't set off each other: hiding the
  // line leaves the settings alone, and undoing doesn't also report a hide.
  EXPECT_EQ(undone, std::vector<std::string>{"g1"});
  EXPECT_EQ(forgotten, std::vector<std::string>{"g1"});
}

// The id ties the tests together: reports, offers and issues all name "g1", and a page finds them
// for this game by that id.
GameItem installedGame() {
  GameItem game;
  game.id = "g1";
  game.title = "Hollow Garden";
  game.state = GameState::installed();
  game.primary = PrimaryAction::play();
  return game;
}

// Walks one page through four states, each time building a row from the state and handing it to
// `apply`. The changes come first, then the offer, then the line, and each step checks that the
// earlier view is gone. The recorded calls at the end prove the order.
TEST(GamePageRunViews, ThePagePlacesTheChangesTheOfferAndTheLine) {
  Canvas canvas({900, 600});
  auto* page = new QWidget(&canvas);
  page->setGeometry(0, 0, 900, 600);
  std::vector<std::string> calls;
  GamePageCalls pageCalls;
  pageCalls.applyRunFix = [&](const RunFix&, const std::string& id) { calls.push_back("fix " + id); };
  pageCalls.hideRunChanges = [&](const RunChangesReport& r) { calls.push_back("hide " + r.gameID); };
  pageCalls.usePlayerSettings = [&](const std::string& id) { calls.push_back("use " + id); };
  pageCalls.forgetPlayerSettingsLine = [&](const std::string& id) { calls.push_back("forget " + id); };
  // The cards keep the address of `pageCalls`, so it has to be declared before them and outlive
  // them.
  GamePageCards cards(&pageCalls, page);
  // `isVisible()` is true only when every ancestor is shown too, so the visibility checks below
  // depend on this line.
  canvas.show();
  const GameItem game = installedGame();
  ViewState state;
  state.games = {game};

  // A wide page puts the changes in its run panel.
  ActionRowModel::Inputs in;
  in.runChanges = report({osChange, latency});
  ActionRowModel row = ActionRowModel::make(game, state, in);
  cards.apply(game, state, row, false);
  QApplication::processEvents();
  auto* panelCard = dynamic_cast<RunChangesCard*>(cards.runPanel()->card());
  ASSERT_NE(panelCard, nullptr);
  EXPECT_EQ(cards.runChangesCard(), nullptr);
  panelCard->hideReport();
  // A compact page puts them in the row.
  in.compact = true;
  row = ActionRowModel::make(game, state, in);
  cards.apply(game, state, row, true);
  QApplication::processEvents();
  ASSERT_NE(cards.runChangesCard(), nullptr);
  EXPECT_EQ(cards.runPanel()->card(), nullptr);

  // The offer, once nothing changed.
  state.playerSettings["g1"] = offer(threeRows);
  in = {};
  row = ActionRowModel::make(game, state, in);
  ASSERT_EQ(row.card, ActionRowModel::Card::offer);
  cards.apply(game, state, row, false);
  QApplication::processEvents();
  EXPECT_EQ(cards.runChangesCard(), nullptr);
  ASSERT_NE(cards.playerSettingsCard(), nullptr);
  EXPECT_TRUE(cards.cardSlot()->isVisible());
  // The call is only recorded; nothing here applies the settings. The test therefore changes the
  // state itself before the next `apply`.
  cards.playerSettingsCard()->useButton()->click();

  // Used: the line in place of the card.
  state.playerSettings["g1"] = offer({}, true);
  row = ActionRowModel::make(game, state, in);
  cards.apply(game, state, row, false);
  QApplication::processEvents();
  EXPECT_EQ(cards.playerSettingsCard(), nullptr);
  // The applied offer has no rows, and the line still appears, because it depends on the flag
  // alone.
  ASSERT_NE(cards.playerSettingsLine(), nullptr);
  EXPECT_TRUE(cards.settingsLineSlot()->isVisible());
  static_cast<QAbstractButton*>(cards.playerSettingsLine()->hideButton())->click();
  EXPECT_EQ(calls, (std::vector<std::string>{"hide g1", "use g1", "forget g1"}));
}

// Gives null when the card has no such line, as a cast of null stays null. The tests use that to
// check that the line is absent, but `card` itself must not be null.
RunChangesSummaryLine* summaryLine(QWidget* card) {
  return dynamic_cast<RunChangesSummaryLine*>(card->findChild<QWidget*>("runChangesSummaryLine"));
}

// Only the id differs between two of these, so a page that compared the title or the code would
// take a second failure for the first.
Issue didntStart(const std::string& id) {
  Issue made;
  made.id = id;
  made.code = IssueCode::gameDidntStart;
  made.scope = ActivityItem::Scope::game("g1");
  made.title = "Hollow Garden didn’t start";
  made.recovery = Recovery::of(Recovery::Kind::tryAgain);
  return made;
}

// The fetch is held open by the test: each request is stored with its stop token and its `done`
// callback, and answered by hand. That allows an answer to come in time, too late, or empty.
TEST(GamePageRunViews, AFailedStartFetchesItsChangesOnceAndDropsAnAnswerForAnotherIssue) {
  Canvas canvas({560, 520});
  struct Asked {
    std::stop_token stop;
    std::function<void(std::optional<RunChangesReport>)> done;
  };
  std::vector<Asked> asked;
  std::vector<std::string> fixes;
  GamePageCalls calls;
  calls.failedStartChanges = [&](const std::string&, const std::vector<LastRun>&,
                                 std::stop_token stop,
                                 std::function<void(std::optional<RunChangesReport>)> done) {
    asked.push_back({std::move(stop), std::move(done)});
  };
  calls.applyRunFix = [&](const RunFix&, const std::string& id) { fixes.push_back(id); };
  atNoon(canvas);
  auto* view = new GamePageView(std::move(calls), &canvas);
  view->setGeometry(20, 20, 520, 480);
  canvas.show();
  GameItem game = installedGame();
  ViewState state;
  state.issues = {didntStart("i1")};
  state.games = {game};
  view->apply(game, state, false);
  QApplication::processEvents();
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_NE(view->issueCard(), nullptr);
  // The issue card doesn't wait for the answer. It appears at once, and the summary line joins it
  // when the report arrives.
  EXPECT_EQ(summaryLine(view->issueCard()), nullptr);
  // The same issue again asks nothing more.
  view->apply(game, state, false);
  EXPECT_EQ(asked.size(), 1u);

  RunChangesReport failed = report({osChange, latency});
  failed.trouble = RunTrouble::didntStart();
  asked[0].done(failed);
  QApplication::processEvents();
  auto* line = summaryLine(view->issueCard());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->summaryText()->text(), "2 things changed since your good session yesterday.");
  ASSERT_NE(line->seeButton(), nullptr);
  line->toggleAll();
  ASSERT_NE(line->allWindow(), nullptr);
  // Index 1 is the low-latency change, the second in this report and the only one of the two with
  // a button.
  auto* fix = dynamic_cast<QuietButton*>(line->allWindow()->content()->list()->controls()[1]);
  ASSERT_NE(fix, nullptr);
  fix->click();
  EXPECT_EQ(fixes, std::vector<std::string>{"g1"});

  // Another issue: the first fetch is called off and its late answer never shows.
  state.issues = {didntStart("i2")};
  view->apply(game, state, false);
  QApplication::processEvents();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_TRUE(asked[0].stop.stop_requested());
  // A fetch may finish although it was asked to stop, so the token alone isn't enough. The page
  // must also ignore the answer itself, or the second issue would show the first one's changes.
  asked[0].done(failed);
  QApplication::processEvents();
  EXPECT_EQ(summaryLine(view->issueCard()), nullptr);
  // An empty answer is a normal outcome: the card stays as it is, without a line.
  asked[1].done(std::nullopt);
  QApplication::processEvents();
  EXPECT_EQ(summaryLine(view->issueCard()), nullptr);
}

}  // namespace
}  // namespace ombrel
