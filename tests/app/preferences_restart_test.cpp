// The player's preferences outlive the app: what is changed through the running app is found
// again by the app built anew over the same home, data root and config folder, and a damaged
// preferences file at start-up is set aside while the defaults stand.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/live_trust.h"
#include "app/ombrel_app.h"
#include "app/tray_menu.h"
#include "model/app_model.h"
#include "model/ports/notifier.h"
#include "model/ports/ui_preferences.h"
#include "model/task_runner.h"
#include "model/view/pending_prompts.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "ui/library/library_window_root.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PreferencesRestartTest : public ::testing::Test {
 protected:
  PreferencesRestartTest() { testing::qtApp(); }
  ~PreferencesRestartTest() override { stop(); }

  // The live app as a start assembles it: its own model, preferences file, tray and delegate.
  OmbrelApp& start() {
    app = std::make_unique<OmbrelApp>(OmbrelApp::Setup{});
    app->buildScenes();
    app->startServices();
    serve();
    return *app;
  }

  // Everything the run started is stopped and the app torn down, as at a quit.
  void stop() {
    if (!app) return;
    LiveFeed::stop();
    std::shared_ptr<AppModel> held = app->model();
    bool stopped = false;
    held->stopAllWork(std::chrono::seconds(1), [&stopped](bool) { stopped = true; });
    for (int round = 0; round < 2000 && (!stopped || held->runner().runningCount() > 0); ++round) {
      serve();
      QThread::msleep(2);
    }
    held.reset();
    app.reset();
    serve();
  }

  static void serve() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  UIPreferences& preferences() { return *app->model()->ports().uiPreferences; }
  LibraryWindowRoot* libraryRoot() {
    auto* window = qobject_cast<QMainWindow*>(app->scenes().window(SceneID::library));
    return window ? dynamic_cast<LibraryWindowRoot*>(window->centralWidget()) : nullptr;
  }
  fs::path file() const { return config / "ombrel" / "preferences.json"; }

  testing::TempDataRoot root;
  testing::TempDir config;
  testing::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path().string()};
  testing::ScopedEnv offline{"OMBREL_OFFLINE", "1"};
  std::unique_ptr<OmbrelApp> app;
};

TEST_F(PreferencesRestartTest, WhatThePlayerChangedIsFoundAgainAfterARestart) {
  start();
  ASSERT_NE(app->tray(), nullptr);
  MenuBarPresence& presence = app->tray()->presence();
  EXPECT_EQ(presence.preferences().menuBarMode(), MenuBarMode::whilePlaying);
  // Shown always, then taken out of the tray by the player: kept away from then on.
  presence.preferences().setMenuBarMode(MenuBarMode::always);
  app->tray()->follow(*app->model());
  ASSERT_TRUE(presence.inserted());
  presence.setInserted(false);
  preferences().setFlag(UIPreferences::Flag::hideOnPlay, true);
  preferences().setFlag(UIPreferences::Flag::showAdvanced, true);
  preferences().setFlag(UIPreferences::Flag::notifyUpdates, false);
  app->model()->dismissBatteryTip("g1");
  app->model()->ports().notifier->askPermissionOnce();
  ASSERT_TRUE(fs::exists(file()));
  stop();

  start();
  ASSERT_NE(app->tray(), nullptr);
  EXPECT_EQ(app->tray()->presence().preferences().menuBarMode(), MenuBarMode::never);
  app->tray()->follow(*app->model());
  EXPECT_FALSE(app->tray()->presence().inserted());
  EXPECT_TRUE(preferences().hideOnPlay());
  EXPECT_TRUE(preferences().showAdvanced());
  EXPECT_FALSE(preferences().notifyUpdates());
  EXPECT_TRUE(preferences().notifyGameReady()) << "an untouched switch keeps its default";
  EXPECT_TRUE(preferences().isTipDismissed(BatteryTip::tipID("g1")));
  EXPECT_TRUE(app->model()->ports().notifier->wasPermissionAsked());
  // The window's palette offers the advanced settings from the stored switch.
  LibraryWindowRoot* window = libraryRoot();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->actions().palette.showsAdvanced);
  EXPECT_TRUE(window->actions().palette.showsAdvanced());
}

TEST_F(PreferencesRestartTest, ADamagedFileIsSetAsideAndTheDefaultsStand) {
  fs::create_directories(file().parent_path());
  const std::string damaged = R"({"ui.hideOnPlay": true, "ui.menuBarMode": "never")";
  std::ofstream(file()) << damaged;
  start();
  EXPECT_FALSE(preferences().hideOnPlay());
  EXPECT_EQ(app->tray()->presence().preferences().menuBarMode(), MenuBarMode::whilePlaying);
  EXPECT_FALSE(app->model()->ports().notifier->wasPermissionAsked());
  std::vector<fs::path> aside;
  for (const fs::directory_entry& entry : fs::directory_iterator(file().parent_path()))
    if (entry.path().filename().string().starts_with("preferences.json.damaged-"))
      aside.push_back(entry.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(contents(aside.front()), damaged) << "the player's file is kept as it was";
  EXPECT_EQ(testing::loggedEvents("preferences", "damaged").size(), 1u);

  // The next change writes a sound file beside it, and the next run reads that.
  preferences().setFlag(UIPreferences::Flag::keepAwake, false);
  stop();
  start();
  EXPECT_FALSE(preferences().keepAwake());
  EXPECT_EQ(contents(aside.front()), damaged);
  EXPECT_EQ(testing::loggedEvents("preferences", "damaged").size(), 1u);
}

}  // namespace
}  // namespace ombrel
