#include "play_fixture.h"

#include "model/task_runner.h"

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

}  // namespace ombrel::testing
