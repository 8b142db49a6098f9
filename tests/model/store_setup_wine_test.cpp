// A store set up by the model with Debian's Wine: a fake installer, pinned by its SHA-256,
// is fetched from the loopback HTTPS server, checked, run in the store's real bottle, and the
// client it installed is opened. Skipped where wine64 is not installed.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/shell.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "engine/engine_programs.h"
#include "engine/runtime_manifest.h"
#include "formats/authenticode.h"
#include "model/store_steps.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "stores/installer_download.h"
#include "stores/installer_run.h"
#include "support/debian_wine.h"
#include "support/game_builder.h"
#include "support/https_server.h"
#include "support/logged_events.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr Store store = Store::gog;

// Gives an empty string when there is no log path or the file is not there yet. That lets it be
// streamed into a failure message, or polled while a client is still starting, without a check by
// the caller.
std::string logText(const std::string& name) {
  auto file = Shell::logFile(name);
  return file && fs::exists(*file) ? readFile(*file) : std::string();
}

// Gives each test its own bottle, engine folder and loopback server around a live model. The steps
// handed to the model hold lambdas that capture this fixture, so the model must not outlive it.
class RealStoreSetUp : public ModelTest {
 protected:
  // The order matters: the engine is put in place first, then the bottle's prefix is filled from
  // the template and marked ready, and the model is made last, so it starts on a machine where
  // both already exist.
  void SetUp() override {
    std::string why;
    auto shared = sharedDebianEngine(why);
    // A skip returns from here with engineFolder_ still empty. GoogleTest runs TearDown even so,
    // and the empty path tells it that there is no engine to stop.
    if (!shared) GTEST_SKIP() << why;
    engine = "debian-wine";
    engineFolder_ = *Paths::runtime("debian-wine");
    ASSERT_TRUE(placeEngine(shared->folder, engineFolder_));
    const Bottle bottle(store);
    ASSERT_TRUE(copyTemplateBottle(bottle.prefix(), why)) << why;
    bottle.markReady();
    fs::create_directories(Paths::tmp());

    installer_ = readFile(sourceDir() / "tests/fixtures/pe/fake-store.exe");
    // The handler reads served_ anew for each request, so a test changes what the server delivers
    // by assigning the string, without registering the route again.
    server_.server().Get("/GOG_Galaxy_2.0.exe",
                         [this](const httplib::Request&, httplib::Response& response) {
                           response.set_content(served_, "application/octet-stream");
                         });

    model = makeLive();
    main->drain();
    // Readiness and the engine's facts are replaced so that the outcome doesn't hang on the free
    // space or system version of the machine that runs the test.
    model->runner().readiness =
        std::make_shared<Readiness>(ombrel::testing::roomyMachine(), root.path(), "26.5");
    model->runner().engineFacts = [] {
      return Readiness::Engine{.minimumMacOS = {}, .installedBytes = 1, .unpacked = true};
    };
  }

  // The model goes first because its steps refer to this fixture and its server. Only then is Wine
  // stopped, so no model work is left to start a program in the bottle afterwards.
  void TearDown() override {
    model.reset();
    if (engineFolder_.empty()) return;
    // With -k, wineserver ends the server of the prefix named in its environment, together with
    // the programs running there. The client opened by the test would otherwise stay alive after
    // it. The wait keeps the teardown from going on while that is still under way.
    Process::start({.executable = EnginePrograms::wineserver(engineFolder_),
                    .arguments = {"-k"},
                    .environment = Bottle(store).environment(engineFolder_, Preferences{},
                                                             BottleServices::fromShared())})
        .wait();
  }

  // The live steps, with the store's installer pinned to `digest` (none: nothing vouches for
  // it) and fetched from the loopback server.
  StoreSteps pinnedTo(std::optional<std::string> digest) {
    // Only the two steps replaced below differ from the live ones. Both lambdas copy the digest,
    // since they are kept in the model and called long after this function has returned.
    StoreSteps pinned = StoreSteps::live();
    pinned.installerCanBeVerified = [digest](Store) { return digest.has_value(); };
    pinned.installClient =
        [this, digest](Store which, const fs::path& engineFolder, const Preferences& preferences,
                       const StoreClient::Progress& progress,
                       const StoreClient::WaitingForPlayer& waiting, std::stop_token stop) {
          auto world = StoreClient::InstallWorld::live(preferences);
          // The same question is answered twice, once for the steps and once for the install
          // world. Both answers come from the digest, so they can't disagree.
          world.canVerify = [digest](Store) { return digest.has_value(); };
          auto fetch = StoreClient::httpFetch(
              [this](std::set<std::string> hosts) { return server_.client(std::move(hosts)); });
          // The pin is the only thing that vouches: no signer, no certificate authorities.
          StoreClient::Verify verify = [digest](Store, const fs::path& file, const Date& at) {
            try {
              Authenticode::verify(file, std::nullopt, {*digest}, std::nullopt, at, std::nullopt);
            } catch (const std::exception& error) {
              // The rejected file is deleted before the error is passed on, so nothing is left in
              // the downloads folder to be run later. The rethrow gives the failure the issue code
              // that the test looks for.
              fs::remove(file);
              throw OmbrelError(std::string("unverified: ") + error.what(),
                                IssueCode::installerUnverified);
            }
          };
          // Replaces the download of the live world with one fixed address on the loopback server.
          // Its host must be one that server_ was created for, here cdn.test.
          world.download = [this, fetch, verify](Store what, const Date& at, std::stop_token halt) {
            return StoreClient::downloadInstaller(
                what, {server_.url("/GOG_Galaxy_2.0.exe", "cdn.test")}, at, fetch, verify, halt);
          };
          StoreClient::installClient(which, engineFolder, world, progress, waiting, stop);
        };
    return pinned;
  }

  // A missing key, meaning that no task was started, is false at once. True says only that the
  // task stopped within five minutes, not that it succeeded: a refused installer ends too, so
  // callers check issues and activities afterwards.
  bool ended(const std::optional<std::string>& key) {
    return key && drainUntil([&] { return !model->runner().isRunning(*key); }, 5min);
  }
  // The pointer leads into the model's own list and holds only until that list changes. Null means
  // that no activity has this id, as after a failed task, so callers print the last issue's title
  // in that case.
  const ActivityItem* activity(const std::string& key) const {
    for (const ActivityItem& item : model->tasks->activities)
      if (item.id == key) return &item;
    return nullptr;
  }

  fs::path engineFolder_;
  std::string installer_;
  std::string served_;
  LoopbackHttpsServer server_{{"cdn.test"}};
  std::shared_ptr<AppModel> model;
};

TEST_F(RealStoreSetUp, WithoutAPinNothingIsDownloaded) {
  // The genuine installer is on offer, so the missing pin is the only reason for the refusal. No
  // task key comes back, and the request count of zero shows that the refusal came before the
  // download.
  served_ = installer_;
  model->storeSteps = pinnedTo(std::nullopt);
  EXPECT_EQ(model->setUp(store, std::nullopt), std::nullopt);
  main->drain();
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  EXPECT_EQ(model->tasks->issues.front().code, IssueCode::installerSignerUnknown);
  EXPECT_EQ(server_.requests(), 0);
  EXPECT_EQ(loggedEvents("model", "setup.refused").size(), 1u);
  EXPECT_FALSE(Bottle(store).hasStoreClient());
}

TEST_F(RealStoreSetUp, ThePinnedInstallerRunsInTheBottleAndTheClientOpens) {
  const std::string digest = sha256(sourceDir() / "tests/fixtures/pe/fake-store.exe");

  // A file that isn't the pinned one is refused before it runs.
  served_ = installer_;
  // Flipping one bit in the middle keeps the length the same, so the file differs from the pinned
  // one in its content alone.
  served_[served_.size() / 2] ^= 0x20;
  model->storeSteps = pinnedTo(digest);
  const auto refused = model->setUp(store, std::nullopt);
  ASSERT_TRUE(ended(refused));
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  EXPECT_EQ(model->tasks->issues.front().code, IssueCode::installerUnverified);
  EXPECT_FALSE(Bottle(store).hasStoreClient());
  EXPECT_FALSE(fs::exists(Paths::downloads() / store::installerFileName(store)));

  // The same steps and the same pin are used again with the right bytes, which also shows that the
  // refused attempt doesn't stand in the way of a new one.
  served_ = installer_;
  const auto key = model->setUp(store, std::nullopt);
  ASSERT_TRUE(ended(key)) << logText("gog-installer.log");
  main->drain();
  EXPECT_TRUE(Bottle(store).hasStoreClient()) << logText("gog-installer.log");
  const ActivityItem* row = activity(*key);
  ASSERT_NE(row, nullptr) << (model->tasks->issues.empty() ? std::string()
                                                           : model->tasks->issues.back().title);
  EXPECT_EQ(row->title, "GOG Galaxy is ready");
  EXPECT_EQ(row->action, ActivityAction::showStore(store));
  EXPECT_TRUE(model->storesStarting->contains(store));
  EXPECT_TRUE(model->clientReady->contains(store));

  // The client that the installer put in place runs in the store's bottle.
  bool opened = false;
  const auto deadline = std::chrono::steady_clock::now() + 2min;
  // A process in the snapshot shows that the client is running, and its line in the log shows that
  // its own code got as far as writing. Both must hold in the same pass. The loop looks every 200
  // ms and gives up after two minutes.
  while (!opened && std::chrono::steady_clock::now() < deadline) {
    opened = Processes::snapshot().clients.contains(store) &&
             logText("gog-client.log").find("fake client") != std::string::npos;
    if (!opened) std::this_thread::sleep_for(200ms);
  }
  EXPECT_TRUE(opened) << logText("gog-client.log");

  // A game of the store is installed through that client.
  const Game game = gameWith(
      {.id = GameID{"gog:1207658924"},
       .title = "Gothic",
       .bottle = BottleID(store),
       .launch = LaunchMethod::storeApp(
           {.store = store, .id = "1207658924", .namespace_ = std::nullopt, .item = std::nullopt}),
       .store = store,
       .state = InstallState::notInstalled()});
  model->library.set(GameLibrary({game}));
  // The set-up above already put the store in this set. Emptying it makes the last check of the
  // test prove that the game's install added the store again.
  model->storesStarting.set({});
  model->install(game, false);
  ASSERT_FALSE(model->tasks->active().empty());
  // The id is copied because the list of activities changes while the task runs. It is made of the
  // scope's key, a # and a further part, so only the beginning is compared: rfind with position 0
  // matches nowhere but at the start.
  const std::string install = model->tasks->active().back().id;
  EXPECT_EQ(install.rfind("game:gog:1207658924#", 0), 0u);
  ASSERT_TRUE(ended(install)) << logText("gog-client.log");
  const ActivityItem* done = activity(install);
  ASSERT_NE(done, nullptr) << (model->tasks->issues.empty() ? std::string()
                                                            : model->tasks->issues.back().title);
  EXPECT_EQ(done->title, "GOG Galaxy has the download");
  EXPECT_EQ(done->action, ActivityAction::showStore(store));
  EXPECT_TRUE(model->storesStarting->contains(store));
}

}  // namespace
}  // namespace ombrel::testing
