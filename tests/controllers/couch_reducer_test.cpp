/*
 * Tests the couch screen's input logic as a pure function: a context and one input go in, one
 * effect comes out. The bulk is a table in which small builders make a context, usually ten games
 * in four columns, and each row names the effect expected from it. What is on top decides who gets
 * the input: an open sheet comes before a panel, a panel before a starting game, and that before
 * the grid. Separate tests cover the column count, when to ask about a finished run, and the menu
 * rows.
 */
#include "controllers/couch_reducer.h"

#include <gtest/gtest.h>

#include "base/brand.h"
#include "model/ports/run_reports.h"

namespace ombrel {
namespace {

using D = CouchDirection;
using E = CouchEffect;

// Ten is not a multiple of four, so the last row is short: 0-3, 4-7, then 8 and 9.
std::vector<std::string> tenIDs() {
  std::vector<std::string> ids;
  for (int i = 0; i < 10; ++i) ids.push_back("g" + std::to_string(i));
  return ids;
}

// The base context for most rows. Passing nullopt, or an id not in the list such as "gone", gives
// the two ways of having no usable focus; both act alike on a move, which goes to the first game.
CouchContext grid(std::optional<std::string> focused, int columns = 4) {
  CouchContext context;
  context.ids = tenIDs();
  context.focusedID = std::move(focused);
  context.columns = columns;
  context.primary = CouchPrimary{CouchPrimary::Run{PrimaryAction::play()}};
  context.settingsRowCount = 3;
  context.tvRowCount = 2;
  // Differs from 0 so that the "play on TV" row can show the panel opens at this default and not
  // simply at the top.
  context.tvDefaultRow = 1;
  return context;
}

// Takes the context by value, so the change stays in the copy and builders can be nested.
CouchContext with(CouchContext context, CouchPanel panel) {
  context.panel = std::move(panel);
  return context;
}

E focus(int index) { return {E::Focus{"g" + std::to_string(index)}}; }
// An empty panel means "close what is open", which is a different effect from none(), where
// nothing changes.
E panel(std::optional<CouchPanel> next) { return {E::Panel{std::move(next)}}; }
E menu(int row) { return panel(CouchPanel{CouchPanel::Menu{row}}); }
E none() { return {E::None{}}; }

struct Case {
  const char* what;
  CouchContext context;
  CouchInput input;
  E effect;
};

// Each table row becomes a test of its own, so one failing row does not hide the others.
class CouchReducerTest : public testing::TestWithParam<Case> {};

TEST_P(CouchReducerTest, GivesTheEffect) {
  // Parameterized tests are numbered by position, and the numbers shift when a row is inserted.
  // The printed text is what identifies the row.
  EXPECT_EQ(CouchReducer::reduce(GetParam().input, GetParam().context), GetParam().effect)
      << GetParam().what;
}

// With no games, the main button leaves couch mode, while back and menu both open the menu so
// there is a way on.
CouchContext emptyGrid() {
  CouchContext context;
  return context;
}

// Back cancels the launch if that is allowed and otherwise does nothing; moves are swallowed
// either way. With a panel open as well, back closes the panel and the launch goes on.
CouchContext starting(bool canCancel) {
  CouchContext context = grid("g1");
  context.starting = "g1";
  context.canCancel = canCancel;
  return context;
}

// Row 2 of the menu would exit couch mode on a primary press. Expecting nothing here proves that
// the sheet keeps the input from reaching the panel beneath it.
CouchContext sheet() {
  CouchContext context = grid("g1");
  context.sheetOpen = true;
  context.panel = CouchPanel{CouchPanel::Menu{2}};
  return context;
}

// The game is focused and has an action, so the settling flag alone makes the primary press do
// nothing.
CouchContext settling() {
  CouchContext context = grid("g1");
  context.settling = true;
  return context;
}

CouchContext noPrimary() {
  CouchContext context = grid("g1");
  context.primary = CouchPrimary::none();
  return context;
}

// With this flag the quit row opens a question, at row 0, which cancels. Without it the same press
// quits at once.
CouchContext confirmQuit(int row) {
  CouchContext context = with(grid("g1"), CouchPanel{CouchPanel::Menu{row}});
  context.quitNeedsConfirm = true;
  return context;
}

// Down stays on row 0, because the last row is the count less one.
CouchContext oneSetting(int row) {
  CouchContext context = with(grid("g1"), CouchPanel::settings("g1", row));
  context.settingsRowCount = 1;
  return context;
}

// A count of zero must not turn into row -1: down stays at 0, and a primary press closes the
// panel.
CouchContext noTVRows() {
  CouchContext context = with(grid("g1"), CouchPanel{CouchPanel::TV{0}});
  context.tvRowCount = 0;
  return context;
}

// Asks about "g2" while "g1" has the focus, so an answer that took its id from the focus would
// fail.
CouchPanel run(int row) { return CouchPanel{CouchPanel::RunQuestion{"g2", row}}; }

// In the grid, down from 6 aims at 10, which does not exist, and lands on 9; sideways moves stop
// at the row's edge and give none. In a panel, a move past either end gives the same panel and row
// again instead of none. Rows too large are brought back on a primary press: TV row 7 of 2
// activates row 1, and run row 9 counts as "not now". Leaving the quit question returns to menu
// row 3, where it was opened.
const Case reducerCases[] = {
    {"empty: primary leaves", emptyGrid(), CouchInput::primary(), {E::ExitCouch{}}},
    {"empty: move does nothing", emptyGrid(), CouchInput::move(D::right), none()},
    {"empty: back opens the menu", emptyGrid(), CouchInput::back(), menu(0)},
    {"empty: menu opens the menu", emptyGrid(), CouchInput::menu(), menu(0)},
    {"down from 5", grid("g5"), CouchInput::move(D::down), focus(9)},
    {"down from 6 lands on the last", grid("g6"), CouchInput::move(D::down), focus(9)},
    {"down from 9", grid("g9"), CouchInput::move(D::down), none()},
    {"left from 4", grid("g4"), CouchInput::move(D::left), none()},
    {"right from 7", grid("g7"), CouchInput::move(D::right), none()},
    {"right from 9", grid("g9"), CouchInput::move(D::right), none()},
    {"up from 2", grid("g2"), CouchInput::move(D::up), none()},
    {"up from 6", grid("g6"), CouchInput::move(D::up), focus(2)},
    {"right from 5", grid("g5"), CouchInput::move(D::right), focus(6)},
    {"vanished focus: move", grid("gone"), CouchInput::move(D::down), focus(0)},
    {"no focus: move", grid(std::nullopt), CouchInput::move(D::left), focus(0)},
    {"vanished focus: primary", grid("gone"), CouchInput::primary(), none()},
    {"no columns: move to the first", grid("g3", 0), CouchInput::move(D::right), focus(0)},
    {"no columns: first has it", grid("g0", 0), CouchInput::move(D::right), none()},
    {"primary plays", grid("g3"), CouchInput::primary(),
     {E::Primary{CouchPrimary{CouchPrimary::Run{PrimaryAction::play()}}, "g3"}}},
    {"primary while settling", settling(), CouchInput::primary(), none()},
    {"primary none", noPrimary(), CouchInput::primary(), none()},
    {"settings opens", grid("g3"), CouchInput::settings(), panel(CouchPanel::settings("g3", 0))},
    {"settings without focus", grid(std::nullopt), CouchInput::settings(), none()},
    {"starting: back cancels", starting(true), CouchInput::back(), {E::CancelLaunch{"g1"}}},
    {"starting: back without cancel", starting(false), CouchInput::back(), none()},
    {"starting: move", starting(true), CouchInput::move(D::right), none()},
    {"starting: panel wins", with(starting(true), CouchPanel{CouchPanel::Menu{0}}),
     CouchInput::back(), panel(std::nullopt)},
    {"sheet: back closes it", sheet(), CouchInput::back(), {E::CloseSheet{}}},
    {"sheet: primary nothing", sheet(), CouchInput::primary(), none()},
    {"settings: up at 0", with(grid("g1"), CouchPanel::settings("g1", 0)),
     CouchInput::move(D::up), panel(CouchPanel::settings("g1", 0))},
    {"settings: down", with(grid("g1"), CouchPanel::settings("g1", 1)), CouchInput::move(D::down),
     panel(CouchPanel::settings("g1", 2))},
    {"settings: down at the end", with(grid("g1"), CouchPanel::settings("g1", 2)),
     CouchInput::move(D::down), panel(CouchPanel::settings("g1", 2))},
    {"settings: one row", oneSetting(0), CouchInput::move(D::down),
     panel(CouchPanel::settings("g1", 0))},
    {"settings: left", with(grid("g1"), CouchPanel::settings("g1", 1)), CouchInput::move(D::left),
     {E::SettingsAdjust{1, -1}}},
    {"settings: right", with(grid("g1"), CouchPanel::settings("g1", 1)),
     CouchInput::move(D::right), {E::SettingsAdjust{1, 1}}},
    {"settings: primary", with(grid("g1"), CouchPanel::settings("g1", 2)), CouchInput::primary(),
     {E::SettingsActivate{2}}},
    {"settings: back", with(grid("g1"), CouchPanel::settings("g1", 2)), CouchInput::back(),
     panel(std::nullopt)},
    {"settings: settings", with(grid("g1"), CouchPanel::settings("g1", 2)),
     CouchInput::settings(), panel(std::nullopt)},
    {"settings: menu", with(grid("g1"), CouchPanel::settings("g1", 2)), CouchInput::menu(),
     menu(0)},
    {"menu: down", with(grid("g1"), CouchPanel{CouchPanel::Menu{2}}), CouchInput::move(D::down),
     menu(3)},
    {"menu: down at the end", with(grid("g1"), CouchPanel{CouchPanel::Menu{3}}),
     CouchInput::move(D::down), menu(3)},
    {"menu: up at the top", with(grid("g1"), CouchPanel{CouchPanel::Menu{0}}),
     CouchInput::move(D::up), menu(0)},
    {"menu: left", with(grid("g1"), CouchPanel{CouchPanel::Menu{1}}), CouchInput::move(D::left),
     none()},
    {"menu: resume", with(grid("g1"), CouchPanel{CouchPanel::Menu{0}}), CouchInput::primary(),
     panel(std::nullopt)},
    {"menu: play on TV", with(grid("g1"), CouchPanel{CouchPanel::Menu{1}}), CouchInput::primary(),
     panel(CouchPanel{CouchPanel::TV{1}})},
    {"menu: exit", with(grid("g1"), CouchPanel{CouchPanel::Menu{2}}), CouchInput::primary(),
     {E::ExitCouch{}}},
    {"menu: quit", with(grid("g1"), CouchPanel{CouchPanel::Menu{3}}), CouchInput::primary(),
     {E::Quit{}}},
    {"menu: quit asks", confirmQuit(3), CouchInput::primary(),
     panel(CouchPanel{CouchPanel::Quit{0}})},
    {"menu: settings", with(grid("g1"), CouchPanel{CouchPanel::Menu{1}}), CouchInput::settings(),
     none()},
    {"menu: back", with(grid("g1"), CouchPanel{CouchPanel::Menu{1}}), CouchInput::back(),
     panel(std::nullopt)},
    {"quit: cancel", with(grid("g1"), CouchPanel{CouchPanel::Quit{0}}), CouchInput::primary(),
     menu(3)},
    {"quit: down", with(grid("g1"), CouchPanel{CouchPanel::Quit{0}}), CouchInput::move(D::down),
     panel(CouchPanel{CouchPanel::Quit{1}})},
    {"quit: left", with(grid("g1"), CouchPanel{CouchPanel::Quit{1}}), CouchInput::move(D::left),
     panel(CouchPanel{CouchPanel::Quit{0}})},
    {"quit: yes", with(grid("g1"), CouchPanel{CouchPanel::Quit{1}}), CouchInput::primary(),
     {E::Quit{}}},
    {"quit: back", with(grid("g1"), CouchPanel{CouchPanel::Quit{1}}), CouchInput::back(), menu(3)},
    {"tv: down", with(grid("g1"), CouchPanel{CouchPanel::TV{0}}), CouchInput::move(D::down),
     panel(CouchPanel{CouchPanel::TV{1}})},
    {"tv: no rows, down", noTVRows(), CouchInput::move(D::down),
     panel(CouchPanel{CouchPanel::TV{0}})},
    {"tv: no rows, primary", noTVRows(), CouchInput::primary(), panel(std::nullopt)},
    {"tv: primary clamps", with(grid("g1"), CouchPanel{CouchPanel::TV{7}}), CouchInput::primary(),
     {E::TVActivate{1}}},
    {"tv: back", with(grid("g1"), CouchPanel{CouchPanel::TV{1}}), CouchInput::back(),
     panel(std::nullopt)},
    {"tv: menu", with(grid("g1"), CouchPanel{CouchPanel::TV{0}}), CouchInput::menu(), menu(1)},
    {"run: not now", with(grid("g1"), run(3)), CouchInput::primary(), {E::NotNowRun{"g2"}}},
    {"run: playable", with(grid("g1"), run(1)), CouchInput::primary(),
     {E::AnswerRun{"g2", RunVerdict::playable}}},
    {"run: great", with(grid("g1"), run(0)), CouchInput::primary(),
     {E::AnswerRun{"g2", RunVerdict::great}}},
    {"run: past the end", with(grid("g1"), run(9)), CouchInput::primary(), {E::NotNowRun{"g2"}}},
    {"run: back", with(grid("g1"), run(0)), CouchInput::back(), {E::NotNowRun{"g2"}}},
    {"run: down at the end", with(grid("g1"), run(3)), CouchInput::move(D::down), panel(run(3))},
    {"run: up", with(grid("g1"), run(3)), CouchInput::move(D::up), panel(run(2))},
    {"run: menu", with(grid("g1"), run(3)), CouchInput::menu(), menu(0)},
    {"run: right", with(grid("g1"), run(3)), CouchInput::move(D::right), none()},
};

// ValuesIn copies the table, so a row added above becomes a test with no further change.
INSTANTIATE_TEST_SUITE_P(Table, CouchReducerTest, testing::ValuesIn(reducerCases));

TEST(CouchGridTest, Columns) {
  // The pairs sit on both sides of each step. Columns start at 3, the fourth comes at 973, and
  // each further one needs 284 more: 1257, 1541, 1825, 2109. Past 8 the width no longer matters.
  const std::pair<double, int> cases[] = {
      {0, 3},    {600, 3},  {972, 3},  {973, 4},  {1256, 4}, {1257, 5}, {1280, 5},
      {1540, 5}, {1541, 6}, {1728, 6}, {1825, 7}, {1920, 7}, {2109, 8}, {3000, 8},
  };
  for (auto [width, columns] : cases) EXPECT_EQ(CouchGrid::columns(width), columns) << width;
}

TEST(CouchRunRowTest, AsksOnceWhenNothingElseIsUp) {
  RunQuestion question;
  question.context.gameID = "g2";
  // Hides the none() helper inside this test; here it stands for "no panel open".
  const std::optional<CouchPanel> none;
  // The one combination that asks; each later call changes something about it. The last argument
  // is the game already asked about, so the same id suppresses the question and another id does
  // not.
  EXPECT_EQ(CouchRunRow::ask(&question, true, false, none, false, std::nullopt), "g2");
  EXPECT_EQ(CouchRunRow::ask(&question, true, false, none, false, "g2"), std::nullopt);
  EXPECT_EQ(CouchRunRow::ask(&question, true, false, none, false, "g1"), "g2");
  EXPECT_EQ(CouchRunRow::ask(&question, false, false, none, false, std::nullopt), std::nullopt);
  EXPECT_EQ(CouchRunRow::ask(&question, true, true, none, false, std::nullopt), std::nullopt);
  // An open panel is left alone: the question does not replace it.
  EXPECT_EQ(CouchRunRow::ask(&question, true, false, CouchPanel{CouchPanel::Menu{0}}, false,
                             std::nullopt),
            std::nullopt);
  EXPECT_EQ(CouchRunRow::ask(&question, true, false, none, true, std::nullopt), std::nullopt);
  EXPECT_EQ(CouchRunRow::ask(nullptr, true, false, none, false, std::nullopt), std::nullopt);
  // Opens on row 3, the "not now" row, so a primary press straight away records no verdict.
  EXPECT_EQ(CouchRunRow::openPanel("g2"), (CouchPanel{CouchPanel::RunQuestion{"g2", 3}}));
}

TEST(CouchMenuRowTest, RowsAndTitles) {
  // The menu rows are 0 to 3, so 4 is the first value outside. The table above uses these raw
  // numbers, and reordering the rows would break it.
  EXPECT_EQ(CouchMenuRows::fromRaw(4), std::nullopt);
  EXPECT_EQ(CouchMenuRows::fromRaw(1), CouchMenuRow::playOnTV);
  EXPECT_EQ(CouchMenuRows::title(CouchMenuRow::quit), std::string("Quit ") + Brand::name);
  EXPECT_EQ(CouchMenuRows::title(CouchMenuRow::exit), "Exit Couch Mode");
}

}  // namespace
}  // namespace ombrel
