/*
 * Exercises the rules that decide which sheet the library window shows, when couch mode starts,
 * and how palette sheets are made and sized. Changes come in as new view states, controller events
 * or a change of the shown sheet, and the handler answers through the library's UI state or
 * through closures that are only counted here. The handler sees a sheet close only because the
 * test state forwards every change together with the previous sheet. The later tests build real
 * widgets, and so ask for the Qt application first.
 */
#include "ui/library/window_sheets.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "support/qt/child_views.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/sheet_scroll.h"
#include "ui/kit/text_block.h"
#include "ui/library/fake_preview_timer.h"
#include "ui/library/palette_sheets_host.h"
#include "ui/library/placeholder_view.h"

namespace ombrel {
namespace {

using Sheet = LibraryUIState::Sheet;

// Installed unless a state is passed, so a test names the state only where it matters, such as a
// game being played.
GameItem game(const std::string& id, GameState state = GameState::installed()) {
  GameItem row;
  row.id = id;
  row.title = "Game " + id;
  row.inLibrary = true;
  row.state = std::move(state);
  return row;
}

InstallNotice notice(const std::string& id) {
  InstallNotice made;
  made.gameID = id;
  return made;
}

// The window's state with the handlers over it and the closures they call, recorded.
struct Events {
  LibraryUIState ui{[] {
    LibraryUIState::Inputs in;
    in.preferences = std::make_shared<UIPreferencesStandIn>();
    in.previewTimer =
        std::make_unique<testing::FakePreviewTimer>(std::make_shared<testing::FakeWaits>());
    return in;
  }()};
  ViewState state;
  int clearedResults = 0;
  int clearedNotices = 0;
  int shownWindow = 0;
  bool couchOnController = true;
  bool appActive = true;
  bool testing = false;
  std::optional<Sheet> lastSheet;
  // Kept as a member so the observation lasts as long as this object. It is declared after ui and
  // therefore goes before it.
  ChangeNotice<LibraryUIState::Field>::Handle watch;
  WindowEvents events;

  // The closures and the observer capture this, so an Events must stay where it was built. They
  // read the flags when called, which lets a test change a flag at any time.
  explicit Events(bool demo = false)
      : events({.ui = &ui,
                .demo = demo,
                .clearPerformanceResult = [this] { ++clearedResults; },
                .clearInstallNotice = [this] { ++clearedNotices; },
                .showWindow = [this] { ++shownWindow; },
                .couchOnController = [this] { return couchOnController; },
                .appActive = [this] { return appActive; },
                .testingController = [this] { return testing; }}) {
    // As the root does: every change of the shown sheet reaches the handler with the old one.
    watch = ui.changes().observe([this](LibraryUIState::Field field) {
      if (field != LibraryUIState::Field::shownSheet) return;
      // The new sheet is stored before the handler runs. The handler may show another sheet at
      // once, which comes back into this observer; it must then find the sheet that was just
      // stored, not the older one.
      const std::optional<Sheet> before = std::exchange(lastSheet, ui.shownSheet());
      if (before != lastSheet) events.sheetChanged(before);
    });
    // Gives the handler a first view to compare later ones with.
    events.viewChanged(state);
  }

  // Changes the state and hands it over whole, as one step. Several edits inside one call reach
  // the handler as a single change.
  void publish(const std::function<void(ViewState&)>& change) {
    change(state);
    events.viewChanged(state);
  }
  // The sheet's id, such as "performanceResult:a", which names both the kind and the game; empty
  // when no sheet is shown.
  std::optional<std::string> shownID() const {
    return ui.shownSheet() ? std::optional(ui.shownSheet()->id()) : std::nullopt;
  }
};

// A result that arrives during play is held back, and the change that ends the last running game
// brings it up without a new result being published.
TEST(WindowSheetsTest, APerformanceResultWaitsForTheLastGameToStop) {
  Events e;
  e.publish([](ViewState& s) { s.games = {game("a", GameState::playing(Date{}))}; });
  e.publish([](ViewState& s) { s.performanceResult = "a"; });
  EXPECT_FALSE(e.ui.shownSheet());
  e.publish([](ViewState& s) { s.games.edit()[0].state = GameState::installed(); });
  EXPECT_EQ(e.shownID(), "performanceResult:a");
  EXPECT_EQ(e.events.shownResult(), "a");
}

// A waiting result does not push the open sheet aside. Closing that sheet is what offers it.
TEST(WindowSheetsTest, APerformanceResultWaitsForTheShownSheetToClose) {
  Events e;
  e.ui.show(Sheet{Sheet::Vote{}});
  e.publish([](ViewState& s) { s.performanceResult = "a"; });
  EXPECT_EQ(e.shownID(), "vote");
  e.ui.show(std::nullopt);
  EXPECT_EQ(e.shownID(), "performanceResult:a");
}

// Compares the closed sheet with the model's current result. Closing "a" while the model holds "a"
// clears it; closing "b" after the model moved to "c" clears nothing, so the count stays at 1 and
// "c" comes up.
TEST(WindowSheetsTest, ClosingTheResultClearsOnlyTheResultItStoodFor) {
  Events e;
  e.publish([](ViewState& s) { s.performanceResult = "a"; });
  ASSERT_EQ(e.shownID(), "performanceResult:a");
  // The closure only counts, so the state still holds "a" after this. The handler has to remember
  // that "a" was offered, or the sheet would open again at once.
  e.ui.show(std::nullopt);
  EXPECT_EQ(e.clearedResults, 1);
  // The same result is not offered twice.
  EXPECT_FALSE(e.ui.shownSheet());

  // The model moved on to another game's result while the sheet was up: that one is kept and
  // offered right after the close.
  e.publish([](ViewState& s) { s.performanceResult.reset(); });
  e.publish([](ViewState& s) { s.performanceResult = "b"; });
  ASSERT_EQ(e.shownID(), "performanceResult:b");
  e.publish([](ViewState& s) { s.performanceResult = "c"; });
  EXPECT_EQ(e.shownID(), "performanceResult:b");
  e.ui.show(std::nullopt);
  EXPECT_EQ(e.clearedResults, 1);
  EXPECT_EQ(e.shownID(), "performanceResult:c");
}

// Asking directly does not bring back a result already shown. Only a view without a result makes
// the same id count as new.
TEST(WindowSheetsTest, AResultIsOfferedAgainOnlyAfterItWasGone) {
  Events e;
  e.publish([](ViewState& s) { s.performanceResult = "a"; });
  e.ui.show(std::nullopt);
  e.events.offerPerformanceResult();
  EXPECT_FALSE(e.ui.shownSheet());
  e.publish([](ViewState& s) { s.performanceResult.reset(); });
  e.publish([](ViewState& s) { s.performanceResult = "a"; });
  EXPECT_EQ(e.shownID(), "performanceResult:a");
}

// Unlike a performance result, a new install notice replaces the sheet of the old one straight
// away.
TEST(WindowSheetsTest, InstallNoticesAreShownAndClearedWhenTheirSheetGoes) {
  Events e;
  e.publish([](ViewState& s) { s.installNotice = notice("a"); });
  EXPECT_EQ(e.shownID(), "installNotice:a");
  e.publish([](ViewState& s) { s.installNotice = notice("b"); });
  EXPECT_EQ(e.shownID(), "installNotice:b");
  // Replacing the notice's sheet for "a" cleared nothing: the model's notice is for "b" now.
  EXPECT_EQ(e.clearedNotices, 0);
  e.ui.show(std::nullopt);
  EXPECT_EQ(e.clearedNotices, 1);
}

// Goes through the steps that would show a result, bring the window forward and enter couch mode
// outside a demo, and expects none of them.
TEST(WindowSheetsTest, DemoModelsOfferNothingAndBringNothingForward) {
  Events e(true);
  e.ui.enterCouchMode();
  e.publish([](ViewState& s) { s.games = {game("a", GameState::playing(Date{}))}; });
  e.publish([](ViewState& s) {
    s.games.edit()[0].state = GameState::installed();
    s.performanceResult = "a";
  });
  EXPECT_FALSE(e.ui.shownSheet());
  EXPECT_EQ(e.shownWindow, 0);
  e.ui.exitCouchMode();
  // No controller first and then one: the order that counts as a new connection elsewhere in these
  // tests.
  e.events.controllerChanged(std::nullopt);
  e.events.controllerChanged("Pad");
  EXPECT_FALSE(e.ui.couchMode());
}

// Two games run, so the first one ending changes nothing. Only the step from one running game to
// none brings the window forward, and just once.
TEST(WindowSheetsTest, TheWindowComesForwardWhenTheLastGameEndsInCouchMode) {
  Events e;
  e.publish([](ViewState& s) {
    s.games = {game("a", GameState::playing(Date{})), game("b", GameState::playing(Date{}))};
  });
  e.ui.enterCouchMode();
  e.publish([](ViewState& s) { s.games.edit()[0].state = GameState::installed(); });
  EXPECT_EQ(e.shownWindow, 0);
  e.publish([](ViewState& s) { s.games.edit()[1].state = GameState::installed(); });
  EXPECT_EQ(e.shownWindow, 1);
}

// A game link leads back to the home route but leaves couch mode alone, and an open palette is
// closed again for as long as onboarding lasts.
TEST(WindowSheetsTest, GameLinksAndThePaletteDuringOnboarding) {
  Events e;
  e.ui.showAllGames();
  e.events.gameLinkOpened();
  EXPECT_EQ(e.ui.route(), LibraryUIState::Route::home);
  e.ui.enterCouchMode();
  e.events.gameLinkOpened();
  EXPECT_TRUE(e.ui.couchMode());
  e.ui.exitCouchMode();

  e.publish([](ViewState& s) { s.onboarding = OnboardingState::sources; });
  e.ui.openPalette();
  // The observer above forwards changes of the shown sheet only, so the palette's change is
  // reported by hand.
  e.events.paletteOpenChanged();
  EXPECT_FALSE(e.ui.paletteOpen());
  e.publish([](ViewState& s) { s.onboarding = OnboardingState::done; });
  e.ui.openPalette();
  e.events.paletteOpenChanged();
  EXPECT_TRUE(e.ui.paletteOpen());
}

// Primary and menu enter; back and moves do not, and neither does primary when a sheet or
// onboarding covers the library. Each case gets a fresh Events, so couch mode never carries over.
TEST(WindowSheetsTest, ControllerButtonsEnterCouchModeOnlyOnTheBareLibrary) {
  struct Case {
    const char* name;
    CouchInput input;
    bool sheet, onboarding;
    bool enters;
  };
  const Case cases[] = {
      {"primary", CouchInput::primary(), false, false, true},
      {"menu", CouchInput::menu(), false, false, true},
      {"back", CouchInput::back(), false, false, false},
      {"a move", CouchInput::move(CouchDirection::up), false, false, false},
      {"under a sheet", CouchInput::primary(), true, false, false},
      {"during onboarding", CouchInput::primary(), false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Events e;
    if (c.sheet) e.ui.show(Sheet{Sheet::Vote{}});
    if (c.onboarding) e.publish([](ViewState& s) { s.onboarding = OnboardingState::welcome; });
    e.events.controllerInput(c.input);
    EXPECT_EQ(e.ui.couchMode(), c.enters);
  }
}

// The first case allows everything, and each other case changes one condition only, so a failure
// points at the rule that broke.
TEST(WindowSheetsTest, AConnectionEntersCouchModeOnceWhenEverythingAllows) {
  struct Case {
    const char* name;
    bool preference, active, running, testing;
    bool enters;
  };
  const Case cases[] = {
      {"all allow", true, true, false, false, true},
      {"preference off", false, true, false, false, false},
      {"in the background", true, false, false, false, false},
      {"a game runs", true, true, true, false, false},
      {"a controller test runs", true, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Events e;
    e.couchOnController = c.preference;
    e.appActive = c.active;
    e.testing = c.testing;
    if (c.running)
      e.publish([](ViewState& s) { s.games = {game("a", GameState::playing(Date{}))}; });
    // Reports that there is no controller, so the "Pad" that follows is a change and not the first
    // thing ever seen.
    e.events.controllerChanged(std::nullopt);
    e.events.controllerChanged("Pad");
    EXPECT_EQ(e.ui.couchMode(), c.enters);
  }
}

// A connection made in the background is remembered and used when the app comes forward. Using it
// spends it, so the second activation does nothing.
TEST(WindowSheetsTest, AConnectionInTheBackgroundEntersWhenTheAppComesForward) {
  Events e;
  e.appActive = false;
  e.events.controllerChanged(std::nullopt);
  e.events.controllerChanged("Pad");
  EXPECT_FALSE(e.ui.couchMode());
  e.appActive = true;
  e.events.appBecameActive();
  EXPECT_TRUE(e.ui.couchMode());
  // Entering disarmed it: leaving and coming forward again stays on the library.
  e.ui.exitCouchMode();
  e.events.appBecameActive();
  EXPECT_FALSE(e.ui.couchMode());
}

// A controller already there at the first report was not just plugged in, so it neither enters
// couch mode nor arms a later entry.
TEST(WindowSheetsTest, TheFirstControllerSeenIsNoConnection) {
  Events e;
  e.events.controllerChanged("Pad");
  EXPECT_FALSE(e.ui.autoEnter().armed);
  EXPECT_FALSE(e.ui.couchMode());
}

// The third row repeats the id "a" under the title "Other". The first title stays, and the map
// holds two entries for the three rows.
TEST(WindowSheetsTest, PaletteSheetTitlesKeepTheFirstOfAnIdListedTwice) {
  ViewState state;
  state.games = {game("a"), game("b"), game("a")};
  state.games.edit()[2].title = "Other";
  const auto titles = weekTitles(state);
  EXPECT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles.at("a"), "Game a");
}

// Each way of closing has to dismiss exactly once. Key 0 stands for no key and takes the path
// through the Done button.
TEST(WindowSheetsTest, TheWeekSheetIsAsWideAsItsPanelAndClosesByDoneReturnAndEscape) {
  testing::qtApp();
  for (const int key : {0, int(Qt::Key_Return), int(Qt::Key_Escape)}) {
    SCOPED_TRACE(key);
    Events e;
    QWidget window;
    window.resize(800, 600);
    LibraryContext library{nullptr, nullptr, &e.ui};
    int dismissed = 0;
    SheetContext context{library, e.state, [&] { ++dismissed; }, [](bool) {}};
    QWidget* made = makePaletteSheet(PaletteSheet{PaletteSheet::Week{}}, context, &window);
    auto* sheet = dynamic_cast<WeekSheet*>(made);
    ASSERT_NE(sheet, nullptr);
    window.show();
    sheet->adjustSize();
    EXPECT_EQ(sheet->width(), 340);
    ASSERT_NE(sheet->doneButton(), nullptr);
    if (key == 0) {
      static_cast<QAbstractButton*>(sheet->doneButton())->click();
    } else {
      QApplication::setActiveWindow(&window);
      sheet->setFocus();
      // Qt sends ShortcutOverride ahead of the key press itself. Both are sent here, so a sheet
      // that acted on each of them would dismiss twice and fail the count.
      QKeyEvent press(QEvent::ShortcutOverride, key, Qt::NoModifier);
      QCoreApplication::sendEvent(sheet, &press);
      QKeyEvent real(QEvent::KeyPress, key, Qt::NoModifier);
      QCoreApplication::sendEvent(sheet, &real);
    }
    EXPECT_EQ(dismissed, 1);
  }
}

// With no views given in the context, the factory still returns a widget, a placeholder whose
// detail is the sheet's id. The ids carry their value unchanged, even the negative -3, and a
// backup for no particular game reads "saves:all".
TEST(WindowSheetsTest, PaletteSheetsWithoutTheirViewsNameThemselves) {
  testing::qtApp();
  Events e;
  LibraryContext library{nullptr, nullptr, &e.ui};
  SheetContext context{library, e.state, [] {}, [](bool) {}};
  QWidget parent;
  const std::pair<PaletteSheet, std::string> cases[] = {
      {PaletteSheet{PaletteSheet::ControllerTest{-3}}, "controller:-3"},
      {PaletteSheet{PaletteSheet::SaveBackup{}}, "saves:all"},
      {PaletteSheet{PaletteSheet::Screenshots{"Tomb", {}}}, "screenshots:Tomb"},
  };
  for (const auto& [sheet, id] : cases) {
    QWidget* made = makePaletteSheet(sheet, context, &parent);
    auto* label = testing::childView<PlaceholderView>(*made);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->detail(), id);
  }
}

// A sheet whose rows come in after it opened, as a capture read or a look for saves brings
// them: the host places it again at its height for its width, every row inside it, centred,
// and as tall as the window lets it at most.
TEST(WindowSheetsTest, AHostedSheetGrowsWithRowsThatArriveAfterItOpened) {
  testing::qtApp();
  // The taller field marks the case whose rows exceed what the window can hold, where the sheet
  // stops growing and its content scrolls.
  struct Case {
    const char* name;
    int rows;
    bool taller;
  };
  for (const Case& c : {Case{"a few rows", 6, false}, Case{"more than the window holds", 60, true}}) {
    SCOPED_TRACE(c.name);
    Events e;
    QWidget window;
    window.resize(900, 700);
    LibraryContext library{nullptr, nullptr, &e.ui};
    SheetHost host(library, &window);
    host.setGeometry(window.rect());
    QVBoxLayout* column = nullptr;
    QWidget* body = nullptr;
    // Stands in for the real sheets: a heading over a scroll area with one row. The layout and
    // body are handed out through the captured variables, so the test can add rows once the sheet
    // is open.
    host.setFactory([&](const Sheet&, SheetContext&, QWidget* parent) -> QWidget* {
      auto* sheet = new QWidget(parent);
      sheet->setFixedWidth(480);
      auto* outer = new QVBoxLayout(sheet);
      outer->addWidget(new TextBlock("Back Up Every Game’s Saves?", {}, sheet));
      body = new QWidget;
      column = new QVBoxLayout(body);
      column->addWidget(new TextBlock("Looking for saves…", {}, body));
      outer->addWidget(new SheetScroll(body, sheet));
      return sheet;
    });
    window.show();
    host.present(Sheet{Sheet::Vote{}}, e.state);
    QCoreApplication::processEvents();
    QWidget* sheet = host.content();
    ASSERT_NE(sheet, nullptr);
    // Measured with the single first row in place, as the height the sheet must outgrow.
    const int opened = sheet->height();
    std::vector<TextBlock*> rows;
    for (int i = 0; i < c.rows; ++i) {
      rows.push_back(new TextBlock("Row " + std::to_string(i + 1) +
                                       ": a sentence long enough to wrap in a sheet this wide, "
                                       "so its height follows the width it gets.",
                                   {}, body));
      column->addWidget(rows.back());
    }
    // Layout changes travel as posted events, and handling one can post the next, from row to body
    // to sheet to host. Several rounds let the chain finish.
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
    EXPECT_GT(sheet->height(), opened);
    // With 60 rows the height stops at 48 below the host's, 700 - 48 = 652. With 6 rows it is
    // exactly what the sheet needs at its fixed width of 480.
    EXPECT_EQ(sheet->height(),
              c.taller ? host.height() - 48 : sheet->heightForWidth(sheet->width()));
    // Centres are whole pixels, so an odd difference in height can put them one apart.
    EXPECT_NEAR(sheet->geometry().center().y(), host.rect().center().y(), 1);
    if (!c.taller) {
      // Checked for the short case only, since in the tall one rows outside the scrolled part are
      // meant to lie beyond the sheet. Each row sits several widgets deep, so its place is mapped
      // to the sheet first.
      for (TextBlock* row : rows) {
        EXPECT_TRUE(sheet->rect().contains(QRect(row->mapTo(sheet, QPoint()), row->size())))
            << row->text();
      }
    }
  }
}

}  // namespace
}  // namespace ombrel
