// The model's add-game actions with Debian's Wine in real bottles: a removal lists the
// bottle's real uninstallers and sends the folder to the freedesktop Trash, the added-games
// bottle is set up once, and a real NSIS installer runs as a tracked add-game task.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "base/shell.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "bottles/first_setup.h"
#include "core/paths.h"
#include "engine/engine_programs.h"
#include "library/removal_guards.h"
#include "library/uninstaller_lookup.h"
#include "model/add_game_hooks.h"
#include "model/ready_add_game_service.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "platform/trash.h"
#include "support/adding_games.h"
#include "support/debian_wine.h"
#include "support/nsis_installer.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives each test a live model whose engine is Debian's Wine, placed in the data root's runtime
// folder. Set-up skips the test with a reason where that engine can't be had, and waits for the
// first scan before the test begins. Tear-down ends the Wine session left in the games bottle.
class RealWineModel : public ModelTest {
 protected:
  void SetUp() override {
    std::string why;
    std::optional<DebianEngine> made = sharedDebianEngine(why);
    // Skipping returns from here, so the model stays null and TearDown has to allow for that.
    if (!made) GTEST_SKIP() << why;
    debian = *made;
    Paths::createFolders();
    // The same name as the runtime folder filled on the next line, so the model finds the engine
    // there.
    engine = "debian-wine";
    ASSERT_TRUE(placeEngine(debian.folder, *Paths::runtime("debian-wine")));
    model = makeLive();
    drainUntil([&] { return !model->scanning; });
    model->runner().readiness = std::make_shared<Readiness>(machineProbe(), root.path(), "26.5");
    model->runner().engineFacts = [] {
      return Readiness::Engine{.minimumMacOS = {}, .installedBytes = 1, .unpacked = true};
    };
  }

  void TearDown() override {
    if (!model) return;
    // The -k option makes wineserver end the processes of one bottle, which it knows from the
    // environment passed in. Without this, Wine processes could outlive the test and still use its
    // temporary folder.
    Shell::run(EnginePrograms::wineserver(*Paths::runtime("debian-wine")),
               {.arguments = {"-k"},
                .environment = games.environment(*Paths::runtime("debian-wine"), Preferences{},
                                                 BottleServices::fromShared())},
               "test-wineserver-kill.log", 30s, "Ending the test bottle's session");
  }

  DebianEngine debian;
  std::shared_ptr<AppModel> model;
  const Bottle games{BottleID::games()};
};

TEST_F(RealWineModel, RemovalListsTheRealUninstallersAndTrashesTheFolder) {
  std::string why;
  // A copy of a finished bottle spares the long first set-up. It is then marked ready, so the
  // model takes it as it is.
  ASSERT_TRUE(copyTemplateBottle(games.prefix(), why)) << why;
  games.markReady();
  TempDir dataHome;
  TempDir home;
  // The freedesktop Trash lies below XDG_DATA_HOME, so the removed folder lands in the test's own
  // directory and not in the user's Trash. The old value returns when this object goes out of
  // scope.
  const ScopedEnv xdg("XDG_DATA_HOME", dataHome.path().string());
  auto facts = std::make_shared<Removal::HostFacts>();
  facts->home = home.path();
  // Both overrides last as long as these variables, so they need names even though nothing reads
  // them.
  const auto useFacts = Removal::HostFacts::sharedHolder().override(facts);
  const auto useTrash = Trash::sharedHolder().override(std::make_shared<FreedesktopTrash>());

  const fs::path folder = games.prefix() / "drive_c/Games/TestGame";
  writeFile(folder / "game.exe", "MZ");
  LibraryStore::shared()->update([](LibraryFile& file) {
    file.entries.push_back(LibraryEntry{
        .id = GameID{"user:test"},
        .title = "Test Game",
        .bottle = BottleID::games(),
        .launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/Games/TestGame/game.exe")}),
        .processNames = {"game.exe"},
        .installDir = HostPath::inBottle("drive_c/Games/TestGame"),
        .inYourGames = true});
  });
  // The entry was written to the store directly. Loading and rebuilding puts it in the model's
  // library, where removeGame can find it.
  model->librarySources.file = LibraryStore::shared()->load();
  model->rebuildLibrary();
  // The real look-up, counted.
  std::atomic<int> lookups = 0;
  // Wraps the real look-up to count its calls. The counter is atomic, so it is right on whichever
  // thread the look-up runs.
  model->findUninstaller = [&](const LibraryEntry& entry, const Bottle& bottle,
                               const fs::path& engineFolder, const Preferences& preferences,
                               std::stop_token stop) {
    ++lookups;
    return Removal::findUninstaller(entry, bottle, engineFolder, preferences, stop);
  };

  // Two layers keep apart no answer yet, which is an empty optional, and success, which is an
  // optional holding a null pointer.
  std::optional<std::exception_ptr> heard;
  model->removeGame("user:test", true, false, [&](std::exception_ptr error) { heard = error; });
  ASSERT_TRUE(drainUntil([&] { return heard.has_value(); }, 5min));
  ASSERT_FALSE(*heard);
  EXPECT_EQ(lookups, 1);
  EXPECT_FALSE(fs::exists(folder));
  // The freedesktop layout keeps the item itself under files and a record of the same name with
  // .trashinfo added under info. Both have to be there for the item to be restored.
  const fs::path trashed = dataHome.path() / "Trash/files/TestGame";
  EXPECT_TRUE(fs::exists(trashed / "game.exe"));
  EXPECT_TRUE(fs::exists(dataHome.path() / "Trash/info/TestGame.trashinfo"));
  EXPECT_TRUE(LibraryStore::shared()->load().entries.empty());
}

TEST_F(RealWineModel, AddedGamesBottleIsSetUpOnceAndASecondRequestIsToldToWait) {
  std::atomic<int> setUps = 0;
  // Counts the calls and then runs the real first set-up, so the bottle checked at the end is a
  // working one.
  model->prepareBottle = [&](const Bottle& bottle, const fs::path& engineFolder,
                             const Preferences& preferences, const ProgressCallback& progress,
                             std::stop_token stop) {
    ++setUps;
    FirstSetup::prepare(bottle, engineFolder, preferences, BottleServices::fromShared(), progress,
                        stop);
  };
  // The done flag is needed because an empty folder or a null error doesn't tell whether an answer
  // has come.
  struct Heard {
    bool done = false;
    std::optional<fs::path> folder;
    std::exception_ptr error;
  };
  Heard first;
  Heard second;
  // The callback keeps a reference to the record it is given, so each record has to live until its
  // answer has arrived.
  const auto answer = [](Heard& heard) {
    return [&heard](std::optional<fs::path> folder, std::exception_ptr error) {
      heard = {true, std::move(folder), error};
    };
  };
  model->prepareEnvironment(BottleID::games(), answer(first));
  // Asked before the main queue is drained again, while the first request is still being served.
  // It is refused at once and neither joins the first nor starts a set-up of its own.
  model->prepareEnvironment(BottleID::games(), answer(second));
  ASSERT_TRUE(drainUntil([&] { return second.done; }));
  try {
    std::rethrow_exception(second.error);
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "Wait for the setup that’s running to finish.");
  }
  // Ten minutes, because a real Wine bottle is being created here.
  ASSERT_TRUE(drainUntil([&] { return first.done; }, 10min));
  ASSERT_FALSE(first.error);
  EXPECT_EQ(first.folder, *Paths::runtime("debian-wine"));
  EXPECT_TRUE(games.isReady());
  EXPECT_TRUE(fs::exists(games.prefix() / "system.reg"));

  // Ready now: the answer comes without a second setup.
  Heard third;
  model->prepareEnvironment(BottleID::games(), answer(third));
  ASSERT_TRUE(drainUntil([&] { return third.done; }));
  EXPECT_FALSE(third.error);
  // Three requests led to one set-up: the first did the work, the second was refused and the third
  // found the bottle ready.
  EXPECT_EQ(setUps, 1);
}

TEST_F(RealWineModel, InstallerRunsAsATrackedTaskAndItsGameLandsInTheLibrary) {
  // The installer built here is a 32-bit program, so Wine can't run it without its 32-bit half.
  if (!debian.has32Bit) GTEST_SKIP() << "wine32:i386 is not installed, so no 32-bit half.";
  if (!fs::exists("/usr/bin/makensis")) GTEST_SKIP() << "Debian's nsis is not installed.";
  std::string why;
  ASSERT_TRUE(copyTemplateBottle(games.prefix(), why)) << why;
  games.markReady();
  const fs::path work = root / "installer";
  // The script puts game.exe under $PROGRAMFILES and adds a Start menu shortcut to it. For a
  // 32-bit installer in a 64-bit bottle that folder is Program Files (x86), which the last check
  // relies on.
  ASSERT_EQ(makeNsisInstaller(work, R"(Unicode true
Name "Ombrel Test"
OutFile "Ombrel Test Setup.exe"
InstallDir "$PROGRAMFILES\Ombrel Test"
RequestExecutionLevel user
Section
  SetOutPath "$INSTDIR"
  File "game.exe"
  CreateDirectory "$SMPROGRAMS\Ombrel Test"
  CreateShortCut "$SMPROGRAMS\Ombrel Test\Shadow Game.lnk" "$INSTDIR\game.exe"
SectionEnd
)"),
            0);
  const fs::path installer = work / "Ombrel Test Setup.exe";
  // NSIS takes /S as its silent switch, so the installer runs through without a window waiting for
  // someone to click.
  model->addGameSeams.startInstaller = [](const fs::path& file, const Bottle& bottle,
                                          const fs::path& engineFolder,
                                          const Preferences& preferences) {
    return AddGame::runInstaller(file, bottle, engineFolder, preferences, {"/S"});
  };
  auto service = model->addGameActions().service;

  std::atomic<bool> sawRunning = false;
  bool offeredInstaller = false;
  // Run on a worker, so this thread is free to drain the main queue for it.
  auto run = std::async(std::launch::async,
                        [&] { return service->runInstaller(installer, "Ombrel Test"); });
  ASSERT_TRUE(drainUntil(
      [&] {
        // The running row and the offer to show the installer exist just for a while, so the
        // condition also looks for them on each pass and keeps what it saw.
        for (const ActivityItem& item : model->tasks->activities)
          if (item.title == "Running Ombrel Test Setup.exe" && !item.finished) sawRunning = true;
        // A sheet made while the installer runs can bring its window forward.
        if (model->addGameService().runningInstaller())
          offeredInstaller = offeredInstaller || bool(model->addGameActions().showInstaller);
        return run.wait_for(0s) == std::future_status::ready;
      },
      10min));
  // Lets the row's change to finished reach the list before it is checked.
  main->drain();
  const std::vector<ProgramCandidate> programs = run.get();
  EXPECT_TRUE(sawRunning);
  EXPECT_TRUE(offeredInstaller);
  // The offer depends on a running installer, so a sheet made after it has ended gets none.
  EXPECT_FALSE(model->addGameActions().showInstaller);
  // An assertion and not an expectation, since front() needs at least one program.
  ASSERT_FALSE(programs.empty());
  EXPECT_EQ(programs.front().url.filename(), "game.exe");
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  EXPECT_TRUE(model->tasks->activities.front().finished);
  EXPECT_EQ(model->tasks->activities.front().title, "Ombrel Test Setup.exe finished");

  // No folder is given and the last argument is false, so the program is added where the installer
  // put it and nothing is copied.
  auto add = std::async(std::launch::async, [&] {
    return service->addGame("Shadow Game", programs.front().url, {}, false);
  });
  ASSERT_TRUE(drainUntil([&] { return add.wait_for(0s) == std::future_status::ready; }));
  const std::string id = add.get();
  // Saving can lag behind the change, so the store is flushed before the file on disk is read.
  LibraryStore::shared()->flush();
  const std::string library = readFile(root / "library.json");
  EXPECT_NE(library.find(id), std::string::npos);
  // The program is stored by its path inside the bottle, starting at drive_c.
  EXPECT_NE(library.find("drive_c/Program Files (x86)/Ombrel Test/game.exe"), std::string::npos)
      << library;
}

}  // namespace
}  // namespace ombrel::testing
