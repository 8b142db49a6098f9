// A first run of the live app over a scratch home shows onboarding in the library window,
// and once the player has gone through it the next start goes straight to the library.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QMainWindow>
#include <QThread>

#include "app/live_trust.h"
#include "app/ombrel_app.h"
#include "model/app_model.h"
#include "model/task_runner.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "ui/kit/kit_button.h"
#include "ui/library/library_window_root.h"
#include "ui/onboarding/onboarding_view.h"

namespace ombrel {
namespace {

class FirstRunOnboardingTest : public ::testing::Test {
 protected:
  FirstRunOnboardingTest() { testing::qtApp(); }
  ~FirstRunOnboardingTest() override { stop(); }

  void start() {
    app = std::make_unique<OmbrelApp>(OmbrelApp::Setup{});
    app->buildScenes();
    app->startServices();
    serve();
  }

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
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }

  LibraryWindowRoot* root() {
    auto* window = qobject_cast<QMainWindow*>(app->scenes().window(SceneID::library));
    return window ? dynamic_cast<LibraryWindowRoot*>(window->centralWidget()) : nullptr;
  }

  // Serves the event loop until the view shows the step, or gives up after a number of rounds.
  OnboardingView* untilShown(OnboardingState page) {
    for (int round = 0; round < 500; ++round) {
      serve();
      LibraryWindowRoot* library = root();
      auto* view = library ? dynamic_cast<OnboardingView*>(library->onboarding()) : nullptr;
      if (view && view->page() == page && library->onboarding()->isVisible()) return view;
      QThread::msleep(2);
    }
    return nullptr;
  }

  testing::TempDataRoot dataRoot;
  testing::TempDir config;
  testing::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path().string()};
  testing::ScopedEnv offline{"OMBREL_OFFLINE", "1"};
  std::unique_ptr<OmbrelApp> app;
};

TEST_F(FirstRunOnboardingTest, TheFirstRunShowsOnboardingAndTheNextDoesNot) {
  start();
  OnboardingView* welcome = untilShown(OnboardingState::welcome);
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->title(), "Play your Windows games on this computer.");
  ASSERT_NE(welcome->mainButton(), nullptr);
  // The flow goes on to the machine check by itself; the model hears only the end.
  welcome->mainButton()->click();
  EXPECT_EQ(welcome->page(), OnboardingState::mac);
  EXPECT_EQ(app->model()->onboarding.get(), OnboardingState::welcome);

  // A step the model takes wins; the sources page ends onboarding with nothing chosen, so no
  // store set-up starts.
  app->model()->onboarding.set(OnboardingState::sources);
  OnboardingView* sources = untilShown(OnboardingState::sources);
  ASSERT_NE(sources, nullptr);
  auto* later = sources->findChild<QAbstractButton*>(QStringLiteral("skipForNow"));
  ASSERT_NE(later, nullptr);
  later->click();
  EXPECT_EQ(app->model()->onboarding.get(), OnboardingState::done);
  stop();

  start();
  for (int round = 0; round < 50; ++round) serve();
  ASSERT_NE(root(), nullptr);
  EXPECT_EQ(app->model()->onboarding.get(), OnboardingState::done);
  EXPECT_FALSE(root()->onboarding()->isVisible());
}

}  // namespace
}  // namespace ombrel
