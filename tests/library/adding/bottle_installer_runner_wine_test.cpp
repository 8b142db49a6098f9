// The stand-in redistributable (a small mingw-w64 installer that writes marker files and its
// arguments) runs through the shared installer runner, once the adding subsystem has set its
// own in, under Debian's Wine in a copy of the template bottle; the run returns only after the
// installer has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "base/shell.h"
#include "bottles/bottle.h"
#include "bottles/installer_runner.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_programs.h"
#include "library/adding/adding_services.h"
#include "library/adding/bottle_installer_runner.h"
#include "library/adding/installer_watch.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(RealWineInstallerRunner, ARedistributableRunsInTheBottleUntilItHasEnded) {
  if (!testing::debianWineInstalled()) GTEST_SKIP() << "Debian's wine64 (or jq) is not installed.";
  testing::TempDataRoot root;
  Paths::createFolders();
  std::string why;
  const std::optional<testing::DebianEngine> wine = testing::sharedDebianEngine(why);
  if (!wine) GTEST_SKIP() << why;
  const Bottle bottle(BottleID::games());
  if (!testing::copyTemplateBottle(bottle.prefix(), why)) GTEST_SKIP() << why;
  testing::writeFile(bottle.readyMarker(), "");

  // The installer runs from a cache folder outside the bottle, as a downloaded one does.
  const fs::path program = root / "downloads" / "vcredist_x64.exe";
  fs::create_directories(program.parent_path());
  fs::copy_file(testing::sourceDir() / "tests/fixtures/components/component-installer.exe",
                program);

  auto restore = InstallerRunner::sharedHolder().override(nullptr);
  AddingServices::install();
  const std::shared_ptr<InstallerRunner> runner = InstallerRunner::shared();
  ASSERT_NE(dynamic_cast<const BottleInstallerRunner*>(runner.get()), nullptr);
  try {
    runner->run({program, {"/install", "/quiet"}, 300s, 2s}, bottle, wine->folder, Preferences{},
                {});
  } catch (const std::exception& error) {
    FAIL() << error.what() << "\n"
           << testing::readFile(Shell::logFile("games-installer.log").value());
  }

  EXPECT_EQ(testing::readFile(bottle.prefix() / "drive_c/ombrel-installer-arguments.txt"),
            "/install\r\n/quiet\r\n");
  EXPECT_TRUE(fs::exists(bottle.prefix() / "drive_c/windows/system32/ombrel-test-runtime.dll"));
  // Wine's own services may stay a while; nothing of the installer may.
  for (const Processes::Program& left : AddGame::currentPrograms()) {
    if (left.bottle == bottle.id && AddGame::isInstallerProcess(left.exe, program)) {
      ADD_FAILURE() << "still running: " << left.exe;
    }
  }
  const auto started = testing::loggedEvents("addgame", "installer.started");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0]["kind"], "exe");
  EXPECT_TRUE(testing::loggedEvents("addgame", "installer.end").empty());

  Shell::run(EnginePrograms::wineserver(wine->folder),
             {.arguments = {"-k"},
              .environment =
                  bottle.environment(wine->folder, Preferences{}, BottleServices::fromShared())},
             "test-wineserver-kill.log", 30s, "Ending the test bottle's session");
}

}  // namespace
}  // namespace ombrel
