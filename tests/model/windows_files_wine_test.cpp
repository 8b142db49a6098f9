// A program with an import no bottle has, started as a game in a real bottle with Debian's
// Wine: its launch log names the missing DLL and the program, the model turns that into the
// missing-files issue, and the component install is refused while nothing is offered or the
// game runs. Skipped where wine64 is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/paths.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "launch/direct_launcher.h"
#include "model/task_runner.h"
#include "model/windows_files.h"
#include "model_fixture.h"
#include "support/debian_wine.h"
#include "support/game_builder.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* inBottle = "drive_c/Games/Missing/missing-import.exe";

Game missingImportGame() {
  return testing::gameWith(
      {.id = GameID{"user:missing"},
       .title = "Missing Import",
       .launch = LaunchMethod::direct(DirectLaunch{HostPath::inBottle(inBottle), {}}),
       .mainExe = "missing-import.exe",
       .processNames = {"missing-import.exe"}});
}

class RealWineMissingFiles : public testing::ModelTest {};

TEST_F(RealWineMissingFiles, TheLaunchLogNamesTheImportAndTheInstallIsRefused) {
  std::string why;
  auto shared = testing::sharedDebianEngine(why);
  if (!shared) GTEST_SKIP() << why;
  const fs::path engineFolder = *Paths::runtime("debian-wine");
  ASSERT_TRUE(testing::placeEngine(shared->folder, engineFolder));
  const Bottle bottle(BottleID::games());
  ASSERT_TRUE(testing::copyTemplateBottle(bottle.prefix(), why)) << why;
  bottle.markReady();
  fs::create_directories(Paths::tmp());
  fs::create_directories((bottle.prefix() / inBottle).parent_path());
  fs::copy_file(testing::sourceDir() / "tests/fixtures/pe/missing-import.exe",
                bottle.prefix() / inBottle);

  const Game game = missingImportGame();
  const GameLibrary library({game});
  Timeline timeline(game.id.rawValue, std::nullopt, "debian-wine", Date::now(),
                    Paths::sessionLogs());
  LaunchControl control;
  DirectLauncher::start(game, library, engineFolder, Preferences{}, &timeline, &control, {}, {},
                        LaunchWorld::live());

  // The start's strictest reading: one of the game's own programs failed to load a file.
  std::optional<WindowsFilesMissing> missing;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!missing && std::chrono::steady_clock::now() < deadline) {
    missing =
        WindowsFilesMissing::check(game, AppModel::WindowsFilesEvidence::ownProgramFailed, 250'000);
    if (!missing) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  Process::start({.executable = engineFolder / "bin/wineserver",
                  .arguments = {"-k"},
                  .environment = bottle.environment(engineFolder, Preferences{},
                                                    BottleServices::fromShared())})
      .wait();
  ASSERT_TRUE(missing) << "the launch log never named the missing import";
  EXPECT_EQ(missing->names(), std::vector<std::string>{"ombrel-absent.dll"});

  auto model = makeLive();
  model->library.set(library);
  IssueContext context;
  context.game = game.title;
  context.gameID = game.id.rawValue;
  const auto issue = model->windowsIssue(std::make_exception_ptr(*missing), context,
                                         DirectLauncher::gameLogPath(game, "launch"));
  ASSERT_TRUE(issue);
  EXPECT_EQ(issue->code, IssueCode::windowsFileMissing);
  const auto logged = testing::loggedEvents("model", "windows-file.missing");
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back()["files"], "ombrel-absent.dll");
  EXPECT_EQ(logged.back()["offer"], "none");

  // No installer of this build carries a confirmed digest, so none is offered.
  for (const WindowsComponent& component : model->windowsComponents) {
    model->installComponent(std::string(rawValue(component.id)), game.id.rawValue, std::nullopt);
  }
  EXPECT_EQ(model->runner().runningCount(), 0u);
  EXPECT_TRUE(model->tasks->activities.empty());

  // An offered one is still refused while the game runs.
  WindowsComponent offered = model->windowsComponents.front();
  offered.verified = true;
  offered.installers = {
      WindowsComponent::Installer{.architecture = WindowsComponent::Architecture::both,
                                  .address = "https://downloads.example/vc_redist.exe",
                                  .fileName = "vc_redist.exe",
                                  .signer = std::string(WindowsComponents::microsoftSigner),
                                  .sha256 = {std::string(64, 'a')},
                                  .steps = {{.program = std::nullopt, .arguments = {"/quiet"}}}}};
  ASSERT_TRUE(offered.isOffered({"downloads.example"}));
  model->windowsComponents = {offered};
  model->componentHosts = {"downloads.example"};
  model->running.set(testing::running(game.id.rawValue, {4242}));
  model->installComponent(std::string(rawValue(offered.id)), game.id.rawValue, std::nullopt);
  EXPECT_EQ(model->runner().runningCount(), 0u);
  EXPECT_TRUE(model->tasks->activities.empty());
}

}  // namespace
}  // namespace ombrel
