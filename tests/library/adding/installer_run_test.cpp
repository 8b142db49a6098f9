/*
 * Checks how an installer is given a bottle, turned into a Wine command line and started. The
 * helpers that only compute are called directly with paths and environments. The fixture then
 * calls AddGame::runInstaller against a fake engine that records its runs, with the environment
 * and the list of running programs replaced through an InstallerStart. What the process leaves
 * behind, its recorded run and its log, is read after it has finished.
 */
#include "library/adding/installer_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/error.h"
#include "base/shell.h"
#include "core/installer_bottles.h"
#include "core/known_launcher.h"
#include "core/preferences.h"
#include "support/data_root.h"
#include "support/fake_engine.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

TEST(InstallerBottle, KnownLaunchersGetTheirOwnBottleEverythingElseGames) {
  for (const auto& [file, bottle] : testing::installerBottleCases()) {
    EXPECT_EQ(AddGame::bottle(fs::path("/home/me/Downloads") / file).rawValue(), bottle) << file;
  }
}

TEST(InstallerArguments, MsiGoesThroughWindowsInstallerWithItsZPath) {
  // The ending is matched whatever its letter case, so Game.MSI is handed to msiexec /i with its
  // path rewritten for Wine. An .exe keeps its Unix path, and a space in it stays within one
  // argument.
  EXPECT_EQ(AddGame::installerArguments("/media/Games/Game.MSI"),
            (std::vector<std::string>{"msiexec", "/i", "Z:\\media\\Games\\Game.MSI"}));
  EXPECT_EQ(AddGame::installerArguments("/home/me/My Setup.exe"),
            (std::vector<std::string>{"/home/me/My Setup.exe"}));
  // The path is normalised before it is mapped: the single dot goes, a and the .. after it cancel
  // out, and /home/me/Game.msi is left to become the Z: path.
  EXPECT_EQ(AddGame::installerArguments("/home/me/./a/../Game.msi").back(),
            "Z:\\home\\me\\Game.msi");
}

TEST(InstallerArguments, MenuBuilderIsTurnedOffBesideOtherOverrides) {
  EXPECT_EQ(AddGame::withMenuBuilderOff({})["WINEDLLOVERRIDES"], "winemenubuilder.exe=d");
  // An override that is already set has to survive, so the new one is appended after a semicolon
  // instead of replacing the value.
  EXPECT_EQ(AddGame::withMenuBuilderOff({{"WINEDLLOVERRIDES", "d3d11=n,b"}})["WINEDLLOVERRIDES"],
            "d3d11=n,b;winemenubuilder.exe=d");
}

class InstallerRunTest : public ::testing::Test {
 protected:
  InstallerRunTest() : engine_(root_ / "engine"), bottle_(BottleID::games()) {
    fs::create_directories(root_ / "Downloads");
    writeFile(installer(), "MZ");
    start_.environment = [] {
      return EnvironmentMap{{"WINEDLLOVERRIDES", "d3d11=n,b"}, {"WINEPREFIX", "/p"}};
    };
    // The second program has no known bottle, yet the start test expects both pids in
    // preexisting(): the snapshot isn't narrowed to the installer's bottle.
    start_.programs = [] {
      return std::vector<Processes::Program>{{41, "steam.exe", BottleID::steam()},
                                             {42, "x.exe", std::nullopt}};
    };
  }

  fs::path installer() const { return root_ / "Downloads" / "My Setup.exe"; }

  // Polls up to 500 times with 10 ms between, about 5 seconds, then returns even if the process
  // still runs. It reports no failure itself; the caller's checks on the runs or the log have to
  // show it.
  static void waitFor(const AddGame::StartedInstaller& started) {
    for (int i = 0; i < 500 && started.isRunning(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  testing::TempDataRoot root_;
  testing::FakeEngine engine_;
  Bottle bottle_;
  Preferences preferences_;
  AddGame::InstallerStart start_;
};

TEST_F(InstallerRunTest, StartsWineInTheInstallersFolderWithTheMenuBuilderOff) {
  AddGame::StartedInstaller started =
      AddGame::runInstaller(installer(), bottle_, engine_.folder(), preferences_, {"/S"}, start_);
  EXPECT_EQ(started.preexisting(), (std::set<pid_t>{41, 42}));
  waitFor(started);
  const auto runs = engine_.runs("wine");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{installer().string(), "/S"}));
  EXPECT_EQ(fs::canonical(runs[0].directory), fs::canonical(root_ / "Downloads"));
  EXPECT_EQ(runs[0].environment.at("WINEDLLOVERRIDES"), "d3d11=n,b;winemenubuilder.exe=d");
  const auto events = testing::loggedEvents("addgame", "installer.started");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["bottle"], "games");
  EXPECT_EQ(events[0]["kind"], "exe");
}

TEST_F(InstallerRunTest, TwoRunsInOneBottleAppendToItsInstallerLog) {
  for (int i = 0; i < 2; ++i) {
    waitFor(
        AddGame::runInstaller(installer(), bottle_, engine_.folder(), preferences_, {}, start_));
  }
  const std::string log = testing::readFile(*Shell::logFile("games-installer.log"));
  std::size_t headers = 0;
  // ++at steps past the start of the last hit; without it find would return the same header
  // forever.
  for (std::size_t at = 0; (at = log.find("Running the installer", at)) != std::string::npos;
       ++at) {
    ++headers;
  }
  EXPECT_EQ(headers, 2u);
}

TEST_F(InstallerRunTest, AnInstallerThatIsGoneStartsNothing) {
  fs::remove(installer());
  try {
    AddGame::runInstaller(installer(), bottle_, engine_.folder(), preferences_, {}, start_);
    FAIL() << "started";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "The installer isn’t at My Setup.exe any more. Choose it again.");
    EXPECT_FALSE(error.code());
  }
  EXPECT_TRUE(engine_.runs().empty());
  EXPECT_TRUE(testing::loggedEvents("addgame", "installer.started").empty());
}

}  // namespace
}  // namespace ombrel
