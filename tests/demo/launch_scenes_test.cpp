/*
 * Checks the command palette scenes and the game overflow scenes, from their listed data to the
 * windows they open. named() looks up the data by id; the palette tests then open the same id
 * through ModelScene, while the overflow tests hand a scene to ShortcutScene. That class builds a
 * demo model with a shortcut centre of its own and drains the model's queue before a test reads
 * the popover's rows. LaunchDemo::shortcutGameIDs() decides which games already have a shortcut,
 * and so which row is expected.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <string>
#include <vector>

#include "demo/demo_fixtures.h"
#include "demo/demo_launch.h"
#include "demo/demo_scenes.h"
#include "demo/page_scene_window.h"
#include "scene_pictures.h"
#include "services/game_shortcut_center.h"
#include "ui/game/game_overflow.h"
#include "ui/library/library_window_root.h"

namespace ombrel {
namespace {

using Route = LibraryUIState::Route;

// The lists are static, so the returned reference stays valid after the call and in later tests.
// The second list is built only when an id isn't found in the first.
const DemoScene& named(const std::string& id) {
  static const std::vector<DemoScene> scenes = DemoScenes::search();
  for (const DemoScene& scene : scenes)
    if (scene.id == id) return scene;
  static const std::vector<DemoScene> tv = DemoScenes::playOnTV();
  for (const DemoScene& scene : tv)
    if (scene.id == id) return scene;
  // An unknown id fails the test but still returns a real scene, since a reference can't be null.
  // The test runs on with that scene, so later failures may only follow from this one.
  ADD_FAILURE() << "no scene " << id;
  return scenes.front();
}

// A scene over a demo model whose shortcut centre is the one a demo scene's app makes.
class ShortcutScene {
 public:
  explicit ShortcutScene(const DemoScene& scene) {
    testing::qtApp();
    ModelSetup setup;
    // The model and the shortcut centre share this queue, so one drain() serves both.
    setup.main = main_;
    setup.ports.issues = std::make_shared<IssueTexts>();
    // Background work runs at once on the calling thread, so no test has to wait for another
    // thread. The named fields must stay in the order in which the struct declares them.
    setup.ports.shortcuts = GameShortcutCenter::make(
        {.store = std::nullopt,
         .key = GameShortcutKey{std::filesystem::path("/nonexistent/game-shortcuts.key")},
         .main = main_,
         .background = [](std::function<void()> work) { work(); },
         .picture = nullptr,
         .showFolder = {},
         .demoIDs = LaunchDemo::shortcutGameIDs()});
    model_ = AppModel::makeDemo(setup, scene.run());
    root_ = new DemoRoot(scene, model_, &window_);
    window_.setCentralWidget(root_);
    window_.resize(SnapshotHarness::pointSize(scene.size));
    window_.show();
    QApplication::processEvents();
    // Runs what was queued while the model and window were set up. Nothing else in this class
    // drains the queue, so work queued later stays there.
    main_->drain();
  }
  // Null when the scene's content is of another type; tests assert on it before they call rows().
  LaunchDemo::OverflowRoot* overflow() {
    return dynamic_cast<LaunchDemo::OverflowRoot*>(root_->content());
  }
  std::vector<std::string> rows() {
    std::vector<std::string> titles;
    // The popover is null for a game the state lacks. The cast passes null through and the list
    // comes back empty.
    auto* popover = dynamic_cast<GameOverflowPopover*>(overflow()->popover());
    if (!popover) return titles;
    for (TextActionButton* row : popover->rows()) titles.push_back(row->text().toStdString());
    return titles;
  }
  void picture(const std::string& id) {
    QApplication::processEvents();
    EXPECT_FALSE(SnapshotHarness::pictureFailure(&window_, testing::scenePicturePath(id)));
  }

 private:
  // Members are destroyed from the last to the first, so the window and its widgets go before the
  // model and the queue. Keep this order.
  std::shared_ptr<ManualMainQueue> main_ = std::make_shared<ManualMainQueue>();
  std::shared_ptr<AppModel> model_;
  QMainWindow window_;
  // Owned by window_, which deletes its central widget, so it must not be deleted here.
  DemoRoot* root_;
};

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(LaunchScenes, ListsElevenScenesWithTheAllGamesSearchNinth) {
  // The palette-tv scene is missing on purpose: it belongs to DemoScenes::playOnTV(), which
  // named() searches second.
  const std::vector<std::string> expected{"palette",
                                          "palette-search",
                                          "palette-empty",
                                          "search-game",
                                          "search-settings",
                                          "search-repair",
                                          "search-none",
                                          "search-none-long",
                                          "search-all-games",
                                          "overflow-shortcut-add",
                                          "overflow-shortcut-remove"};
  const std::vector<DemoScene> scenes = DemoScenes::search();
  std::vector<std::string> ids;
  for (const DemoScene& scene : scenes) {
    ids.push_back(scene.id);
    EXPECT_EQ(scene.window, DemoScene::Window::library()) << scene.id;
    EXPECT_FALSE(scene.reduceMotion || scene.highContrast || scene.live) << scene.id;
    EXPECT_TRUE(scene.root.is<DemoRootKind::Content>()) << scene.id;
  }
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(scenes[8].id, "search-all-games");
}

TEST(LaunchScenes, TheShortcutGamesAreOverwatchAndTheGameThatPlays) {
  EXPECT_EQ(LaunchDemo::shortcutGameIDs(), (std::set<std::string>{"overwatch-2", "hades"}));
  const ViewState base = DemoFixtures::baseState();
  // Guards the dereference below, as game() gives null for an id the state doesn't hold.
  ASSERT_NE(base.game("hades"), nullptr);
  EXPECT_TRUE(base.game("hades")->state.is<GameState::Playing>());
}

struct PaletteCase {
  const char* id;
  const char* query;
  Route route;
};

class PaletteScene : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteScene, OpensThePaletteOnItsTextOverTheBaseFixtures) {
  const PaletteCase& c = GetParam();
  const DemoScene& scene = named(c.id);
  EXPECT_EQ(scene.size, DemoScene::defaultSize);
  EXPECT_EQ(scene.state, DemoFixtures::baseState());
  testing::ModelScene shown(c.id);
  auto* window = dynamic_cast<PageSceneWindow*>(shown.root().content());
  ASSERT_NE(window, nullptr);
  LibraryUIState& ui = window->library()->ui();
  // Any text counts as a search, the empty one too.
  EXPECT_TRUE(ui.paletteOpen());
  // The palette's text lives in the All Games state, so the palette and that page work from one
  // query.
  EXPECT_EQ(ui.allGames().query(), c.query);
  EXPECT_EQ(ui.route(), c.route);
  ASSERT_NE(window->library()->commandPalette(), nullptr);
  EXPECT_TRUE(window->library()->commandPalette()->isVisible());
  shown.picture();
}

// Nine cases come from the search list and palette-tv from the TV list. Only search-all-games
// starts on the All Games page; the others open over home.
INSTANTIATE_TEST_SUITE_P(
    Texts, PaletteScene,
    ::testing::Values(PaletteCase{"palette", "", Route::home},
                      PaletteCase{"palette-search", "co", Route::home},
                      PaletteCase{"palette-empty", "zzz", Route::home},
                      PaletteCase{"search-game", "over", Route::home},
                      PaletteCase{"search-settings", "settings", Route::home},
                      PaletteCase{"search-repair", "repair", Route::home},
                      PaletteCase{"search-none", "halo", Route::home},
                      PaletteCase{"search-none-long",
                                  "Halo: The Master Chief Collection, Anniversary Edition",
                                  Route::home},
                      PaletteCase{"search-all-games", "d", Route::allGames},
                      PaletteCase{"palette-tv", "tv", Route::home}),
    [](const ::testing::TestParamInfo<PaletteCase>& param) {
      // Parameter names may not contain hyphens, so search-none-long becomes search_none_long.
      std::string name = param.param.id;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(LaunchScenes, OverflowOffersAddingWhereNoShortcutIsAndRemovingWhereOneIs) {
  struct Case {
    const char* id;
    const char* gameID;
    bool hasShortcut;
  };
  for (const Case& c : {Case{"overflow-shortcut-add", LaunchDemo::withoutShortcutID, false},
                        Case{"overflow-shortcut-remove", LaunchDemo::overwatchID, true}}) {
    SCOPED_TRACE(c.id);
    const DemoScene& scene = named(c.id);
    EXPECT_EQ(scene.size, (DemoScene::Size{270, 330}));
    EXPECT_EQ(scene.state.selectedID, c.gameID);
    // Ties the table to the demo's own set: count() on a set is 0 or 1, so this compares
    // membership with the flag.
    EXPECT_EQ(LaunchDemo::shortcutGameIDs().count(c.gameID) == 1, c.hasShortcut);
    ShortcutScene shown(scene);
    ASSERT_NE(shown.overflow(), nullptr);
    const std::vector<std::string> rows = shown.rows();
    // Together with the next check this demands exactly one of the two rows, so showing both or
    // neither fails.
    EXPECT_EQ(contains(rows, "Add to Applications"), !c.hasShortcut);
    EXPECT_EQ(contains(rows, "Remove from Applications"), c.hasShortcut);
    // The label ends in the single ellipsis character; three full stops would not match.
    EXPECT_TRUE(contains(rows, "Game Settings…"));
    // Pinned to the top edge at the scene's whole width; the sheet colour fills the rest.
    QWidget* popover = shown.overflow()->popover();
    EXPECT_EQ(popover->geometry().top(), 0);
    EXPECT_EQ(popover->width(), 270);
    EXPECT_LT(popover->height(), 330);
    EXPECT_EQ(shown.overflow()->size(), QSize(270, 330));
    shown.picture(c.id);
  }
}

TEST(LaunchScenes, AnOverflowSceneForAGameTheStateLacksShowsOnlyTheGround) {
  // Built directly, because named() would report a failure for an id in neither list.
  const DemoScene scene = LaunchDemo::overflowScene("overflow-nothing", "no-such-game");
  EXPECT_EQ(scene.size, (DemoScene::Size{270, 330}));
  EXPECT_EQ(scene.state.selectedID, "no-such-game");
  ShortcutScene shown(scene);
  ASSERT_NE(shown.overflow(), nullptr);
  EXPECT_EQ(shown.overflow()->popover(), nullptr);
  EXPECT_EQ(shown.overflow()->size(), QSize(270, 330));
  const QImage picture = shown.overflow()->grab().toImage();
  // Samples the ground at half the 270 width and 30 above the lower edge. With no popover the
  // whole area has one colour, so a screen with more pixels per point gives the same answer.
  EXPECT_EQ(picture.pixelColor(135, 300), QColor(0x1F, 0x18, 0x1A));
}

}  // namespace
}  // namespace ombrel
