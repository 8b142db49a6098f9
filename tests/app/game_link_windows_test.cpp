// A followed game link, and a play end that brings the library back, tell every library window
// of the app: each one outside couch mode shows the linked game on its home, and a window in
// couch mode stays there.
#include <gtest/gtest.h>

#include <fstream>

#include "app/app_delegate.h"
#include "app/game_link.h"
#include "platform/front_app.h"
#include "app/live_library.h"

namespace ombrel {
namespace {

const std::string installKey(64, 'c');

// The desktop is in front: a play end that asks for the player brings the library forward.
class DesktopInFront final : public FrontApp {
 public:
  std::optional<FrontWindow> front() const override {
    return FrontWindow{.window = 7, .pid = std::nullopt, .desktop = true};
  }
};

class GameLinkWindowsTest : public testing::LiveLibrary {
 protected:
  void SetUp() override {
    writeGames(6, {"g2"});
    std::ofstream(GameLink::standardKeyFile()) << installKey << "\n";
    start();
    ASSERT_NE(libraryRoot(), nullptr);
    second = openAnother();
    ASSERT_NE(rootOf(second), nullptr);
    couch = openAnother();
    ASSERT_NE(rootOf(couch), nullptr);
    // One window on All Games, one on its home with another game, one in couch mode.
    libraryRoot()->ui().showAllGames();
    model->select("g5");
    serve();
    rootOf(couch)->ui().enterCouchMode();
    serve();
    ASSERT_EQ(libraryRoot()->ui().route(), LibraryUIState::Route::allGames);
    ASSERT_TRUE(rootOf(couch)->ui().couchMode());
  }

  // Every window outside couch mode is on its home, showing the game; the couch window is
  // where it was.
  void expectHomeShows(const std::string& gameID) {
    for (LibraryMainWindow* shown : {window, second}) {
      LibraryWindowRoot* library = rootOf(shown);
      EXPECT_EQ(library->ui().route(), LibraryUIState::Route::home);
      EXPECT_FALSE(library->ui().couchMode());
      ASSERT_NE(library->homeGame(), nullptr);
      EXPECT_EQ(library->homeGame()->id, gameID);
    }
    EXPECT_TRUE(rootOf(couch)->ui().couchMode()) << "couch mode is left alone";
  }

  LibraryMainWindow* second = nullptr;
  LibraryMainWindow* couch = nullptr;
};

TEST_F(GameLinkWindowsTest, AFollowedLinkShowsItsGameOnTheHomeOfEachWindowOutsideCouchMode) {
  // The link's game has lost its program, so the link opens its page and nothing runs.
  ASSERT_NE(model->currentView()->game("g2"), nullptr);
  ASSERT_NE(model->currentView()->game("g2")->primary.kind, PrimaryAction::Kind::play);
  const std::string url = "ombrel://play?game=g2&k=" + installKey;
  ASSERT_TRUE(GameLink::open(*model, url, GameLink::standardKeyFile()));
  // What the app does once the model took the link.
  LibraryMainWindow::gameLinkOpened();
  serve();
  EXPECT_EQ(selected(), "g2");
  expectHomeShows("g2");
}

TEST_F(GameLinkWindowsTest, APlayEndThatBringsTheLibraryBackShowsTheGameOnEachHome) {
  // The delegate as the app sets it up, the player idle since the desktop came to the front.
  AppDelegate::Setup setup;
  setup.model = model;
  setup.liveRun = true;
  setup.now = [] { return Date{800000000}; };
  setup.front = std::make_shared<DesktopInFront>();
  setup.idleSeconds = [] { return 1000.0; };
  setup.gameLinkOpened = [] { LibraryMainWindow::gameLinkOpened(); };
  std::shared_ptr<AppDelegate> delegate = AppDelegate::make(std::move(setup));
  delegate->didFinishLaunching();

  // "g4" starts, then ends with the question how the play went.
  LaunchProgress launch;
  launch.startedAt = Date{800000000};
  model->launches.set({{"g4", launch}});
  ASSERT_TRUE(serveUntil([&] {
    const GameItem* row = model->currentView()->game("g4");
    return row && row->state.is<GameState::Starting>();
  }));
  delegate->refresh();
  model->launches.set({});
  RunQuestion question;
  question.context.gameID = "g4";
  model->runQuestion.set(question);
  ASSERT_TRUE(serveUntil([&] {
    const std::shared_ptr<const ViewState> view = model->currentView();
    const GameItem* row = view->game("g4");
    return row && !row->state.is<GameState::Starting>() && view->runQuestion;
  }));
  delegate->refresh();
  serve();
  EXPECT_EQ(selected(), "g4");
  expectHomeShows("g4");
}

}  // namespace
}  // namespace ombrel
