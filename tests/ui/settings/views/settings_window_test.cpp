// The settings window over the live model: a link opens the pane holding its row and marks
// that row alone; the rows change the interface preferences and the model's settings; the
// Shaders pane shows only the newest reading of the caches; the Support pane's logging
// picker starts a plan.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <deque>

#include "model/model_fixture.h"
#include "model/ports/ui_preferences.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/button_styles.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

class SettingsWindowTest : public testing::ModelTest {
 protected:
  SettingsWindowTest() { testing::qtApp(); }

  std::unique_ptr<SettingsWindow> window(std::shared_ptr<AppModel> model) {
    SettingsWindow::Inputs inputs;
    inputs.model = std::move(model);
    inputs.preferences = preferences;
    inputs.router = router;
    inputs.shaderSummary = [this](Store store) {
      ++reads;
      const auto found = caches.find(store);
      return found == caches.end() ? ShaderCache::Summary{} : found->second;
    };
    inputs.background = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    inputs.memory = std::uint64_t(16) << 30;
    inputs.confirm = [this](QWidget*, const std::string& question, const std::string&) {
      questions.push_back(question);
      return answer;
    };
    inputs.versionLine = "1.0 (1)";
    return std::make_unique<SettingsWindow>(std::move(inputs));
  }

  void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      main->drain();
    }
  }

  SettingsFormRow* rowTitled(SettingsWindow& settings, const std::string& title) {
    for (SettingsFormRow* row : settings.rows())
      if (row->title() == title) return row;
    return nullptr;
  }

  std::shared_ptr<UIPreferences> preferences = std::make_shared<UIPreferences>();
  std::shared_ptr<LiveSettingsRouter> router = std::make_shared<LiveSettingsRouter>();
  std::map<Store, ShaderCache::Summary> caches;
  std::deque<std::function<void()>> jobs;
  int reads = 0;
  std::vector<std::string> questions;
  bool answer = false;
};

TEST_F(SettingsWindowTest, EveryLinkedRowOpensItsPaneAndIsTheOnlyMarkedRow) {
  auto model = makeLive();
  caches[Store::steam].translatedBytes = 1'400'000'000;
  auto settings = window(model);
  for (SettingsRow row : allCases<SettingsRow>()) {
    SCOPED_TRACE(std::string(rawValue(row)));
    router->show(row);
    settings->followRouter();
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
    settle();
    EXPECT_EQ(rawValue(settings->pane()), settingsRow::paneID(row));
    SettingsFormRow* marked = settings->row(row);
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(marked->marked());
    for (SettingsFormRow* other : settings->rows()) {
      if (other != marked) {
        EXPECT_FALSE(other->marked()) << other->title();
      }
    }
  }
  // Every pane pictured for review, the Support pane with its logging row marked.
  settings->resize(680, 760);
  for (SettingsPane pane : SettingsWindow::panes()) {
    if (pane == SettingsPane::support) continue;
    settings->showPane(pane);
    testing::savePicture(*settings, "settings-" + std::string(rawValue(pane)));
  }
  router->show(SettingsRow::debugLogging);
  settings->followRouter();
  testing::savePicture(*settings, "settings-support-marked");
  // Choosing a pane by hand drops the mark.
  router->setPane(SettingsPane::about);
  settings->followRouter();
  EXPECT_EQ(settings->pane(), SettingsPane::about);
  EXPECT_FALSE(settings->markedRow());
}

TEST_F(SettingsWindowTest, RowsChangeThePreferencesAndTheModelsSettings) {
  auto model = makeLive();
  auto settings = window(model);
  settings->showPane(SettingsPane::general);
  SettingsFormRow* hide = rowTitled(*settings, "Hide the library while a game plays");
  ASSERT_NE(hide, nullptr);
  auto* box = qobject_cast<QCheckBox*>(hide->control());
  ASSERT_NE(box, nullptr);
  const bool before = preferences->hideOnPlay();
  box->setChecked(!before);
  EXPECT_EQ(preferences->hideOnPlay(), !before);

  // A change made elsewhere shows once the window looks again.
  preferences->setFlag(UIPreferences::Flag::hideOnPlay, before);
  settle();
  hide = rowTitled(*settings, "Hide the library while a game plays");
  ASSERT_NE(hide, nullptr);
  EXPECT_EQ(qobject_cast<QCheckBox*>(hide->control())->isChecked(), before);

  settings->showPane(SettingsPane::games);
  SettingsFormRow* crossOver = settings->row(SettingsRow::scanCrossOver);
  ASSERT_NE(crossOver, nullptr);
  const bool scanning = model->settings().scanCrossOver;
  qobject_cast<QCheckBox*>(crossOver->control())->setChecked(!scanning);
  EXPECT_EQ(model->settings().scanCrossOver, !scanning);
  EXPECT_EQ(Preferences::load().scanCrossOver, !scanning);
  // The saves section's slot is there, empty without the save backups.
  EXPECT_NE(settings->findChild<QWidget*>(QStringLiteral("savesSection")), nullptr);

  settings->showPane(SettingsPane::shaders);
  SettingsFormRow* size = rowTitled(*settings, "Shader cache size");
  ASSERT_NE(size, nullptr);
  auto* picker = qobject_cast<QComboBox*>(size->control());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->itemText(0), "Automatic (2 GB)");
  const int last = picker->count() - 1;
  picker->setCurrentIndex(last);
  emit picker->activated(last);
  EXPECT_EQ(model->settings().shaderCacheSize, ShaderCacheSize::unlimited);
}

TEST_F(SettingsWindowTest, OnlyTheNewestCacheReadingLandsAndAnEmptyCacheCantBeCleared) {
  auto model = makeLive();
  auto settings = window(model);
  caches[Store::steam].translatedBytes = 900'000'000;
  settings->showPane(SettingsPane::shaders);
  ASSERT_EQ(jobs.size(), 1u);
  auto older = std::move(jobs.front());
  jobs.clear();
  // Leaving and coming back reads again; the caches were cleared in between.
  settings->showPane(SettingsPane::about);
  caches.clear();
  settings->showPane(SettingsPane::shaders);
  ASSERT_EQ(jobs.size(), 1u);
  jobs.front()();
  settle();
  older();
  settle();
  EXPECT_TRUE(settings->shaderSummaries().at(Store::steam).isEmpty());
  for (SettingsFormRow* row : settings->rows()) {
    if (auto* clear = qobject_cast<QuietButton*>(row->control())) {
      EXPECT_FALSE(clear->isEnabled()) << row->title();
    }
  }
}

TEST_F(SettingsWindowTest, ShaderUsageNamesWhatTheCacheHolds) {
  struct Case {
    ShaderCache::Summary summary;
    std::string text;
  };
  OwnPipelineCache::Summary own{.learned = 10, .ready = 7, .bytes = 500'000'000,
                                .compiledBytes = 2'000'000'000, .lastUsed = {}};
  const std::vector<Case> cases{
      {{}, ""},
      {{.translatedBytes = 1'400'000'000, .learnedPipelines = 0, .pipelineCache = {}},
       "1.4 GB of translated shaders. More are learned as you play."},
      {{.translatedBytes = 512'000'000, .learnedPipelines = 0, .pipelineCache = {}},
       "512 MB of translated shaders. More are learned as you play."},
      {{.translatedBytes = 0, .learnedPipelines = 0, .pipelineCache = own},
       "2 GB of saved shaders, 7 ready before launch."},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingsWindow::shaderUsage(c.summary), c.text);
}

TEST_F(SettingsWindowTest, WarmUpCodesAreListedAndNamedWhenTheirShadersAreCleared) {
  const auto game = [](std::string id, std::string title, Store store, bool inLibrary,
                       std::optional<std::string> code) {
    GameItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.store = store;
    item.inLibrary = inLibrary;
    item.tip = GameTip{.id = "tip", .text = "Warm up once.", .code = std::move(code)};
    return item;
  };
  std::vector<GameItem> games{game("steam:1", "Arena", Store::steam, true, "warmup 1"),
                              game("bnet:1", "Arena", Store::battlenet, true, "/warmup"),
                              game("steam:2", "Solo", Store::steam, true, std::nullopt),
                              game("steam:3", "Catalogue only", Store::steam, false, "x")};
  GameItem plain;
  plain.id = "steam:4";
  plain.title = "No tip";
  plain.inLibrary = true;
  games.push_back(plain);
  std::vector<std::string> titles;
  for (const auto& row : SettingsWindow::warmUps(games)) titles.push_back(row.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Arena, Steam", "Arena, Battle.net", "Solo"}));
  EXPECT_EQ(SettingsWindow::clearMessage(Store::steam, games),
            SettingsWindow::clearDetail(Store::steam) +
                " In Arena, warm-up code warmup 1 rebuilds them in 5 to 10 minutes.");
  EXPECT_EQ(SettingsWindow::clearMessage(Store::epic, games),
            SettingsWindow::clearDetail(Store::epic));
}

TEST_F(SettingsWindowTest, TheLoggingPickerStartsAndEndsAPlan) {
  auto model = makeLive();
  auto settings = window(model);
  router->show(SettingsRow::debugLogging);
  settings->followRouter();
  SettingsFormRow* logging = settings->row(SettingsRow::debugLogging);
  ASSERT_NE(logging, nullptr);
  auto* picker = qobject_cast<QComboBox*>(logging->control());
  ASSERT_NE(picker, nullptr);
  ASSERT_EQ(picker->count(), 4);
  picker->setCurrentIndex(2);
  emit picker->activated(2);
  settle();
  ASSERT_TRUE(model->debugPlan.get());
  EXPECT_EQ(model->debugPlan.get()->preset, DebugPreset::graphics);
  logging = settings->row(SettingsRow::debugLogging);
  picker = qobject_cast<QComboBox*>(logging->control());
  EXPECT_EQ(picker->currentIndex(), 2);
  picker->setCurrentIndex(0);
  emit picker->activated(0);
  settle();
  EXPECT_FALSE(model->debugPlan.get());
}

}  // namespace
}  // namespace ombrel
