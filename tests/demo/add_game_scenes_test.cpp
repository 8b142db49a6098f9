/*
 * Shows the demo scenes for adding a game and compares what is on screen with what is expected. A
 * scene is looked up by id and handed to a ShownScene, whose root widget is then searched for the
 * part under test: the sheet, the drop overlay or the folder menu. The sheet scenes share one
 * parameterised test, fed by a table of id, flow step and title. Each test ends by taking the
 * scene's picture.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <string>

#include "demo/demo_add_game_sheet.h"
#include "demo/demo_scenes.h"
#include "support/qt/child_views.h"
#include "ui/adding/add_game_drop_target.h"
#include "scene_pictures.h"
#include "ui/adding/import_folder_menu.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

using testing::ShownScene;
using Kind = AddGameFlow::StepKind;

// Returns a copy, because the lists it searches are temporaries that are gone after the loop. An
// unknown id marks the test as failed but doesn't stop it: the caller carries on with a default
// scene.
DemoScene sceneNamed(const std::string& id) {
  for (const auto& list : {DemoScenes::addGame(), DemoScenes::bringFolder()})
    for (const DemoScene& scene : list)
      if (scene.id == id) return scene;
  ADD_FAILURE() << "no scene " << id;
  return {};
}

std::string stepTitle(QWidget& root) {
  auto* title = testing::childView<TextBlock>(root, "stepTitle");
  // The placeholder turns a missing title into a readable mismatch instead of a null dereference.
  return title ? title->text() : std::string("(none)");
}

struct SheetScene {
  const char* id;
  Kind step;
  const char* title;
};

class AddGameSheetScenes : public ::testing::TestWithParam<SheetScene> {};

TEST_P(AddGameSheetScenes, ShowTheirStepInTheSheet) {
  const SheetScene& c = GetParam();
  ShownScene shown(sceneNamed(c.id));
  auto* demo = testing::childView<DemoAddGameSheet>(shown.root());
  // Has to be fatal, since the lines below read through the pointer.
  ASSERT_NE(demo, nullptr);
  EXPECT_EQ(demo->flow().step.kind, c.step);
  EXPECT_EQ(stepTitle(shown.root()), c.title);
  // A scene never shows a refusal it didn't ask for.
  if (std::string(c.id) != "addgame-folder-refused") {
    EXPECT_EQ(demo->flow().message, std::nullopt);
  }
  // Reached even when an expectation above has failed, so a wrong step or title still gets its
  // picture.
  shown.picture();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AddGameSheetScenes,
    ::testing::Values(
        SheetScene{"addgame-chooser", Kind::chooser, "Add a Game"},
        SheetScene{"addgame-steam-not-set-up", Kind::steamSetup, "From Steam"},
        SheetScene{"addgame-steam-find", Kind::steamFind, "Find a Steam Game"},
        SheetScene{"addgame-installer-name", Kind::installerName, "What’s the game called?"},
        SheetScene{"addgame-installer-running", Kind::installerRunning, "Running the installer"},
        SheetScene{"addgame-program-picker", Kind::programs, "Which program starts the game?"},
        SheetScene{"addgame-folder-name", Kind::name, "What’s the game called?"},
        SheetScene{"addgame-crossover", Kind::bringOver, "Bring games from CrossOver"},
        SheetScene{"addgame-quarlo", Kind::bringOver, "Bring games from Quarlo"},
        SheetScene{"addgame-done", Kind::done, "Hollow Lantern is in your library"},
        SheetScene{"addgame-folder-looking", Kind::lookingInFolder, "Bring games from Bottles"},
        SheetScene{"addgame-folder-games", Kind::bringOverFolder, "Bring games from Bottles"},
        SheetScene{"addgame-folder-games-unnamed", Kind::bringOverFolder,
                   "Bring games from Bottles"},
        SheetScene{"addgame-folder-none", Kind::nothingInFolder, "No games to bring over"},
        SheetScene{"addgame-folder-none-heroic", Kind::nothingInFolder, "No games to bring over"},
        SheetScene{"addgame-folder-refused", Kind::nothingInFolder, "No games to bring over"}),
    [](const auto& scene) {
      // GoogleTest allows no hyphens in a parameter name, so "addgame-folder-none" becomes
      // "addgamefoldernone". The names must also stay unique, so two ids can't differ in their
      // hyphens alone.
      std::string name = scene.param.id;
      std::erase(name, '-');
      return name;
    });

TEST(AddGameDropScene, ShowsTheOverlayOverTheLibraryWindow) {
  ShownScene shown(sceneNamed("addgame-drop-overlay"));
  auto* overlay = testing::childView<AddGameDropOverlay>(shown.root(), "addGameDropOverlay");
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(overlay->isVisible());
  EXPECT_EQ(overlay->hover(), AddGameDropHover::installer);
  EXPECT_EQ(overlay->accessibleName(), QStringLiteral("Drop to add this game"));
  EXPECT_EQ(overlay->size(), overlay->parentWidget()->size());
  shown.picture();
}

TEST(AddGameMenuScene, ShowsEveryAppWithBottlesHovered) {
  ShownScene shown(sceneNamed("addgame-other-app-menu"));
  auto* menu = testing::childView<ImportFolderMenu>(shown.root());
  ASSERT_NE(menu, nullptr);
  // The search goes through all descendants, so a button nested anywhere in the menu counts. With
  // four hints the menu must hold five buttons, and a new hint raises both sides together.
  EXPECT_EQ(menu->findChildren<QAbstractButton*>().size(), ImportFolderHint::all().size() + 1);
  shown.picture();
}

}  // namespace
}  // namespace ombrel
