#include "app/quit_controller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "app/ombrel_app.h"
#include "app/quiet_model.h"
#include "app/quit_prompt.h"
#include "app/view_of.h"
#include "base/brand.h"
#include "base/main_queue.h"
#include "feed/feed_activity.h"
#include "launch/instance_lock.h"
#include "model/app_model.h"
#include "model/task_runner.h"
#include "support/app_copies.h"
#include "support/data_root.h"
#include "support/qt/linux_words.h"
#include "support/string_table.h"
#include "view_rows.h"

namespace ombrel {

// A failure names the prompt's words.
void PrintTo(const QuitPrompt& prompt, std::ostream* out) {
  *out << (prompt.stopsWork() ? "work: " : "playing: ") << '"' << prompt.text << '"';
}

namespace {

using testing::activity;
using testing::gameRow;
using testing::startingState;

TaskRunner::Options cancellable() {
  TaskRunner::Options options;
  options.cancellable = true;
  return options;
}

std::string tail() {
  return std::string(Brand::name) + " stops tracking play time until you open it again.";
}

struct PromptCase {
  const char* name;
  ViewState view;
  std::optional<QuitPrompt> expected;
};

std::vector<PromptCase> promptCases() {
  std::vector<PromptCase> cases;
  {
    ViewState view;
    view.activities = {activity("done", 0.5, true), activity("shaders-after-play:a", 0.1),
                       activity("store-quit:steam", std::nullopt)};
    cases.push_back({"only finished and after-play work asks nothing", view, std::nullopt});
  }
  // A task's title says what is being done, and the sentence takes it as its subject; a quit
  // stops it, and only the feed's download carries on by itself once the app is open again.
  const auto oneTask = [](const std::string& id, const std::string& title) {
    ViewState view;
    view.activities = {activity(id, 0.2)};
    view.activities.front().title = title;
    return view;
  };
  const std::string again = " isn't finished yet. It stops now, and you can start it again later.";
  cases.push_back(
      {"one task", oneTask("a", "Task a"), QuitPrompt{QuitPrompt::Kind::work, "Task a" + again}});
  cases.push_back({"an installer the add-game sheet runs",
                   oneTask("addgame#4", "Running bigsetup.exe"),
                   QuitPrompt{QuitPrompt::Kind::work, "Running bigsetup.exe" + again}});
  cases.push_back({"a title that trails off", oneTask("engine#2", "Checking the engine\u2026 "),
                   QuitPrompt{QuitPrompt::Kind::work, "Checking the engine" + again}});
  cases.push_back({"a task without a title", oneTask("app#3", " "),
                   QuitPrompt{QuitPrompt::Kind::work, "A task" + again}});
  cases.push_back(
      {"the feed's engine download", oneTask(FeedActivity::key, "Downloading the engine update"),
       QuitPrompt{QuitPrompt::Kind::work,
                  "Downloading the engine update isn't finished yet. It stops now and carries on "
                  "the next time you open " +
                      std::string(Brand::name) + "."}});
  {
    ViewState view;
    view.games = {gameRow("1", startingState(false))};
    cases.push_back({"one game starting", view,
                     QuitPrompt{QuitPrompt::Kind::work,
                                "Game 1 is still starting. It stops now and you can start it "
                                "again later."}});
  }
  {
    ViewState view;
    view.activities = {activity("a", 0.2)};
    view.games = {gameRow("1", startingState(false)), gameRow("2", GameState::playing(Date{}))};
    cases.push_back({"task and starting game count together, the playing game not", view,
                     QuitPrompt{QuitPrompt::Kind::work,
                                "2 tasks are still running. They stop now, and you can start "
                                "them again later."}});
    view.activities.push_back(activity(FeedActivity::key, 0.5));
    cases.push_back(
        {"the feed's download among others is not the player's to start", view,
         QuitPrompt{QuitPrompt::Kind::work, "3 tasks are still running. They stop now."}});
  }
  {
    ViewState view;
    view.games = {gameRow("1", startingState(true))};
    cases.push_back({"a game waiting for its window plays", view,
                     QuitPrompt{QuitPrompt::Kind::playing, "Game 1 keeps running. " + tail()}});
  }
  {
    ViewState view;
    view.games = {gameRow("1", GameState::playing(Date{})), gameRow("2", startingState(true))};
    cases.push_back({"two games playing", view,
                     QuitPrompt{QuitPrompt::Kind::playing, "Your games keep running. " + tail()}});
  }
  return cases;
}

TEST(QuitPromptTest, SaysWhatAQuitWouldCutShort) {
  for (const PromptCase& c : promptCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuitPrompt::make(c.view), c.expected);
  }
  EXPECT_EQ(QuitPrompt::title(), std::string("Quit ") + Brand::name + "?");
}

// Each of the question's sentences is one text of the string table, its names put in after.
TEST(QuitPromptTest, EveryTextIsLookedUpWithItsValuesInPlace) {
  const auto texts = testing::bracketed();
  const std::string N = Brand::name;
  const auto oneTask = [](const std::string& id, const std::string& title) {
    ViewState view;
    view.activities = {activity(id, 0.2)};
    view.activities.front().title = title;
    return view;
  };
  ViewState starting;
  starting.games = {gameRow("1", startingState(false))};
  ViewState two;
  two.activities = {activity("a", 0.2)};
  two.games = {gameRow("1", startingState(false))};
  ViewState three = two;
  three.activities.push_back(activity(FeedActivity::key, 0.5));
  ViewState playing;
  playing.games = {gameRow("1", GameState::playing(Date{}))};
  ViewState both = playing;
  both.games.push_back(gameRow("2", GameState::playing(Date{})));
  const std::pair<ViewState, std::string> cases[] = {
      {oneTask("a", "Task a"),
       "[Task a isn't finished yet. It stops now, and you can start it again later.]"},
      {oneTask("app#3", " "),
       "[[A task] isn't finished yet. It stops now, and you can start it again later.]"},
      {oneTask(FeedActivity::key, "Downloading the engine update"),
       "[Downloading the engine update isn't finished yet. It stops now and carries on the next "
       "time you open " +
           N + ".]"},
      {starting, "[Game 1 is still starting. It stops now and you can start it again later.]"},
      {two, "[2 tasks are still running. They stop now, and you can start them again later.]"},
      {three, "[3 tasks are still running. They stop now.]"},
      {playing,
       "[Game 1 keeps running. " + N + " stops tracking play time until you open it again.]"},
      {both,
       "[Your games keep running. " + N + " stops tracking play time until you open it again.]"},
  };
  for (const auto& [view, expected] : cases) {
    const std::optional<QuitPrompt> prompt = QuitPrompt::make(view);
    ASSERT_TRUE(prompt) << expected;
    EXPECT_EQ(prompt->text, expected);
  }
  EXPECT_EQ(QuitPrompt::title(), "[Quit " + N + "?]");

  // The box that asks it, its buttons too.
  testing::MessageBoxReader boxes;
  EXPECT_FALSE(OmbrelApp::askQuitWithMessageBox(*QuitPrompt::make(playing)));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  const std::vector<std::string>& shown = boxes.boxes().front();
  for (const std::string& text :
       {QuitPrompt::title(), std::string("[Quit]"), std::string("[Cancel]")})
    EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << text;
}

// The controller over closures: the view, the answer and the work are the test's.
class QuitControllerTest : public ::testing::Test {
 protected:
  // This process goes on after each quit here.
  QuitControllerTest() { InstanceLock::forgetQuittingForTesting(); }
  ~QuitControllerTest() override { InstanceLock::forgetQuittingForTesting(); }

  QuitController make() {
    return QuitController({
        .liveRun = [this] { return live; },
        .view = [this] { return view; },
        .ask =
            [this](const QuitPrompt& prompt) {
              asked.push_back(prompt);
              // What comes while the question is on screen, as its event loop serves it.
              if (whileAsked && shown) std::exchange(whileAsked, {})(*shown);
              return answer;
            },
        .stopAllWork =
            [this](std::chrono::milliseconds within, std::function<void(bool)> done) {
              stopWithin.push_back(within);
              pendingStop = std::move(done);
            },
        .finishPlay = [this] { order.push_back("finish play"); },
        .flush =
            [this] {
              ++flushes;
              order.push_back("flush");
            },
        .quit =
            [this] {
              ++quits;
              order.push_back("quit");
            },
        .endsByItself = [this] { return endsByItself; },
    });
  }

  // The controller as `ask` sees it, with what the question's hooks were asked to do.
  void show(QuitController& quitter) {
    shown = &quitter;
    quitter.setQuestion(
        {.raise = [this] { ++raised; },
         .withdraw = [this] { ++withdrawn; },
         .reword = [this](const QuitPrompt& prompt) { reworded.push_back(prompt); }});
  }

  // Work left behind at a quit is logged, into a data root of the test's own.
  testing::TempDataRoot root;
  QuitController* shown = nullptr;
  std::function<void(QuitController&)> whileAsked;
  int raised = 0;
  int withdrawn = 0;
  std::vector<QuitPrompt> reworded;
  bool live = true;
  bool endsByItself = false;
  ViewState view;
  bool answer = true;
  std::vector<QuitPrompt> asked;
  std::vector<std::chrono::milliseconds> stopWithin;
  std::function<void(bool)> pendingStop;
  int flushes = 0;
  int quits = 0;
  // What the end ran, in order.
  std::vector<std::string> order;
};

TEST_F(QuitControllerTest, WorkAsksThenStopsAndQuitsOnlyWhenTheWorkEnded) {
  view.activities = {activity("a", 0.2)};
  QuitController quitter = make();
  EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::later);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked.front().stopsWork());
  ASSERT_EQ(stopWithin, std::vector<std::chrono::milliseconds>{std::chrono::seconds(15)});
  EXPECT_EQ(quits, 0);
  // A second Ctrl+Q while the work stops neither asks again nor stops twice.
  EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::later);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(stopWithin.size(), 1u);
  // Work left after the wait still lets the app go.
  pendingStop(false);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(flushes, 1);
}

// Every way the player asks for a quit (the tray's and the menu's Quit, Ctrl+Q, the last
// window's close) may come while the question is on screen: it comes forward, and nothing is
// asked or stopped twice. A quit confirmed ahead is another matter (below).
TEST_F(QuitControllerTest, OnlyOneQuestionIsShownAtATime) {
  struct Case {
    const char* name;
    std::function<void(QuitController&)> secondAsk;
    int raised;
  };
  const std::vector<Case> cases = {
      {"a plain quit",
       [](QuitController& q) { EXPECT_EQ(q.requestQuit(), QuitController::Reply::later); }, 1},
      {"the last window's close", [](QuitController& q) { EXPECT_FALSE(q.quitsAfterLastWindow()); },
       0},
  };
  view.activities = {activity("a", 0.2)};
  for (const Case& c : cases) {
    for (const bool yes : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (yes ? ", then Quit" : ", then Cancel"));
      asked.clear();
      stopWithin.clear();
      raised = 0;
      answer = yes;
      QuitController quitter = make();
      show(quitter);
      whileAsked = c.secondAsk;
      EXPECT_EQ(quitter.requestQuit(),
                yes ? QuitController::Reply::later : QuitController::Reply::cancel);
      EXPECT_EQ(asked.size(), 1u);
      EXPECT_EQ(raised, c.raised);
      EXPECT_EQ(stopWithin.size(), yes ? 1u : 0u);
      if (yes) {
        pendingStop(true);
        continue;
      }
      EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::cancel);
      EXPECT_EQ(asked.size(), 2u) << "the next quit asks again";
    }
  }
}

// A quit confirmed ahead (an update's restart, couch mode's yes) is never dropped, whatever
// question is on screen: it takes the question away and goes ahead as if it had come first,
// stopping the work, whatever the player would have answered. Where a launch was taken, the
// quit waits until that launch is open, then goes.
TEST_F(QuitControllerTest, AQuitConfirmedAheadTakesAShownQuestionAwayAndGoesAhead) {
  struct Case {
    const char* name;
    ViewState view;
    bool launchFirst;
    QuitController::Reply reply;
    bool stops;
  };
  ViewState working;
  working.activities = {activity("a", 0.2)};
  ViewState playing;
  playing.games = {gameRow("1", GameState::playing(Date{}))};
  const std::vector<Case> cases = {
      {"over work", working, false, QuitController::Reply::later, true},
      {"over a playing game", playing, false, QuitController::Reply::now, false},
      {"after a launch took the question", working, true, QuitController::Reply::later, true},
  };
  for (const Case& c : cases) {
    for (const bool yes : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (yes ? ", the player's Quit" : ", the player's Cancel"));
      InstanceLock::forgetQuittingForTesting();
      view = c.view;
      asked.clear();
      stopWithin.clear();
      pendingStop = {};
      raised = 0;
      withdrawn = 0;
      quits = 0;
      answer = yes;
      QuitController quitter = make();
      show(quitter);
      whileAsked = [&c](QuitController& q) {
        if (c.launchFirst) {
          EXPECT_TRUE(q.takeLaunch());
        }
        q.confirmAhead();
        EXPECT_EQ(q.requestQuit(), QuitController::Reply::later);
      };
      const QuitController::Reply reply = quitter.requestQuit();
      EXPECT_EQ(asked.size(), 1u);
      EXPECT_EQ(raised, 0);
      EXPECT_EQ(withdrawn, 1) << "the question went";
      if (c.launchFirst) {
        EXPECT_EQ(reply, QuitController::Reply::later);
        EXPECT_TRUE(stopWithin.empty()) << "nothing goes while the launch is being opened";
        EXPECT_EQ(quits, 0);
        EXPECT_FALSE(InstanceLock::thisCopyQuits());
        quitter.launchHandled();
      } else {
        EXPECT_EQ(reply, c.reply);
      }
      EXPECT_EQ(stopWithin.size(), c.stops ? 1u : 0u);
      EXPECT_TRUE(InstanceLock::thisCopyQuits()) << "the quit went ahead";
      if (pendingStop) pendingStop(true);
      EXPECT_EQ(quits, 1);
      EXPECT_EQ(asked.size(), 1u) << "nothing was asked again";
    }
  }
}

// A quit confirmed ahead while a launch is being opened, with no question on screen, waits for
// that launch and then goes; the player's own quit is still refused then.
TEST_F(QuitControllerTest, AQuitConfirmedAheadDuringALaunchGoesOnceItIsOpen) {
  view.activities = {activity("a", 0.2)};
  QuitController quitter = make();
  ASSERT_TRUE(quitter.takeLaunch());
  quitter.confirmAhead();
  EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::later);
  EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::cancel) << "the player's own quit";
  EXPECT_TRUE(stopWithin.empty());
  EXPECT_TRUE(asked.empty());
  quitter.launchHandled();
  EXPECT_TRUE(asked.empty()) << "its yes was given already";
  ASSERT_EQ(stopWithin.size(), 1u);
  pendingStop(true);
  EXPECT_EQ(quits, 1);
}

// The question follows what runs: its words change with the work while it is up, and once
// nothing it names is left it goes, and the quit goes on as one with nothing running would.
TEST_F(QuitControllerTest, TheQuestionFollowsWhatRunsAndGoesWhenNothingItNamesIsLeft) {
  ViewState two;
  two.activities = {activity("a", 0.2), activity("b", 0.4)};
  ViewState one;
  one.activities = {activity("b", 0.4)};
  ViewState playing;
  playing.games = {gameRow("1", GameState::playing(Date{}))};
  struct Case {
    const char* name;
    std::vector<ViewState> steps;
    std::vector<QuitPrompt::Kind> words;
    QuitController::Reply reply;
  };
  ViewState nothing;
  ViewState afterPlay;
  afterPlay.activities = {activity("store-quit:steam", std::nullopt)};
  const std::vector<Case> cases = {
      {"the work ends", {one, nothing}, {QuitPrompt::Kind::work}, QuitController::Reply::now},
      {"the work ends, after-play work starts", {afterPlay}, {}, QuitController::Reply::now},
      {"the work ends, a game plays on",
       {playing},
       {QuitPrompt::Kind::playing},
       QuitController::Reply::cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view = two;
    asked.clear();
    reworded.clear();
    stopWithin.clear();
    withdrawn = 0;
    quits = 0;
    answer = false;
    QuitController quitter = make();
    show(quitter);
    whileAsked = [this, &c](QuitController& q) {
      // An unchanged view changes nothing.
      q.viewChanged();
      EXPECT_TRUE(reworded.empty());
      for (const ViewState& step : c.steps) {
        view = step;
        q.viewChanged();
      }
    };
    EXPECT_EQ(quitter.requestQuit(), c.reply);
    ASSERT_EQ(reworded.size(), c.words.size());
    for (std::size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(reworded[i].kind, c.words[i]) << i;
    // The words last shown are those of what ran last while anything it named did.
    std::optional<QuitPrompt> last;
    for (const ViewState& step : c.steps)
      if (std::optional<QuitPrompt> words = QuitPrompt::make(step)) last = words;
    if (!reworded.empty()) {
      EXPECT_EQ(reworded.back(), last);
    }
    const bool gone = c.reply == QuitController::Reply::now;
    EXPECT_EQ(withdrawn, gone ? 1 : 0);
    EXPECT_EQ(quits, gone ? 1 : 0) << "with nothing named left, the app quits";
    EXPECT_TRUE(stopWithin.empty()) << "nothing was left to stop";
    EXPECT_EQ(asked.size(), 1u);
  }
}

// The player's yes to a question over work that has ended meanwhile stops nothing: the quit
// goes over what runs at the yes.
TEST_F(QuitControllerTest, AYesOverWorkThatEndedMeanwhileStopsNothing) {
  view.activities = {activity("a", 0.2)};
  QuitController quitter = make();
  whileAsked = [this](QuitController&) { view = ViewState{}; };
  shown = &quitter;
  EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::now);
  EXPECT_TRUE(stopWithin.empty());
  EXPECT_EQ(quits, 1);
}

// Closing the last window quits only when nothing is shown, taken or running: with nothing
// running at all, the question on screen and a launch being opened still keep the app, as does
// work that ends by itself.
TEST_F(QuitControllerTest, TheLastWindowKeepsTheAppForTheQuestionALaunchOrAfterPlayWork) {
  {
    SCOPED_TRACE("a launch being opened");
    QuitController quitter = make();
    EXPECT_TRUE(quitter.quitsAfterLastWindow());
    ASSERT_TRUE(quitter.takeLaunch());
    EXPECT_FALSE(quitter.quitsAfterLastWindow());
    quitter.launchHandled();
    EXPECT_TRUE(quitter.quitsAfterLastWindow());
  }
  {
    SCOPED_TRACE("the question, once its work has ended");
    view.activities = {activity("a", 0.2)};
    answer = false;
    QuitController quitter = make();
    show(quitter);
    bool quitsDuring = true;
    whileAsked = [this, &quitsDuring](QuitController& q) {
      view = ViewState{};
      quitsDuring = q.quitsAfterLastWindow();
    };
    quitter.requestQuit();
    EXPECT_FALSE(quitsDuring);
    EXPECT_TRUE(quitter.quitsAfterLastWindow());
  }
  {
    SCOPED_TRACE("work that ends by itself");
    view = ViewState{};
    asked.clear();
    endsByItself = true;
    QuitController quitter = make();
    EXPECT_FALSE(quitter.quitsAfterLastWindow());
    endsByItself = false;
    EXPECT_TRUE(quitter.quitsAfterLastWindow());
    // No question names it: the player's quit asks nothing.
    endsByItself = true;
    EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::now);
    EXPECT_TRUE(asked.empty());
  }
}

// A launch another copy hands over while the question is on screen is honoured: the question is
// withdrawn, and the quit doesn't go ahead even where the player's yes came with the launch,
// nor while the launch is being opened. One that comes once the quit went ahead is not taken.
TEST_F(QuitControllerTest, ALaunchWithdrawsTheQuestionAndNothingQuitsUntilItIsOpen) {
  InstanceLock::forgetQuittingForTesting();
  view.activities = {activity("a", 0.2)};
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "the player says Quit as it comes" : "the player cancels");
    asked.clear();
    withdrawn = 0;
    answer = yes;
    QuitController quitter = make();
    show(quitter);
    whileAsked = [](QuitController& q) { EXPECT_TRUE(q.takeLaunch()); };
    EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::cancel);
    EXPECT_EQ(withdrawn, 1);
    EXPECT_TRUE(stopWithin.empty());
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(InstanceLock::thisCopyQuits()) << "the copy that took the launch isn't going";
    // Until its window and links are open, no quit goes ahead and none is asked.
    EXPECT_FALSE(quitter.quitsAfterLastWindow());
    EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::cancel);
    EXPECT_EQ(asked.size(), 1u);
    quitter.launchHandled();
    answer = false;
    EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::cancel);
    EXPECT_EQ(asked.size(), 2u) << "once it is open, a quit asks again";
  }

  struct Gone {
    const char* name;
    ViewState view;
    bool ended;
  };
  ViewState working;
  working.activities = {activity("a", 0.2)};
  for (const Gone& c :
       {Gone{"the work being stopped", working, false}, Gone{"the app quit", ViewState{}, true}}) {
    SCOPED_TRACE(c.name);
    InstanceLock::forgetQuittingForTesting();
    view = c.view;
    answer = true;
    withdrawn = 0;
    QuitController quitter = make();
    show(quitter);
    quitter.requestQuit();
    ASSERT_EQ(quitter.ended(), c.ended);
    EXPECT_FALSE(quitter.takeLaunch());
    EXPECT_EQ(withdrawn, 0);
    if (!c.ended) pendingStop(true);
  }
}

TEST_F(QuitControllerTest, CancelKeepsTheAppAndTheNextQuitAsksAgain) {
  view.games = {gameRow("1", GameState::playing(Date{}))};
  answer = false;
  QuitController quitter = make();
  EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::cancel);
  EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::cancel);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(quits, 0);
  EXPECT_TRUE(stopWithin.empty());
}

TEST_F(QuitControllerTest, PlayingGamesQuitAtOnceAfterTheYesWithoutStoppingAnything) {
  view.games = {gameRow("1", GameState::playing(Date{}))};
  QuitController quitter = make();
  EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::now);
  EXPECT_TRUE(stopWithin.empty());
  EXPECT_EQ(quits, 1);
}

TEST_F(QuitControllerTest, ConfirmedAheadAsksNothingOnce) {
  view.activities = {activity("a", 0.2)};
  QuitController quitter = make();
  quitter.confirmAhead();
  EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::later);
  EXPECT_TRUE(asked.empty());
  pendingStop(true);
  EXPECT_EQ(quits, 1);
}

TEST_F(QuitControllerTest, DemoRunsAndIdleAppsQuitAtOnceAndTheLastWindowFollowsThePrompt) {
  view.activities = {activity("a", 0.2)};
  live = false;
  {
    QuitController quitter = make();
    EXPECT_TRUE(quitter.quitsAfterLastWindow());
    EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::now);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(flushes, 0);
  }
  live = true;
  QuitController quitter = make();
  EXPECT_FALSE(quitter.quitsAfterLastWindow());
  view.activities.clear();
  EXPECT_TRUE(quitter.quitsAfterLastWindow());
  EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::now);
  EXPECT_TRUE(asked.empty());
}

// Every way out of a live run ends the play before the flush writes it, and a run without a
// live model (demo, snapshot) touches neither.
TEST_F(QuitControllerTest, EveryEndFinishesPlayThenFlushesThenQuits) {
  struct Case {
    const char* name;
    bool live;
    std::function<void(QuitController&)> leave;
    std::vector<std::string> order;
  };
  const std::vector<std::string> whole = {"finish play", "flush", "quit"};
  const std::vector<Case> cases = {
      {"idle quit", true, [](QuitController& q) { q.requestQuit(); }, whole},
      {"session end", true, [](QuitController& q) { q.sessionEnding(); }, whole},
      {"quit after stopping work", true,
       [this](QuitController& q) {
         view.activities = {activity("a", 0.2)};
         q.requestQuit();
         pendingStop(true);
       },
       whole},
      {"demo quit", false, [](QuitController& q) { q.requestQuit(); }, {"quit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    live = c.live;
    view = ViewState{};
    order.clear();
    QuitController quitter = make();
    c.leave(quitter);
    EXPECT_EQ(order, c.order);
    // A second end runs nothing again.
    quitter.sessionEnding();
    EXPECT_EQ(order, c.order);
  }
}

TEST_F(QuitControllerTest, ASessionEndAsksNothing) {
  view.activities = {activity("a", 0.2)};
  QuitController quitter = make();
  quitter.sessionEnding();
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(flushes, 1);
}

// From the moment a quit goes ahead, the copy is marked as going in its lock, for a copy
// started meanwhile, before any work is stopped; one the player called off marks nothing.
TEST_F(QuitControllerTest, AQuitMarksTheLockTheMomentItGoesAheadAndOnlyThen) {
  const std::filesystem::path url = root / ".instance.lock";
  InstanceLock::Outcome outcome = InstanceLock::acquire(url);
  ASSERT_TRUE(std::holds_alternative<InstanceLock::Acquired>(outcome));
  const std::shared_ptr<InstanceLock> lock = std::get<InstanceLock::Acquired>(outcome).lock;
  InstanceLock::keepForLife(*lock);
  const std::string pid = std::to_string(::getpid()) + "\n";
  struct Case {
    const char* name;
    ViewState view;
    bool answer;
    std::function<void(QuitController&)> leave;
    bool going;
  };
  ViewState working;
  working.activities = {activity("a", 0.2)};
  const std::vector<Case> cases = {
      {"a confirmed quit stopping work", working, true,
       [](QuitController& q) { EXPECT_EQ(q.requestQuit(), QuitController::Reply::later); }, true},
      {"a quit the player called off", working, false,
       [](QuitController& q) { EXPECT_EQ(q.requestQuit(), QuitController::Reply::cancel); }, false},
      {"an idle quit", ViewState{}, true, [](QuitController& q) { q.requestQuit(); }, true},
      {"the session's end", working, true, [](QuitController& q) { q.sessionEnding(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstanceLock::forgetQuittingForTesting();
    // The holder's text before any quit: its pid and no mark.
    ASSERT_EQ(::ftruncate(lock->descriptor(), static_cast<off_t>(pid.size())), 0);
    view = c.view;
    answer = c.answer;
    pendingStop = {};
    QuitController quitter = make();
    c.leave(quitter);
    EXPECT_EQ(InstanceLock::thisCopyQuits(), c.going);
    EXPECT_EQ(testing::contents(url), c.going ? pid + "quitting\n" : pid);
    if (pendingStop) pendingStop(true);
  }
}

// The live model's own task runner on a manual queue, its timers fired by the test.
class QuitWithModelTest : public ::testing::Test {
 protected:
  QuitWithModelTest() {
    ModelSetup setup = testing::quietModelSetup(main);
    setup.timer = [this](std::chrono::milliseconds, std::function<void()> fire) {
      timers.push_back(std::move(fire));
    };
    model = AppModel::makeLive(std::move(setup));
    main->drain();
  }
  ~QuitWithModelTest() override {
    release.count_down();
    model->stopAllWork(std::chrono::seconds(1), [](bool) {});
    for (int i = 0; i < 2000 && model->runner().runningCount() > 0; ++i) {
      main->drain();
      main->waitForWork(std::chrono::milliseconds(5));
    }
    main->drain();
  }

  // Fires the timers due now, as the event loop would.
  void fireTimers() {
    std::vector<std::function<void()>> due = std::move(timers);
    timers.clear();
    for (auto& fire : due) fire();
    main->drain();
  }

  QuitController controller() {
    return QuitController({
        .liveRun = [] { return true; },
        .view = [this] { return viewOf(model->currentView()); },
        .ask =
            [this](const QuitPrompt& prompt) {
              asked.push_back(prompt);
              return true;
            },
        .stopAllWork =
            [this](std::chrono::milliseconds within, std::function<void(bool)> done) {
              model->stopAllWork(within, std::move(done));
            },
        .finishPlay = {},
        .flush = [] {},
        .quit = [this] { ++quits; },
    });
  }

  testing::TempDataRoot root;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::vector<std::function<void()>> timers;
  std::shared_ptr<AppModel> model;
  std::vector<QuitPrompt> asked;
  int quits = 0;
  std::latch release{1};
};

TEST_F(QuitWithModelTest, ARunningTaskIsAskedAboutAndStoppedBeforeTheQuit) {
  const auto key = model->runner().runTask(
      "Copying saves", ActivityItem::Scope::app(),
      [](TaskRunner::Context& context) -> std::optional<TaskRunner::End> {
        // Ends as soon as it is asked to stop.
        while (!context.stop.stop_requested()) std::this_thread::yield();
        return std::nullopt;
      },
      cancellable());
  ASSERT_TRUE(key.has_value());
  main->drain();
  QuitController quitter = controller();
  EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::later);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked.front().text,
            "Copying saves isn't finished yet. It stops now, and you can start it again later.");
  // The task ends once cancelled; the wait's next check sees it gone and the app quits.
  for (int i = 0; i < 150 && quits == 0; ++i) {
    for (int spin = 0; spin < 200 && model->runner().runningCount() > 0; ++spin) {
      main->drain();
      main->waitForWork(std::chrono::milliseconds(5));
    }
    fireTimers();
  }
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(model->runner().runningCount(), 0u);
}

TEST_F(QuitWithModelTest, WorkThatIgnoresTheStopIsLeftAfterFifteenSeconds) {
  std::latch started{1};
  const auto key = model->runner().runTask(
      "Stuck", ActivityItem::Scope::app(),
      [this, &started](TaskRunner::Context&) -> std::optional<TaskRunner::End> {
        started.count_down();
        release.wait();
        return std::nullopt;
      },
      cancellable());
  ASSERT_TRUE(key.has_value());
  // Work cancelled before it began ends at once; this one must already be under way.
  while (!started.try_wait()) {
    main->drain();
    main->waitForWork(std::chrono::milliseconds(5));
  }
  main->drain();
  QuitController quitter = controller();
  EXPECT_EQ(quitter.requestQuit(), QuitController::Reply::later);
  // 100 ms checks: 150 of them make the 15 s, and the quit comes with the last.
  int checks = 0;
  while (quits == 0 && checks < 200) {
    ASSERT_FALSE(timers.empty());
    fireTimers();
    ++checks;
  }
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(checks, 150);
}

}  // namespace
}  // namespace ombrel
