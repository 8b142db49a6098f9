#include <gtest/gtest.h>

#include <functional>

#include "base/shell.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_programs.h"
#include "library/removal_guards.h"
#include "library/removal_run.h"
#include "library/uninstaller_lookup.h"
#include "support/data_root.h"
#include "support/debian_wine.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

struct StopOnExit {
  std::function<void()> stop;
  ~StopOnExit() { stop(); }
};

// A game whose uninstall key runs cmd to delete its folder: Debian's Wine lists it, the
// lookup finds it by its title, and the removal runs it and forgets the game. Every Wine
// program here runs with the bottle's own tool environment, as in the app: Debian's Wine
// finds a bottle's running server through TMPDIR, so a program with another environment
// would start a second server that doesn't see the key still held by the first one. A
// persistent server keeps the key from being saved to disk before the lookup runs.
TEST(RealWineRemoval, GameIsRemovedByItsOwnUninstaller) {
  std::string why;
  const auto engine = testing::sharedDebianEngine(why);
  if (!engine) GTEST_SKIP() << why;
  testing::TempDataRoot root;
  testing::TempDir home;
  auto facts = std::make_shared<Removal::HostFacts>();
  facts->home = home.path();
  const auto useFacts = Removal::HostFacts::sharedHolder().override(facts);

  // The app makes its folders before any Wine program runs; Debian's Wine needs TMPDIR.
  Paths::createFolders();
  const Bottle bottle(BottleID::games());
  ASSERT_TRUE(testing::copyTemplateBottle(bottle.prefix(), why)) << why;
  const auto folder = bottle.prefix() / "drive_c/Games/TestGame";
  testing::writeFile(folder / "game.exe", "MZ");
  const Preferences settings;
  const auto environment =
      bottle.environment(engine->folder, settings, BottleServices::fromShared());
  const auto server = [&](const std::string& argument) {
    return Shell::run(EnginePrograms::wineserver(engine->folder),
                      {.arguments = {argument}, .environment = environment}, "test-wineserver.log",
                      std::chrono::minutes(1), "Running the Wine server");
  };
  ASSERT_EQ(server("-p60"), 0);
  const StopOnExit stopServer{[&] { server("-k"); }};
  ASSERT_TRUE(bottle.serverRunning());
  const std::string key = R"(HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TestGame)";
  for (const std::vector<std::string>& value :
       {std::vector<std::string>{"/v", "DisplayName", "/d", "Test Game"},
        std::vector<std::string>{"/v", "UninstallString", "/d",
                                 R"(cmd /c rmdir /s /q C:\Games\TestGame)"},
        std::vector<std::string>{"/v", "InstallLocation", "/d", R"(C:\Games\TestGame)"}}) {
    std::vector<std::string> arguments{"reg", "add", key};
    arguments.insert(arguments.end(), value.begin(), value.end());
    arguments.push_back("/f");
    ASSERT_EQ(Shell::run(EnginePrograms::wine(engine->folder),
                         {.arguments = arguments, .environment = environment}, "test-reg.log",
                         std::chrono::minutes(2), "Writing the uninstall key"),
              0);
  }

  const LibraryEntry entry{.id = GameID{"user:test"},
                           .title = "Test Game",
                           .bottle = BottleID::games(),
                           .launch = LaunchMethod::direct(
                               {.exe = HostPath::inBottle("drive_c/Games/TestGame/game.exe")}),
                           .processNames = {"game.exe"},
                           .installDir = HostPath::inBottle("drive_c/Games/TestGame")};
  const auto uninstaller = Removal::findUninstaller(entry, bottle, engine->folder, settings);
  ASSERT_EQ(uninstaller, (Removal::Uninstaller{"TestGame", "Test Game"}));

  auto store = std::make_shared<LibraryStore>(
      Paths::libraryFile(), LibraryStore::Options{.interval = std::chrono::milliseconds(1)});
  store->update([&](LibraryFile& file) { file.entries.push_back(entry); });
  const auto plan =
      Removal::plan(entry, {Removal::Kind::Uninstall{uninstaller}},
                    {.context = {entry}, .catalogPrograms = std::vector<std::string>{}});
  ASSERT_EQ(plan.uninstallerStep(), (RemovalPlan::RunUninstaller{"TestGame", BottleID::games()}));

  Removal::Context context;
  context.engine = engine->folder;
  context.store = store;
  context.settings = settings;
  context.uninstallerLimit = std::chrono::minutes(2);
  context.quietPeriod = std::chrono::milliseconds(500);
  // The uninstaller's cmd counts as its worker for as long as the folder is there.
  context.programs = [&]() -> std::vector<Processes::Program> {
    if (!fs::exists(folder)) return {};
    return {{.pid = 1, .exe = "uninstall.exe", .bottle = BottleID::games()}};
  };
  Removal::run(plan, context);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(store->load().entries.empty());
}

}  // namespace
}  // namespace ombrel
