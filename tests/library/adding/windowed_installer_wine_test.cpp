// A windowed NSIS installer (its progress page shown, closing itself when done) made at test
// time installs through the add-game service on the session's display: an own Xvfb, named
// by the app's DISPLAY as a desktop session would. Skipped without Wine, nsis or Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "base/shell.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_programs.h"
#include "library/adding/add_game_service.h"
#include "library/library_store.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/nsis_installer.h"
#include "support/test_support.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(RealWineWindowedInstaller, InstallsThroughTheAddGameServiceOnTheSessionsDisplay) {
  std::string why;
  std::optional<testing::DebianEngine> engine = testing::sharedDebianEngine(why);
  if (!engine) GTEST_SKIP() << why;
  if (!engine->has32Bit) GTEST_SKIP() << "wine32:i386 is not installed, so no 32-bit half.";
  if (!fs::exists("/usr/bin/makensis")) GTEST_SKIP() << "Debian's nsis is not installed.";
  // The app's own session: the display the program must reach, nothing else of X.
  testing::XvfbSession server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";

  testing::TempDataRoot root;
  Paths::createFolders();
  const Bottle bottle(BottleID::games());
  if (!testing::copyTemplateBottle(bottle.prefix(), why)) GTEST_SKIP() << why;
  bottle.markReady();

  const fs::path work = root / "installer";
  ASSERT_EQ(testing::makeNsisInstaller(work, R"(Unicode true
Name "Windowed Test"
OutFile "Windowed Test Setup.exe"
InstallDir "$PROGRAMFILES\Windowed Test"
RequestExecutionLevel user
AutoCloseWindow true
Page instfiles
Section
  SetOutPath "$INSTDIR"
  File "game.exe"
  CreateDirectory "$SMPROGRAMS\Windowed Test"
  CreateShortCut "$SMPROGRAMS\Windowed Test\Windowed Game.lnk" "$INSTDIR\game.exe"
SectionEnd
)"),
            0);

  auto store = std::make_shared<LibraryStore>(root / "library.json");
  AddGameServiceLive::Seams seams;
  seams.prepare = [&](const BottleID&) { return engine->folder; };
  seams.startInstaller = [](const fs::path& file, const Bottle& into, const fs::path& with,
                            const Preferences& preferences) {
    // No silent switch: the installer shows its window and closes it when done.
    return AddGame::runInstaller(file, into, with, preferences, {});
  };
  AddGameServiceLive service(store, seams);
  const std::vector<ProgramCandidate> programs =
      service.runInstaller(work / "Windowed Test Setup.exe", "");

  EXPECT_TRUE(fs::exists(bottle.prefix() / "drive_c/Program Files (x86)/Windowed Test/game.exe"));
  ASSERT_FALSE(programs.empty()) << "the installer installed nothing";
  EXPECT_EQ(programs[0].url.filename(), "game.exe");
  EXPECT_EQ(service.installed().at(AddGameServiceLive::installKey(programs[0].url)).program.title,
            "Windowed Game");

  Shell::run(EnginePrograms::wineserver(engine->folder),
             {.arguments = {"-k"},
              .environment =
                  bottle.environment(engine->folder, Preferences{}, BottleServices::fromShared())},
             "test-wineserver-kill.log", 30s, "Ending the test bottle's session");
}

}  // namespace
}  // namespace ombrel
