// The fixture of the tests that drive the whole app on an X server with Debian's Wine as its
// engine: a data root holding a Steam bottle and a windowed game the player added, the engine
// installed as a first run leaves it, and the app started over them. Skipped without Xvfb or
// Debian's Wine.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ombrel_app.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/app_bundle.h"
#include "core/paths.h"
#include "engine/engine_install.h"
#include "engine/engine_programs.h"
#include "engine/engine_release.h"
#include "engine/runtime_folder.h"
#include "library/library_store.h"
#include "model/app_model.h"
#include "platform/process.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "ui/library/games_grid.h"

namespace ombrel::road {

namespace fs = std::filesystem;

const std::string addedID = "user:window-probe";
const std::string steamID = "steam:4000";

// The Steam bottle as Steam leaves it with one game installed.
inline void makeSteamBottle() {
  const fs::path bottle = Paths::bottles() / "steam";
  const fs::path steamapps = bottle / "drive_c/Program Files (x86)/Steam/steamapps";
  fs::create_directories(bottle / "dosdevices");
  fs::create_symlink("../drive_c", bottle / "dosdevices/c:");
  testing::writeFile(steamapps / "appmanifest_4000.acf",
                     "\"AppState\"\n{\n\t\"appid\"\t\t\"4000\"\n\t\"name\"\t\t\"Garry's Mod\"\n"
                     "\t\"installdir\"\t\t\"GarrysMod\"\n\t\"StateFlags\"\t\t\"4\"\n"
                     "\t\"BytesDownloaded\"\t\t\"0\"\n\t\"buildid\"\t\t\"100\"\n}\n");
  testing::writeFile(steamapps / "common/GarrysMod/hl2.exe", "MZ not really a program");
}

// The program of the added game, a file of tests/fixtures/pe, and what it is started with.
struct AddedProgram {
  std::string file;
  std::vector<std::string> arguments;
  // The Steam app the game is recorded as, so that its reports can be sent; its cover stays
  // the drawn label.
  std::optional<std::int64_t> steamAppID = std::nullopt;
};

// window.exe, keeping its window up for `seconds` (30: past the time within which an exit
// counts as a game closing at its start).
inline AddedProgram windowProgram(int seconds = 30) {
  return {"window.exe", {std::to_string(seconds)}};
}

// The games bottle with the windowed program in it, added as the add-game sheet adds a
// program.
inline bool addWindowedGame(std::string& why, const AddedProgram& program = windowProgram()) {
  const Bottle bottle(BottleID::games());
  if (!testing::copyTemplateBottle(bottle.prefix(), why)) return false;
  bottle.markReady();
  const std::string folder = "drive_c/Games/Window Probe";
  fs::create_directories(bottle.prefix() / folder);
  fs::copy_file(testing::sourceDir() / "tests/fixtures/pe" / program.file,
                bottle.prefix() / folder / program.file);
  LibraryStore store(Paths::libraryFile());
  store.update([&](LibraryFile& file) {
    file.entries.push_back(
        LibraryEntry{.id = GameID{addedID},
                     .title = "Window Probe",
                     .bottle = BottleID::games(),
                     .launch = LaunchMethod::direct(
                         {.exe = HostPath::inBottle(folder + "/" + program.file),
                          .arguments = program.arguments}),
                     .processNames = {program.file},
                     .installDir = HostPath::inBottle(folder),
                     .inYourGames = true});
    if (program.steamAppID) {
      file.entries.back().steamAppID = program.steamAppID;
      file.entries.back().artwork = ArtChoice::label();
    }
  });
  store.flush();
  return true;
}

// The app's resources, but for a release list naming the archive the engine tool made of
// the Wine installed here, whose digest a Debian update may have moved from the committed one.
class ResourcesWithEngine {
 public:
  explicit ResourcesWithEngine(const fs::path& engines) {
    const std::optional<fs::path> real = AppBundle::resourcesFolder();
    if (real) {
      for (const fs::directory_entry& entry : fs::directory_iterator(*real))
        if (entry.path().filename() != "engines.json")
          fs::create_symlink(entry.path(), folder_ / entry.path().filename());
    }
    fs::copy_file(engines, folder_ / "engines.json");
    AppBundle::setResourcesFolder(folder_.path());
    EngineRelease::resetBuiltInForTesting();
  }
  ~ResourcesWithEngine() {
    AppBundle::setResourcesFolder(std::nullopt);
    EngineRelease::resetBuiltInForTesting();
  }
  ResourcesWithEngine(const ResourcesWithEngine&) = delete;
  ResourcesWithEngine& operator=(const ResourcesWithEngine&) = delete;

 private:
  testing::TempDir folder_;
};

class AppRoadWineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qtApp();
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
      GTEST_SKIP() << "no X server (Xvfb) to show the window on";
  }

  void TearDown() override {
    app.reset();
    // The game runs in a session of its own, which outlives the app on purpose.
    if (engine) {
      Process::start(
          {.executable = EnginePrograms::wineserver(*engine),
           .arguments = {"-k"},
           .environment = Bottle(BottleID::games())
                              .environment(*engine, Preferences{}, BottleServices::fromShared())})
          .wait();
    }
  }

  // Lets Qt's loop run until the condition holds or the time is up.
  static bool within(std::chrono::seconds limit, const std::function<bool()>& done) {
    return QTest::qWaitFor(
        done,
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()));
  }

  GamesGrid* grid() const {
    QWidget* window = app->scenes().window("library");
    return window ? window->findChild<GamesGrid*>() : nullptr;
  }
  const GamesGrid::Tile* tile(const std::string& id) const {
    GamesGrid* shown = grid();
    return shown && shown->isVisible() ? shown->tile(id) : nullptr;
  }
  // What the cover shows, for a failure's message.
  std::string described(const std::string& id) const {
    const GamesGrid::Tile* found = tile(id);
    if (!found) return "no cover of " + id + " on screen";
    std::string text =
        "the cover's state is case " + std::to_string(found->game.state.value.index());
    if (const auto* issue = found->game.state.as<GameState::NeedsAttention>())
      text += " (issue " + issue->issueID + ")";
    return text;
  }
  bool tileIs(const std::string& id, const std::function<bool(const GameState&)>& state) const {
    const GamesGrid::Tile* found = tile(id);
    return found && state(found->game.state);
  }

  // The engine installed as the app's first run leaves it, the windowed game added and a
  // Steam bottle made, then the whole app started with its library window up and the engine
  // taken. Skips the test without Debian's Wine.
  void startApp(int windowSeconds = 30) { startApp(windowProgram(windowSeconds)); }
  void startApp(const AddedProgram& program) {
    std::string why;
    const std::optional<fs::path> made = testing::sharedDebianArchive(why);
    if (!made) GTEST_SKIP() << why;
    Paths::createFolders();
    const std::vector<EngineRelease> releases = EngineRelease::readList(*made / "engines.json");
    ASSERT_EQ(releases.size(), 1u);
    resources.emplace(*made / "engines.json");
    // The engine as the app's first run leaves it.
    EngineInstall::install(
        {.release = releases[0], .archive = *made / releases[0].runtimeArchive, .progress = {}},
        RuntimeFolder::live());
    engine = Paths::runtime(releases[0].runtimeVersion);
    ASSERT_TRUE(addWindowedGame(why, program)) << why;
    makeSteamBottle();

    OmbrelApp::installServices();
    app = std::make_unique<OmbrelApp>(
        OmbrelApp::Setup{.makeModel = {}, .demoScene = false, .now = clock});
    app->buildScenes();
    app->startServices();
    QWidget* window = app->scenes().window("library");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(within(std::chrono::seconds(60), [&] { return app->model()->engineReady.get(); }))
        << "the app never took the installed engine";
  }

  QWidget* libraryWindow() const { return app->scenes().window("library"); }

  testing::TempDataRoot root;
  // The live model's wall clock; empty: the system's.
  std::function<Date()> clock;
  std::optional<ResourcesWithEngine> resources;
  std::optional<fs::path> engine;
  std::unique_ptr<OmbrelApp> app;
};

}  // namespace ombrel::road
