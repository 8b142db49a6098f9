/*
 * Drives the widgets that follow a game through its launch, play, closing and rest, and checks
 * their texts, buttons and layout. A recorder turns the callbacks into short strings, while fake
 * alerts answer questions from a queue and hold back posted work and timers. A test therefore
 * applies a snapshot, clicks, calls runPosted() or pass() to let the consequences happen, and then
 * compares the questions asked and the calls made. Time is a fixed moment, so elapsed texts don't
 * depend on the clock. Several tests also save a picture of the canvas.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "support/qt/qt_testing.h"
#include "ui/game/battery_tip_line.h"
#include "ui/game/game_page_view.h"
#include "ui/game/launch_overlay.h"
#include "ui/game/playing_panel.h"
#include "ui/kit/alert_presenter.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/elapsed_time.h"
#include "ui/kit/environment.h"
#include "ui/kit/glass_panel.h"
#include "ui/kit/status_tag.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/game/views/page_canvas.h"

namespace ombrel {
namespace {

using testing::Canvas;

// Starts and ends are given as offsets from this moment: a start 600 seconds earlier reads as
// "Playing for 10 min" on each run.
const Date kNow(800'000'000);

// Questions answered from a script, posts and timers held until the test runs them.
class FakeAlerts final : public AlertPresenter {
 public:
  // Shared by the timer list and the caller's handle, so that firing and cancelling meet in one
  // flag. Once live is false, pass() skips the entry.
  struct Pending {
    std::function<void()> fire;
    bool live = true;
  };
  class Handle final : public TimerHandle {
   public:
    explicit Handle(std::shared_ptr<Pending> pending) : pending_(std::move(pending)) {}
    // Dropping the handle cancels the timer. The entry stays in the list, so a test can still see
    // that it was set.
    ~Handle() override { pending_->live = false; }

   private:
    std::shared_ptr<Pending> pending_;
  };
  // Answers from run() without opening a modal loop. It holds its owner by reference, so the
  // alerts have to outlive it.
  class ScriptedAlert final : public Alert {
   public:
    ScriptedAlert(FakeAlerts& owner, AlertQuestion question)
        : owner_(owner), question_(std::move(question)) {}
    AlertAnswer run() override {
      // Logged before whileAsking runs, so a question raised from inside this one would come after
      // it in the list.
      owner_.asked.push_back(question_);
      // What lands while the question waits in its own loop.
      if (auto during = std::exchange(owner_.whileAsking, {})) during();
      AlertAnswer answer;
      // Answers are button indexes, used up in order, one for each question. In these tests 0 is
      // the button that goes ahead with Stop or Force Stop.
      if (!owner_.answers.empty()) {
        answer.button = owner_.answers.front();
        owner_.answers.pop_front();
      } else {
        // Return presses the question's own default.
        answer.button = question_.returnButton;
      }
      return answer;
    }
    bool isCurrentModal() const override { return false; }
    void abort() override {}

   private:
    FakeAlerts& owner_;
    AlertQuestion question_;
  };

  std::deque<std::size_t> answers;
  std::vector<AlertQuestion> asked;
  // Runs inside the next question and is emptied as it is taken, so a nested question doesn't
  // start it again.
  std::function<void()> whileAsking;
  std::vector<std::function<void()>> posted;
  std::vector<std::pair<std::chrono::milliseconds, std::shared_ptr<Pending>>> timers;

  std::shared_ptr<Alert> make(const AlertQuestion& question) override {
    return std::make_shared<ScriptedAlert>(*this, question);
  }
  void activateApplication() override {}
  void post(std::function<void()> work) override { posted.push_back(std::move(work)); }
  // Repeating timers don't run here and the caller gets a null handle. Tests apply later snapshots
  // by hand instead.
  std::unique_ptr<TimerHandle> every(std::chrono::milliseconds,
                                     std::function<void()>) override {
    return nullptr;
  }
  std::unique_ptr<TimerHandle> after(std::chrono::milliseconds delay,
                                     std::function<void()> fire) override {
    timers.emplace_back(delay, std::make_shared<Pending>(Pending{std::move(fire)}));
    // The caller has to keep this handle for as long as the timer matters; letting go of it at
    // once would cancel the timer.
    return std::make_unique<Handle>(timers.back().second);
  }
  void runPosted() {
    while (!posted.empty()) {
      // Taken out of the list before it runs, so the work may post more or call runPosted() again
      // itself. The loop goes on until the list is empty, so work posted on the way runs too.
      auto work = std::move(posted.front());
      posted.erase(posted.begin());
      work();
    }
  }
  // Fires every live timer of that delay.
  void pass(std::chrono::milliseconds delay) {
    for (auto& [wait, pending] : timers) {
      // The delay works as a label, not as a clock: pass(6000 ms) fires timers set for exactly
      // 6000 ms and leaves shorter ones waiting.
      if (wait == delay && pending->live) {
        // Cleared before the call, so a timer fires once even if the same delay is passed again.
        pending->live = false;
        pending->fire();
      }
    }
  }
};

// Logs most callbacks as a verb and an id, such as "close g1", so a test can compare the whole
// sequence. The lambdas keep a pointer to this object, so it has to outlive the widgets: the tests
// declare it before the Stage, whose canvas is destroyed first and takes its children along.
struct Recorder {
  std::vector<std::string> calls;
  // Kept unanswered until a test calls one: true means the game is still running, false that it
  // has closed.
  std::vector<std::function<void(bool)>> closeRequests;
  std::shared_ptr<FakeAlerts> alerts = std::make_shared<FakeAlerts>();

  GamePageCalls all() {
    GamePageCalls c;
    c.showGame = [this](const std::string& id) { calls.push_back("show " + id); };
    c.requestClose = [this](const std::string& id, std::function<void(bool)> done) {
      calls.push_back("close " + id);
      closeRequests.push_back(std::move(done));
    };
    c.forceStop = [this](const std::string& id) { calls.push_back("force " + id); };
    c.skipWarmUp = [this](const std::string& id) { calls.push_back("skip " + id); };
    c.bringStoreToFront = [this](Store s) { calls.push_back("front " + store::title(s)); };
    c.applyBatteryPreset = [this](const std::string& id) { calls.push_back("battery " + id); };
    c.dismissBatteryTip = [this](const std::string& id) { calls.push_back("dismiss " + id); };
    c.showHelp = [this](std::optional<std::string> topic, std::optional<std::string>) {
      calls.push_back("help " + topic.value_or(""));
    };
    c.loadGamePage = [this](const std::string& id) { calls.push_back("facts " + id); };
    c.alerts = alerts;
    return c;
  }
};

GameItem game(GameState state, PrimaryAction primary = PrimaryAction::play()) {
  GameItem item;
  item.id = "g1";
  item.title = "Lantern Lane";
  item.state = std::move(state);
  item.primary = std::move(primary);
  item.store = Store::steam;
  item.origin = Origin::steam;
  item.inLibrary = true;
  item.support = ombrel::Support::supported;
  return item;
}

// A canvas that provides the demo scene's fixed time.
struct Stage {
  explicit Stage(QSize size = {600, 320}) {
    testing::qtApp();
    canvas.resize(size);
    Environment environment;
    environment.demoNow = kNow;
    environment.demoReduceMotion = false;
    // Done here so that the fixed time is in place before a test adds its widgets to the canvas.
    Environment::provide(&canvas, environment);
    canvas.show();
  }
  // The body runs before the members are destroyed, so events still queued are handled while the
  // canvas and its children exist.
  ~Stage() { QApplication::processEvents(); }
  Canvas canvas;
};

// Minutes are cut down, not rounded: 119 seconds is still 1 minute and 120 is the first to read 2.
// Below 60 the tag gives no count.
TEST(PlayingPanel, TagCountsWholeMinutesFromTheStart) {
  struct Case {
    double played;
    std::string text;
  };
  const Case cases[] = {{59, "Playing"}, {60, "Playing for 1 min"}, {119, "Playing for 1 min"},
                        {120, "Playing for 2 min"}};
  for (const Case& c : cases)
    EXPECT_EQ(PlayingPanel::tagText(kNow.adding(-c.played), kNow), c.text) << c.played;
  // Taken at its word, this start would give a count of over a billion minutes, so the tag has to
  // leave the count out.
  EXPECT_EQ(PlayingPanel::tagText(Date(-63114076800.0), kNow), "Playing");
}

// Follows one stop from a cancelled question, through a close request that gets no answer, to
// Force Stop. The canvas owns the panel, so the test doesn't delete it.
TEST(PlayingPanel, StopAsksThenRequestsCloseAndOffersForceStopWhenTheGameStays) {
  Recorder recorder;
  Stage stage;
  auto* panel = new PlayingPanel(recorder.all(), &stage.canvas);
  panel->setGeometry(20, 20, 520, 260);
  panel->apply(game(GameState::playing(kNow.adding(-600))), {}, kNow.adding(-600));
  panel->show();
  QApplication::processEvents();
  EXPECT_EQ(panel->tag()->text(), "Playing for 10 min");
  EXPECT_EQ(panel->showButton()->text().toStdString(), "Show Lantern Lane");
  EXPECT_EQ(panel->stopButton()->text().toStdString(), "Stop…");
  EXPECT_EQ(panel->stopButton()->accessibleName().toStdString(), "Stop Lantern Lane");
  EXPECT_TRUE(testing::savePicture(stage.canvas, "game_page_playing_panel"));

  // Return in the confirmation chooses Cancel.
  QTest::mouseClick(panel->stopButton(), Qt::LeftButton);
  // No answer is queued, so the fake presses the question's return button. That must be Cancel,
  // and no close request may go out.
  recorder.alerts->runPosted();
  ASSERT_EQ(recorder.alerts->asked.size(), 1u);
  EXPECT_EQ(recorder.alerts->asked[0].message, "Stop Lantern Lane?");
  EXPECT_EQ(recorder.alerts->asked[0].buttons[recorder.alerts->asked[0].returnButton].title,
            "Cancel");
  EXPECT_TRUE(recorder.closeRequests.empty());

  // Index 0 confirms the stop this time. The close request is recorded but left unanswered, which
  // keeps the button disabled and reading "Stopping…".
  recorder.alerts->answers = {0};
  QTest::mouseClick(panel->stopButton(), Qt::LeftButton);
  recorder.alerts->runPosted();
  ASSERT_EQ(recorder.closeRequests.size(), 1u);
  EXPECT_EQ(panel->stopButton()->text().toStdString(), "Stopping…");
  EXPECT_FALSE(panel->stopButton()->isEnabled());

  // Ten seconds pass without an answer: the question comes, and Force Stop is chosen.
  recorder.alerts->answers = {0};
  // Fires the watch timer by hand. The close request still has no answer, so it is the delay that
  // brings up the next question.
  recorder.alerts->pass(StopFlow::watchDelay);
  recorder.alerts->runPosted();
  // Three in all: the cancelled stop, the confirmed stop and the one about the game that didn't
  // close.
  ASSERT_EQ(recorder.alerts->asked.size(), 3u);
  EXPECT_EQ(recorder.alerts->asked[2].message, "Lantern Lane didn’t close");
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"close g1", "force g1"}));
  // A late still-running answer asks nothing more.
  recorder.closeRequests[0](true);
  recorder.alerts->runPosted();
  EXPECT_EQ(recorder.alerts->asked.size(), 3u);
}

// A question waits in its own event loop, so the page can apply snapshots before run() returns.
// Here that happens inside the first question, and apply() must not start the stop again.
TEST(PlayingPanel, SnapshotsThatLandWhileStopIsAskedRaiseNoSecondQuestion) {
  Recorder recorder;
  Stage stage;
  auto* panel = new PlayingPanel(recorder.all(), &stage.canvas);
  const GameItem playing = game(GameState::playing(kNow.adding(-600)));
  panel->apply(playing, {}, kNow.adding(-600));
  panel->show();
  // While "Stop Lantern Lane?" is up, the page's snapshots go on landing, as each second's do.
  recorder.alerts->whileAsking = [&] {
    // Each round applies the same playing state and then runs what it posted. A second question
    // raised by apply() would be asked here and push the count past one.
    for (int second = 0; second < 3; ++second) {
      panel->apply(playing, {}, kNow.adding(-600));
      recorder.alerts->runPosted();
    }
  };
  recorder.alerts->answers = {0};
  QTest::mouseClick(panel->stopButton(), Qt::LeftButton);
  recorder.alerts->runPosted();
  // One question, and its Stop is the one that closes the game.
  ASSERT_EQ(recorder.alerts->asked.size(), 1u);
  EXPECT_EQ(recorder.closeRequests.size(), 1u);
  // The game has closed, so no question about forcing it may follow.
  recorder.closeRequests[0](false);
  recorder.alerts->runPosted();
  EXPECT_EQ(recorder.alerts->asked.size(), 1u);
}

// Session notes and the tip are matched to the game by id. A game without a window also gets its
// own tag in place of the "Playing" that 30 seconds of play would give.
TEST(PlayingPanel, NotesTipAndWindowlessLineBelongToThisGame) {
  Recorder recorder;
  Stage stage;
  auto* panel = new PlayingPanel(recorder.all(), &stage.canvas);
  panel->setGeometry(20, 20, 520, 280);
  GameItem item = game(GameState::playing(kNow.adding(-30)));
  item.windowlessSince = kNow.adding(-200);
  ViewState state;
  // Names another game, so this panel must show no tip until the state names g1.
  state.batteryTip = BatteryTip{"g2", false};
  state.sessionEngineNotes["g1"] = "Runs on the previous engine this time.";
  panel->apply(item, state, kNow.adding(-30));
  panel->show();
  QApplication::processEvents();
  EXPECT_EQ(panel->tag()->text(), "Running without a window");
  ASSERT_NE(panel->windowlessNote(), nullptr);
  EXPECT_NE(panel->windowlessNote()->text().find("may be stuck"), std::string::npos);
  EXPECT_EQ(panel->batteryTip(), nullptr);
  ASSERT_EQ(panel->notes().size(), 2u);
  EXPECT_EQ(panel->notes().back()->text(), "Runs on the previous engine this time.");
  // The same panel takes the new state: a tip that was absent has to appear on a later apply().
  state.batteryTip = BatteryTip{"g1", false};
  panel->apply(item, state, kNow.adding(-30));
  ASSERT_NE(panel->batteryTip(), nullptr);
  EXPECT_TRUE(testing::savePicture(stage.canvas, "game_page_playing_windowless"));
}

// The title is long on purpose: it goes into the accessible name and the question in full, while
// the note must stay within 430 pixels on a panel 520 wide.
TEST(StillClosingPanel, ForceStopAsksAndReturnKeepsWaiting) {
  Recorder recorder;
  Stage stage;
  auto* panel = new StillClosingPanel(recorder.all(), &stage.canvas);
  panel->setGeometry(20, 20, 520, 200);
  GameItem item = game(GameState::playing(kNow.adding(-900)));
  item.title = "A Very Long Title For A Game That Keeps Going And Going Past The Page";
  item.closingSince = kNow.adding(-20);
  panel->apply(item);
  panel->show();
  QApplication::processEvents();
  EXPECT_EQ(panel->tag()->text(), "Still closing…");
  EXPECT_EQ(panel->forceStopButton()->accessibleName().toStdString(), "Force Stop " + item.title);
  EXPECT_LE(panel->note()->width(), 430);
  EXPECT_TRUE(testing::savePicture(stage.canvas, "game_page_still_closing"));

  QTest::mouseClick(panel->forceStopButton(), Qt::LeftButton);
  recorder.alerts->runPosted();
  // With no answer queued the return button is pressed, and the empty call list below shows that
  // it doesn't force anything.
  ASSERT_EQ(recorder.alerts->asked.size(), 1u);
  EXPECT_EQ(recorder.alerts->asked[0].message, "Force " + item.title + " to stop?");
  EXPECT_TRUE(recorder.calls.empty());
  recorder.alerts->answers = {0};
  QTest::mouseClick(panel->forceStopButton(), Qt::LeftButton);
  recorder.alerts->runPosted();
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"force g1"});
}

// The tip line gets its timer and its posting through callbacks, here wired to the fake alerts.
// The lambdas share ownership of the alerts, so these stay valid for as long as the line can use
// them.
TEST(BatteryTipLine, DoneDismissesOnceAfterSixSecondsAndAtOnceWhenItGoesEarly) {
  Recorder recorder;
  Stage stage;
  BatteryTipLine::Calls calls;
  calls.apply = [&](const std::string& id) { recorder.calls.push_back("battery " + id); };
  calls.dismiss = [&](const std::string& id) { recorder.calls.push_back("dismiss " + id); };
  const std::shared_ptr<FakeAlerts> alerts = recorder.alerts;
  calls.after = [alerts](double seconds, std::function<void()> fire) {
    // Rounded to whole milliseconds, so 6.0 seconds becomes exactly 6000. pass() compares delays
    // for equality, and a value cut down to 5999 would not fire.
    return alerts->after(std::chrono::milliseconds(std::llround(seconds * 1000)),
                         std::move(fire));
  };
  calls.post = [alerts](std::function<void()> work) { alerts->post(std::move(work)); };

  auto* line = new BatteryTipLine(calls, &stage.canvas);
  line->setGeometry(20, 20, 430, 80);
  line->apply(BatteryTip{"g1", false}, "Example");
  line->show();
  QApplication::processEvents();
  ASSERT_NE(line->useButton(), nullptr);
  QTest::mouseClick(line->useButton(), Qt::LeftButton);
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"battery g1"});
  // The flag in the tip turns the offer into the done message: the button goes away and the wait
  // of six seconds begins.
  line->apply(BatteryTip{"g1", true}, "Example");
  EXPECT_EQ(line->text()->text(), "Done. Example uses the Battery preset from its next start.");
  EXPECT_EQ(line->useButton(), nullptr);
  recorder.alerts->pass(std::chrono::milliseconds(6000));
  // The second pass must find nothing to fire, so the dismissal is logged once.
  recorder.alerts->pass(std::chrono::milliseconds(6000));
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"battery g1", "dismiss g1"}));

  // Gone while done: one dismissal, posted; gone while offering: none.
  recorder.calls.clear();
  auto* early = new BatteryTipLine(calls, &stage.canvas);
  early->apply(BatteryTip{"g2", true}, "Other");
  delete early;
  auto* offer = new BatteryTipLine(calls, &stage.canvas);
  offer->apply(BatteryTip{"g3", false}, "Third");
  delete offer;
  // The dismissal runs after the line has been deleted, so it can't rely on the line and has to
  // carry the id g2 with it.
  recorder.alerts->runPosted();
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"dismiss g2"});
}

// Sets the start back from kNow, so 31 seconds ago shows as "0:31" on the overlay's clock.
LaunchProgress launch(std::vector<LaunchProgress::Step> steps, LaunchProgress::Step current,
                      double secondsAgo) {
  LaunchProgress progress;
  progress.steps = std::move(steps);
  progress.current = std::move(current);
  progress.startedAt = kNow.adding(-secondsAgo);
  return progress;
}

// Takes one overlay through three snapshots: preparing shaders, starting the game, and landed. The
// same widget is updated each time, so buttons have to come and go between calls to apply().
TEST(LaunchOverlay, ShowsTheStepsHintsAndButtonsOfTheLaunch) {
  using Step = LaunchProgress::Step;
  Recorder recorder;
  Stage stage({900, 420});
  LaunchOverlay::Calls calls;
  calls.skipWarmUp = [&](const std::string& id) { recorder.calls.push_back("skip " + id); };
  calls.bringStoreToFront = [&](Store s) { recorder.calls.push_back("front " + store::title(s)); };
  auto* overlay = new LaunchOverlay(calls, true, &stage.canvas);
  overlay->setGeometry(0, 0, 900, 420);
  overlay->show();
  GameItem item = game(GameState::installed());
  item.firstSession = true;
  LaunchProgress progress =
      launch({Step::preparingShaders(), Step::openingStore(Store::steam), Step::startingGame()},
             Step::preparingShaders(), 31);
  // While the step is current, its detail stands in place of its title, so the first title is
  // expected to read "1,200 of 4,779".
  progress.detail = "1,200 of 4,779";
  progress.fraction = 0.25;
  ViewState state;
  state.batteryTip = BatteryTip{"g1", false};
  overlay->apply(item, state, false, progress, false);
  QApplication::processEvents();
  EXPECT_EQ(overlay->header()->text(), "Starting Lantern Lane");
  ASSERT_NE(overlay->clock(), nullptr);
  EXPECT_EQ(overlay->clock()->text(), "0:31");
  std::vector<std::string> titles;
  for (TextBlock* title : overlay->stepTitles()) titles.push_back(title->text());
  EXPECT_EQ(titles, (std::vector<std::string>{"1,200 of 4,779", "Opening Steam",
                                              "Steam is starting Lantern Lane"}));
  EXPECT_EQ(overlay->marks()[0]->phase(), LaunchOverlayModel::Mark::now);
  ASSERT_EQ(overlay->hintTexts().size(), 2u);
  EXPECT_EQ(overlay->hintTexts()[1]->text(), "Skip starts the game now.");
  ASSERT_NE(overlay->batteryTip(), nullptr);
  EXPECT_EQ(overlay->storeButton(), nullptr);
  ASSERT_NE(overlay->skipButton(), nullptr);
  EXPECT_LE(overlay->panel()->geometry().right(), 900);
  EXPECT_EQ(overlay->panel()->width(), 400);
  // The card is tall enough for what it holds: step titles one under the other, the hints
  // shown inside it.
  const QRect card = overlay->panel()->rect();
  // Starts at -1 so that a first title placed at the very top, 0, still passes the strict
  // comparison.
  int lastBottom = -1;
  for (TextBlock* title : overlay->stepTitles()) {
    const QRect placed(title->mapTo(overlay->panel(), QPoint(0, 0)), title->size());
    // A title that wraps needs the height for its actual width; less would cut off its last line.
    EXPECT_GE(placed.height(), title->heightForWidth(title->width())) << title->text();
    EXPECT_GT(placed.top(), lastBottom) << title->text();
    lastBottom = placed.bottom();
  }
  for (TextBlock* hint : overlay->hintTexts()) {
    EXPECT_TRUE(hint->isVisible()) << hint->text();
    const QRect placed(hint->mapTo(overlay->panel(), QPoint(0, 0)), hint->size());
    EXPECT_TRUE(card.contains(placed)) << hint->text();
    EXPECT_GE(placed.height(), hint->heightForWidth(hint->width())) << hint->text();
  }
  EXPECT_TRUE(testing::savePicture(stage.canvas, "launch_overlay_shaders"));
  QTest::mouseClick(overlay->skipButton(), Qt::LeftButton);

  // The game step after half a minute offers its store; landed, nothing can be pressed.
  progress.show(Step::startingGame(), std::nullopt, std::nullopt);
  // The start is still 31 seconds back, just past the half minute. At the same age the shader step
  // offered no store button, so it takes both the step and the wait.
  overlay->apply(item, state, false, progress, false);
  ASSERT_NE(overlay->storeButton(), nullptr);
  EXPECT_EQ(overlay->storeButton()->text().toStdString(), "Show Steam");
  QTest::mouseClick(overlay->storeButton(), Qt::LeftButton);
  // The last argument marks the launch as landed, and each step must then be ticked, whichever one
  // was current.
  overlay->apply(item, {}, false, progress, true);
  QApplication::processEvents();
  for (LaunchStepMark* mark : overlay->marks())
    EXPECT_EQ(mark->phase(), LaunchOverlayModel::Mark::done);
  // A demo scene's override shows every tick whole.
  EXPECT_EQ(overlay->marks()[2]->drawn(), 1);
  // The store button stays in place once the launch has landed and is disabled, not removed.
  ASSERT_NE(overlay->storeButton(), nullptr);
  EXPECT_FALSE(overlay->storeButton()->isEnabled());
  EXPECT_TRUE(testing::savePicture(stage.canvas, "launch_overlay_landed"));
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"skip g1", "front Steam"}));
}

TEST(CheckPath, ThreePointsOfTheTick) {
  const auto points = CheckPath::points(QRectF(0, 0, 100, 50));
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0], QPointF(0, 27));
  EXPECT_EQ(points[1], QPointF(36, 44));
  EXPECT_EQ(points[2], QPointF(100, 7));
}

// One view is taken from playing through closing to rest, and each apply() has to swap the panel
// for the one that fits. The 125 seconds of play are cut down to 2 minutes, both in the running
// tag and in the line shown afterwards.
TEST(GamePageView, PlaysClosesAndRestsWithThePlayedTime) {
  Recorder recorder;
  Stage stage({560, 320});
  auto* view = new GamePageView(recorder.all(), &stage.canvas);
  view->setGeometry(20, 20, 520, 280);
  view->show();
  GameItem item = game(GameState::playing(kNow.adding(-125)));
  view->apply(item, {}, false);
  QApplication::processEvents();
  ASSERT_NE(view->playingPanel(), nullptr);
  EXPECT_EQ(view->stillClosingPanel(), nullptr);
  // While the game runs, the page's main button is the panel's own show button, not a second one.
  EXPECT_EQ(view->mainButton(), view->playingPanel()->showButton());
  EXPECT_EQ(view->cancelButton(), nullptr);
  EXPECT_EQ(view->playingPanel()->tag()->text(), "Playing for 2 min");
  EXPECT_TRUE(testing::savePicture(stage.canvas, "game_page_playing"));

  // The state still says playing; a set closingSince is enough to replace the playing panel, and
  // its accessor then gives null.
  item.closingSince = kNow.adding(-3);
  view->apply(item, {}, false);
  EXPECT_EQ(view->playingPanel(), nullptr);
  ASSERT_NE(view->stillClosingPanel(), nullptr);

  item.closingSince.reset();
  item.state = GameState::installed();
  ViewState state;
  // The session line appears because the ended session carries this game's id.
  state.sessionEnd = SessionEnd{"g1", 125, kNow, false};
  view->apply(item, state, false);
  QApplication::processEvents();
  EXPECT_EQ(view->stillClosingPanel(), nullptr);
  ASSERT_NE(view->sessionTag(), nullptr);
  EXPECT_EQ(view->sessionTag()->text(), "Played 2 min");
  ASSERT_NE(view->mainButton(), nullptr);
  // The session's line starts at the row's leading edge, over the main button.
  EXPECT_EQ(view->sessionTag()->mapTo(view, QPoint(0, 0)).x(),
            view->mainButton()->mapTo(view, QPoint(0, 0)).x());
  EXPECT_TRUE(testing::savePicture(stage.canvas, "game_page_after_play"));
  // The page facts were asked for once for the game.
  EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "facts g1"), 1);
}

}  // namespace
}  // namespace ombrel
