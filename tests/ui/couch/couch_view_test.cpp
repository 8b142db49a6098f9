// Couch mode's widget offscreen: keys, clicks, the covers on screen and pictures of it.
#include "ui/couch/couch_view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include "model/ports/ui_preferences.h"
#include "support/qt/linux_words.h"
#include "support/qt/qt_testing.h"
#include "base/brand.h"
#include "ui/game/game_page_copy.h"
#include "ui/game/game_title.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/status_tag.h"
#include "model/issue_texts.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_clock.h"
#include "ui/kit/tokens.h"
#include "ui/library/cover_badge.h"
#include "ui/library/cover_tile.h"
#include "ui/library/library_ui_state.h"

namespace ombrel {
namespace {

// Drives the couch-mode widget with keys, clicks, tooltips and screen-reader presses, then checks
// what it changed and what it painted. The fixture owns one view state and one UI state; the view
// reads both through its inputs while the recording model writes selections into the same view
// state, so results are read there or in the model's logs. Row rectangles, cover rectangles and
// accessible items come from painting, so a test repaints after a change before it reads them.
// Animations follow the installed motion clock, which tests advance by hand.
class StillModel final : public CouchModel {
 public:
  ViewState* state = nullptr;
  std::vector<std::string> performed;
  bool demo() const override { return false; }
  void select(const std::string& id) override { state->selectedID = id; }
  void perform(const PrimaryAction&, const std::string& id) override { performed.push_back(id); }
  void resolveIssue(const std::string& id) override { resolved.push_back(id); }
  std::vector<std::string> resolved;
  void answerRun(const std::string&, RunVerdict) override {}
  void dismissRun(const std::string&) override {}
  void stopWork(const std::string&) override {}
  void quit() override {}
  bool anythingRunning() const override { return false; }
  bool canReport(const std::string&) const override { return false; }
  std::optional<std::string> quitReason(const ViewState&) const override { return std::nullopt; }
  bool canStop(const GameItem&, const ViewState&) const override { return false; }
  void setGameSetting(GameSettingKey key, const GameSettingValue&, const std::string& id) override {
    stored.push_back(std::string(rawValue(key)) + " " + id);
  }
  std::vector<std::string> stored;
};

// Three rows for every game: a toggle, a choice and a read-only toggle.
class ThreeRows final : public CouchSettingsSource {
 public:
  // The id is ignored, so any game gets the same three rows and the tests can address them by
  // index.
  std::vector<CouchSettings::Row> rows(const std::string&) const override {
    // The title is the key's raw name, which lets a row be recognised without the real copy. The
    // kind is derived from the key rather than passed in, so the two cannot disagree.
    auto row = [](GameSettingKey key, std::string value, bool readOnly) {
      CouchSettings::Row made;
      made.key = key;
      made.title = std::string(rawValue(key));
      made.explanation = "What " + made.title + " does, in a sentence long enough to wrap.";
      made.value = std::move(value);
      made.kind = CouchSettings::kindOf(key);
      made.readOnly = readOnly;
      return made;
    };
    // The order is part of the tests: index 0 is focused first, index 1 is the choice that gets
    // clicked and adjusted, and index 2 is the read-only row that must refuse the focus.
    return {row(GameSettingKey::gameMode, "On", false),
            row(GameSettingKey::frameRateLimit, "60 fps", false),
            row(GameSettingKey::lowLatency, "Off", true)};
  }
  bool running(const std::string&) const override { return true; }
  // Answers with the same key and the integer 30 whatever the direction, so an accepted press or
  // adjustment has a change to store and the test can count the stored entries.
  std::optional<CouchSettings::Change> change(const std::string&, const CouchSettings::Row& row,
                                              int) const override {
    return CouchSettings::Change{row.key, GameSettingValue::integer(30)};
  }
};

// Drops the callback it is given, so no preview can fire in the middle of a test however long the
// test runs.
class NoPreview final : public PreviewTimer {
 public:
  void start(std::chrono::milliseconds, std::function<void()>) override {}
  void cancel() override {}
};

// What a screen reader finds of what the view painted, in its order.
struct Painted {
  QAccessible::Role role;
  std::string name;
  std::string description;
  std::string value;
  bool selected;
  // Not owned here. It belongs to Qt's accessibility layer and must not be used after the view is
  // gone; tests press the item through its action interface.
  QAccessibleInterface* face;
};

// Walks the view's accessible children and keeps those that were painted. The result is empty when
// the view has no accessible interface, so callers assert on an expected item rather than trust a
// loop over nothing.
std::vector<Painted> painted(CouchView& view) {
  std::vector<Painted> found;
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&view);
  if (!face) return found;
  for (int i = 0; i < face->childCount(); ++i) {
    QAccessibleInterface* child = face->child(i);
    // A child with a QObject behind it is a real widget, such as the exit button; painted items
    // have none.
    if (!child || child->object()) continue;
    // Parent and index must lead back to the same place, or a screen reader could enter an item
    // and be unable to step to its neighbours.
    EXPECT_EQ(child->parent(), face);
    EXPECT_EQ(face->indexOfChild(child), i);
    found.push_back({child->role(), child->text(QAccessible::Name).toStdString(),
                     child->text(QAccessible::Description).toStdString(),
                     child->text(QAccessible::Value).toStdString(), bool(child->state().selected),
                     child});
  }
  return found;
}

// Finds the first item whose name matches exactly, or null. The pointer leads into the given
// vector, so it dangles once that vector is reassigned: look the name up again after each new call
// of painted().
const Painted* named(const std::vector<Painted>& items, const std::string& name) {
  for (const Painted& item : items)
    if (item.name == name) return &item;
  return nullptr;
}

// GoogleTest builds a fresh fixture for each test, so changes to the games, the selection or the
// recorded calls do not reach the next test. The motion clock is not a member and is shared.
// Inside one test the members persist, which is why the tests that loop over cases reset them by
// hand.
class CouchViewTest : public ::testing::Test {
 protected:
  CouchViewTest() {
    // Comes before any call of make(), because Qt requires its application object to exist before
    // a widget is constructed.
    testing::qtApp();
    std::vector<GameItem> rows;
    // Thirty games are more than the grid shows at once, which the scrolling and on-screen checks
    // rely on. The grid is five across at the test's size, so Down adds five to the index: g1
    // leads to g6.
    for (int i = 0; i < 30; ++i) {
      GameItem item;
      item.id = "g" + std::to_string(i);
      item.title = "Lantern Chronicle " + std::to_string(i);
      item.inLibrary = true;
      item.state = GameState::installed();
      item.primary = PrimaryAction::play();
      item.playtime = 1000 - i;  // keeps the shelf order by index
      // Falls with the index as the playtime does, 100 seconds a step: g0 is the most recent and
      // g29 lies 2,900 seconds before it. Both orders agree on the same shelf.
      item.lastPlayed = Date::fromUnixSeconds(1'700'000'000 - i * 100);
      rows.push_back(item);
    }
    state.games = rows;
    state.selectedID = "g0";
    // The model writes selections through this pointer without a null check, so it has to be set
    // before a key or click reaches the view.
    model->state = &state;
    // Starts inside couch mode, so the tests of the ways out can see the flag turn false.
    ui.enterCouchMode();
  }

  // Builds and shows a view over the fixture's members. The caller owns the result and must
  // destroy it before the fixture, since the callbacks capture the fixture. Displays and settings
  // are handed over here, so a test sets them before the call; games, selection and panels can
  // change afterwards.
  CouchView* make() {
    CouchView::Inputs inputs;
    inputs.ui = &ui;
    inputs.model = model;
    // The written return type matters: without it the lambda would return a copy of the state
    // instead of a reference to the fixture's own.
    inputs.state = [this]() -> const ViewState& { return state; };
    inputs.pad = GamepadInfo{"Pad", {{std::nullopt, "A"}, {std::nullopt, "B"}, {std::nullopt, "Y"},
                                     {std::nullopt, "Menu"}}};
    // One connected pad. With it listed, the TV card paints the Test… button whose tip the display
    // test reads.
    inputs.pads = std::vector<ControllerInfo>{
        {1, "Arcade Pad", ControllerKind::xbox, 1,
         ControllerBattery::make(0.1, ControllerBattery::Charge::discharging), true}};
    inputs.displays = displays;
    inputs.openDisplays = [this] { ++displaysOpened; };
    inputs.openHelp = [this](const std::string& topic) { helpOpened.push_back(topic); };
    // Knows one topic and gives nothing for others. The title returned here is what the TV card
    // puts in its help line: "Read Playing on a TV in Help."
    inputs.helpTitle = [](const std::string& topic) -> std::optional<std::string> {
      if (topic == "stream-your-game") return "Playing on a TV";
      return std::nullopt;
    };
    inputs.fullScreen = false;
    inputs.monitor = std::make_shared<GamepadMonitor>(nullptr, nullptr);
    inputs.settings = settings;
    auto* view = new CouchView(std::move(inputs));
    // A fixed size keeps the five columns, the number of visible rows and the saved pictures the
    // same from run to run.
    view->resize(1512, 982);
    view->show();
    // Delivers the pending show and resize events, so the view is laid out before a test sends it
    // input.
    QApplication::processEvents();
    return view;
  }

  // Shared by three parties: the test edits it, the model writes the selection into it, and the
  // view reads it through a callback. It must outlive the view; the tests manage that by holding
  // the view in a local.
  ViewState state;
  std::vector<TVDisplay> displays;
  int displaysOpened = 0;
  std::vector<std::string> helpOpened;
  // Null unless a test sets it before make(); the settings panel test does so to get its three
  // known rows.
  std::shared_ptr<const CouchSettingsSource> settings;
  std::shared_ptr<StillModel> model = std::make_shared<StillModel>();
  LibraryUIState ui{LibraryUIState::Inputs{.route = LibraryUIState::Route::home,
                                           .preferences = std::make_shared<UIPreferencesStandIn>(),
                                           .paletteOpen = false,
                                           .allGames = nullptr,
                                           .userPreferences = nullptr,
                                           .demo = nullptr,
                                           .previewTimer = std::make_unique<NoPreview>()}};
};

// Follows one selection through the grid: Right takes g0 to g1, Down to g6, a pressed Right to g7
// and its repeat to g8. Return then plays g8, and a repeated Return must leave that single entry
// in the log.
TEST_F(CouchViewTest, ArrowsMoveHeldKeysRepeatOnlyMovesAndOtherKeysPassOn) {
  std::unique_ptr<CouchView> view(make());
  QTest::keyClick(view.get(), Qt::Key_Right);
  EXPECT_EQ(state.selectedID, "g1");
  QTest::keyClick(view.get(), Qt::Key_Down);
  EXPECT_EQ(state.selectedID, "g6");
  // An arrow's repeat moves again; Return's repeat does not act again.
  QTest::keyPress(view.get(), Qt::Key_Right, Qt::NoModifier, -1);
  // The last argument marks the event as an auto-repeat, as a key held down produces. It is built
  // by hand because QTest's key helpers send ordinary presses.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(view.get(), &repeat);
  EXPECT_EQ(state.selectedID, "g8");
  QTest::keyClick(view.get(), Qt::Key_Return);
  QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(view.get(), &held);
  EXPECT_EQ(model->performed, std::vector<std::string>{"g8"});
  // A key event starts out accepted, so finding it unaccepted shows that the view ignored it, and
  // Qt can offer the key to a parent.
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, "k");
  QApplication::sendEvent(view.get(), &letter);
  EXPECT_FALSE(letter.isAccepted());
  // Escape opens the menu, as Back does.
  QTest::keyClick(view.get(), Qt::Key_Escape);
  ASSERT_TRUE(ui.couchPanel());
  EXPECT_EQ(*ui.couchPanel(), (CouchPanel{CouchPanel::Menu{0}}));
  EXPECT_EQ(view->rowRects().size(), 0u);  // drawn on the next paint
  // Paints at once, unlike update(), so the menu's four rows have rectangles when the next line
  // reads them.
  view->repaint();
  EXPECT_EQ(view->rowRects().size(), 4u);
  EXPECT_TRUE(testing::savePicture(*view, "couch-view-menu"));
}

// Moves the focus to a row that starts below the fold, checks that the scrolled cover lies clear
// of both bands, then uses covers as click targets.
TEST_F(CouchViewTest, TheFocusedCoverIsScrolledIntoViewAndClicksChoose) {
  std::unique_ptr<CouchView> view(make());
  EXPECT_TRUE(testing::savePicture(*view, "couch-view-grid"));
  // Four rows down at five covers a row: 0 + 4 × 5 = g20.
  for (int i = 0; i < 4; ++i) QTest::keyClick(view.get(), Qt::Key_Down);
  EXPECT_EQ(state.selectedID, "g20");
  // The grid scrolls on the motion clock.
  MotionClock::installed().advance(std::chrono::milliseconds(400));
  view->repaint();
  QRectF cover = view->coverRect("g20");
  // An empty rectangle means the cover was not laid out on screen, and the bounds below would then
  // compare meaningless numbers.
  ASSERT_FALSE(cover.isEmpty());
  CouchGeometry g = view->geometryNow();
  // The cover must start below the header and the details band, with one pixel allowed for
  // rounding, and end above the bottom band.
  EXPECT_GE(cover.top(), CouchGeometry::topBand + g.details - 1);
  EXPECT_LE(cover.bottom(), g.height - CouchGeometry::bottomBand);
  // A click on another cover selects it; on the focused one it plays.
  QRectF other = view->coverRect("g21");
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, other.center().toPoint());
  EXPECT_EQ(state.selectedID, "g21");
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, other.center().toPoint());
  EXPECT_EQ(model->performed, std::vector<std::string>{"g21"});
  // The exit button is a real child widget, so the click is sent to it directly rather than to a
  // point in the view.
  QTest::mouseClick(view->exitButton(), Qt::LeftButton);
  EXPECT_FALSE(ui.couchMode());
}

// Covers two cases where a key must not get lost: Tab may not carry the focus to another widget,
// and with no game to play Return has to lead out of couch mode.
TEST_F(CouchViewTest, TheKeyCatcherKeepsTheFocusAndAnEmptyLibraryShowsItsWayOut) {
  std::unique_ptr<CouchView> view(make());
  view->setFocus();
  QTest::keyClick(view.get(), Qt::Key_Tab);
  // An offscreen window may never become active, and then no widget has the focus. Either outcome
  // shows that Tab did not hand it to something else.
  EXPECT_TRUE(view->hasFocus() || !QApplication::focusWidget());
  std::vector<GameItem> rows = state.games.rows();
  // The games stay in the state but none belongs to the library, so the shelf is empty without the
  // list of games being empty.
  for (GameItem& row : rows) row.inLibrary = false;
  state.games = rows;
  view->update();
  EXPECT_TRUE(testing::savePicture(*view, "couch-view-empty"));
  QTest::keyClick(view.get(), Qt::Key_Return);
  EXPECT_FALSE(ui.couchMode());
}

TEST_F(CouchViewTest, TheSettingsPanelsRowsAreClickedAsThePadPressesThem) {
  // Set before make(), which passes the source to the view when it is constructed.
  settings = std::make_shared<ThreeRows>();
  std::unique_ptr<CouchView> view(make());
  // Opens the panel through the shared UI state, without the keys that lead to it, with the first
  // row focused.
  ui.setCouchPanel(CouchPanel::settings("g0", 0));
  view->repaint();
  ASSERT_EQ(view->rowRects().size(), 3u);
  // The focused row holds its explanation.
  EXPECT_GT(view->rowRects()[0].height(), view->rowRects()[1].height());
  EXPECT_TRUE(testing::savePicture(*view, "couch-view-settings"));
  // The first click focuses a row, the second presses it; the read-only row takes none.
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                    view->rowRects()[1].center().toPoint());
  EXPECT_EQ(*ui.couchPanel(), CouchPanel::settings("g0", 1));
  EXPECT_TRUE(model->stored.empty());
  // The explanation moves with the focus and changes the row heights, so the rectangles must be
  // computed again before the second click aims at one.
  view->repaint();
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                    view->rowRects()[1].center().toPoint());
  // The entry is the key and the game id joined by a space. The value is not recorded, so this
  // proves which setting was stored and for which game, not what was stored.
  EXPECT_EQ(model->stored, std::vector<std::string>{"frameRateLimit g0"});
  view->repaint();
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                    view->rowRects()[2].center().toPoint());
  // The focus is still on row 1: a click on the read-only row neither moves it nor stores
  // anything.
  EXPECT_EQ(*ui.couchPanel(), CouchPanel::settings("g0", 1));
  // Right adjusts the focused choice row; Escape closes the panel.
  QTest::keyClick(view.get(), Qt::Key_Right);
  // The second entry comes from the Right key, since the click on the read-only row between them
  // added none.
  EXPECT_EQ(model->stored.size(), 2u);
  QTest::keyClick(view.get(), Qt::Key_Escape);
  EXPECT_FALSE(ui.couchPanel());
}

// Opens the TV card once with the built-in display alone and once with a TV beside it, and checks
// the painted buttons by name, by tooltip, by click and by a screen reader's press. The display
// settings button depends on the number of displays; the help line must appear and work in both
// cases.
TEST_F(CouchViewTest, ThePlayOnTVCardOpensTheDisplaySettingsWithTwoDisplaysAndTheHelpAlways) {
  const TVDisplay builtIn{1, "Built-in", true, true, std::nullopt, 1512, 982, 60};
  const TVDisplay tv{2, "Living Room TV", false, false, std::nullopt, 1920, 1080, 60};
  const std::string helpLine = "Streaming or sharing your game? Read Playing on a TV in Help.";
  const std::string settingsTip =
      "Opens your desktop’s display settings, where you arrange, mirror and choose the main display.";
  const std::string testTip = "Opens Test your controller. Close it with the mouse or the keyboard.";
  struct Case {
    std::vector<TVDisplay> displays;
    bool several;
    // The built-in display's row as a screen reader reads it: its badges only beside a TV.
    std::string builtInRow;
  };
  for (const Case& c : {Case{{builtIn}, false, "Built-in"},
                        Case{{builtIn, tv}, true, "Built-in, Games open here"}}) {
    // Both cases share the fixture, so the displays are replaced and the earlier counts cleared
    // before the new view is made.
    displays = c.displays;
    displaysOpened = 0;
    helpOpened.clear();
    std::unique_ptr<CouchView> view(make());
    ui.setCouchPanel(CouchPanel{CouchPanel::TV{0}});
    view->repaint();
    SCOPED_TRACE(c.displays.size());
    // An empty rectangle stands for a button that was not painted.
    EXPECT_EQ(!view->displaysSettingsRect().isEmpty(), c.several);
    const QRectF help = view->streamingHelpRect();
    ASSERT_FALSE(help.isEmpty());
    // The help line sits under the last TV row, inside the view.
    ASSERT_FALSE(view->rowRects().empty());
    // The index comes from the controller because the row rectangles go on past the TV rows: the
    // last of them is the Test… button, so back() would measure against the wrong one.
    EXPECT_GE(help.top(), view->rowRects()[view->controller().tvRows().size() - 1].bottom());
    EXPECT_LE(help.bottom(), view->height());

    const std::vector<Painted> items = painted(*view);
    ASSERT_NE(named(items, "Play on TV"), nullptr);
    EXPECT_EQ(named(items, "Play on TV")->role, QAccessible::Heading);
    ASSERT_NE(named(items, c.builtInRow), nullptr);
    EXPECT_EQ(named(items, c.builtInRow)->description, "Looks like 1512 × 982, 60 Hz");
    EXPECT_EQ(named(items, "Built-in, Games open here") != nullptr, c.several);
    // The help line names the topic it opens by that topic's title.
    const Painted* line = named(items, helpLine);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->role, QAccessible::Button);
    // The card was opened on row 0, so the help line is painted but does not hold the focus.
    EXPECT_FALSE(line->selected);
    const Painted* test = named(items, "Test…");
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->description, testTip);
    // Null in the single-display case, and therefore dereferenced only under the check for several
    // displays below.
    const Painted* settingsButton = named(items, "Displays Settings…");
    EXPECT_EQ(settingsButton != nullptr, c.several);

    // The painted buttons show their tips under the pointer.
    QHelpEvent tip(QEvent::ToolTip, view->rowRects().back().center().toPoint(),
                   view->mapToGlobal(view->rowRects().back().center().toPoint()));
    QApplication::sendEvent(view.get(), &tip);
    EXPECT_EQ(QToolTip::text().toStdString(), testTip);
    if (c.several) {
      EXPECT_EQ(settingsButton->description, settingsTip);
      const QPoint on = view->displaysSettingsRect().center().toPoint();
      QHelpEvent over(QEvent::ToolTip, on, view->mapToGlobal(on));
      QApplication::sendEvent(view.get(), &over);
      EXPECT_EQ(QToolTip::text().toStdString(), settingsTip);
      // The card's arrival played out, so the picture shows it.
      MotionClock::installed().advance(std::chrono::milliseconds(400));
      EXPECT_TRUE(testing::savePicture(*view, "couch-view-tv-two-displays"));
      QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                        view->displaysSettingsRect().center().toPoint());
      EXPECT_EQ(displaysOpened, 1);
      // A screen reader's press does what the click does.
      settingsButton->face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      EXPECT_EQ(displaysOpened, 2);
    }
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, help.center().toPoint());
    EXPECT_EQ(helpOpened, std::vector<std::string>{"stream-your-game"});
    // Neither click ran a TV row: the card stays open.
    EXPECT_TRUE(ui.couchPanel());
    // The UI state outlives this case's view, so the panel is closed by hand and the next case
    // starts without one.
    ui.setCouchPanel(std::nullopt);
  }
}

// Walks the card by keys alone: down to the help line, Return to open the help, up to Done, and
// Return to close the card.
TEST_F(CouchViewTest, TheTVCardsHelpLineIsTheLastRowTheArrowsReach) {
  displays = {TVDisplay{1, "Built-in", true, true, std::nullopt, 1512, 982, 60},
              TVDisplay{2, "Living Room TV", false, false, std::nullopt, 1920, 1080, 60}};
  std::unique_ptr<CouchView> view(make());
  ui.setCouchPanel(CouchPanel{CouchPanel::TV{0}});
  // Display and card rows take the indexes from 0 to size − 1, so the help line's index equals the
  // number of rows.
  const int helpRow = static_cast<int>(view->controller().tvRows().size());
  ASSERT_EQ(view->controller().tvHelpRow(), helpRow);
  // Down past the last display row, and past it again: the help line holds the focus.
  for (int i = 0; i <= helpRow; ++i) QTest::keyClick(view.get(), Qt::Key_Down);
  ASSERT_TRUE(ui.couchPanel());
  EXPECT_EQ(*ui.couchPanel(), (CouchPanel{CouchPanel::TV{helpRow}}));
  view->repaint();
  const std::vector<Painted> items = painted(*view);
  const Painted* line = named(items, "Streaming or sharing your game? Read Playing on a TV in Help.");
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->selected);
  MotionClock::installed().advance(std::chrono::milliseconds(400));
  EXPECT_TRUE(testing::savePicture(*view, "couch-view-tv-help-focused"));
  // Return opens the help on streaming and leaves the card where it was.
  QTest::keyClick(view.get(), Qt::Key_Return);
  EXPECT_EQ(helpOpened, std::vector<std::string>{"stream-your-game"});
  EXPECT_EQ(*ui.couchPanel(), (CouchPanel{CouchPanel::TV{helpRow}}));
  // Up goes back to Done.
  QTest::keyClick(view.get(), Qt::Key_Up);
  // One above the help line is the last ordinary row, Done, which Return uses to close the card.
  EXPECT_EQ(*ui.couchPanel(), (CouchPanel{CouchPanel::TV{helpRow - 1}}));
  QTest::keyClick(view.get(), Qt::Key_Return);
  EXPECT_FALSE(ui.couchPanel());
  // Still one entry: closing through Done did not open the help a second time.
  EXPECT_EQ(helpOpened.size(), 1u);
}

// Checks the grid as a screen reader meets it: role, name, status value and selected state for
// each painted cover, before and after the focus moves, and then that a press through
// accessibility has the same two steps as a click.
TEST_F(CouchViewTest, EachCoverOnScreenIsAButtonNamedByItsTitleAndTheFocusedOneIsSelected) {
  std::vector<GameItem> rows = state.games.rows();
  // A playing game gives g1 a status text different from g0's, so the test can tell a value read
  // per game from one shared by all.
  rows[1].state = GameState::playing(Date::fromUnixSeconds(1'700'000'000));
  state.games = rows;
  std::unique_ptr<CouchView> view(make());
  view->repaint();
  std::vector<Painted> items = painted(*view);
  ASSERT_FALSE(items.empty());
  for (const Painted& item : items) EXPECT_EQ(item.role, QAccessible::Button) << item.name;
  const Painted* first = named(items, "Lantern Chronicle 0");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->selected);
  EXPECT_EQ(first->value, CoverAccessibility::statusText(*state.game("g0")));
  const Painted* playing = named(items, "Lantern Chronicle 1");
  ASSERT_NE(playing, nullptr);
  EXPECT_FALSE(playing->selected);
  EXPECT_EQ(playing->value, CoverAccessibility::statusText(*state.game("g1")));
  EXPECT_NE(playing->value, first->value);
  // Only the covers on screen: the grid shows a few rows of the thirty.
  EXPECT_LT(items.size(), 30u);
  EXPECT_EQ(named(items, "Lantern Chronicle 29"), nullptr);

  // The focus moves: the selected state follows on the next frame.
  const std::string before = *state.selectedID;
  QTest::keyClick(view.get(), Qt::Key_Right);
  ASSERT_NE(*state.selectedID, before);
  view->repaint();
  items = painted(*view);
  const Painted* now = named(items, state.game(*state.selectedID)->title);
  ASSERT_NE(now, nullptr);
  EXPECT_TRUE(now->selected);
  EXPECT_FALSE(named(items, state.game(before)->title)->selected);
  // Exactly one item may be selected. This catches a stale selection left on a third cover, which
  // the two checks above would miss.
  EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const Painted& p) { return p.selected; }), 1);
  // A press chooses the cover as a click does: the first selects, the second plays.
  auto resting = std::find_if(items.begin(), items.end(), [](const Painted& p) { return !p.selected; });
  ASSERT_NE(resting, items.end());
  // The title is copied because the vector is refilled below, which leaves the iterator into it
  // invalid.
  const std::string title = resting->name;
  resting->face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(state.selectedID);
  EXPECT_EQ(state.game(*state.selectedID)->title, title);
  EXPECT_TRUE(model->performed.empty());
  view->repaint();
  // Found again after the repaint, so the second press goes to the item as it stands now, the
  // selected cover.
  items = painted(*view);
  named(items, title)->face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // One entry after two presses: the first press selected the cover and performed nothing.
  EXPECT_EQ(model->performed, std::vector<std::string>{*state.selectedID});
}

// The Linux word check reads what couch mode paints, through what a screen reader gets.
TEST_F(CouchViewTest, TheWordCheckReadsTheCoversAndTheTVCard) {
  std::unique_ptr<CouchView> view(make());
  ui.setCouchPanel(CouchPanel{CouchPanel::TV{0}});
  view->repaint();
  const std::vector<std::string> texts = testing::shownTexts(*view);
  // Compares whole texts, so a sentence that is cut short or joined to another does not count as
  // read.
  auto reads = [&](const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  EXPECT_TRUE(reads("Lantern Chronicle 0"));
  EXPECT_TRUE(reads(CoverAccessibility::statusText(*state.game("g0"))));
  EXPECT_TRUE(reads(TVCopy::intro()));
  // Accepts either form of the controller part: the sentence for no controller, or the button for
  // testing one.
  EXPECT_TRUE(reads(TVCopy::noController()) || reads("Test…"));
  EXPECT_TRUE(reads("Opens Test your controller. Close it with the mouse or the keyboard."));
  EXPECT_TRUE(reads("Streaming or sharing your game? Read Playing on a TV in Help."));
  // Runs over every text collected, not just those expected above, so an unsuitable word is caught
  // wherever it is painted; the message prints the text that holds it.
  for (const std::string& text : texts) EXPECT_FALSE(testing::otherDesktopWord(text)) << text;
}

// Puts three games into states with different tones and looks for each tone's colour in the
// rendered picture, since the status line's data alone would not show that it was drawn.
TEST_F(CouchViewTest, EveryToneOfTheCoverStatusLineShowsInItsColour) {
  // A playing game, one that needs attention, one downloading.
  std::vector<GameItem> rows = state.games.rows();
  rows[1].state = GameState::playing(Date::fromUnixSeconds(1'700'000'000));
  rows[2].state = GameState::needsAttention("issue-1");
  rows[3].state = GameState::downloading(0.4);
  state.games = rows;
  std::unique_ptr<CouchView> view(make());
  view->repaint();
  const QImage picture = view->grab().toImage();
  // How many pixels of the status strip under a cover are nearly the colour.
  auto inColour = [&](const std::string& id, BrandColor colour) {
    const QRectF cover = view->coverRect(id);
    const QColor want = qColor(colour);
    const double top = cover.bottom() + CouchGeometry::captionGap + 22;
    int count = 0;
    for (int y = static_cast<int>(top); y < static_cast<int>(top + 20); ++y) {
      for (int x = static_cast<int>(cover.left()); x < static_cast<int>(cover.right()); ++x) {
        const QColor got = picture.pixelColor(x, y);
        // Adds up the differences of the three channels. A pixel off by 9 in each scores 27 and
        // counts; one off by 10 in each scores 30 and does not. The margin lets slightly blended
        // text edges count.
        if (std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                std::abs(got.blue() - want.blue()) < 30)
          ++count;
      }
    }
    return count;
  };
  struct Case {
    std::string id;
    CoverStatus::Tone tone;
  };
  for (const Case& c : {Case{"g1", CoverStatus::Tone::playing}, Case{"g2", CoverStatus::Tone::attention},
                        Case{"g3", CoverStatus::Tone::quiet}}) {
    const std::optional<CoverStatus::Line> line = CoverStatus::line(*state.game(c.id), false);
    ASSERT_TRUE(line) << c.id;
    EXPECT_EQ(line->tone, c.tone) << c.id;
    // More than eight pixels are asked for, so a few stray pixels of a similar colour do not pass
    // for a line of text.
    EXPECT_GT(inColour(c.id, CoverStatus::color(c.tone, false)), 8) << c.id << " " << line->text;
  }
  // A resting installed game has no line: nothing is drawn under its title.
  EXPECT_FALSE(CoverStatus::line(*state.game("g4"), false));
  // The control for the checks above: the same strip under a cover without a line must hold no
  // pixel near the quiet colour.
  EXPECT_EQ(inColour("g4", CoverStatus::color(CoverStatus::Tone::quiet, false)), 0);
  EXPECT_TRUE(testing::savePicture(*view, "couch-view-status-lines"));
}

// Compares a painted corner with the colour worked out from the game's title, once on the focused
// cover and once on a veiled one.
TEST_F(CouchViewTest, AGameWithoutAPictureShowsTheLibrarysLabelCover) {
  std::unique_ptr<CouchView> view(make());
  view->repaint();
  const QImage picture = view->grab().toImage();
  // The focused cover carries no veil, so its corner shows the title's own poster colour.
  for (const std::string id : {"g0", "g3"}) {
    const GameItem* game = state.game(id);
    ASSERT_NE(game, nullptr);
    const QRectF cover = view->coverRect(id);
    ASSERT_FALSE(cover.isEmpty());
    // The poster's gradient starts at its top-left corner, above and before its title.
    const QColor top = picture.pixelColor(QPointF(cover.left() + 6, cover.top() + 6).toPoint());
    QColor expected = QColor::fromRgb(LabelCover::tint(LabelCover::paletteIndex(game->title)).topHex);
    if (id != "g0") {
      // Unfocused covers lie under the canvas-coloured veil.
      const QColor canvas = qColor(Brand::canvasColor);
      // Blends 58 parts of the cover with 42 of the canvas. A channel of 200 over a canvas of 20
      // gives 116 + 8.4, rounded to 124.
      auto mix = [](int a, int b) { return static_cast<int>(std::lround(a * 0.58 + b * 0.42)); };
      expected = QColor(mix(expected.red(), canvas.red()), mix(expected.green(), canvas.green()),
                        mix(expected.blue(), canvas.blue()));
    }
    // Twelve steps of tolerance per channel allow for the gradient having moved on a little at the
    // sampled point.
    EXPECT_NEAR(top.red(), expected.red(), 12) << id;
    EXPECT_NEAR(top.green(), expected.green(), 12) << id;
    EXPECT_NEAR(top.blue(), expected.blue(), 12) << id;
  }
  EXPECT_TRUE(testing::savePicture(*view, "couch-view-label-covers"));
}

// Runs the same moves twice, with motion and with Reduce Motion, and reads how far each animation
// has come as a fraction from 0 to 1. With motion the values must pass through the middle; without
// it they must read 1 on the first repaint. Both runs end settled.
TEST_F(CouchViewTest, AFocusMoveLiftsItsCoverAndCrossFadesTheDetailsAndAPanelArrivesStillUnderReduceMotion) {
  using std::chrono::milliseconds;
  // One clock serves the whole process and moves when a test advances it, so the steps below do
  // not depend on how fast the machine is.
  MotionClock& clock = MotionClock::installed();
  for (const bool still : {false, true}) {
    SCOPED_TRACE(still ? "Reduce Motion" : "motion");
    // The previous pass left the focus on g1, and the fixture's state is shared between the
    // passes.
    state.selectedID = "g0";
    std::unique_ptr<CouchView> view(make());
    Environment::Layer layer;
    layer.demoReduceMotion = still;
    // Applied to this view after make() and before any key, so the setting is in force when the
    // first movement starts.
    Environment::adjust(view.get(), layer);
    view->repaint();
    // What the first frame shows is already still.
    EXPECT_EQ(view->liftShown(), 1);
    EXPECT_EQ(view->detailsShown(), 1);
    // The resting width, taken while g0 has the focus. It serves as the baseline for both covers,
    // since unfocused covers are equally wide.
    const double width = view->coverRect("g1").width();

    QTest::keyClick(view.get(), Qt::Key_Right);
    view->repaint();
    if (still) {
      EXPECT_EQ(view->liftShown(), 1);
      EXPECT_EQ(view->detailsShown(), 1);
    } else {
      // Far enough for the animation to have left 0 and too early for it to reach 1.
      clock.advance(milliseconds(96));
      view->repaint();
      EXPECT_GT(view->liftShown(), 0);
      EXPECT_LT(view->liftShown(), 1);
      EXPECT_GT(view->detailsShown(), 0);
      EXPECT_LT(view->detailsShown(), 1);
      // On its way: the new cover grows, the one left shrinks back, both partly.
      EXPECT_GT(view->coverRect("g1").width(), width);
      EXPECT_LT(view->coverRect("g1").width(), width * CouchGeometry::focusScale - 0.01);
      // g0 is wider than at rest although it has lost the focus: it shrinks back gradually instead
      // of snapping.
      EXPECT_GT(view->coverRect("g0").width(), width);
      EXPECT_TRUE(testing::savePicture(*view, "couch-view-focus-moving"));
    }
    clock.advance(milliseconds(400));
    view->repaint();
    EXPECT_EQ(view->liftShown(), 1);
    EXPECT_EQ(view->detailsShown(), 1);
    // Reduce Motion lifts nothing; otherwise the focused cover ends at its full lift.
    EXPECT_NEAR(view->coverRect("g1").width(), still ? width : width * CouchGeometry::focusScale, 0.01);
    EXPECT_NEAR(view->coverRect("g0").width(), width, 0.01);

    // The menu's card arrives over a quarter second, or at once.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    view->repaint();
    if (still) {
      EXPECT_EQ(view->panelShown(), 1);
    } else {
      // Read before the clock moves, so the first frame must not show the finished card.
      EXPECT_LT(view->panelShown(), 1);
      clock.advance(milliseconds(96));
      view->repaint();
      EXPECT_GT(view->panelShown(), 0);
      EXPECT_LT(view->panelShown(), 1);
    }
    // Together with the 96 milliseconds above this makes 396, past the quarter second the card
    // takes.
    clock.advance(milliseconds(300));
    view->repaint();
    EXPECT_EQ(view->panelShown(), 1);
    // Closes the menu, since the UI state carries over and the second pass expects to open it
    // afresh.
    QTest::keyClick(view.get(), Qt::Key_Escape);
  }
}

// The band over the grid for the focused game: its status line as its cover's, its title art,
// its issue or note in 17 points at most two lines and 640 wide, and a pill named for its
// short action that the mouse presses as the pad does.
TEST_F(CouchViewTest, TheDetailsBandShowsTheGamesTitleArtLinesAndAPillTheMousePresses) {
  // Written without its full stop, because the issue's message appends the stop and a second
  // sentence. The band must show the text up to that first stop. It is long enough to need more
  // than two lines at 640 wide.
  const std::string longSentence =
      "The game's window never appeared although its processes ran for a while and then all of "
      "them ended without a word, which happens when a launcher waits for something that this "
      "computer does not have or when the engine cannot start the graphics the game asks for";
  // Names where a click on the pill should show up: in the performed games, in a notice, in the
  // resolved issues, or nowhere.
  enum class Press { plays, needsKeyboard, recovers, nothing };
  struct Case {
    std::string name;
    std::function<void(GameItem&)> change;
    // The expected lines in order, with their weights. An empty text stands for the game page's
    // own summary, which the loop looks up for that game.
    std::vector<std::pair<std::string, QFont::Weight>> lines;
    std::string pill;
    bool prominent;
    Press press;
  };
  const std::vector<Case> cases{
      {"ready", [](GameItem&) {}, {}, "Play", true, Press::plays},
      {"to install",
       [](GameItem& game) {
         game.state = GameState::notInstalled();
         game.primary = PrimaryAction::install();
       },
       {},
       "Install",
       false,
       Press::needsKeyboard},
      {"needs attention",
       [](GameItem& game) { game.state = GameState::needsAttention("issue-1"); },
       {{"The game didn't start", QFont::DemiBold}, {longSentence + ".", QFont::Normal}},
       *IssueTexts::recoveryTitle(Recovery::of(Recovery::Kind::tryAgain)),
       true,
       Press::recovers},
      {"added by the player",
       [](GameItem& game) { game.origin = Origin::added; },
       {{"", QFont::Normal}},
       "Play",
       true,
       Press::plays},
      {"disabled",
       [](GameItem& game) { game.primary = PrimaryAction::disabled("Copying…"); },
       {},
       "Copying…",
       false,
       Press::nothing},
  };
  // A copy of the unchanged games. Each case starts from it, so one case's edit to g0 cannot leak
  // into the next.
  const std::vector<GameItem> resting = state.games.rows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<GameItem> rows = resting;
    c.change(rows[0]);
    state.games = rows;
    // Present in the state for every case, though only the game needing attention refers to it.
    // The other cases thereby show that an issue is not displayed for a game it does not belong
    // to.
    Issue issue;
    issue.id = "issue-1";
    issue.title = "The game didn't start";
    issue.message = longSentence + ". Try again once it has closed.";
    issue.recovery = Recovery::of(Recovery::Kind::tryAgain);
    state.issues = {issue};
    state.selectedID = "g0";
    // The model is shared by all the cases, so its logs are emptied before each click is judged.
    model->performed.clear();
    model->resolved.clear();
    std::unique_ptr<CouchView> view(make());
    view->repaint();
    const GameItem& game = *state.game("g0");
    const CouchView::Details& details = view->details();
    EXPECT_EQ(details.gameID, "g0");

    // The cover's status line, else the support tag, at 15 medium.
    ASSERT_TRUE(details.status);
    // The expectation takes the same branch as the band: the cover's line and tone if the game has
    // one, otherwise the text of its support tag.
    if (const auto line = CoverStatus::line(game, false)) {
      EXPECT_EQ(details.status->text, line->text);
      EXPECT_EQ(details.status->colour, qColor(CoverStatus::color(line->tone, false)));
    } else {
      EXPECT_EQ(details.status->text, StatusTag::look(game.support).text);
    }
    EXPECT_EQ(details.status->font.pixelSize(), 15);
    EXPECT_EQ(details.status->font.weight(), QFont::Medium);

    // The title art is the game's GameTitle, at most 760 by 150, under the status line.
    ASSERT_NE(view->gameTitle(), nullptr);
    EXPECT_EQ(view->gameTitle()->gameID(), "g0");
    EXPECT_EQ(view->gameTitle()->setTitle().text.toStdString(), game.title);
    EXPECT_FALSE(details.title.isEmpty());
    EXPECT_LE(details.title.width(), 760);
    EXPECT_LE(details.title.height(), 150);
    // Sixteen pixels must separate the parts; the half pixel allows for rounding in the text
    // layout.
    EXPECT_GE(details.title.top(), details.status->rect.bottom() + 16 - 0.5);

    // The issue's headline and first sentence, or the note: 17 points, two lines at most.
    ASSERT_EQ(details.lines.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const CouchView::Details::Text& line = details.lines[i];
      const std::string expected =
          c.lines[i].first.empty() ? GamePageCopy::summary(game).value_or("") : c.lines[i].first;
      EXPECT_EQ(line.text, expected);
      EXPECT_EQ(line.font.pixelSize(), 17);
      EXPECT_EQ(line.font.weight(), c.lines[i].second);
      EXPECT_LE(line.rect.width(), 640);
      EXPECT_GE(line.lines, 1);
      EXPECT_LE(line.lines, 2);
      EXPECT_GE(line.rect.top(), details.title.bottom() + 16 - 0.5);
    }
    if (c.name == "needs attention") {
      // The text compared above is still the complete sentence. The limit shows in the number of
      // lines, not in a shortened string.
      EXPECT_EQ(details.lines[1].lines, 2) << "the long sentence is cut at two";
    }

    // The pill: the short title, bright only when it works here, pressed by the mouse.
    ASSERT_TRUE(details.pill);
    EXPECT_EQ(details.pill->title, c.pill);
    EXPECT_EQ(details.pill->prominent, c.prominent);
    EXPECT_EQ(details.pill->rect.height(), 52);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      details.pill->rect.center().toPoint());
    switch (c.press) {
      case Press::plays: EXPECT_EQ(model->performed, std::vector<std::string>{"g0"}); break;
      // Installing cannot be finished with a pad, so the press performs nothing and leaves a
      // notice on the controller that says why.
      case Press::needsKeyboard:
        EXPECT_TRUE(model->performed.empty());
        ASSERT_TRUE(view->controller().notice());
        EXPECT_NE(view->controller().notice()->find("needs a keyboard and mouse"), std::string::npos);
        break;
      // The log holds the issue's id, not the game's: the pill resolves the issue instead of
      // playing g0.
      case Press::recovers: EXPECT_EQ(model->resolved, std::vector<std::string>{"issue-1"}); break;
      case Press::nothing:
        EXPECT_TRUE(model->performed.empty());
        EXPECT_TRUE(model->resolved.empty());
        break;
    }
    // The pill lies over the grid's band, and a press on it must not count as choosing a cover.
    EXPECT_EQ(state.selectedID, "g0");
  }

  // A game whose action is none has no pill.
  std::vector<GameItem> rows = resting;
  rows[0].primary = PrimaryAction::none();
  state.games = rows;
  std::unique_ptr<CouchView> view(make());
  view->repaint();
  EXPECT_FALSE(view->details().pill);
}

// The empty library's pill leaves couch mode at a click.
TEST_F(CouchViewTest, TheEmptyLibrarysPillLeavesCouchModeAtAClick) {
  std::vector<GameItem> rows = state.games.rows();
  // Every game is taken out of the library before the view is made, so its first paint already
  // shows the empty band.
  for (GameItem& row : rows) row.inLibrary = false;
  state.games = rows;
  std::unique_ptr<CouchView> view(make());
  view->repaint();
  ASSERT_TRUE(view->details().pill);
  EXPECT_EQ(view->details().pill->title, "Exit Couch Mode");
  EXPECT_TRUE(view->details().pill->prominent);
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                    view->details().pill->rect.center().toPoint());
  EXPECT_FALSE(ui.couchMode());
}

// The empty library's band: the heading in the display face, its sentence in cream, the pill
// 32 above the band's foot, 16 between the parts and 12 more above the pill; the heading is
// read as a heading.
TEST_F(CouchViewTest, TheEmptyLibrarySaysSoInTheDisplayFace) {
  std::vector<GameItem> rows = state.games.rows();
  for (GameItem& row : rows) row.inLibrary = false;
  state.games = rows;
  std::unique_ptr<CouchView> view(make());
  view->repaint();
  const CouchView::Details& band = view->details();
  ASSERT_EQ(band.lines.size(), 2u);
  const CouchView::Details::Text& heading = band.lines[0];
  EXPECT_EQ(heading.text, "No games yet");
  EXPECT_EQ(heading.font.pixelSize(), 54);
  EXPECT_EQ(heading.font.weight(), QFont::Bold);
  EXPECT_EQ(heading.font.family(), qFont(Brand::displayFont).family());
  // Checked before the number below, because Qt stores letter spacing either as a percentage or as
  // pixels and −1.2 means pixels only with this type.
  EXPECT_EQ(heading.font.letterSpacingType(), QFont::AbsoluteSpacing);
  // Qt keeps the spacing in 64ths of a pixel.
  EXPECT_NEAR(heading.font.letterSpacing(), -1.2, 1.0 / 64);
  EXPECT_EQ(heading.colour, qColor(Brand::creamColor));
  const CouchView::Details::Text& sentence = band.lines[1];
  EXPECT_EQ(sentence.text, "Add games with a keyboard and mouse, then come back to Couch Mode.");
  EXPECT_EQ(sentence.font.pixelSize(), 17);
  EXPECT_EQ(sentence.colour, qColor(Brand::creamColor, 0.84));
  EXPECT_EQ(sentence.lines, 1);

  ASSERT_TRUE(band.pill);
  const CouchGeometry g = view->geometryNow();
  // Measured from the foot upwards, each part from the one below. With the foot at 400, the pill
  // ends at 368; if its top were at 316, the sentence would end 28 higher, at 288.
  EXPECT_DOUBLE_EQ(band.pill->rect.bottom(), CouchGeometry::topBand + g.details - Space::xl);
  EXPECT_DOUBLE_EQ(sentence.rect.bottom(), band.pill->rect.top() - Space::s - Space::m);
  EXPECT_DOUBLE_EQ(heading.rect.bottom(), sentence.rect.top() - Space::m);
  // Since the parts are stacked upwards, a band too short for them would push the heading into the
  // header; this check catches that.
  EXPECT_GT(heading.rect.top(), CouchGeometry::topBand);

  // Read from the view's own list rather than through painted(), because the kind tells a heading
  // from plain text directly. At least two are asked for, as further items may follow the text.
  const std::vector<CouchAccessibleItem>& read = view->accessibleItems();
  ASSERT_GE(read.size(), 2u);
  EXPECT_EQ(read[0].kind, CouchAccessibleItem::Kind::heading);
  EXPECT_EQ(read[0].name, "No games yet");
  EXPECT_EQ(read[1].kind, CouchAccessibleItem::Kind::text);
  EXPECT_EQ(read[1].name.toStdString(), sentence.text);
}

}  // namespace
}  // namespace ombrel
