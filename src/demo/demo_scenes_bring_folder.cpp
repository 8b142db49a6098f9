/*
 * Prepares demo scenes for the menu of other Wine applications and for the add-game sheet once a
 * games folder has been picked. Each sheet scene holds a builder that makes a DemoAddGameSheet
 * with a canned folder answer, steps its flow from hint to folder to look, and settles it before
 * handing it over. The scene list is built on the first call and kept in a static, so later calls
 * return copies of it.
 */
#include "base/paths.h"
#include "demo/demo_add_game_sheet.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "ui/adding/import_folder_menu.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// App, bottle and store are fixed here, so the rows differ only in what the parameters carry.
ImportCandidateItem found(std::string id, std::string title, std::string trail,
                          std::optional<std::int64_t> size, bool sameVolume, bool inOmbrel) {
  ImportCandidateItem game;
  game.id = std::move(id);
  game.title = std::move(title);
  game.app = "Bottles";
  game.bottle = "Games";
  game.size = size;
  game.sameVolume = sameVolume;
  game.store = Store::steam;
  game.foundIn = std::move(trail);
  game.inOmbrel = inOmbrel;
  return game;
}

// Covers three cases: new on the same volume, new on another volume, and on the same volume but
// already in Ombrel.
const std::vector<ImportCandidateItem>& foundGames() {
  static const std::vector<ImportCandidateItem> games = {
      found("folder:hollow", "Hollow Lantern", "Bottles › Games", 6'400'000'000, true, false),
      found("folder:tides", "Tides of Arden", "Bottles › Games", 21'000'000'000, false, false),
      found("folder:keeper", "Lighthouse Keeper", "Bottles › Old", 900'000'000, true, true),
  };
  return games;
}

// An unset or empty HOME falls back to /home/player. `below` must be relative, since joining an
// absolute path would drop the home part.
fs::path homeFolder(const std::string& below) {
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/home/player") / below;
}

// The sheet after the player chose `folder` in the games-folder panel opened for `hint`.
DemoRootKind folderRoot(std::optional<std::string> hint, fs::path folder, ImportFolderItems answer,
                        bool hang = false) {
  // Captures by value, because the builder runs after folderRoot has returned and its parameters
  // are gone.
  return DemoRootKind::content([=](QWidget* parent) -> QWidget* {
    DemoAddGameSheet::Setup setup;
    setup.inFolder = answer;
    setup.jobsHang = hang;
    auto* demo = new DemoAddGameSheet(setup, parent);
    // Stays empty when there is no hint or no known application has that name, as an empty
    // optional never equals a name.
    std::optional<ImportFolderHint> chosen;
    for (const ImportFolderHint& known : ImportFolderHint::all())
      if (hint == known.app) chosen = known;
    demo->flow().chooseGamesFolder(chosen);
    // The panel's answer comes from `folder`, so the pending pick is cleared before the look
    // starts.
    demo->flow().picking.reset();
    demo->flow().lookInFolder(folder, demo->actions());
    demo->settle();
    return demo;
  });
}

}  // namespace

// The menu of other Wine applications and the folder steps of the add-game sheet.
std::vector<DemoScene> DemoScenes::bringFolder() {
  // Runs once, so HOME is read at the first call and a later change does not reach these paths.
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    const fs::path bottlesApp = homeFolder(".local/share/bottles/bottles");
    const fs::path bottles = homeFolder("Games/Bottles");
    return std::vector<DemoScene>{
        planned("addgame-other-app-menu", {280, 320},
                DemoRootKind::content([](QWidget* parent) -> QWidget* {
                  return new ImportFolderMenu("Bottles", {}, parent);
                }),
                ViewState{}),
        planned("addgame-folder-looking", {640, 520},
                folderRoot("Bottles", bottlesApp, {}, true), base),
        planned("addgame-folder-games", {640, 520},
                folderRoot("Bottles", bottlesApp, {foundGames(), false}), base),
        planned("addgame-folder-games-unnamed", {640, 520},
                folderRoot(std::nullopt, bottles, {foundGames(), true}), base),
        planned("addgame-folder-none", {640, 520}, folderRoot(std::nullopt, bottles, {}), base),
        planned("addgame-folder-none-heroic", {640, 520},
                folderRoot("Heroic", homeFolder("Games/Heroic"), {{}, true}), base),
        planned("addgame-folder-refused", {640, 520},
                folderRoot(std::nullopt, Paths::dataRoot() / "bottles", {}), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
