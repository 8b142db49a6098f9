// Couch mode taking a real X11 window into full screen on an X server of the test's own: with
// a window manager (openbox, started here and ended by its pid) the window covers the screen
// and comes back to its old size when couch mode ends; without one the window keeps its size,
// the entry never shows, and only the view's time limit ends the transition. What ended it is
// told by the view, so a slow machine can't pass the limit off as the window manager's answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>
#include <optional>

#include "model/ports/ui_preferences.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "support/xvfb.h"
#include "ui/couch/couch_view.h"
#include "ui/couch/couch_window_mover.h"
#include "ui/library/library_ui_state.h"

namespace ombrel {
namespace {

class StillModel final : public CouchModel {
 public:
  ViewState* state = nullptr;
  bool demo() const override { return false; }
  void select(const std::string& id) override { state->selectedID = id; }
  void perform(const PrimaryAction&, const std::string&) override {}
  void resolveIssue(const std::string&) override {}
  void answerRun(const std::string&, RunVerdict) override {}
  void dismissRun(const std::string&) override {}
  void stopWork(const std::string&) override {}
  void quit() override {}
  bool anythingRunning() const override { return false; }
  bool canReport(const std::string&) const override { return false; }
  std::optional<std::string> quitReason(const ViewState&) const override { return std::nullopt; }
  bool canStop(const GameItem&, const ViewState&) const override { return false; }
  void setGameSetting(GameSettingKey, const GameSettingValue&, const std::string&) override {}
};

class NoPreview final : public PreviewTimer {
 public:
  void start(std::chrono::milliseconds, std::function<void()>) override {}
  void cancel() override {}
};

class CouchFullScreenLiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qtApp();
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
      GTEST_SKIP() << "no X server (Xvfb) to show the window on";
    GameItem game;
    game.id = "g0";
    game.title = "Lantern Chronicle";
    game.inLibrary = true;
    game.state = GameState::installed();
    game.primary = PrimaryAction::play();
    state.games = std::vector<GameItem>{game};
    model->state = &state;
    ui.enterCouchMode();
  }

  // The library window stand-in, shown windowed where the player left it.
  void showWindow() {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    window->resize(800, 600);
    window->move(120, 90);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Wait for a window manager's placing to settle.
    QTest::qWait(300);
    before = window->geometry();
  }

  // `limit`: the view's limit on a transition; long where only the window manager may end it.
  CouchView* enterCouchMode(std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    CouchView::Inputs inputs;
    inputs.ui = &ui;
    inputs.model = model;
    inputs.state = [this]() -> const ViewState& { return state; };
    inputs.pad = std::optional<GamepadInfo>{};
    inputs.pads = std::vector<ControllerInfo>{};
    inputs.monitor = std::make_shared<GamepadMonitor>(nullptr, nullptr);
    inputs.fullScreen = true;
    auto* view = new CouchView(std::move(inputs), window.get());
    view->setTransitionLimit(limit);
    window->layout()->addWidget(view);
    view->show();
    return view;
  }

  bool within(int milliseconds, const std::function<bool()>& done) {
    return QTest::qWaitFor(done, milliseconds);
  }

  testing::TempDir scratch;
  ViewState state;
  std::shared_ptr<StillModel> model = std::make_shared<StillModel>();
  LibraryUIState ui{LibraryUIState::Inputs{.route = LibraryUIState::Route::home,
                                           .preferences = std::make_shared<UIPreferencesStandIn>(),
                                           .paletteOpen = false,
                                           .allGames = nullptr,
                                           .userPreferences = nullptr,
                                           .demo = nullptr,
                                           .previewTimer = std::make_unique<NoPreview>()}};
  std::unique_ptr<QWidget> window;
  QRect before;
};

TEST_F(CouchFullScreenLiveTest, WithAWindowManagerTheWindowCoversTheScreenAndComesBack) {
  testing::Openbox manager(scratch.path());
  ASSERT_TRUE(manager.up()) << "openbox never came up";
  showWindow();
  const QRect screen = window->screen()->geometry();
  ASSERT_NE(before.size(), screen.size());

  // A limit no busy machine reaches first: only the window manager's answer may end the entry.
  CouchView* view = enterCouchMode(std::chrono::minutes(2));
  ASSERT_TRUE(within(30'000, [&] {
    return CouchWindowMover::inFullScreen(window.get()) && window->geometry() == screen;
  })) << "the window never covered the screen";
  EXPECT_TRUE(view->enteredFullScreen());
  ASSERT_TRUE(within(30'000, [&] { return !view->transitioning(); }))
      << "the window manager's answer did not end the transition";
  EXPECT_EQ(view->transitionEnd(), CouchView::TransitionEnd::shown);
  EXPECT_TRUE(testing::savePicture(*window, "couch-full-screen-openbox"));

  // Leaving couch mode: out of full screen, back at the window's old size and place.
  delete view;
  ASSERT_TRUE(within(30'000, [&] {
    return !CouchWindowMover::inFullScreen(window.get()) && window->geometry().size() == before.size();
  })) << "the window never came back from full screen";
  EXPECT_TRUE(within(30'000, [&] { return window->geometry() == before; }))
      << "at " << window->geometry().x() << "," << window->geometry().y();
  EXPECT_FALSE(CouchWindowMover::waiting());
}

TEST_F(CouchFullScreenLiveTest, WithoutAWindowManagerOnlyTheTimeLimitEndsTheEntry) {
  showWindow();
  CouchView* view = enterCouchMode();
  ASSERT_TRUE(within(30'000, [&] { return CouchWindowMover::inFullScreen(window.get()); }));
  // Nothing answers: the limit, not a change of the window, ends the transition.
  ASSERT_TRUE(within(30'000, [&] { return !view->transitioning(); }))
      << "the time limit never ended the transition";
  EXPECT_EQ(view->transitionEnd(), CouchView::TransitionEnd::limit)
      << "the transition ended on a full screen that never showed";
  EXPECT_EQ(window->geometry().size(), before.size());

  // Leaving asks for the windowed state again; nothing was shown full screen to undo.
  delete view;
  ASSERT_TRUE(within(30'000, [&] { return !CouchWindowMover::inFullScreen(window.get()); }));
  EXPECT_EQ(window->geometry().size(), before.size());
  EXPECT_FALSE(CouchWindowMover::waiting());
}

}  // namespace
}  // namespace ombrel
