// A real NSIS installer made at test time runs in a copy of the template bottle under the
// installer watch; what it installed is offered with the game first, and adding it stores
// the program inside the bottle in library.json.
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
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// SetUp gates on the real tools: each missing piece skips the test with its reason instead of
// failing it, so the body can rely on an engine with a 32-bit half, makensis and a ready bottle.
class RealWineAdding : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    std::optional<testing::DebianEngine> made = testing::sharedDebianEngine(why);
    if (!made) GTEST_SKIP() << why;
    engine_ = *made;
    if (!engine_.has32Bit) GTEST_SKIP() << "wine32:i386 is not installed, so no 32-bit half.";
    if (!fs::exists("/usr/bin/makensis")) GTEST_SKIP() << "Debian's nsis is not installed.";
    // As the app does before any Wine program runs; Debian's Wine needs TMPDIR.
    Paths::createFolders();
    if (!testing::copyTemplateBottle(bottle_.prefix(), why)) GTEST_SKIP() << why;
    // Marked only after the template has been copied in, so a copy that fails never leaves an
    // empty bottle that counts as set up.
    bottle_.markReady();
  }

  void TearDown() override {
    // GoogleTest runs TearDown after a skipped SetUp too. The engine folder is then still empty,
    // or the prefix may never have been made, and there is no session to end.
    if (engine_.folder.empty() || !fs::exists(bottle_.prefix())) return;
    // The -k switch ends the session of the prefix that the environment names, so the bottle's own
    // environment has to go with it.
    Shell::run(EnginePrograms::wineserver(engine_.folder),
               {.arguments = {"-k"}, .environment = environment()}, "test-wineserver-kill.log", 30s,
               "Ending the test bottle's session");
  }

  Shell::Environment environment() const {
    return bottle_.environment(engine_.folder, Preferences{}, BottleServices::fromShared());
  }

  fs::path makeInstaller() {
    const fs::path work = root_ / "installer";
    // EXPECT, because the ASSERT macros return nothing and can't stand in a function that returns
    // a path. The caller checks that the file exists before it goes on.
    EXPECT_EQ(testing::makeNsisInstaller(work, R"(Unicode true
Name "Ombrel Test"
OutFile "Ombrel Test Setup.exe"
InstallDir "$PROGRAMFILES\Ombrel Test"
RequestExecutionLevel user
Section
  SetOutPath "$INSTDIR"
  File "game.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Ombrel Test"
  CreateShortCut "$SMPROGRAMS\Ombrel Test\Shadow Game.lnk" "$INSTDIR\game.exe"
SectionEnd
Section "Uninstall"
  Delete "$INSTDIR\game.exe"
SectionEnd
)"),
              0);
    return work / "Ombrel Test Setup.exe";
  }

  // Declared first, so the data root is built before the bottle and destroyed after it.
  testing::TempDataRoot root_;
  Bottle bottle_{BottleID::games()};
  testing::DebianEngine engine_;
};

TEST_F(RealWineAdding, AnInstallerIsWatchedToItsEndAndItsGameIsAdded) {
  const fs::path installer = makeInstaller();
  ASSERT_TRUE(fs::exists(installer));

  auto store = std::make_shared<LibraryStore>(root_ / "library.json");
  AddGameServiceLive::Seams seams;
  seams.prepare = [this](const BottleID&) { return engine_.folder; };
  // Only NSIS's silent switch is added, so that no window waits for an answer. The installer still
  // goes through the real runInstaller and its watch.
  seams.startInstaller = [](const fs::path& file, const Bottle& bottle, const fs::path& engine,
                            const Preferences& preferences) {
    return AddGame::runInstaller(file, bottle, engine, preferences, {"/S"});
  };
  AddGameServiceLive service(store, seams);

  const std::vector<ProgramCandidate> programs = service.runInstaller(installer, "");
  ASSERT_FALSE(programs.empty());
  EXPECT_EQ(programs[0].url.filename(), "game.exe");
  const auto& record = service.installed().at(AddGameServiceLive::installKey(programs[0].url));
  // The script uses this name only for the Start menu shortcut, so the title must come from there
  // and not from game.exe.
  EXPECT_EQ(record.program.title, "Shadow Game");
  // The uninstaller stays on offer, but behind the game.
  bool sawUninstaller = false;
  for (const auto& program : programs) {
    if (program.url.filename() == "uninstall.exe") sawUninstaller = true;
  }
  EXPECT_TRUE(sawUninstaller);

  const std::string id = service.addGame(record.program.title, programs[0].url, {}, false);
  const std::string library = testing::readFile(root_ / "library.json");
  EXPECT_NE(library.find(id), std::string::npos);
  // NSIS builds a 32-bit installer by default, so $PROGRAMFILES becomes the (x86) folder. The
  // stored path begins at drive_c, relative to the bottle.
  EXPECT_NE(library.find("drive_c/Program Files (x86)/Ombrel Test/game.exe"), std::string::npos)
      << library;
}

}  // namespace
}  // namespace ombrel
