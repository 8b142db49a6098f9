#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "base/error.h"
#include "base/shell.h"
#include "base/unicode.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_programs.h"
#include "launch/processes.h"
#include "library/removal_guards.h"
#include "library/removal_run.h"
#include "library/uninstaller_lookup.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/nsis_installer.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

const std::string uninstallKey =
    R"(HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TestGame)";

// A game installed at C:\Games\TestGame of the shared games bottle, removed through its own
// uninstaller with Debian's Wine as the app's engine, so the removal watches the bottle's
// real Windows programs. Every Wine program here runs with the bottle's own tool
// environment, as in the app: Debian's Wine finds a bottle's running server through TMPDIR,
// so a program with another environment would start a second server that doesn't see the
// key still held by the first one. A persistent server keeps the key from being saved to
// disk before the lookup runs.
class RealWineUninstall : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    const auto shared = testing::sharedDebianEngine(why);
    if (!shared) GTEST_SKIP() << why;
    has32Bit = shared->has32Bit;
    facts->home = home.path();
    // The app makes its folders before any Wine program runs; Debian's Wine needs TMPDIR.
    Paths::createFolders();
    engine = *Paths::runtime("debian-wine");
    ASSERT_TRUE(testing::placeEngine(shared->folder, engine));
    ASSERT_TRUE(testing::copyTemplateBottle(bottle.prefix(), why)) << why;
    environment = bottle.environment(engine, settings, BottleServices::fromShared());
    ASSERT_EQ(server("-p60"), 0);
    serverStarted = true;
    ASSERT_TRUE(bottle.serverRunning());
  }
  void TearDown() override {
    if (serverStarted) server("-k");
  }

  std::int32_t server(const std::string& argument) const {
    return Shell::run(EnginePrograms::wineserver(engine),
                      {.arguments = {argument}, .environment = environment}, "test-wineserver.log",
                      std::chrono::minutes(1), "Running the Wine server");
  }
  std::int32_t wine(const std::vector<std::string>& arguments, const std::string& label) const {
    return Shell::run(EnginePrograms::wine(engine),
                      {.arguments = arguments, .environment = environment}, "test-wine.log",
                      std::chrono::minutes(2), label);
  }
  void writeKey(const std::string& uninstallString) const {
    for (const std::vector<std::string>& value :
         {std::vector<std::string>{"/v", "DisplayName", "/d", "Test Game"},
          std::vector<std::string>{"/v", "UninstallString", "/d", uninstallString},
          std::vector<std::string>{"/v", "InstallLocation", "/d", R"(C:\Games\TestGame)"}}) {
      std::vector<std::string> arguments{"reg", "add", uninstallKey};
      arguments.insert(arguments.end(), value.begin(), value.end());
      arguments.push_back("/f");
      ASSERT_EQ(wine(arguments, "Writing the uninstall key"), 0);
    }
  }

  // Finds the game's uninstaller as the app does and runs the removal that the player
  // confirmed; `programs` stands for the live process list.
  void removeWithItsUninstaller(std::function<std::vector<Processes::Program>()> programs) {
    const auto uninstaller = Removal::findUninstaller(entry, bottle, engine, settings);
    ASSERT_EQ(uninstaller, (Removal::Uninstaller{"TestGame", "Test Game"}));
    store->update([&](LibraryFile& file) { file.entries.push_back(entry); });
    const auto plan =
        Removal::plan(entry, {Removal::Kind::Uninstall{uninstaller}},
                      {.context = {entry}, .catalogPrograms = std::vector<std::string>{}});
    ASSERT_EQ(plan.uninstallerStep(), (RemovalPlan::RunUninstaller{"TestGame", BottleID::games()}));
    Removal::Context context;
    context.engine = engine;
    context.store = store;
    context.settings = settings;
    context.uninstallerLimit = std::chrono::minutes(3);
    context.quietPeriod = std::chrono::milliseconds(500);
    context.programs = std::move(programs);
    Removal::run(plan, context);
  }

  // The live process list. Once a program of the bottle other than `first` and the engine's
  // uninstaller tool has been in `looks` lists, the file C:\release lets the uninstaller's
  // copy go on: by then a removal that no longer watched the copy would have judged.
  std::function<std::vector<Processes::Program>()> releasingAfter(std::string first, int looks) {
    return [this, first = std::move(first), looks] {
      auto programs = Processes::snapshot().programs;
      bool others = false;
      for (const auto& program : programs) {
        const std::string name = program.exe;
        if (program.bottle != BottleID::games() || Unicode::equalIgnoringCase(name, first) ||
            Unicode::equalIgnoringCase(name, "uninstaller.exe"))
          continue;
        others = true;
        copies.insert(name);
      }
      if (others && ++seenLooks == looks) testing::writeFile(release, "");
      return programs;
    };
  }

  testing::TempDataRoot root;
  testing::TempDir home;
  std::shared_ptr<Removal::HostFacts> facts = std::make_shared<Removal::HostFacts>();
  Shared<const Removal::HostFacts>::Override useFacts =
      Removal::HostFacts::sharedHolder().override(facts);
  const Bottle bottle{BottleID::games()};
  const Preferences settings;
  fs::path engine;
  bool has32Bit = false;
  Bottle::Environment environment;
  bool serverStarted = false;
  const fs::path folder = bottle.prefix() / "drive_c/Games/TestGame";
  const fs::path release = bottle.prefix() / "drive_c/release";
  std::set<std::string> copies;
  int seenLooks = 0;
  const LibraryEntry entry{.id = GameID{"user:test"},
                           .title = "Test Game",
                           .bottle = BottleID::games(),
                           .launch = LaunchMethod::direct(
                               {.exe = HostPath::inBottle("drive_c/Games/TestGame/game.exe")}),
                           .processNames = {"game.exe"},
                           .installDir = HostPath::inBottle("drive_c/Games/TestGame")};
  std::shared_ptr<LibraryStore> store = std::make_shared<LibraryStore>(
      Paths::libraryFile(), LibraryStore::Options{.interval = std::chrono::milliseconds(1)});
};

// The uninstall key runs cmd to delete the folder: Debian's Wine lists it, the lookup finds
// it by its title, and the removal runs it and forgets the game.
TEST_F(RealWineUninstall, GameIsRemovedByItsOwnUninstaller) {
  testing::writeFile(folder / "game.exe", "MZ");
  writeKey(R"(cmd /c rmdir /s /q C:\Games\TestGame)");
  removeWithItsUninstaller([] { return Processes::snapshot().programs; });
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(store->load().entries.empty());
}

// An uninstaller that starts a copy of itself from the temporary folder, under a name of
// its own, and exits at once: the copy does the work, and the game is judged only once it
// has ended.
TEST_F(RealWineUninstall, UninstallerThatRelaunchesItselfIsWaitedFor) {
  fs::create_directories(folder);
  fs::copy_file(testing::sourceDir() / "tests/fixtures/pe/game.exe", folder / "game.exe");
  fs::copy_file(testing::sourceDir() / "tests/fixtures/pe/relaunch.exe", folder / "relaunch.exe");
  writeKey(R"("C:\Games\TestGame\relaunch.exe" C:\Games\TestGame C:\release)");
  removeWithItsUninstaller(releasingAfter("relaunch.exe", 8));
  EXPECT_EQ(copies, std::set<std::string>{"tidy.exe"});
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(store->load().entries.empty());
}

// A real NSIS uninstaller, run silently as its key says: it copies itself to the temporary
// folder, starts the copy and exits, and the copy removes the game.
TEST_F(RealWineUninstall, NsisUninstallerIsWaitedForThroughItsCopy) {
  if (!has32Bit) GTEST_SKIP() << "wine32:i386 is not installed, so no 32-bit half.";
  if (!fs::exists("/usr/bin/makensis")) GTEST_SKIP() << "Debian's nsis is not installed.";
  const fs::path work = root / "installer";
  ASSERT_EQ(testing::makeNsisInstaller(work, R"(Unicode true
Name "Test Game"
OutFile "setup.exe"
InstallDir "C:\Games\TestGame"
RequestExecutionLevel user
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TestGame"
Section
  SetOutPath "$INSTDIR"
  File "game.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  SetRegView 64
  WriteRegStr HKLM "${KEY}" "DisplayName" "Test Game"
  WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
SectionEnd
Section "Uninstall"
  StrCpy $0 0
  wait:
    IfFileExists "C:\release" go
    IntOp $0 $0 + 1
    IntCmp $0 12000 go
    Sleep 50
    Goto wait
  go:
  Delete "$INSTDIR\game.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  SetRegView 64
  DeleteRegKey HKLM "${KEY}"
SectionEnd
)"),
            0);
  ASSERT_EQ(wine({(work / "setup.exe").string(), "/S"}, "Running the test installer"), 0);
  ASSERT_TRUE(fs::exists(folder / "uninstall.exe"));
  removeWithItsUninstaller(releasingAfter("uninstall.exe", 8));
  EXPECT_FALSE(copies.empty());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(store->load().entries.empty());
}

}  // namespace
}  // namespace ombrel
