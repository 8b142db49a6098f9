// Quitting Steam after play, for real: a stand-in Steam client runs in the Steam bottle under
// Debian's Wine, a game of that bottle plays and ends, the countdown runs out, and the client
// goes when it is asked with "-shutdown". While the game plays the machine is kept awake
// through logind's inhibitor lock, on a private bus with a stand-in logind. Skipped where
// wine64 or Xvfb is missing.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "engine/engine_programs.h"
#include "model/machine_awake.h"
#include "model/view/view_state.h"
#include "platform/dbus.h"
#include "platform/process.h"
#include "play_fixture.h"
#include "support/debian_wine.h"
#include "support/logged_events.h"
#include "support/private_bus.h"
#include "support/process_end.h"
#include "support/stand_in_logind.h"
#include "support/xvfb.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

class StoreQuitPlayWineTest : public PlayTest {
 protected:
  std::atomic<long long> ahead = 0;
};

TEST_F(StoreQuitPlayWineTest, SteamOpenedForAGameQuitsAfterItsPlayAndTheMachineSleepsAgain) {
  display.emplace();
  if (display->display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  std::string why;
  const std::optional<DebianEngine> shared = sharedDebianEngine(why);
  if (!shared) GTEST_SKIP() << why;
  useTheMachine();
  // The model's clocks run ahead of the machine's by what the test adds, so the play counts
  // as a play and not as a game that closed at its start.
  setup.now = [this] { return Date::now().adding(static_cast<double>(ahead.load())); };
  setup.continuousNow = [this] { return ContinuousClock::now() + std::chrono::seconds(ahead); };
  ASSERT_TRUE(useEngine(shared->folder));
  const fs::path folder = *Paths::runtime("debian-wine");
  const Bottle bottle(Store::steam);
  std::optional<Game> game = windowProbe(bottle, "steam:620", "30", why);
  ASSERT_TRUE(game) << why;
  game->store = Store::steam;
  const fs::path client = bottle.prefix() / store::clientPath(Store::steam);
  fs::create_directories(client.parent_path());
  fs::copy_file(sourceDir() / "tests/fixtures/pe/fake-steam.exe", client);

  makePlayModel();
  model->starters.pollEvery = std::chrono::milliseconds(200);
  model->engineReady.set(true);
  // The game starts its program itself; Steam's own launch is not what this is about.
  model->starters.store = model->starters.direct;
  Preferences preferences = model->settings();
  preferences.quitStoreAfterPlay = true;
  model->setSettings(preferences);
  model->library.set(GameLibrary({*game}));

  // Keep-awake over logind, as the app sets it in, where a private bus can be had.
  std::optional<PrivateBus> bus;
  bus.emplace();
  std::unique_ptr<StandInLogind> logind;
  std::shared_ptr<MachineAwake> awake;
  if (!bus->unavailable()) {
    logind = std::make_unique<StandInLogind>(bus->address());
    awake = std::make_shared<MachineAwake>(MachineAwake::Setup{
        .inhibitor = SleepInhibitor::logind(DBusConnection::openAddress(bus->address())),
        .enabled = [] { return true; },
        .onBattery = [] { return false; }});
    model->view.subscribeShared([awake](const std::shared_ptr<const ViewState>& published) {
      if (published) awake->update(*published);
    });
  }
  const auto heldLocks = [&](int expected) {
    if (!awake) return -1;
    awake->settle();
    return logind->heldOnceAtMost(expected);
  };

  ASSERT_TRUE(playUntilShown(*game));
  // The client, opened once the game runs: the start may restart the bottle's session.
  // It ends with the test program, however that ends.
  Process steam = Process::start(
      testing::diesWithThisThread({.executable = EnginePrograms::wine(folder),
                                   .arguments = {client.string()},
                                   .environment = bottle.environment(
                                       folder, model->settings(), BottleServices::fromShared())}));
  ASSERT_TRUE(pollUntil([&] { return model->running->clients.contains(Store::steam); },
                        std::chrono::minutes(2)))
      << "the stand-in client never showed up";

  // Booked as the launch books a client it opened for the game.
  model->storesOpenedForPlay.insert(Store::steam);
  ahead += 120;
  if (awake) {
    main->drain();
    EXPECT_EQ(heldLocks(1), 1) << "the machine is kept awake while the game plays";
    EXPECT_EQ(logind->requests().at(0).what, "sleep:idle");
  }
  ASSERT_TRUE(pollUntilExited("steam:620"));
  ASSERT_EQ(loggedEvents("model", "store-quit.counting").size(), 1u)
      << nlohmann::json(loggedEvents("model", "store-quit.kept")).dump();
  if (awake) {
    main->drain();
    EXPECT_EQ(heldLocks(0), 0) << "released once play ended";
  }

  // The countdown's seconds pass on the model's own clock while the polls go on.
  for (int second = 0; second < 30; ++second) {
    main->advance(std::chrono::seconds(1));
    main->drain();
    poll(Processes::snapshot(model->library.get()));
  }
  ASSERT_TRUE(pollUntil([&] { return !loggedEvents("model", "store-quit.quit").empty(); },
                        std::chrono::minutes(1)))
      << "the countdown never quit the client";
  ASSERT_TRUE(pollUntil([&] { return !loggedEvents("model", "store-quit.exited").empty(); },
                        std::chrono::minutes(2)))
      << "the client did not go when asked";
  EXPECT_TRUE(loggedEvents("model", "store-quit.exit-slow").empty());
  EXPECT_TRUE(pollUntil([&] { return !steam.isRunning(); }, std::chrono::seconds(30)))
      << "the client's Wine process ended";
  EXPECT_FALSE(Processes::snapshot(model->library.get()).clients.contains(Store::steam));
}

}  // namespace
}  // namespace ombrel::testing
