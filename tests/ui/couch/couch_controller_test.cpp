/*
 * Drives the couch mode controller with no window, real clock or real model. The fixture owns one
 * ViewState that the controller reads and the recording model writes its selection into, so a move
 * through handle() shows up in the same state the next input starts from. Tests change that state
 * or the open panel, tell the controller with calls such as stateChanged() or panelChanged(), and
 * then check the model's logged calls, the panel and the notice. Time passes only when a test
 * moves it, which is how notices expire and the pause after a closed panel ends.
 */
#include "ui/couch/couch_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "model/ports/ui_preferences.h"
#include "ui/game/thanks_copy.h"
#include "ui/library/library_ui_state.h"

namespace ombrel {
namespace {

// Logs commands as text such as "select g0" or "dismiss g1", so a test can compare what was called
// and in which order. Queries are answered from the public fields or with a fixed value.
class RecordingModel final : public CouchModel {
 public:
  // Has to point at the fixture's state before the first select, which writes through it.
  ViewState* state = nullptr;
  bool isDemo = false;
  std::vector<std::string> calls;
  bool reportable = true;
  // Empty lets a quit go straight through; a text makes the controller ask first.
  std::optional<std::string> reason;

  bool demo() const override { return isDemo; }
  // Besides logging, this stores the selection as the real model would, so moves made one after
  // another build on each other.
  void select(const std::string& id) override {
    calls.push_back("select " + id);
    state->selectedID = id;
  }
  // The kind is logged as its number, so the expected text in a test has to convert it the same
  // way.
  void perform(const PrimaryAction& action, const std::string& id) override {
    calls.push_back("perform " + std::to_string(static_cast<int>(action.kind)) + " " + id);
  }
  void resolveIssue(const std::string& id) override { calls.push_back("resolve " + id); }
  void answerRun(const std::string& id, RunVerdict verdict) override {
    calls.push_back("answer " + id + " " + RunVerdicts::title(verdict));
  }
  void dismissRun(const std::string& id) override { calls.push_back("dismiss " + id); }
  void stopWork(const std::string& id) override { calls.push_back("stop " + id); }
  void quit() override { calls.push_back("quit"); }
  bool anythingRunning() const override { return false; }
  bool canReport(const std::string&) const override { return reportable; }
  std::optional<std::string> quitReason(const ViewState&) const override { return reason; }
  bool canStop(const GameItem&, const ViewState&) const override { return true; }
  void setGameSetting(GameSettingKey key, const GameSettingValue& value,
                      const std::string& id) override {
    // The value holds one type at a time, so at most one of the three checks fills the text.
    // Together with key and game it gives, for example, "set lowLatency true g1".
    std::string shown;
    if (const auto* flag = std::get_if<bool>(&value.value)) shown = *flag ? "true" : "false";
    if (const auto* number = std::get_if<std::int64_t>(&value.value)) shown = std::to_string(*number);
    if (const auto* text = std::get_if<std::string>(&value.value)) shown = *text;
    calls.push_back("set " + std::string(rawValue(key)) + " " + shown + " " + id);
  }
};

// Rows per game, and the change each (row, step) makes; the source records what it was asked.
class FakeSettings final : public CouchSettingsSource {
 public:
  std::map<std::string, std::vector<CouchSettings::Row>> byGame;
  std::set<std::string> playing;
  // Mutable because change() is const and still has to log the request.
  mutable std::vector<std::string> asked;

  // A game without an entry gets an empty list, which the controller takes as having no settings
  // to show.
  std::vector<CouchSettings::Row> rows(const std::string& id) const override {
    auto found = byGame.find(id);
    return found == byGame.end() ? std::vector<CouchSettings::Row>{} : found->second;
  }
  bool running(const std::string& id) const override { return playing.contains(id); }
  std::optional<CouchSettings::Change> change(const std::string& id, const CouchSettings::Row& row,
                                              int step) const override {
    // Logged before the read-only check, so a test can tell a change that was asked for and
    // refused from one that was never asked for.
    asked.push_back(id + " " + std::string(rawValue(row.key)) + " " + std::to_string(step));
    if (row.readOnly) return std::nullopt;
    // A toggle turns on for step 0, a plain press, or 1 and off for -1. Other rows take the step
    // itself as their value, so the step can be read back from the model's log.
    if (row.kind == CouchSettings::Kind::toggle) return CouchSettings::Change{row.key, GameSettingValue::boolean(step >= 0)};
    return CouchSettings::Change{row.key, GameSettingValue::integer(step)};
  }
};

CouchSettings::Row settingRow(GameSettingKey key, bool readOnly = false) {
  CouchSettings::Row row;
  row.key = key;
  row.title = std::string(rawValue(key));
  // The kind comes from the real rule for the key, so whether a test row is a toggle or a choice
  // is not up to the test.
  row.kind = CouchSettings::kindOf(key);
  row.readOnly = readOnly;
  return row;
}

// Never runs the work it is given, so no preview fires in the middle of a test.
class ManualPreviewTimer final : public PreviewTimer {
 public:
  void start(std::chrono::milliseconds, std::function<void()>) override {}
  void cancel() override {}
};

// Installed and ready to play, so a primary press performs Play unless a test changes the action.
GameItem game(const std::string& id, bool inLibrary = true) {
  GameItem item;
  item.id = id;
  item.title = "Game " + id;
  item.inLibrary = inLibrary;
  item.state = GameState::installed();
  item.primary = PrimaryAction::play();
  return item;
}

class CouchControllerTest : public ::testing::Test {
 protected:
  CouchControllerTest() {
    std::vector<GameItem> rows;
    // Twelve library games, g0 to g11, make rows of five, five and two in a grid of five columns.
    // The extra game outside the library should never turn up on the shelf.
    for (int i = 0; i < 12; ++i) rows.push_back(game("g" + std::to_string(i)));
    rows.push_back(game("elsewhere", false));
    state.games = rows;
    model.state = &state;
    ui.enterCouchMode();
    // Built last, because inputs() hands out pointers to the members set up above and couch mode
    // has to be on already.
    controller = std::make_unique<CouchController>(inputs());
  }

  // Separate from the constructor so that a test can build another controller over the same state,
  // with other inputs or at a later moment.
  CouchController::Inputs inputs() {
    CouchController::Inputs in;
    in.ui = &ui;
    in.model = &model;
    // Returns the state by reference, so a change made by a test is visible at the next read
    // without a new controller.
    in.state = [this]() -> const ViewState& { return state; };
    in.displays = [this] { return displays; };
    in.settings = settings;
    in.uptime = [this] { return now; };
    // The returned token stands for the timer: when its last owner lets go, the deleter removes
    // the entry and the work never runs. The deleter runs even though the pointer it holds is
    // null. For a timer that has already fired there is nothing left to erase.
    in.after = [this](double seconds, std::function<void()> work) -> std::shared_ptr<void> {
      int key = next++;
      timers[key] = {now + seconds, std::move(work)};
      return std::shared_ptr<void>(nullptr, [this, key](void*) { timers.erase(key); });
    };
    return in;
  }

  // Moves the clock and runs what has come due, a deadline equal to the new time included. The
  // work is copied and its entry erased before it runs, so work that drops its own token finds the
  // entry already gone.
  void advance(double seconds) {
    now += seconds;
    for (auto it = timers.begin(); it != timers.end();) {
      if (it->second.first <= now) {
        auto work = it->second.second;
        it = timers.erase(it);
        work();
      } else {
        ++it;
      }
    }
  }

  ViewState state;
  RecordingModel model;
  LibraryUIState ui{LibraryUIState::Inputs{.route = LibraryUIState::Route::home,
                                           .preferences = std::make_shared<UIPreferencesStandIn>(),
                                           .paletteOpen = false,
                                           .allGames = nullptr,
                                           .userPreferences = nullptr,
                                           .demo = nullptr,
                                           .previewTimer = std::make_unique<ManualPreviewTimer>()}};
  std::vector<TVDisplay> displays;
  std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
  double now = 100;
  int next = 0;
  std::map<int, std::pair<double, std::function<void()>>> timers;
  // Declared last and so destroyed first, while the timers its tokens erase from still exist.
  std::unique_ptr<CouchController> controller;
};

TEST_F(CouchControllerTest, TheShelfFollowsEveryChangeOfTheGamesAndTheFavourites) {
  std::set<std::string> favourites;
  CouchController::Inputs in = inputs();
  // Read through a reference, so changing the local set is enough; the shelf is never told about
  // it.
  in.favorites = [&] { return favourites; };
  CouchController shelf(std::move(in));
  const auto ids = [&] {
    std::vector<std::string> listed;
    for (const GameItem& item : *shelf.games()) listed.push_back(item.id);
    return listed;
  };
  // Kept to compare with the next call: an equal result means the same list was handed out again.
  const auto first = shelf.games();
  EXPECT_EQ(shelf.games(), first) << "nothing changed: the same list, not ordered again";
  ASSERT_FALSE(ids().empty());
  // g7 must not lead already, or the favourite check below would prove nothing.
  EXPECT_NE(ids().front(), "g7");

  favourites = {"g7"};
  EXPECT_EQ(ids().front(), "g7") << "a new favourite comes first";

  // The rows changed in place and by a new snapshot: each shows at once.
  state.games.edit()[0].inLibrary = false;
  // Counts exactly one entry, so a game listed twice fails as well as one left out.
  const auto lists = [&](const std::string& id) {
    const std::vector<std::string> listed = ids();
    return std::count(listed.begin(), listed.end(), id) == 1;
  };
  EXPECT_FALSE(lists("g0")) << "a game taken out of the library";
  state.games.push_back(game("added"));
  EXPECT_TRUE(lists("added"));
  std::vector<GameItem> fresh{game("only")};
  state.games = fresh;
  EXPECT_EQ(ids(), std::vector<std::string>{"only"});
}

TEST_F(CouchControllerTest, AppearingSelectsTheFirstGameOfTheList) {
  // This game is outside the library and so not in the list, which is why appearing has to choose
  // another.
  state.selectedID = "elsewhere";
  controller->appeared();
  ASSERT_FALSE(model.calls.empty());
  EXPECT_EQ(model.calls.back(), "select g0");
  // With no games there is nothing to select, and the model must not be called with an empty
  // choice.
  state.games = std::vector<GameItem>{};
  model.calls.clear();
  controller->appeared();
  EXPECT_TRUE(model.calls.empty());
}

TEST_F(CouchControllerTest, MovesFollowTheGridOfFiveColumns) {
  controller->widthChanged(1512);
  // The cases below are worked out for five columns and mean nothing with another count.
  ASSERT_EQ(controller->columns(), 5);
  struct Case {
    const char* from;
    CouchDirection direction;
    const char* to;
  };
  // The rows are g0 to g4, g5 to g9 and g10 to g11. Down from g7 would be g12, so it lands on the
  // last game, g11; from the last row, down stays put. Left and right stop at the row's ends
  // instead of wrapping, and up from g6 goes back five to g1.
  const Case cases[] = {{"g7", CouchDirection::down, "g11"}, {"g10", CouchDirection::down, "g10"},
                        {"g4", CouchDirection::right, "g4"}, {"g5", CouchDirection::left, "g5"},
                        {"g3", CouchDirection::up, "g3"},    {"g6", CouchDirection::up, "g1"}};
  for (const Case& c : cases) {
    state.selectedID = c.from;
    controller->handle(CouchInput::move(c.direction));
    EXPECT_EQ(state.selectedID, c.to) << c.from;
  }
}

TEST_F(CouchControllerTest, PrimaryPlaysAndANeedsMacGameShowsItsNotice) {
  state.selectedID = "g2";
  controller->handle(CouchInput::primary());
  EXPECT_EQ(model.calls.back(), "perform " + std::to_string(static_cast<int>(PrimaryAction::Kind::play)) + " g2");
  std::vector<GameItem> rows = state.games.rows();
  // With Install as its primary action, the same press ends in a notice that names the action and
  // the game.
  rows[2].primary = PrimaryAction::install();
  state.games = rows;
  controller->handle(CouchInput::primary());
  EXPECT_EQ(controller->notice(), "Install Game g2 needs a keyboard and mouse. Exit Couch Mode to continue.");
}

TEST_F(CouchControllerTest, ANewerNoticeReplacesTheOlderAndKeepsItsOwnFourSeconds) {
  // Shown at 100, this would end at 104. The second comes at 103 and lasts until 107, so it must
  // still stand at 105, after the first one's time is up, and be gone at 107.1.
  controller->showNotice("first");
  advance(3);
  controller->showNotice("second");
  advance(2);
  EXPECT_EQ(controller->notice(), "second");
  advance(2.1);
  EXPECT_EQ(controller->notice(), std::nullopt);
}

TEST_F(CouchControllerTest, TheRunQuestionOpensOnceAndSettlesThePressAfterIt) {
  RunQuestion question;
  question.context.gameID = "g1";
  question.played = 2000;
  state.runQuestion = question;
  state.selectedID = "g1";
  // The question is in the state already, but the panel opens only when the controller is told of
  // the change.
  controller->stateChanged();
  ASSERT_TRUE(ui.couchPanel());
  EXPECT_EQ(*ui.couchPanel(), CouchRunRow::openPanel("g1"));
  // Primary on "Not Now".
  controller->handle(CouchInput::primary());
  EXPECT_EQ(model.calls.back(), "dismiss g1");
  EXPECT_FALSE(ui.couchPanel());
  // For a moment after the panel closes, presses are swallowed, so a second tap meant for the
  // panel doesn't start the game behind it.
  EXPECT_TRUE(controller->settling());
  model.calls.clear();
  controller->handle(CouchInput::primary());
  EXPECT_TRUE(model.calls.empty());
  // Only the clock moves here and no timer is run, so the pause is measured against uptime.
  now += 0.6;
  controller->handle(CouchInput::primary());
  EXPECT_FALSE(model.calls.empty());
  // Still pending, but asked already: not again.
  controller->stateChanged();
  EXPECT_FALSE(ui.couchPanel());
}

TEST_F(CouchControllerTest, TheRunQuestionWaitsWhileAGamePlays) {
  RunQuestion question;
  question.context.gameID = "g1";
  state.runQuestion = question;
  std::vector<GameItem> rows = state.games.rows();
  // The game playing is g4 while the question is about g1: play of another game holds the question
  // back too.
  rows[4].state = GameState::playing(Date::now());
  state.games = rows;
  controller->stateChanged();
  EXPECT_FALSE(ui.couchPanel());
  // Set before the game ends, so the panel stays closed for a second reason once nothing is
  // playing.
  model.reportable = false;
  rows[4].state = GameState::installed();
  state.games = rows;
  controller->stateChanged();
  EXPECT_FALSE(ui.couchPanel());
}

TEST_F(CouchControllerTest, TVRowsMoveTheWindowWithNewSerialsAndAnnounceTheArrival) {
  displays = {{1, "Built-in", true, true, std::nullopt, 1512, 982, 60},
              {2, "TV", false, false, std::nullopt, 1920, 1080, 60}};
  // Tells the controller that its window is on display 1, so row 0 of the TV panel offers display
  // 2.
  controller->displayChanged(1u);
  ui.setCouchPanel(CouchPanel{CouchPanel::TV{0}});
  controller->handle(CouchInput::primary());
  ASSERT_TRUE(controller->move());
  // A move names the target display and a serial. The serial grows with each move, so a later move
  // can be told from one already carried out.
  EXPECT_EQ(*controller->move(), (CouchMove{2, 1}));
  EXPECT_FALSE(ui.couchPanel());
  // The notice waits for the window to arrive; choosing the row only asks for the move.
  controller->displayChanged(2u);
  EXPECT_EQ(controller->notice(), "Couch Mode is on TV. Games still open on Built-in.");

  // Back again: the main display is the default row now, and arriving there says no more.
  ui.setCouchPanel(CouchPanel{CouchPanel::TV{TVRow::defaultRow(controller->tvRows(), displays, 2u)}});
  controller->handle(CouchInput::primary());
  EXPECT_EQ(*controller->move(), (CouchMove{1, 2}));
  // Lets the arrival notice run out, so an empty notice afterwards means that the way back added
  // none.
  advance(9);
  controller->displayChanged(1u);
  EXPECT_EQ(controller->couchDisplay(), 1u);
  EXPECT_EQ(controller->notice(), std::nullopt);

  // Done only closes; a demo model never moves.
  ui.setCouchPanel(CouchPanel{CouchPanel::TV{1}});
  controller->handle(CouchInput::primary());
  // The serial is still 2, so closing the panel asked for no move.
  EXPECT_EQ(controller->move()->serial, 2);
  model.isDemo = true;
  ui.setCouchPanel(CouchPanel{CouchPanel::TV{0}});
  controller->handle(CouchInput::primary());
  EXPECT_EQ(controller->move()->serial, 2);
}

TEST_F(CouchControllerTest, AConnectedDisplayIsAnnouncedUnlessTheTVPanelIsOpen) {
  std::vector<TVDisplay> one{{1, "Built-in", true, true, std::nullopt, 0, 0, 0}};
  std::vector<TVDisplay> two = one;
  two.push_back({2, "TV", false, false, std::nullopt, 0, 0, 0});
  // The first list after entering is no connection.
  controller->displaysChanged({}, one);
  EXPECT_EQ(controller->notice(), std::nullopt);
  controller->displaysChanged(one, two);
  EXPECT_EQ(controller->notice(), "TV connected. Choose Play on TV in the menu to use it.");
  // Clears the first notice, so the same change repeated with the panel open is judged on its own.
  advance(5);
  ui.setCouchPanel(CouchPanel{CouchPanel::TV{1}});
  controller->displaysChanged(one, two);
  EXPECT_EQ(controller->notice(), std::nullopt);
}

TEST_F(CouchControllerTest, MenuClicksQuitAndExit) {
  // No reason is set yet, so quitting needs no question.
  controller->chooseMenu(CouchMenuRow::quit);
  EXPECT_EQ(model.calls.back(), "quit");
  model.reason = "Hades keeps running.";
  controller->chooseMenu(CouchMenuRow::quit);
  // The question opens with row 0 focused, and cancelling it returns to row 3 of the menu.
  EXPECT_EQ(*ui.couchPanel(), (CouchPanel{CouchPanel::Quit{0}}));
  controller->cancelQuit();
  EXPECT_EQ(*ui.couchPanel(), (CouchPanel{CouchPanel::Menu{3}}));
  model.isDemo = true;
  // Row 1 confirms the quit, yet in a demo the press never reaches the model.
  ui.setCouchPanel(CouchPanel{CouchPanel::Quit{1}});
  model.calls.clear();
  controller->handle(CouchInput::primary());
  EXPECT_TRUE(model.calls.empty());
  controller->chooseMenu(CouchMenuRow::exit);
  EXPECT_FALSE(ui.couchMode());
}

TEST_F(CouchControllerTest, ControllerNoticesComeFromTheirChanges) {
  ControllerInfo pad{1, "Pad", ControllerKind::other, 1, std::nullopt, false};
  controller->controllersChanged({}, {pad});
  EXPECT_EQ(controller->notice(), "Pad connected.");
  controller->controllersChanged({pad}, {});
  EXPECT_EQ(controller->notice(), "Controller disconnected. The arrow keys still work.");
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST_F(CouchControllerTest, YOpensTheFocusedGamesSettingsOnlyWhenItHasRows) {
  using K = GameSettingKey;
  // One toggle, one choice and one read-only row, so focus, adjusting and the end of the list can
  // be tried on a single game.
  settings->byGame["g1"] = {settingRow(K::gameMode), settingRow(K::frameRateLimit),
                            settingRow(K::lowLatency, true)};
  state.selectedID = "g0";
  EXPECT_EQ(controller->context().settingsRowCount, 0);
  controller->handle(CouchInput::settings());
  EXPECT_FALSE(ui.couchPanel());
  state.selectedID = "g1";
  EXPECT_EQ(controller->context().settingsRowCount, 3);
  controller->handle(CouchInput::settings());
  ASSERT_TRUE(ui.couchPanel());
  EXPECT_EQ(*ui.couchPanel(), CouchPanel::settings("g1", 0));
  // Down moves the focus and stops at the last row; only a choice row is adjusted.
  EXPECT_FALSE(controller->choiceRowFocused());
  // Three steps down from row 0 end on row 2, since the last one has nowhere to go. One step up
  // then focuses the choice row for the changes below.
  controller->handle(CouchInput::move(CouchDirection::down));
  EXPECT_TRUE(controller->choiceRowFocused());
  controller->handle(CouchInput::move(CouchDirection::down));
  controller->handle(CouchInput::move(CouchDirection::down));
  EXPECT_EQ(*ui.couchPanel(), CouchPanel::settings("g1", 2));
  controller->handle(CouchInput::move(CouchDirection::up));
  model.calls.clear();
  controller->handle(CouchInput::move(CouchDirection::right));
  controller->handle(CouchInput::move(CouchDirection::left));
  controller->handle(CouchInput::primary());
  // Right, left and the primary button ask for steps 1, -1 and 0, and the fake source hands each
  // back as the value stored.
  EXPECT_EQ(model.calls, (std::vector<std::string>{"set frameRateLimit 1 g1", "set frameRateLimit -1 g1",
                                                   "set frameRateLimit 0 g1"}));
  // The panel stays on its row; Y closes it again.
  EXPECT_EQ(*ui.couchPanel(), CouchPanel::settings("g1", 1));
  controller->handle(CouchInput::settings());
  EXPECT_FALSE(ui.couchPanel());
}

TEST_F(CouchControllerTest, ARefusedChangeOrARowOutOfTheListStoresNothing) {
  using K = GameSettingKey;
  settings->byGame["g1"] = {settingRow(K::gameMode, true)};
  ui.setCouchPanel(CouchPanel::settings("g1", 0));
  controller->handle(CouchInput::primary());
  // The source was asked and refused, which differs from the cases below, where it isn't asked at
  // all.
  EXPECT_EQ(settings->asked, (std::vector<std::string>{"g1 gameMode 0"}));
  ui.setCouchPanel(CouchPanel::settings("g1", 4));
  // The list has a single row, so these two effects name rows outside it and the request count
  // stays at one.
  controller->apply({CouchEffect::SettingsActivate{4}});
  controller->apply({CouchEffect::SettingsAdjust{-1, 1}});
  EXPECT_EQ(settings->asked.size(), 1u);
  // A settings effect without a settings panel does nothing.
  ui.setCouchPanel(CouchPanel{CouchPanel::Menu{0}});
  controller->apply({CouchEffect::SettingsActivate{0}});
  EXPECT_EQ(settings->asked.size(), 1u);
  for (const std::string& call : model.calls) EXPECT_FALSE(call.starts_with("set ")) << call;
}

TEST_F(CouchControllerTest, ASettingsPanelForAGameWithoutRowsClosesAtOnce) {
  settings->byGame["g1"] = {settingRow(GameSettingKey::gameMode)};
  // g2 has no rows, so a panel for it would be empty; panelChanged closes it, while the one for g1
  // stays open.
  ui.setCouchPanel(CouchPanel::settings("g2", 0));
  controller->panelChanged();
  EXPECT_FALSE(ui.couchPanel());
  ui.setCouchPanel(CouchPanel::settings("g1", 0));
  controller->panelChanged();
  controller->stateChanged();
  EXPECT_TRUE(ui.couchPanel());
  // The game loses its settings while the panel shows.
  settings->byGame.clear();
  // The rows are looked up again on each state change, which is how an open panel notices that its
  // game has none left.
  controller->stateChanged();
  EXPECT_FALSE(ui.couchPanel());
}

TEST_F(CouchControllerTest, AClickFocusesASettingsRowAndASecondClickPressesIt) {
  using K = GameSettingKey;
  settings->byGame["g1"] = {settingRow(K::gameMode), settingRow(K::lowLatency),
                            settingRow(K::capOnBattery, true)};
  ui.setCouchPanel(CouchPanel::settings("g1", 0));
  // Row 0 has the focus, so this click only moves it to row 1 and asks for no change.
  controller->chooseSetting(1);
  EXPECT_EQ(*ui.couchPanel(), CouchPanel::settings("g1", 1));
  EXPECT_TRUE(settings->asked.empty());
  // The row is focused now, so the click acts as a press: step 0, which the fake turns into true
  // for a toggle.
  controller->chooseSetting(1);
  EXPECT_EQ(model.calls.back(), "set lowLatency true g1");
  // A read-only row takes no click, and a row past the end is no row.
  controller->chooseSetting(2);
  controller->chooseSetting(3);
  EXPECT_EQ(*ui.couchPanel(), CouchPanel::settings("g1", 1));
  // Still the one request from the second click, so neither of the last two clicks reached the
  // source.
  EXPECT_EQ(settings->asked.size(), 1u);
}

TEST_F(CouchControllerTest, ARunReportsThanksNoteIsToldOnceWhenItsSendingEnds) {
  using Phase = PlayerReports::Thanks::Phase;
  // A note already there when couch mode opens was told elsewhere.
  state.runThanks = PlayerReports::Thanks{.gameID = "g0", .reportID = UUID::random(), .phase = Phase::sent};
  // Built anew with the note already in the state, because the controller counts what it finds at
  // its start as told.
  controller = std::make_unique<CouchController>(inputs());
  controller->stateChanged();
  EXPECT_EQ(controller->notice(), std::nullopt);

  struct Step {
    Phase phase;
    bool told;
  };
  // One report after another, each walked through the phases the report flow writes.
  const std::vector<std::vector<Step>> reports = {
      {{Phase::waiting, false}, {Phase::sending, false}, {Phase::sent, true}},
      {{Phase::sending, false}, {Phase::queued, true}},
      {{Phase::sending, false}, {Phase::refused, true}},
  };
  for (std::size_t r = 0; r < reports.size(); ++r) {
    // The id stays the same through the phases of one report and changes with the next, so the
    // controller can tell a new report from the progress of the last.
    const UUID id = UUID::random();
    for (const Step& step : reports[r]) {
      // Waits out the longest a notice can stand, so the text checked after the change belongs to
      // this step and not to an earlier one.
      advance(CouchController::noticeSeconds + 1);
      ASSERT_EQ(controller->notice(), std::nullopt);
      state.runThanks = PlayerReports::Thanks{
          .gameID = "g1", .reportID = id, .phase = step.phase, .message = "Not for this game."};
      controller->stateChanged();
      // Waiting and sending say nothing; sent, queued and refused end the sending, and each is
      // told with the status line for its phase.
      const std::optional<std::string> expected =
          step.told ? std::optional(ThanksCopy::statusLine(step.phase)) : std::nullopt;
      EXPECT_EQ(controller->notice(), expected) << "report " << r << " phase " << static_cast<int>(step.phase);
      // Other changes of the state don't tell the same note again.
      advance(CouchController::noticeSeconds + 1);
      controller->stateChanged();
      EXPECT_EQ(controller->notice(), std::nullopt);
    }
  }
}

}  // namespace
}  // namespace ombrel
