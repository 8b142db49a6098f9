/*
 * Checks the weekly play time from its button down to its single bars, with the clock fixed at one
 * Saturday noon so that day names and totals are predictable. A record maps a game's id to a
 * number of seconds and its seconds per day; PlayWeek reduces it to the seven days ending on the
 * given date, and the button, panel and bars each show that result. The button opens the panel as
 * a popover, while the palette's week sheet holds the same panel and replaces it on a clock tick.
 * Widgets created with a parent belong to that parent, so the tests never delete them.
 */
#include "ui/library/week_of_play.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <memory>
#include <string>
#include <vector>

#include "base/brand.h"
#include "core/game_item.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"
#include "ui/kit/floating_popovers.h"
#include "ui/kit/minute_clock.h"
#include "ui/library/fake_preview_timer.h"
#include "ui/library/library_context.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/palette_sheets_host.h"
#include "model/view/view_state.h"
#include <QAbstractButton>

namespace ombrel {
namespace {

// Saturday 3 October 2026, 12:00 UTC.
const Date saturdayNoon = Date::fromUnixSeconds(1791028800);
// Passed wherever a time zone is asked for, so that day boundaries do not follow the machine's own
// zone.
const std::string utc = "UTC";

// A library row with just the fields these tests read: the id that ties it to a record, and the
// title shown for it.
GameItem row(const std::string& id, const std::string& title) {
  GameItem game;
  game.id = id;
  game.title = title;
  game.inLibrary = true;
  return game;
}

// A host that fixes the time and holds motion still, as the demo harness does.
struct WeekHost {
  // The environment is on the host before the button is created under it, so the button has the
  // fixed time from its first moment.
  WeekHost() {
    testing::qtApp();
    Environment environment;
    environment.demoNow = saturdayNoon;
    environment.demoReduceMotion = false;
    Environment::provide(&host, environment);
    button = new PlayWeekButton(context, &host);
    button->setTimeZone(utc);
  }
  // Declared before the host: members go in reverse order, so the host deletes its child button
  // while the context the button was built with still exists.
  LibraryContext context;
  QWidget host;
  PlayWeekButton* button;
};

using Record = std::map<std::string, PlayWeek::Entry>;

// One input and the form it must give. The icon field is the expected result, not a setting: it is
// true when the button is compact, but also when the week is too short to print.
struct FormCase {
  const char* name;
  double todaySeconds;
  bool compact;
  bool icon;
  std::string label;
  std::string tooltip;
};

class PlayWeekButtonForms : public ::testing::TestWithParam<FormCase> {};

// Each case gives one game all its seconds today, so the week's total equals todaySeconds. The
// label is checked against the accessible name as well, which keeps the words available when only
// an icon is drawn.
TEST_P(PlayWeekButtonForms, IconOrText) {
  const FormCase& c = GetParam();
  WeekHost week;
  // The same number is used for the entry and for its one day, 2026-10-03, which is the last day
  // of the fixed week.
  week.button->setInputs(Record{{"a", {c.todaySeconds, {{"2026-10-03", c.todaySeconds}}}}},
                         {row("a", "Alpha")});
  week.button->setCompact(c.compact);
  EXPECT_EQ(week.button->iconForm(), c.icon);
  EXPECT_EQ(week.button->labelText(), c.label);
  EXPECT_EQ(week.button->accessibleName().toStdString(), c.label);
  EXPECT_EQ(week.button->toolTip().toStdString(), c.tooltip);
  EXPECT_EQ(week.button->accessibleDescription().toStdString(),
            "Shows your play time for the last 7 days");
  if (c.icon) {
    // The icon form has a fixed square size; the text form's width depends on font and label, so
    // it is not checked.
    EXPECT_EQ(week.button->sizeHint(), QSize(28, 28));
  }
}

// The first two cases sit on either side of the one-minute limit: 59 seconds gives the icon with
// the plain title, 60 gives "1 min this week". The third has 3 * 3600 + 300 = 11100 seconds, 3 h 5
// min, and shows the icon only because it is compact; its tooltip then carries the time. The names
// become part of the gtest test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PlayWeekButtonForms,
                         ::testing::Values(FormCase{"underAMinute", 59, false, true,
                                                    "Your week in games", "Your week in games"},
                                           FormCase{"aMinute", 60, false, false, "1 min this week",
                                                    "Your play time for the last 7 days"},
                                           FormCase{"compact", 3 * 3600 + 300, true, true,
                                                    "3 h 5 min this week", "3 h 5 min this week"}),
                         [](const auto& named) { return std::string(named.param.name); });

// Ids can occur twice in the rows. The first title stays and later ones are ignored, so "a" is
// "First" whatever follows it. The record is empty here, which shows that titles come from the
// rows alone.
TEST(PlayWeekButton, TheFirstRowOfAnIdNamesIt) {
  WeekHost week;
  week.button->setInputs({}, {row("a", "First"), row("a", "Second"), row("b", "Bee")});
  EXPECT_EQ(week.button->titles(),
            (std::map<std::string, std::string>{{"a", "First"}, {"b", "Bee"}}));
}

// The button's own state and the shared set of open popovers must change together on both clicks;
// an id left in the set would make the panel count as open after it closed.
TEST(PlayWeekButton, PressingTogglesThePanelAndItsPopoverId) {
  WeekHost week;
  week.button->setInputs(Record{{"a", {600, {{"2026-10-03", 600}}}}}, {row("a", "Alpha")});
  week.host.show();
  week.button->click();
  EXPECT_TRUE(week.button->showing());
  ASSERT_NE(week.button->popover(), nullptr);
  EXPECT_TRUE(FloatingPopovers::shared().get()->open().contains("playweek"));
  // The panel gets the week the button worked out: one game with 600 seconds today.
  EXPECT_DOUBLE_EQ(week.button->popover()->week().total, 600);
  week.button->click();
  EXPECT_FALSE(week.button->showing());
  EXPECT_FALSE(FloatingPopovers::shared().get()->open().contains("playweek"));
}

// The last text of the panel with or without play, so the tests below expect it at the end of
// their lists.
const std::string footnote =
    std::string("Counted while ") + Brand::name + " is open. It stays on your computer.";

// An empty record leaves out the figures and the chart altogether: texts() holds exactly these
// three strings and bars() is null, so callers must check it.
TEST(PlayStatsPopover, NothingPlayedYet) {
  testing::qtApp();
  PlayStatsPopover panel(PlayWeek(Record{}, saturdayNoon, utc), {}, utc);
  EXPECT_EQ(panel.texts(),
            (std::vector<std::string>{"Your week in games",
                                      "Nothing played yet. Time you spend in games shows here, "
                                      "with a bar for each day.",
                                      footnote}));
  EXPECT_EQ(panel.bars(), nullptr);
}

// 2026-09-01 lies before the week of 27 September to 3 October, so the play counts for all time
// only. 4000 seconds are 66 full minutes, shown as 1 h 6 min with the rest dropped. The week's
// zero reads "Under a minute", and the chart's line for today is still there, unlike with an empty
// record.
TEST(PlayStatsPopover, NothingThisWeekButPlayBefore) {
  testing::qtApp();
  PlayStatsPopover panel(PlayWeek(Record{{"a", {4000, {{"2026-09-01", 4000}}}}}, saturdayNoon, utc),
                         {{"a", "Alpha"}}, utc);
  EXPECT_EQ(panel.texts(),
            (std::vector<std::string>{"Your week in games", "Under a minute", "This week",
                                      "1 h 6 min", "All time", "Today, no play",
                                      "No play in the last 7 days.", footnote}));
}

// Ranks by time within the week, not by the order of the record: Epsilon 7200, Beta 1200, then
// Alpha with 600. Gamma has 600 too but comes after Alpha, so the tie leaves it out along with
// Delta.
TEST(PlayStatsPopover, FiveGamesListTheThreeMostPlayed) {
  testing::qtApp();
  Record record = {
      {"a", {600, {{"2026-10-03", 600}}}},   {"b", {1200, {{"2026-10-02", 1200}}}},
      {"c", {600, {{"2026-10-01", 600}}}},   {"d", {300, {{"2026-09-30", 300}}}},
      {"e", {7200, {{"2026-09-29", 7200}}}},
  };
  PlayStatsPopover panel(
      PlayWeek(record, saturdayNoon, utc),
      {{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}, {"d", "Delta"}, {"e", "Epsilon"}}, utc);
  // Kept in a local so that both iterators below point into the same vector.
  const std::vector<std::string> texts = panel.texts();
  // The last eight texts are the heading, three pairs of title and time, and the footnote.
  // Stopping one before the end drops the footnote and leaves seven.
  const std::vector<std::string> list(texts.end() - 8, texts.end() - 1);
  EXPECT_EQ(list, (std::vector<std::string>{"Most played this week", "Epsilon", "2 h", "Beta",
                                            "20 min", "Alpha", "10 min"}));
  // PlayStatsPopover::width hides the QWidget method of that name, so the method has to be called
  // with its class.
  EXPECT_EQ(panel.QWidget::width(), PlayStatsPopover::width);
}

// Columns run from the oldest day at index 0, Sunday 27 September, to today at index 6. Without a
// pointer over it the chart reads out today.
TEST(PlayWeekBars, HoverReadsOutTheDayUnderThePointer) {
  testing::qtApp();
  // The entry's first number is 0 while its days hold time, so what the bars show must come from
  // the days.
  Record record = {{"a", {0, {{"2026-10-03", 3600}, {"2026-09-29", 600}, {"2026-09-30", 1}}}}};
  PlayWeekBars bars(PlayWeek(record, saturdayNoon, utc).days, utc);
  // The widget is never shown, so it is given its size by hand; the zones aimed at below depend on
  // it.
  bars.resize(bars.sizeHint());
  EXPECT_EQ(bars.readoutText(), "Today, 1 h");
  // Onto the third column, then quickly the fourth: the fourth reads out.
  QMouseEvent third(QEvent::MouseMove, bars.zone(2).center(),
                    bars.mapToGlobal(bars.zone(2).center()), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&bars, &third);
  QMouseEvent fourth(QEvent::MouseMove, bars.zone(3).center(),
                     bars.mapToGlobal(bars.zone(3).center()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
  QApplication::sendEvent(&bars, &fourth);
  EXPECT_EQ(bars.hovered(), std::optional<std::size_t>(3));
  // Index 3 is 30 September, a Wednesday, with one second of play. That is not "no play", but it
  // is too short for a minute count.
  EXPECT_EQ(bars.readoutText(), "Wednesday, Under a minute");
  // Leaving clears the hovered column, and the readout falls back to today.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&bars, &leave);
  EXPECT_EQ(bars.readoutText(), "Today, 1 h");
  EXPECT_EQ(bars.accessibleName().toStdString(), "Time played each day, the last 7 days");
  // The description spells out all seven days, oldest first, because a screen reader cannot hover
  // over the columns.
  EXPECT_EQ(bars.accessibleDescription().toStdString(),
            "Sunday, no play. Monday, no play. Tuesday, 10 min. Wednesday, Under a minute. "
            "Thursday, no play. Friday, no play. Today, 1 h.");
}

// A demo value that is set at all keeps the bars from growing, even when it is false. Growth is
// then 1 from the start, so a picture never catches the bars half way.
TEST(PlayWeekBars, StandAtFullHeightUnderReduceMotionOrADemoScene) {
  testing::qtApp();
  for (const std::optional<bool> demo : {std::optional<bool>(true), std::optional<bool>(false)}) {
    QWidget host;
    Environment environment;
    environment.demoReduceMotion = demo;
    Environment::provide(&host, environment);
    auto* bars = new PlayWeekBars(PlayWeek(Record{}, saturdayNoon, utc).days, utc, &host);
    host.show();
    EXPECT_FALSE(bars->grows());
    EXPECT_DOUBLE_EQ(bars->growth(), 1);
  }
}

// Saves pictures of both button forms and of the panel. The days add up to 7800 for "a", 3001 for
// "b" and 900 for "c"; the first numbers of "a" and "b" are larger, so week and all time differ.
// One very long title tries the panel's width.
TEST(PlayWeek, Pictures) {
  WeekHost week;
  Record record = {
      {"a", {9000, {{"2026-10-03", 2400}, {"2026-09-28", 5400}}}},
      {"b", {40000, {{"2026-10-01", 3000}, {"2026-09-27", 1}}}},
      {"c", {900, {{"2026-09-30", 900}}}},
  };
  week.button->setInputs(record, {row("a", "Hollow Depths"), row("b", "Copperline"),
                                  row("c", "The Long Winter of Marrow Vale and Beyond")});
  week.host.resize(260, 40);
  week.button->setGeometry(QRect(QPoint(12, 6), week.button->sizeHint()));
  EXPECT_TRUE(testing::savePicture(week.host, "week_button_text"));
  week.button->setCompact(true);
  // The compact form has another size hint, so the geometry is set again before the second
  // picture.
  week.button->setGeometry(QRect(QPoint(12, 6), week.button->sizeHint()));
  EXPECT_TRUE(testing::savePicture(week.host, "week_button_icon"));

  QWidget panelHost;
  Environment environment;
  environment.demoReduceMotion = true;
  Environment::provide(&panelHost, environment);
  auto* panel = new PlayStatsPopover(PlayWeek(record, saturdayNoon, utc), week.button->titles(),
                                     utc, &panelHost);
  panelHost.resize(panel->sizeHint());
  panel->resize(panel->sizeHint());
  panelHost.show();
  // Column 1 is Monday 28 September, with 5400 seconds for "a".
  panel->bars()->setHovered(1);
  EXPECT_TRUE(testing::savePicture(panelHost, "week_panel_hovered"));
}

// The palette's week sheet holds the week panel itself, over the window's play time, ending on
// the window's day (a demo's fixed one), and works the week out again each minute.
TEST(WeekSheet, HoldsTheWeekPanelEndingOnTheWindowsDay) {
  testing::qtApp();
  auto clock = std::make_shared<MinuteClock>();
  // The shared clock is replaced before the sheet is made, and stays so until held goes at the end
  // of the test, so the tick below reaches the sheet without waiting a minute.
  auto held = MinuteClock::shared().override(clock);
  QWidget window;
  Environment environment;
  environment.demoNow = saturdayNoon;
  Environment::provide(&window, environment);
  LibraryUIState::Inputs inputs;
  inputs.previewTimer = std::make_unique<testing::FakePreviewTimer>(
      std::make_shared<testing::FakeWaits>());
  LibraryUIState ui(std::move(inputs));
  LibraryContext library{nullptr, nullptr, &ui};
  ViewState state;
  state.games = {row("a", "Alpha"), row("b", "Beta")};
  int dismissed = 0;
  // Dismissing only counts here. The sheet itself stays alive until the window deletes it.
  SheetContext context{library, state, [&] { ++dismissed; }, [](bool) {}};
  // The factory returns a plain widget; the cast gives null if the week case made anything else.
  auto* sheet = dynamic_cast<WeekSheet*>(
      makePaletteSheet(PaletteSheet{PaletteSheet::Week{}}, context, &window));
  ASSERT_NE(sheet, nullptr);
  auto* panel = dynamic_cast<PlayStatsPopover*>(sheet->panel());
  ASSERT_NE(panel, nullptr) << "the week sheet shows the week panel, not a stand-in";
  EXPECT_EQ(panel->week(), PlayWeek(Record{}, saturdayNoon, {}));
  // Nothing played: the panel says so, and the sheet keeps its width and its Done button.
  EXPECT_EQ(panel->texts().at(1),
            "Nothing played yet. Time you spend in games shows here, with a bar for each day.");
  sheet->adjustSize();
  EXPECT_EQ(sheet->width(), WeekSheet::sheetWidth);
  ASSERT_NE(sheet->doneButton(), nullptr);

  // A tick puts a new panel in place of the old one. Pointers from panel() must therefore be
  // fetched again after it; the old one is only compared, not used.
  clock->tick();
  auto* again = dynamic_cast<PlayStatsPopover*>(sheet->panel());
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, panel);
  EXPECT_EQ(again->parentWidget(), sheet);
  static_cast<QAbstractButton*>(sheet->doneButton())->click();
  EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace ombrel
