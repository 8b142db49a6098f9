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

// Play links as the app takes them in, over a fake clock for the time since launch: one in
// the first 3 s after launch waits out the rest on the model's main queue before the model
// follows it; a later one is followed at once. Only a link that shows a game tells the
// windows.
class GameLinkOpenerTest : public testing::LiveLibrary {
 protected:
  void SetUp() override {
    writeGames(3, {"g1"});
    std::ofstream(GameLink::standardKeyFile()) << installKey << "\n";
    start();
    ASSERT_NE(libraryRoot(), nullptr);
    leaveOnAllGames();
  }
  void TearDown() override { openers.clear(); }

  // An opener launched now on the fake clock, as the app makes one.
  GameLinkOpener& launchNow() {
    openers.push_back(std::make_unique<GameLinkOpener>(clock, [this] {
      ++opened;
      LibraryMainWindow::gameLinkOpened();
    }));
    return *openers.back();
  }
  void leaveOnAllGames() {
    model->select("g0");
    libraryRoot()->ui().showAllGames();
    serve();
  }
  bool onHome() const { return libraryRoot()->ui().route() == LibraryUIState::Route::home; }

  FakeClock clock;
  int opened = 0;
  std::vector<std::unique_ptr<GameLinkOpener>> openers;
};

TEST_F(GameLinkOpenerTest, ALinkInTheFirstThreeSecondsWaitsOutTheRestThenShowsItsGame) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    milliseconds afterLaunch;
    milliseconds wait;
  };
  const std::vector<Case> cases = {
      {"at launch", milliseconds(0), milliseconds(3000)},
      {"1.2 s after launch", milliseconds(1200), milliseconds(1800)},
      {"3 s after launch", milliseconds(3000), milliseconds(0)},
  };
  const std::string url = "ombrel://play?game=g1&k=" + installKey;
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    GameLinkOpener& opener = launchNow();
    clock.advance(item.afterLaunch);
    leaveOnAllGames();
    opened = 0;
    // The window keeps timed work of its own (the What's New check): count only the link's.
    const std::size_t waiting = main->timedPending();
    ASSERT_TRUE(opener.open(model, url, GameLink::standardKeyFile()));
    if (item.wait.count() > 0) {
      EXPECT_EQ(main->timedPending(), waiting + 1);
      main->advance(item.wait - std::chrono::nanoseconds(1));
      serve();
      EXPECT_EQ(selected(), "g0") << "the model follows the link only once the wait ends";
      EXPECT_EQ(opened, 0);
      main->advance(std::chrono::nanoseconds(1));
      ASSERT_TRUE(serveUntil([&] { return selected() == "g1"; }));
    } else {
      EXPECT_EQ(main->timedPending(), waiting);
      EXPECT_EQ(selected(), "g1") << "a link after the first 3 s is followed at once";
    }
    serve();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(onHome()) << "the windows show the linked game";
    ASSERT_NE(libraryRoot()->homeGame(), nullptr);
    EXPECT_EQ(libraryRoot()->homeGame()->id, "g1");
  }
}

TEST_F(GameLinkOpenerTest, DroppingTheOpenerDropsTheLinksStillWaiting) {
  GameLinkOpener& opener = launchNow();
  ASSERT_TRUE(opener.open(model, "ombrel://play?game=g1&k=" + installKey,
                          GameLink::standardKeyFile()));
  openers.clear();
  main->advance(GameLinkOpener::settle);
  serve();
  EXPECT_EQ(selected(), "g0");
  EXPECT_EQ(opened, 0);
}

TEST_F(GameLinkOpenerTest, ALinkWithTheWrongKeyOnlyBringsTheAppForward) {
  GameLinkOpener& opener = launchNow();
  clock.advance(std::chrono::seconds(5));
  const std::string url = "ombrel://play?game=g1&k=" + std::string(64, 'd');
  ASSERT_TRUE(opener.open(model, url, GameLink::standardKeyFile()));
  serve();
  EXPECT_EQ(selected(), "g0");
  EXPECT_EQ(opened, 0) << "the windows are told only of a link that shows a game";
  EXPECT_FALSE(onHome()) << "All Games stays where the player left it";
}

TEST_F(GameLinkOpenerTest, OtherLinksAreNotTakenAndADemoModelTakesAPlayLinkAndDoesNothing) {
  GameLinkOpener& opener = launchNow();
  EXPECT_FALSE(opener.open(model, "https://example.invalid/play?game=g1&k=" + installKey,
                           GameLink::standardKeyFile()));
  EXPECT_FALSE(opener.open(model, "ombrel://settings", GameLink::standardKeyFile()));

  ModelSetup setup;
  setup.main = main;
  setup.startPolling = false;
  ViewState state = *model->currentView();
  auto demo = AppModel::makeDemo(std::move(setup),
                                 DemoRun::Scene{.id = "test", .live = false, .state = state});
  const std::string url = "ombrel://play?game=g1&k=" + installKey;
  const std::size_t waiting = main->timedPending();
  EXPECT_TRUE(opener.open(demo, url, GameLink::standardKeyFile()));
  serve();
  EXPECT_EQ(main->timedPending(), waiting) << "nothing waits for a demo model";
  EXPECT_EQ(main->pending(), 0u);
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(demo->currentView()->selectedID == std::optional<std::string>("g1"));
  EXPECT_EQ(selected(), "g0");
}

}  // namespace
}  // namespace ombrel
