// While a game plays, the model learns the names of the Windows programs that run from the
// game's folder in a real bottle with Debian's Wine, without adding a name it already knows
// in another letter case. Skipped where wine64 is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "platform/process.h"
#include "support/debian_wine.h"
#include "support/logged_events.h"
#include "support/process_end.h"
#include "upkeep_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The fixture supplies the model, its stored library and the drainUntil used below. Everything on
// the Wine side, from the engine to the bottle, is put in place by the test itself.
class LearningWine : public testing::UpkeepTest {};

TEST_F(LearningWine, NamesOfProgramsRunningInTheGameFolderAreLearnedOnce) {
  std::string why;
  auto shared = testing::sharedDebianEngine(why);
  if (!shared) GTEST_SKIP() << why;
  const fs::path wineEngine = *Paths::runtime("debian-wine");
  ASSERT_TRUE(testing::placeEngine(shared->folder, wineEngine));
  const Bottle bottle(BottleID::games());
  ASSERT_TRUE(testing::copyTemplateBottle(bottle.prefix(), why)) << why;
  bottle.markReady();
  fs::create_directories(Paths::tmp());
  const fs::path folder = bottle.prefix() / "drive_c/Games/Linger";
  fs::create_directories(folder);
  const fs::path linger = testing::sourceDir() / "tests/fixtures/pe/linger.exe";
  fs::copy_file(linger, folder / "linger.exe");
  // The same executable under a second name gives the game's folder two programs, of which the
  // entry below knows just one.
  fs::copy_file(linger, folder / "Helper.exe");
  // Outside the game's folder: never one of its programs.
  fs::create_directories(bottle.prefix() / "drive_c/Other");
  fs::copy_file(linger, bottle.prefix() / "drive_c/Other/other.exe");

  // The known name is stored in capitals while the file on disk is linger.exe. A comparison that
  // minds letter case would take linger.exe for a new name and store it second.
  LibraryEntry entry{.id = GameID{"linger"},
                     .title = "Linger",
                     .origin = Origin::added,
                     .bottle = BottleID::games(),
                     .launch = LaunchMethod::direct(
                         {.exe = HostPath::inBottle("drive_c/Games/Linger/linger.exe")}),
                     .processNames = {"LINGER.EXE"},
                     .installDir = HostPath::inBottle("drive_c/Games/Linger"),
                     .number = 1};
  writeLibrary({entry});
  auto model = makeLive();
  // The compatibility scan is replaced by a ready-made report, so the waits on model->scanning
  // below don't depend on a real one.
  model->upkeep.scan = [](const CompatScanInput&) { return testing::currentReport(); };
  settle(*model);

  const auto environment = bottle.environment(wineEngine, Preferences{}, BottleServices::fromShared());
  std::vector<Process> programs;
  // Helper.exe is started twice, since two processes of one program must still give a single name.
  for (const char* windowsPath :
       {"C:\\Games\\Linger\\linger.exe", "C:\\Games\\Linger\\Helper.exe",
        "C:\\Games\\Linger\\Helper.exe", "C:\\Other\\other.exe"})
    // Each ends with the test program, however that ends.
    programs.push_back(
        Process::start(testing::diesWithThisThread({.executable = wineEngine / "bin/wine",
                                                    .arguments = {windowsPath, "120"},
                                                    .environment = environment})));

  // The deadline runs on real time because Wine needs an unknown while to bring the programs up.
  // The date in now is separate and moves just when the test moves it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  std::vector<std::string> names;
  while (true) {
    // Each look is dated a full learnInterval after the one before it.
    now = now.adding(AppModel::learnInterval);
    model->learnFromPlay({"linger"}, now);
    ASSERT_TRUE(drainUntil([&] { return model->learning.empty() && !model->scanning; }));
    names = storedEntry("linger")->processNames;
    // The entry starts with one name, so a second one means that something was learned.
    if (names.size() > 1) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "Helper.exe was never seen";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // One more look finds nothing new.
  now = now.adding(AppModel::learnInterval);
  model->learnFromPlay({"linger"}, now);
  ASSERT_TRUE(drainUntil([&] { return model->learning.empty() && !model->scanning; }));

  // The whole list is compared, order included: the stored spelling stays first, the learned name
  // keeps the file's own letter case, and neither linger.exe nor other.exe has joined them.
  EXPECT_EQ(storedEntry("linger")->processNames,
            (std::vector<std::string>{"LINGER.EXE", "Helper.exe"}));
  const auto learned = testing::loggedEvents("library", "learned-from-play");
  // One event for however many looks the loop took, the extra one included: a look that learns
  // nothing must not log.
  ASSERT_EQ(learned.size(), 1u);
  EXPECT_EQ(learned[0]["names"], "Helper.exe");

  // Every program is told to end before the first wait, so their endings overlap.
  for (Process& program : programs) program.kill();
  for (Process& program : programs) (void)program.wait();
  // wineserver -k ends the Wine server that would otherwise linger after its programs. It gets the
  // programs' environment so that it addresses the same bottle.
  Process::start({.executable = wineEngine / "bin/wineserver",
                  .arguments = {"-k"},
                  .environment = environment})
      .wait();
}

}  // namespace
}  // namespace ombrel
