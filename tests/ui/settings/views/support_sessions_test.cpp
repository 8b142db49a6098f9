// The Support pane's watch of the store sessions: the notes it gives for a session that logs
// otherwise than the player's choice, when it reads (at once on screen, every 5 seconds,
// again at once when logging or the running clients change), and when it stops.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <deque>

#include "model/model_fixture.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/text_block.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

using Sessions = std::map<Store, bool>;

TEST(SupportSessionNotes, OneNoteForEachStoreWhoseSessionDiffersInStoreOrder) {
  struct Case {
    const char* name;
    bool logging;
    Sessions sessions;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"no running session", true, {}, {}},
      {"on, Steam started without",
       true,
       {{Store::steam, false}},
       {"Steam started before you turned this on. It logs from its next restart."}},
      {"off, Battle.net still logging",
       false,
       {{Store::battlenet, true}},
       {"Battle.net is still logging. It stops at its next restart."}},
      {"sessions that already match", true, {{Store::steam, true}, {Store::battlenet, true}}, {}},
      {"only the ones that differ, in store order",
       false,
       {{Store::epic, true}, {Store::steam, false}, {Store::battlenetCN, true},
        {Store::battlenet, true}},
       {"Battle.net is still logging. It stops at its next restart.",
        "Battle.net (China) is still logging. It stops at its next restart.",
        store::title(Store::epic) + " is still logging. It stops at its next restart."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SettingsWindow::sessionNotes(c.logging, c.sessions), c.notes);
  }
}

class SupportSessionsTest : public testing::ModelTest {
 protected:
  SupportSessionsTest() { testing::qtApp(); }

  // Builds the window over the fixture's router, job queue and answer. The callbacks hold `this`,
  // so a window must go before the fixture does, as the tests' local pointers ensure. It comes
  // back hidden, which lets a test check what happens before show().
  std::unique_ptr<SettingsWindow> window(std::shared_ptr<AppModel> model, SettingsPane pane) {
    router->setPane(pane);
    SettingsWindow::Inputs inputs;
    inputs.model = std::move(model);
    inputs.preferences = std::make_shared<UIPreferences>();
    inputs.router = router;
    inputs.shaderSummary = [](Store) { return ShaderCache::Summary{}; };
    // A job is only queued here, so a test can hold a reading in flight for as long as it needs
    // and change the model meanwhile.
    inputs.background = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    inputs.memory = std::uint64_t(16) << 30;
    inputs.versionLine = "1.0 (1)";
    inputs.readSessions = [this] {
      ++reads;
      return answer;
    };
    auto made = std::make_unique<SettingsWindow>(std::move(inputs));
    made->resize(620, 760);
    return made;
  }

  // Runs the readings handed to the background, then what they post.
  void runReadings() {
    // Each job leaves the queue before it runs, so one that queues another doesn't disturb the
    // front, and the loop takes the new one too.
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
    settle();
  }

  void settle() {
    // One round may not be enough, since handling Qt events can queue work on main and the
    // reverse. A fixed count still ends if work keeps coming.
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      main->drain();
    }
  }

  // The lines under the logging row's title and explanation.
  static std::vector<std::string> loggingLines(SettingsWindow& settings) {
    std::vector<std::string> lines;
    // Without the row the list is empty, so shows() gives false for every note.
    SettingsFormRow* row = settings.row(SettingsRow::debugLogging);
    if (!row) return lines;
    // TextBlock has no meta-object of its own, so findChildren can't tell it apart.
    for (QWidget* child : row->findChildren<QWidget*>())
      if (auto* text = dynamic_cast<TextBlock*>(child)) lines.push_back(text->text());
    return lines;
  }

  static bool shows(SettingsWindow& settings, const std::string& note) {
    const std::vector<std::string> lines = loggingLines(settings);
    return std::find(lines.begin(), lines.end(), note) != lines.end();
  }

  std::shared_ptr<LiveSettingsRouter> router = std::make_shared<LiveSettingsRouter>();
  std::deque<std::function<void()>> jobs;
  int reads = 0;
  // Looked at when a reading job runs, not when it is queued, so a test may change it in between.
  Sessions answer;
  const std::string steamNote =
      "Steam started before you turned this on. It logs from its next restart.";
  const std::string battlenetNote = "Battle.net is still logging. It stops at its next restart.";
};

TEST_F(SupportSessionsTest, ReadsOnScreenAndEveryFiveSecondsAfterTheLastReadingLanded) {
  auto model = makeLive();
  auto settings = window(model, SettingsPane::support);
  settle();
  EXPECT_TRUE(jobs.empty()) << "nothing is read before the pane is on screen";
  answer = {{Store::battlenet, true}};
  settings->show();
  // Checked without settle(): show() itself hands over the reading.
  ASSERT_EQ(jobs.size(), 1u);
  runReadings();
  EXPECT_EQ(settings->sessions(), answer);
  EXPECT_TRUE(shows(*settings, battlenetNote));
  router->show(SettingsRow::debugLogging);
  settings->followRouter();
  settle();
  testing::savePicture(*settings, "settings-support-session-note");

  // 4900 ms and then 100 ms close in on the 5-second mark from below, counted from the landing in
  // runReadings() above.
  main->advance(std::chrono::milliseconds(4900));
  settle();
  EXPECT_TRUE(jobs.empty());
  main->advance(std::chrono::milliseconds(100));
  settle();
  ASSERT_EQ(jobs.size(), 1u) << "the next reading 5 seconds after the last one landed";
  answer = {};
  runReadings();
  EXPECT_TRUE(settings->sessions().empty());
  EXPECT_FALSE(shows(*settings, battlenetNote)) << "the session ended";
  EXPECT_EQ(reads, 2);
}

TEST_F(SupportSessionsTest, TurningLoggingOnReadsAtOnceAndDropsTheReadingInFlight) {
  auto model = makeLive();
  auto settings = window(model, SettingsPane::support);
  answer = {{Store::steam, false}};
  settings->show();
  runReadings();
  EXPECT_FALSE(shows(*settings, steamNote)) << "logging is off, and so is Steam's session";

  // A reading starts, then logging is turned on before it lands.
  main->advance(std::chrono::seconds(5));
  settle();
  ASSERT_EQ(jobs.size(), 1u);
  model->setDebugPreset(DebugPreset::graphics);
  settle();
  ASSERT_TRUE(model->debugPlan.get());
  // The old job, not yet run, is still in the queue beside the new watch's, hence two.
  ASSERT_EQ(jobs.size(), 2u) << "the changed watch reads at once";
  // Both jobs run here, the old one first. The count of one at the end shows that the old one set
  // up no further reading of its own.
  runReadings();
  EXPECT_TRUE(shows(*settings, steamNote));
  // Only the new watch goes on: one reading every 5 seconds, not two.
  main->advance(std::chrono::seconds(5));
  settle();
  EXPECT_EQ(jobs.size(), 1u);
}

TEST_F(SupportSessionsTest, AClientStartingReadsAtOnce) {
  auto model = makeLive();
  auto settings = window(model, SettingsPane::support);
  settings->show();
  runReadings();
  EXPECT_EQ(reads, 1);
  // The snapshot is a copy, so the added client reaches the model only through set().
  Processes::Snapshot running = model->running.get();
  running.clients.insert(Store::steam);
  model->running.set(running);
  settle();
  runReadings();
  EXPECT_EQ(reads, 2);
}

TEST_F(SupportSessionsTest, TheWatchEndsWithThePaneOrTheWindowAndStartsAgainWhenItComesBack) {
  auto model = makeLive();
  auto settings = window(model, SettingsPane::support);
  answer = {{Store::battlenet, true}};
  settings->show();
  runReadings();
  ASSERT_FALSE(settings->sessions().empty());

  settings->showPane(SettingsPane::general);
  settle();
  // The sessions are emptied on leaving the pane, though answer still reports Battle.net. The ten
  // seconds that follow are twice the reading period.
  EXPECT_TRUE(settings->sessions().empty());
  main->advance(std::chrono::seconds(10));
  settle();
  EXPECT_TRUE(jobs.empty()) << "no reading while another pane shows";

  settings->showPane(SettingsPane::support);
  settle();
  ASSERT_EQ(jobs.size(), 1u) << "back on the pane, a reading at once";
  runReadings();
  EXPECT_TRUE(shows(*settings, battlenetNote));

  settings->hide();
  settle();
  main->advance(std::chrono::seconds(10));
  settle();
  EXPECT_TRUE(jobs.empty()) << "no reading while the window is hidden";
  settings->show();
  EXPECT_EQ(jobs.size(), 1u);
  runReadings();
}

TEST_F(SupportSessionsTest, AReadingThatLandsAfterTheWindowWentIsDropped) {
  auto model = makeLive();
  auto settings = window(model, SettingsPane::support);
  settings->show();
  ASSERT_EQ(jobs.size(), 1u);
  // The queued job outlives the window here. Running it must neither touch the destroyed window
  // nor start the next five-second wait, which the later advance would bring to light.
  settings.reset();
  runReadings();
  main->advance(std::chrono::seconds(10));
  settle();
  EXPECT_TRUE(jobs.empty());
}

TEST_F(SupportSessionsTest, ADemoModelReadsNothing) {
  auto model = makeLive();
  // Set before the window is made, so the window never sees a live model. Checking after both
  // show() and ten seconds covers the first reading as well as the repeats.
  model->isDemo = true;
  auto settings = window(model, SettingsPane::support);
  settings->show();
  settle();
  main->advance(std::chrono::seconds(10));
  settle();
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(jobs.empty());
  EXPECT_TRUE(settings->sessions().empty());
}

}  // namespace
}  // namespace ombrel
