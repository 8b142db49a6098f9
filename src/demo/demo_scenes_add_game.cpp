/*
 * Makes the scenes of the add-game sheet, plus one with the drop overlay over the library window.
 * A sheet scene is described by a starting setup and the names of the buttons to press; its root
 * builds the sheet, presses them in order and lets it settle, so each step is reached through the
 * sheet's own flow. The overlay scene instead builds a window and puts the drop target straight
 * into its hovering state.
 */
#include <cstdlib>

#include "demo/demo_add_game_sheet.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "demo/page_scene_window.h"
#include "ui/kit/motion_value.h"
#include "ui/library/library_window_root.h"
#include "ui/adding/add_game_drop_target.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Falls back to a fixed folder when HOME is unset or empty, so the paths built on it are never
// relative to an empty base.
fs::path homeFolder() {
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/home/player");
}

// Used both as the folder scenes' starting point and as the parent of the program fixtures, so the
// paths in the sheet agree.
fs::path gameFolder() { return homeFolder() / "Games/Hollow_Lantern"; }

// Named only: the scene's sheet takes it as an installer without reading it.
fs::path installerFile() { return homeFolder() / "Downloads/setup_hollow_lantern_v1.4.2.exe"; }

// Every candidate is a Steam game, whichever app it is brought over from.
ImportCandidateItem candidate(std::string id, std::string title, std::string app,
                              std::string bottle, std::int64_t size, bool sameVolume) {
  ImportCandidateItem game;
  game.id = std::move(id);
  game.title = std::move(title);
  game.app = std::move(app);
  game.bottle = std::move(bottle);
  game.size = size;
  game.sameVolume = sameVolume;
  game.store = Store::steam;
  return game;
}

// Covers two source apps, with one game on a different volume from the rest.
std::vector<ImportCandidateItem> candidates() {
  return {candidate("co:1", "Tides of Arden", "CrossOver", "Steam", 21'000'000'000, true),
          candidate("co:2", "Hollow Lantern", "CrossOver", "Games", 6'400'000'000, false),
          candidate("q:1", "Lighthouse Keeper", "Quarlo", "Default", 900'000'000, true)};
}

std::vector<ProgramCandidate> programs() {
  const fs::path folder = gameFolder();
  return {ProgramCandidate{folder / "HollowLantern.exe", 84'000'000, 90, std::nullopt, false},
          ProgramCandidate{folder / "Launcher.exe", 4'000'000, 40,
                           std::string("Starts a launcher, not the game."), false},
          ProgramCandidate{folder / "unins000.exe", 3'000'000, 0, std::nullopt, true}};
}

// The sheet on the step the presses reach from `setup`'s start.
DemoRootKind sheetRoot(DemoAddGameSheet::Setup setup, std::vector<const char*> presses,
                       std::function<void(DemoAddGameSheet&)> then = {}) {
  // Captures everything by copy, so the function can run again later and build a fresh sheet from
  // the same start. The press names are copied as bare pointers, so they have to be string
  // literals or otherwise outlive the scene.
  return DemoRootKind::content([=](QWidget* parent) -> QWidget* {
    auto* demo = new DemoAddGameSheet(setup, parent);
    for (const char* name : presses) demo->press(name);
    // Runs after the presses, so it finds the sheet on the step they reached, and before settle,
    // so work it starts is covered too. An empty function is skipped.
    if (then) then(*demo);
    demo->settle();
    return demo;
  });
}

// The library window on its home with the drop overlay over it, as while an installer is
// dragged over the window.
class DropOverlayScene : public QWidget {
 public:
  DropOverlayScene(const ViewState& state, std::shared_ptr<AppModel> model, QWidget* parent)
      : QWidget(parent), window_(new PageSceneWindow(state, std::move(model), this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* target = new AddGameDropTarget(window_->library(), queue_, {});
    target->setDemoHover(AddGameDropHover::installer);
    // Sets the fade to its end value at once, so the overlay does not depend on an animation
    // running.
    target->overlay()->fade().jumpTo(1);
  }
  ~DropOverlayScene() override {
    // The window and its drop target go before the queue the target's drag state uses.
    delete window_;
  }
  QSize sizeHint() const override { return window_->sizeHint(); }

 protected:
  // No layout manages the window, so it is resized by hand to fill this widget.
  void resizeEvent(QResizeEvent*) override { window_->setGeometry(rect()); }

 private:
  // Members are destroyed before the QWidget base deletes its children. Left to the base, the
  // window would outlive this queue, which is why the destructor deletes it explicitly.
  ManualMainQueue queue_;
  PageSceneWindow* window_;
};

DemoRootKind dropOverlayRoot(ViewState state) {
  auto shown = std::make_shared<const ViewState>(std::move(state));
  return DemoRootKind::content([shown](QWidget* parent) -> QWidget* {
    // The model comes from the parent when that is a demo root; under any other parent, or none,
    // the window gets a null model.
    const auto* demo = dynamic_cast<DemoRoot*>(parent);
    return new DropOverlayScene(*shown, demo ? demo->model() : nullptr, parent);
  });
}

// Fills in the games and programs but leaves the start alone, so a sheet made from this opens at
// its default first step.
DemoAddGameSheet::Setup withGames(ViewState state) {
  DemoAddGameSheet::Setup setup;
  setup.candidates = candidates();
  setup.programs = programs();
  setup.state = std::move(state);
  return setup;
}

}  // namespace

// The add-game sheet at each of its steps, and the drop overlay over the library window.
std::vector<DemoScene> DemoScenes::addGame() {
  // Built once on the first call; the function returns a copy.
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    DemoAddGameSheet::Setup steam = withGames(base);
    steam.steamResults = {{1'001, "Hollow Lantern", std::nullopt},
                          {1'002, "Hollow Lantern: Embers", std::nullopt},
                          {1'003, "Lantern Lane", std::nullopt}};
    DemoAddGameSheet::Setup folder = withGames(base);
    folder.start = AddGameStart::folder(gameFolder());
    DemoAddGameSheet::Setup installer = withGames(base);
    installer.start = AddGameStart::installer(installerFile());
    // The installer runs for good: its step stays up.
    DemoAddGameSheet::Setup installing = installer;
    // Set on a copy, so the scene that asks for the installer's name keeps jobs that can finish.
    installing.jobsHang = true;
    return std::vector<DemoScene>{
        planned("addgame-chooser", {640, 520}, sheetRoot(withGames(base), {}), base),
        planned("addgame-steam-not-set-up", {640, 520},
                sheetRoot(withGames(ViewState{}), {"choice:From Steam"}), ViewState{}),
        planned("addgame-steam-find", {640, 520},
                sheetRoot(steam, {"Find a Steam Game…"},
                          [](DemoAddGameSheet& demo) {
                            // The term has to be in place before the search starts, because the
                            // call itself is given only the actions.
                            demo.flow().searchTerm = "Hollow Lantern";
                            demo.flow().searchSteam(demo.actions());
                          }),
                base),
        planned("addgame-installer-name", {640, 520}, sheetRoot(installer, {}), base),
        planned("addgame-installer-running", {640, 520}, sheetRoot(installing, {"Continue"}),
                base),
        planned("addgame-program-picker", {640, 520}, sheetRoot(folder, {}), base),
        planned("addgame-folder-name", {640, 520}, sheetRoot(folder, {"Continue"}), base),
        planned("addgame-crossover", {640, 520}, sheetRoot(withGames(base), {"choice:Bring from CrossOver"}),
                base),
        planned("addgame-quarlo", {640, 520}, sheetRoot(withGames(base), {"choice:Bring from Quarlo"}),
                base),
        planned("addgame-done", {640, 520}, sheetRoot(folder, {"Continue", "Add Game"}), base),
        planned("addgame-drop-overlay", DemoScene::defaultSize, dropOverlayRoot(base), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
