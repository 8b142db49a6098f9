// The live model's events reach the desktop's notification server through the app's delegate
// and notifier: a game installed or brought over, a task that failed. Each
// passes the player's switches, goes out once per run, waits while a game plays and is
// dropped while the app is in front.
#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "app/desktop_notifier.h"
#include "app/live_library.h"
#include "base/error.h"
#include "core/preference_store.h"
#include "model/ports/ui_preferences.h"
#include "platform/desktop_notifications.h"

namespace ombrel {
namespace {

class FakeServer final : public DesktopNotifications {
 public:
  std::optional<std::uint32_t> notify(const std::string& title, const std::string&) override {
    titles.push_back(title);
    return next++;
  }
  void onClick(ClickHandler) override {}

  std::vector<std::string> titles;
  std::uint32_t next = 1;
};

class LiveNotesTest : public testing::LiveLibrary {
 protected:
  void SetUp() override {
    writeGames(4);
    start();
    std::shared_ptr<UIPreferences> preferences = model->ports().uiPreferences;
    notifier = DesktopNotifier::make({
        .server = server,
        .main = main,
        .frontmost = [this] { return front; },
        .opened = {},
        .store = std::shared_ptr<PreferenceStore>(preferences, &preferences->store()),
        .preferences = preferences,
    });
    AppDelegate::Setup setup;
    setup.model = model;
    setup.liveRun = true;
    setup.after = [this](std::chrono::milliseconds, std::function<void()> fire) {
      timers.push_back(std::move(fire));
    };
    setup.notifier = notifier;
    setup.windows.isActive = [this] { return front; };
    setup.hideOnPlay = [] { return false; };
    delegate = AppDelegate::make(std::move(setup));
    delegate->didFinishLaunching();
  }

  // The model's changes settle and the delegate hands them on, as its timer would.
  void settle() {
    serve();
    while (!timers.empty()) {
      std::vector<std::function<void()>> due = std::move(timers);
      timers.clear();
      for (auto& fire : due) fire();
      serve();
    }
    // The notes go out on the notifier's own worker.
    if (notifier) notifier->settle();
  }

  // Work of the live model's task runner, ended when the test says: failed, or done.
  void runTask(const std::string& title, const ActivityItem::Scope& scope,
               ActivityItem::Kind kind, bool fails) {
    auto gate = std::make_shared<std::latch>(1);
    TaskRunner::Options options;
    options.kind = kind;
    const std::optional<std::string> key = model->runner().runTask(
        title, scope,
        [gate, fails](TaskRunner::Context&) -> std::optional<AppModel::TaskEnd> {
          gate->wait();
          if (fails) throw OmbrelError("The copy stopped halfway.");
          return std::nullopt;
        },
        std::move(options));
    ASSERT_TRUE(key) << title;
    // Seen running by one refresh, then ended.
    settle();
    gate->count_down();
    ASSERT_TRUE(serveUntil([&] { return !model->runner().isRunning(*key); })) << title;
    settle();
  }
  // An unexpected failure is the app's issue, so the work is the app's too.
  void failTask(const std::string& title) {
    runTask(title, ActivityItem::Scope::app(), ActivityItem::Kind::other, true);
  }
  void bringOver(const std::string& gameID) {
    runTask(AppModel::bringingOverTitle("Game " + gameID.substr(1)),
            ActivityItem::Scope::game(gameID), ActivityItem::Kind::bringingOver, false);
  }
  // The game's store installs it, then it is on disk.
  void install(const std::string& gameID) {
    setState(gameID, InstallState{InstallState::Updating{}});
    settle();
    setState(gameID, InstallState{InstallState::Installed{}});
    settle();
  }
  void setState(const std::string& gameID, InstallState state) {
    std::vector<Game> games = model->library->games();
    for (Game& game : games)
      if (game.id.rawValue == gameID) game.state = state;
    model->library.set(GameLibrary(std::move(games)));
  }
  void play(const std::string& gameID, bool playing) {
    model->running.modify([&](Processes::Snapshot& snapshot) {
      if (playing)
        snapshot.games.insert(gameID);
      else
        snapshot.games.erase(gameID);
    });
    settle();
  }

  std::vector<std::string> identifiers() const {
    std::vector<std::string> ids;
    for (const auto& [serverID, identifier] : notifier->delivered()) ids.push_back(identifier);
    return ids;
  }
  std::size_t failures() const {
    std::size_t count = 0;
    for (const std::string& id : identifiers()) count += id.starts_with("failed-");
    return count;
  }

  std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
  std::shared_ptr<DesktopNotifier> notifier;
  std::shared_ptr<AppDelegate> delegate;
  std::vector<std::function<void()>> timers;
  bool front = false;
};

TEST_F(LiveNotesTest, GameNewsFollowsItsSwitchAndComesOncePerGame) {
  UIPreferences& preferences = *model->ports().uiPreferences;
  preferences.setFlag(UIPreferences::Flag::notifyGameReady, false);
  install("g0");
  bringOver("g1");
  EXPECT_TRUE(server->titles.empty()) << "the switch is off";

  preferences.setFlag(UIPreferences::Flag::notifyGameReady, true);
  install("g0");
  bringOver("g1");
  EXPECT_EQ(identifiers(), (std::vector<std::string>{"installed-g0", "imported-g1"}));
  EXPECT_EQ(server->titles,
            (std::vector<std::string>{"Game 0 is ready to play", "Game 1 is ready to play"}));
  install("g0");
  bringOver("g1");
  EXPECT_EQ(server->titles.size(), 2u) << "once per run";
}

TEST_F(LiveNotesTest, AFailedTaskIsToldEvenWithTheSwitchesOff) {
  UIPreferences& preferences = *model->ports().uiPreferences;
  for (UIPreferences::Flag flag : {UIPreferences::Flag::notifyGameReady,
                                   UIPreferences::Flag::notifySetup,
                                   UIPreferences::Flag::notifyUpdates})
    preferences.setFlag(flag, false);
  failTask("Checking the games");
  ASSERT_EQ(failures(), 1u) << ::testing::PrintToString(identifiers());
  EXPECT_EQ(server->titles.back(), "Checking the games didn’t finish");
}

TEST_F(LiveNotesTest, NotesWaitWhileAGamePlaysAndAreDroppedWhileTheAppIsInFront) {
  play("g0", true);
  install("g1");
  EXPECT_TRUE(identifiers().empty()) << "held while playing";
  play("g0", false);
  EXPECT_EQ(identifiers(), std::vector<std::string>{"installed-g1"}) << "told once play ended";

  front = true;
  install("g2");
  front = false;
  settle();
  EXPECT_EQ(identifiers().size(), 1u) << "the window in front showed it";

  // Held while playing, then play ends with the app in front: the held note is dropped too.
  play("g0", true);
  install("g3");
  front = true;
  play("g0", false);
  front = false;
  play("g0", true);
  play("g0", false);
  EXPECT_EQ(identifiers().size(), 1u);
}

}  // namespace
}  // namespace ombrel
