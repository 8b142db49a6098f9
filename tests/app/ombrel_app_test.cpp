/*
 * Runs the application object inside the test process and checks how it treats a relaunch, links,
 * a data folder it can't write to, the last window's close and a quit. Two fixtures build it, one
 * over a demo model and one over a live model, each with a temporary data root and a main queue
 * the test drains by hand. Work posted to that queue waits for drain(), so a test can look at the
 * state before and after it runs. Much of the outcome is read back from the event log, the rest
 * from the windows, the quitter and the live feed's scheduler.
 */
#include "app/ombrel_app.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/live_trust.h"
#include "app/quiet_model.h"
#include "app/quit_controller.h"
#include "base/brand.h"
#include "base/log.h"
#include "launch/instance_lock.h"
#include "model/app_model.h"
#include "model/library_command.h"
#include "model/post_play_shaders.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "support/string_table.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

// Reads the log file anew at each call, so the text holds what was written up to then. A file that
// can't be opened gives an empty string, in which no key would be found either; the link test
// therefore also expects an entry that must be there.
std::string eventLog() {
  std::ifstream in(Log::fileURL());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The application object over a demo model, as a scene run has it.
class OmbrelAppTest : public ::testing::Test {
 protected:
  OmbrelAppTest() { testing::qtApp(); }
  ~OmbrelAppTest() override {
    // The application goes first, then the queue is drained, so that work posted while it ended
    // still runs before the members, the data root among them, are destroyed.
    app.reset();
    main->drain();
  }

  // Built on request and not in the constructor, so that a test can set its environment first. The
  // reference holds until the fixture ends or make() is called again.
  OmbrelApp& make() {
    app = std::make_unique<OmbrelApp>(OmbrelApp::Setup{
        .makeModel =
            [this] {
              ModelSetup setup;
              setup.main = main;
              // No polling: the model changes only through what the test does to it.
              setup.startPolling = false;
              setup.ports.libraryWindow = mailbox;
              return AppModel::makeDemo(std::move(setup),
                                        DemoRun::Scene{.id = "test", .live = false, .state = {}});
            },
        .demoScene = true,
        .now = {},
    });
    return *app;
  }

  // Declared first and so destroyed last: the folder outlives the queue, the mailbox and the
  // application.
  testing::TempDataRoot root;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<LibraryWindow> mailbox = std::make_shared<LibraryWindow>();
  std::unique_ptr<OmbrelApp> app;
};

TEST_F(OmbrelAppTest, ARelaunchBringsTheClosedLibraryWindowBack) {
  OmbrelApp& shell = make();
  shell.buildScenes();
  QWidget* library = shell.scenes().window(SceneID::library);
  ASSERT_NE(library, nullptr);
  EXPECT_TRUE(library->isVisible());
  // Closing only hides the window. The last check compares pointers, so a relaunch must show this
  // same window again and not build a second one.
  library->close();
  ASSERT_FALSE(shell.scenes().anyVisible());
  shell.received({.activate = true, .urls = {}});
  EXPECT_TRUE(library->isVisible());
  EXPECT_EQ(shell.scenes().window(SceneID::library), library);
}

TEST_F(OmbrelAppTest, ADataRootThatCantBeWrittenIsNoticedBesideTheWindows) {
  OmbrelApp& shell = make();
  shell.buildScenes();
  // A QPointer turns null when its object is deleted, which is how the end of this test sees that
  // the box is gone.
  QPointer<QMessageBox> box = shell.showUnwritableDataRoot(EROFS);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_FALSE(box->isModal()) << "the start goes on behind it";
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(box->text().toStdString(), "Ombrel can't write to its data folder.");
  const std::string informative = box->informativeText().toStdString();
  EXPECT_NE(informative.find(root.path().string()), std::string::npos) << informative;
  EXPECT_NE(informative.find(std::strerror(EROFS)), std::string::npos) << informative;
  EXPECT_TRUE(shell.scenes().window(SceneID::library)->isVisible());
  EXPECT_NE(eventLog().find("dataRoot.unwritable"), std::string::npos);
  box->close();
  // Qt leaves deleteLater() to the event loop, and none runs here, so the pending deletions are
  // sent by hand. Without this the box would still exist at the next check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(box, nullptr) << "the notice goes when closed";
}

// The notice's words are the string table's, the folder, the system's reason and the name put
// in their places.
TEST(UnwritableDataRootNotice, EveryTextIsLookedUp) {
  // While this is held, looked-up texts come back in brackets, so a text that skipped the table
  // would show up without them. The folder, the reason and the name stand inside the brackets, as
  // they are put into the looked-up text.
  const auto texts = testing::bracketed();
  const std::string N = Brand::name;
  const AlertQuestion notice = OmbrelApp::unwritableDataRootNotice("/home/p/data", EACCES);
  // Stops the test here if there is no button, since front() on an empty vector is undefined.
  ASSERT_EQ(notice.buttons.size(), 1u);
  const std::pair<std::string, std::string> cases[] = {
      {notice.message, "[" + N + " can't write to its data folder.]"},
      {notice.informative, "[The folder \u201c/home/p/data\u201d can't be written to (" +
                               std::string(std::strerror(EACCES)) + "). Until it can, " + N +
                               " can't keep your library or play games, and another copy could "
                               "open beside this one. Quit " +
                               N + ", make the folder writable, and open it again.]"},
      {notice.buttons.front().title, "[OK]"},
  };
  for (const auto& [shown, expected] : cases) EXPECT_EQ(shown, expected);
}

TEST_F(OmbrelAppTest, ARelaunchWithWindowsOpenOpensNothingNew) {
  OmbrelApp& shell = make();
  shell.buildScenes();
  shell.scenes().open(SceneID::help);
  shell.received({.activate = true, .urls = {}});
  // The licenses window was not opened in this test, so a null pointer shows that the relaunch
  // didn't build it.
  EXPECT_EQ(shell.scenes().window(SceneID::licenses), nullptr);
  EXPECT_TRUE(shell.scenes().window(SceneID::help)->isVisible());
}

TEST_F(OmbrelAppTest, LinksAreLeftAloneWithoutTheirKeysInTheLog) {
  OmbrelApp& shell = make();
  shell.buildScenes();
  // A play link is the model's (a demo model takes it and does nothing); any other link is
  // left alone. Neither key reaches the log.
  shell.received({.activate = false,
                  .urls = {"ombrel://play?game=steam:10&key=hidden-key",
                           "ombrel://elsewhere?game=steam:10&key=other-key"}});
  const std::string log = eventLog();
  EXPECT_NE(log.find("link.ignored"), std::string::npos) << log;
  EXPECT_NE(log.find("\"elsewhere\""), std::string::npos) << log;
  EXPECT_EQ(log.find("hidden-key"), std::string::npos) << log;
  EXPECT_EQ(log.find("other-key"), std::string::npos) << log;
  // Neither link may leave a library command waiting for the window.
  EXPECT_FALSE(mailbox->pending().has_value());
}

TEST_F(OmbrelAppTest, SceneRunsEndWithTheirLastWindow) {
  OmbrelApp& shell = make();
  // Asked before any window is built and again after: a scene run gives the same answer both
  // times, while a live run's answer depends on its shader queue.
  EXPECT_TRUE(shell.quitsAfterLastWindow());
  shell.buildScenes();
  EXPECT_TRUE(shell.quitsAfterLastWindow());
}

TEST_F(OmbrelAppTest, QuittingStopsTheLiveFeedAndLetsGoOfItsQueue) {
  testing::ScopedEnv offline{"OMBREL_OFFLINE", "1"};
  OmbrelApp& made = make();
  made.setQuitting([](const QuitPrompt&) { return true; }, [] {});
  // The feed's own queue, which only the feed keeps once it runs.
  auto feedQueue = std::make_shared<ManualMainQueue>();
  // Watches the queue without keeping it alive, so expired() tells whether anyone else still holds
  // it.
  const std::weak_ptr<ManualMainQueue> held = feedQueue;
  LiveFeed::start(feedQueue, made.model(), nullptr, [] { return LiveTrust{}; });
  // Starting the feed needs work run on its queue, so the test drains it until the scheduler
  // appears. The wait is bounded: 500 rounds of at most 20 ms each, about 10 seconds.
  for (int round = 0; round < 500 && !LiveFeed::scheduler(); ++round) {
    feedQueue->waitForWork(std::chrono::milliseconds(20));
    feedQueue->drain();
  }
  ASSERT_TRUE(LiveFeed::scheduler());
  feedQueue.reset();
  // The scheduler posts to the queue by address: it is held while the scheduler runs.
  EXPECT_FALSE(held.expired());
  // The queue is not drained after this, so the feed must have stopped by the time requestQuit()
  // returns.
  made.quitter().requestQuit();
  EXPECT_TRUE(made.quitter().ended());
  EXPECT_FALSE(LiveFeed::scheduler()) << "the quit path stops the feed";
  EXPECT_TRUE(held.expired()) << "and lets go of its queue";
}

TEST_F(OmbrelAppTest, InstallNowsRelaunchQuitsAskingNothingAndStopsTheFeed) {
  testing::ScopedEnv offline{"OMBREL_OFFLINE", "1"};
  OmbrelApp& made = make();
  int asked = 0;
  int loopEnds = 0;
  made.setQuitting(
      [&](const QuitPrompt&) {
        // Answers no on purpose: had the relaunch asked, the count would be 1 and the refusal
        // would keep the app running.
        ++asked;
        return false;
      },
      [&] { ++loopEnds; });
  auto feedQueue = std::make_shared<ManualMainQueue>();
  LiveFeed::start(feedQueue, made.model(), nullptr, [] { return LiveTrust{}; });
  for (int round = 0; round < 500 && !LiveFeed::scheduler(); ++round) {
    feedQueue->waitForWork(std::chrono::milliseconds(20));
    feedQueue->drain();
  }
  ASSERT_TRUE(LiveFeed::scheduler());
  // Install Now's end, as the live updater is given it.
  std::vector<std::filesystem::path> relaunched;
  LiveUpdates::relaunchThenQuit(main, [&](const std::filesystem::path& installed) {
    relaunched.push_back(installed);
    return true;
  })("/opt/ombrel-new");
  EXPECT_EQ(relaunched, std::vector<std::filesystem::path>{"/opt/ombrel-new"});
  EXPECT_FALSE(made.quitter().ended()) << "the quit waits for the main queue";
  main->drain();
  EXPECT_TRUE(made.quitter().ended());
  EXPECT_EQ(loopEnds, 1);
  EXPECT_EQ(asked, 0) << "the player chose the end already";
  EXPECT_FALSE(LiveFeed::scheduler()) << "the feed ends as at any quit";
}

// The application object over a live model whose poll is the test's.
class OmbrelAppLiveTest : public ::testing::Test {
 protected:
  OmbrelAppLiveTest() {
    testing::qtApp();
    app = std::make_unique<OmbrelApp>(OmbrelApp::Setup{
        .makeModel =
            [this] {
              ModelSetup setup = testing::quietModelSetup(main);
              setup.ports.libraryWindow = mailbox;
              return AppModel::makeLive(std::move(setup));
            },
        .demoScene = false,
        .now = {},
    });
    app->setQuitting([](const QuitPrompt&) { return true; }, [this] { ++loopEnds; });
    // A share of the application's model, so the destructor has to drop it before the application
    // for the model to end with it.
    model = app->model();
    // Runs what building the application posted, so each test starts with an empty queue.
    main->drain();
  }
  ~OmbrelAppLiveTest() override {
    model.reset();
    app.reset();
    main->drain();
    // This process goes on after the quit here.
    InstanceLock::forgetQuittingForTesting();
  }

  testing::TempDataRoot root;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<LibraryWindow> mailbox = std::make_shared<LibraryWindow>();
  std::unique_ptr<OmbrelApp> app;
  std::shared_ptr<AppModel> model;
  int loopEnds = 0;
};

// Work play's end starts ends by itself, and no question names it; but the last window's close
// leaves the app running until it has ended, and says so each time it does.
TEST_F(OmbrelAppLiveTest, AfterPlayWorkKeepsTheAppWithoutAWindowUntilItEnds) {
  ASSERT_TRUE(app->liveRun());
  EXPECT_TRUE(app->quitsAfterLastWindow());
  // Put straight into the queue, so the job stays there until the test clears it. One waiting job
  // is enough to turn quitsAfterLastWindow() to false.
  model->shaderQueue.push_back(PostPlayShaders::Job{.gameID = "quake",
                                                    .title = "Quake",
                                                    .root = root.path() / "cache-root",
                                                    .log = "quake-shader-warmup.log",
                                                    .queuedAt = Date{},
                                                    .timedOutRuns = 0});
  EXPECT_FALSE(app->quitsAfterLastWindow());
  // Two closes, to show that the entry is written each time: the log must hold one after the first
  // and two after the second.
  for (int close = 1; close <= 2; ++close) {
    app->lastWindowClosed();
    EXPECT_FALSE(app->quitter().ended());
    std::size_t runsOn = 0;
    const std::string log = eventLog();
    for (std::size_t at = log.find("windowless.runs-on"); at != std::string::npos;
         at = log.find("windowless.runs-on", at + 1))
      ++runsOn;
    EXPECT_EQ(runsOn, static_cast<std::size_t>(close)) << "each time the app runs on unseen";
  }
  // Stands for the work having ended. The next close then quits without the main queue being
  // drained.
  model->shaderQueue.clear();
  EXPECT_TRUE(app->quitsAfterLastWindow());
  app->lastWindowClosed();
  EXPECT_TRUE(app->quitter().ended());
  EXPECT_EQ(loopEnds, 1);
}

}  // namespace
}  // namespace ombrel
