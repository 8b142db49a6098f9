/*
 * Builds games, a live model and, when asked, a real Wine setup, then drives a play from start to
 * exit. Settings go into `setup` first, because makePlayModel builds the model from them; the
 * calls that start, poll or settle a play need that model. Progress comes from cycles that drain
 * the main queue and apply a process snapshot, while tests read the outcome from the model's
 * `launches` and `playingSince`. On real Wine the order is useRealPlay, probeModel,
 * playUntilShown, pollUntilExited and endSession.
 */
#include "play_fixture.h"

#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "model/task_runner.h"
#include "platform/process.h"
#include "platform/window_list.h"
#include "support/debian_wine.h"

namespace ombrel::testing {

std::shared_ptr<Readiness> clearReadiness(const std::filesystem::path& root) {
  const Readiness::Probe probe = roomyMachine();
  return std::make_shared<Readiness>(probe, root, "26.5");
}

// Only names the program, for example drive_c/Games/game.exe; no file is put there. bottleProgram
// is the one that copies a real program in.
Game directGame(const std::string& id, const std::string& program,
                std::vector<std::string> arguments) {
  return gameWith({.id = GameID{id},
                   .launch = LaunchMethod::direct(DirectLaunch{
                       HostPath::inBottle("drive_c/Games/" + program), std::move(arguments)}),
                   .mainExe = program,
                   .processNames = {program}});
}

Game steamGame(const std::string& id, std::int64_t appID) {
  return gameWith({.id = GameID{id},
                   .bottle = BottleID::steam(),
                   .launch = LaunchMethod::steam(appID),
                   .store = Store::steam,
                   .steamAppID = appID});
}

// A test that skips early has no model, hence the check. The model is let go here, before the
// members are destroyed, so the fixture's X server outlasts the fixture's hold on it.
PlayTest::~PlayTest() {
  if (model) model->stopPolling();
  model.reset();
}

std::shared_ptr<AppModel> PlayTest::makePlayModel() {
  model = makeLive();
  main->drain();
  model->runner().readiness = clearReadiness(root.path());
  // Callers that want a slower pace must set it after this call, as probeModel does with 200 ms.
  model->starters.pollEvery = std::chrono::milliseconds(2);
  return model;
}

// False means only that the launch task outlasted the limit; the model is then told nothing.
// `error` and `didntStart` count only when the game is still in `launches` after the task ended.
bool PlayTest::settleLaunch(const std::string& gameID, std::exception_ptr error, bool didntStart,
                            std::chrono::milliseconds limit) {
  const std::string key = TaskCenter::launchKey(gameID);
  if (!drainUntil([&] { return !model->runner().isRunning(key); }, limit)) return false;
  // Lets a queued end of the launch arrive first, so that the check below doesn't report the same
  // end twice.
  main->drain();
  if (model->launches->contains(gameID)) model->launchEnded(gameID, error, didntStart);
  return true;
}

// The counter rises before use, so the first poll is cycle 1 and no two polls of a test share a
// number.
void PlayTest::poll(const Processes::Snapshot& seen) { model->applySnapshot(seen, ++cycle); }

void PlayTest::useTheMachine() {
  setup.now = Date::now;
  setup.continuousNow = ContinuousClock::now;
  setup.suspendingNow = SuspendingClock::now;
  setup.snapshot = [](const GameLibrary& library) { return Processes::snapshot(library); };
  setup.windows = WindowList::shared();
}

bool PlayTest::useEngine(const std::filesystem::path& debianEngine) {
  engine = "debian-wine";
  const std::filesystem::path folder = *Paths::runtime("debian-wine");
  if (!placeEngine(debianEngine, folder)) return false;
  // The folder is captured by value because the model calls this after the function has returned.
  setup.engineFolder = [folder]() -> std::optional<std::filesystem::path> { return folder; };
  return true;
}

std::optional<Game> PlayTest::windowProbe(const Bottle& bottle, const std::string& id,
                                          const std::string& seconds, std::string& why) {
  return bottleProgram(bottle, id, "Window Probe", "window.exe", {seconds}, why);
}

std::optional<Game> PlayTest::bottleProgram(const Bottle& bottle, const std::string& id,
                                            const std::string& title, const std::string& program,
                                            std::vector<std::string> arguments, std::string& why) {
  if (!copyTemplateBottle(bottle.prefix(), why)) return std::nullopt;
  bottle.markReady();
  // Where the bottle's programs keep their temporary files, the server's lock among them.
  std::filesystem::create_directories(Paths::tmp());
  const std::string inBottle = "drive_c/Games/Probe/" + program;
  std::filesystem::create_directories((bottle.prefix() / inBottle).parent_path());
  // Without copy options this throws when the target exists, so a program can't be copied over one
  // already in place.
  std::filesystem::copy_file(sourceDir() / "tests/fixtures/pe" / program,
                             bottle.prefix() / inBottle);
  return gameWith({.id = GameID{id},
                   .title = title,
                   .bottle = bottle.id,
                   .launch = LaunchMethod::direct(
                       DirectLaunch{HostPath::inBottle(inBottle), std::move(arguments)}),
                   .mainExe = program,
                   .processNames = {program}});
}

// The limit is checked only before a cycle: a limit of zero returns false without asking `done`,
// and a condition that comes true during the last wait goes unseen.
bool PlayTest::pollUntil(const std::function<bool()>& done, std::chrono::seconds limit,
                         const std::function<void()>& each) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    main->drain();
    poll(Processes::snapshot(model->library.get()));
    // Runs what the snapshot queued, so `each` and `done` see its effects in the same cycle.
    main->drain();
    if (each) each();
    if (done()) return true;
    main->waitForWork(std::chrono::milliseconds(250));
  }
  return false;
}

std::string PlayTest::useRealPlay() {
  std::string why;
  const std::optional<DebianEngine> shared = sharedDebianEngine(why);
  if (!shared) return why;
  display.emplace();
  if (display->display().empty()) return "Xvfb is not installed or did not start";
  useTheMachine();
  // A failed expectation doesn't return, so the result is still empty and the caller goes on in a
  // test already marked failed.
  EXPECT_TRUE(useEngine(shared->folder)) << "Debian's Wine could not be placed as the engine";
  return {};
}

std::optional<Game> PlayTest::probeModel(const std::string& id, const std::string& seconds) {
  std::string why;
  const std::optional<Game> probe = windowProbe(Bottle(BottleID::games()), id, seconds, why);
  if (!probe) {
    ADD_FAILURE() << why;
    return std::nullopt;
  }
  makePlayModel();
  model->starters.pollEvery = std::chrono::milliseconds(200);
  model->engineReady.set(true);
  model->library.set(GameLibrary({*probe}));
  return probe;
}

::testing::AssertionResult PlayTest::playUntilShown(const Game& game) {
  const std::string id = game.id.rawValue;
  model->start(game);
  if (!pollUntil([&] { return model->playingSince->contains(id); }, std::chrono::minutes(2)))
    return ::testing::AssertionFailure() << "the program never showed up in the snapshot";
  // With no error passed, a launch the model still lists is ended as one that started properly.
  if (!settleLaunch(id, nullptr, false, std::chrono::seconds(30)))
    return ::testing::AssertionFailure() << "the launch task never ended";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult PlayTest::pollUntilExited(const std::string& id) {
  // A game that never began also has no entry, so this succeeds after one cycle unless
  // playUntilShown came first.
  if (!pollUntil([&] { return !model->playingSince->contains(id); }, std::chrono::minutes(1)))
    return ::testing::AssertionFailure() << "the program's exit was never seen";
  return ::testing::AssertionSuccess();
}

void PlayTest::endSession(const Bottle& bottle) {
  const std::filesystem::path folder = *Paths::runtime("debian-wine");
  // The bottle's environment tells wineserver which prefix's session to end.
  Process::start(
      {.executable = folder / "bin/wineserver",
       .arguments = {"-k"},
       .environment = bottle.environment(folder, Preferences{}, BottleServices::fromShared())})
      .wait();
}

}  // namespace ombrel::testing
