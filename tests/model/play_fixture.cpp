#include "play_fixture.h"

#include "core/paths.h"
#include "model/task_runner.h"
#include "platform/window_list.h"
#include "support/debian_wine.h"

namespace ombrel::testing {

std::shared_ptr<Readiness> clearReadiness(const std::filesystem::path& root) {
  const Readiness::Probe probe = roomyMachine();
  return std::make_shared<Readiness>(probe, root, "26.5");
}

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

PlayTest::~PlayTest() {
  if (model) model->stopPolling();
  model.reset();
}

std::shared_ptr<AppModel> PlayTest::makePlayModel() {
  model = makeLive();
  main->drain();
  model->runner().readiness = clearReadiness(root.path());
  model->starters.pollEvery = std::chrono::milliseconds(2);
  return model;
}

bool PlayTest::settleLaunch(const std::string& gameID, std::exception_ptr error, bool didntStart,
                            std::chrono::milliseconds limit) {
  const std::string key = TaskCenter::launchKey(gameID);
  if (!drainUntil([&] { return !model->runner().isRunning(key); }, limit)) return false;
  main->drain();
  if (model->launches->contains(gameID)) model->launchEnded(gameID, error, didntStart);
  return true;
}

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
  setup.engineFolder = [folder]() -> std::optional<std::filesystem::path> { return folder; };
  return true;
}

std::optional<Game> PlayTest::windowProbe(const Bottle& bottle, const std::string& id,
                                          const std::string& seconds, std::string& why) {
  if (!copyTemplateBottle(bottle.prefix(), why)) return std::nullopt;
  bottle.markReady();
  // Where the bottle's programs keep their temporary files, the server's lock among them.
  std::filesystem::create_directories(Paths::tmp());
  const std::string inBottle = "drive_c/Games/Probe/window.exe";
  std::filesystem::create_directories((bottle.prefix() / inBottle).parent_path());
  std::filesystem::copy_file(sourceDir() / "tests/fixtures/pe/window.exe",
                             bottle.prefix() / inBottle);
  return gameWith(
      {.id = GameID{id},
       .title = std::string("Window Probe"),
       .bottle = bottle.id,
       .launch = LaunchMethod::direct(DirectLaunch{HostPath::inBottle(inBottle), {seconds}}),
       .mainExe = std::string("window.exe"),
       .processNames = {"window.exe"}});
}

bool PlayTest::pollUntil(const std::function<bool()>& done, std::chrono::seconds limit,
                         const std::function<void()>& each) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    main->drain();
    poll(Processes::snapshot(model->library.get()));
    main->drain();
    if (each) each();
    if (done()) return true;
    main->waitForWork(std::chrono::milliseconds(250));
  }
  return false;
}

}  // namespace ombrel::testing
