/*
 * Checks the second set of motion scenes, from their list of sizes and states to what each one
 * shows. The favourites scenes are shown over a shared collections object that already holds other
 * data, which proves that a scene puts its own favourites in force and leaves the earlier ones
 * unchanged. Tests reach the inner views by casting through the scene's wrappers, so those casts
 * also pin how the widgets are nested. The popover gallery is built a second time without its
 * game, to show which panel depends on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "demo/demo_fixtures.h"
#include "demo/demo_motion_two.h"
#include "demo/demo_onboarding.h"
#include "demo/demo_scenes.h"
#include "demo/page_scene_window.h"
#include "library/library_collections.h"
#include "scene_pictures.h"
#include "ui/couch/couch_view.h"
#include "ui/game/game_overflow.h"
#include "ui/kit/button_styles.h"
#include "ui/library/library_window_root.h"
#include "ui/library/store_panel.h"

namespace ombrel {
namespace {

// The list is built once and kept for the whole run, so the returned reference stays valid and
// callers must copy what they want to change. An unknown id records a failure but still returns
// the first scene, because a reference has to refer to something.
const DemoScene& named(const std::string& id) {
  static const std::vector<DemoScene> scenes = DemoScenes::motion2();
  for (const DemoScene& scene : scenes)
    if (scene.id == id) return scene;
  ADD_FAILURE() << "no scene " << id;
  return scenes.front();
}

// The shared collections in memory for the test, holding what the scenes must not show.
class SharedCollections {
 public:
  // memory_ is set up first because the override is made from it, and the data is committed
  // afterwards. The favourite "hades" and the collection "old" are markers: if either appears in a
  // scene, the scene has leaked what was there before.
  SharedCollections()
      : memory_(std::make_shared<LibraryCollections>(std::nullopt)),
        scope_(LibraryCollections::sharedHolder().override(memory_)) {
    CollectionsFile before;
    before.favorites = {"hades"};
    before.collections = {{"old", "Old", {"hades"}}};
    memory_->commit(before);
  }
  // Reads the object held here, not the shared one in force, so a test can compare the two while a
  // scene has its own override on top.
  const CollectionsFile& file() const { return memory_->file(); }

 private:
  std::shared_ptr<LibraryCollections> memory_;
  // Declared last, so it is destroyed first and the override ends while memory_ is still held.
  Shared<LibraryCollections>::Override scope_;
};

TEST(MotionTwoScenes, ListsFiveScenesAtTheirSizesAndStates) {
  struct Case {
    const char* id;
    DemoScene::Size size;
    std::optional<std::string> selected;
  };
  const std::vector<Case> cases{
      {"motion2-shelf", DemoScene::defaultSize, MotionTwo::cs2ID},
      {"motion2-couch-favorites", {1512, 982}, MotionTwo::sekiroID},
      {"motion2-popover-rows", {1240, 470}, MotionTwo::sekiroID},
      {"motion2-onboarding-back", DemoScene::defaultSize, std::nullopt},
  };
  const std::vector<DemoScene> scenes = DemoScenes::motion2();
  // Asserted because the loop uses one index for both lists.
  ASSERT_EQ(scenes.size(), cases.size());
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const DemoScene& scene = scenes[index];
    SCOPED_TRACE(scene.id);
    EXPECT_EQ(scene.id, cases[index].id);
    EXPECT_EQ(scene.size, cases[index].size);
    EXPECT_EQ(scene.state.selectedID, cases[index].selected);
    EXPECT_EQ(scene.window, DemoScene::Window::library());
    EXPECT_FALSE(scene.reduceMotion || scene.highContrast || scene.live);
    // For a scene with a selection, the whole state must equal the base fixture with just
    // selectedID changed. A scene that altered anything else fails, and the selected game must
    // exist in it. The onboarding scene has no selection and gets its own test below.
    if (cases[index].selected) {
      ViewState base = DemoFixtures::baseState();
      base.selectedID = cases[index].selected;
      EXPECT_EQ(scene.state, base);
      EXPECT_NE(scene.state.game(*cases[index].selected), nullptr);
    }
  }
}

// This state does not start from the base fixture: it has no games, no activities and no
// selection, and its machine is the one the onboarding demo supplies.
TEST(MotionTwoScenes, TheOnboardingSceneShowsTheSourcesOfTheOnboardingMachine) {
  const ViewState& back = named("motion2-onboarding-back").state;
  EXPECT_EQ(back.onboarding, OnboardingState::sources);
  EXPECT_EQ(back.mac, DemoOnboarding::machine());
  EXPECT_TRUE(back.activities.empty());
  EXPECT_TRUE(back.games.empty());
  EXPECT_FALSE(back.selectedID);
}

TEST(MotionTwoScenes, TheShelfShowsExactlyTheScenesFavouritesFirst) {
  // Must come before the scene, so that the scene's favourites are laid over these collections. It
  // is also destroyed after the scene, in the reverse order.
  SharedCollections shared;
  testing::ModelScene shown("motion2-shelf");
  const CollectionsFile& inForce = LibraryCollections::shared()->file();
  EXPECT_EQ(inForce.favorites, (std::vector<std::string>{MotionTwo::sekiroID, "overwatch-2"}));
  // Nothing of what was there before shows; and what was there is left as it was.
  EXPECT_TRUE(inForce.collections.empty());
  EXPECT_EQ(shared.file().favorites, (std::vector<std::string>{"hades"}));
  EXPECT_EQ(shared.file().collections.size(), 1u);
  auto* favorites = dynamic_cast<MotionTwo::Favorites*>(shown.root().content());
  ASSERT_NE(favorites, nullptr);
  // The window sits inside the Favorites wrapper, so it takes two steps to reach it: the root's
  // content, then the wrapper's content.
  auto* window = dynamic_cast<PageSceneWindow*>(favorites->content());
  ASSERT_NE(window, nullptr);
  const ShelfOrder order = window->library()->shelfOrder();
  ASSERT_GE(order.library.size(), 2u);
  EXPECT_EQ(order.favoriteCount, 2u);
  // Compared as a set: both favourites must fill the first two places, but which of them leads is
  // left open. The size check above makes the two indexes valid.
  std::set<std::string> first{order.library[0].id, order.library[1].id};
  EXPECT_EQ(first, (std::set<std::string>{MotionTwo::sekiroID, "overwatch-2"}));
  // The selected game is not one of the two favourites, so being selected does not bring a game
  // into the favourites' places.
  EXPECT_EQ(window->library()->state().selectedID, MotionTwo::cs2ID);
  shown.picture();
}

TEST(MotionTwoScenes, CouchModeListsTheScenesFavouritesFirst) {
  SharedCollections shared;
  testing::ModelScene shown("motion2-couch-favorites");
  EXPECT_EQ(LibraryCollections::shared()->file().favorites,
            (std::vector<std::string>{MotionTwo::sekiroID, MotionTwo::skyrimID}));
  EXPECT_EQ(shared.file().favorites, (std::vector<std::string>{"hades"}));
  auto* favorites = dynamic_cast<MotionTwo::Favorites*>(shown.root().content());
  ASSERT_NE(favorites, nullptr);
  auto* couch = dynamic_cast<MotionTwo::Couch*>(favorites->content());
  ASSERT_NE(couch, nullptr);
  const std::vector<GameItem> games = *couch->view()->controller().games();
  ASSERT_GE(games.size(), 2u);
  // As on the shelf, the two favourites must come first in either order. The list is read from the
  // couch view's controller, not from the collections, so it shows that the favourites reached the
  // view.
  EXPECT_EQ((std::set<std::string>{games[0].id, games[1].id}),
            (std::set<std::string>{MotionTwo::sekiroID, MotionTwo::skyrimID}));
  // Showing the scene must not put the view into full screen, as the picture is taken at the
  // scene's own size.
  EXPECT_FALSE(couch->view()->enteredFullScreen());
  shown.picture();
}

TEST(MotionTwoScenes, ThePopoverGalleryShowsThreePanelsAndTheRowsInEachState) {
  testing::ModelScene shown("motion2-popover-rows");
  auto* gallery = dynamic_cast<MotionTwo::PopoverRows*>(shown.root().content());
  ASSERT_NE(gallery, nullptr);
  EXPECT_EQ(gallery->titles(),
            (std::vector<std::string>{"A game\u2019s \u22ef", "A store, a game running",
                                      "Rows: rest, hover, focus"}));
  EXPECT_EQ(testing::childrenOf<GameOverflowPopover>(gallery).size(), 1u);
  const std::vector<StoreMenuPanel*> stores = testing::childrenOf<StoreMenuPanel>(gallery);
  ASSERT_EQ(stores.size(), 1u);
  EXPECT_EQ(stores[0]->store(), Store::steam);
  EXPECT_FALSE(stores[0]->confirmingQuit());
  EXPECT_FALSE(stores[0]->confirmingRepair());
  // A game runs on Steam in the base fixtures.
  EXPECT_FALSE(stores[0]->currentFacts().runningGames.empty());

  // Collects what is compared for each button in one value, so the found rows and the expected
  // ones can be lined up by position.
  struct Row {
    std::string title;
    bool destructive, focused, hover;
  };
  const std::vector<Row> expected{{"Bring to Front", false, false, false},
                                  {"Show Logs", false, false, true},
                                  {"Show in the file manager", false, true, false},
                                  {"Quit Steam and Its Games\u2026", true, false, true}};
  std::vector<Row> rows;
  for (TextActionButton* button : testing::childrenOf<TextActionButton>(gallery)) {
    // The overflow popover's own rows come first; the gallery's are the last four.
    rows.push_back({button->text().toStdString(), button->style().destructive,
                    button->style().forceFocused, button->style().forceHover});
    EXPECT_TRUE(button->asRow()) << button->text().toStdString();
  }
  ASSERT_GE(rows.size(), expected.size());
  // Keeps the last four buttons and drops those before them: with nine found, the first five go.
  // The size check above is needed, since with fewer than four the end of the range would lie
  // before the start of the list. The row-style check in the loop has by then covered the dropped
  // ones too.
  rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(expected.size()));
  for (std::size_t index = 0; index < expected.size(); ++index) {
    EXPECT_EQ(rows[index].title, expected[index].title);
    EXPECT_EQ(rows[index].destructive, expected[index].destructive) << expected[index].title;
    EXPECT_EQ(rows[index].focused, expected[index].focused) << expected[index].title;
    EXPECT_EQ(rows[index].hover, expected[index].hover) << expected[index].title;
  }
  shown.picture();
}

TEST(MotionTwoScenes, WithoutTheGameThePopoverGalleryShowsOnlyTheStoreAndTheRows) {
  testing::qtApp();
  // A copy, because named returns a reference into the list kept for the whole run, and the game
  // is about to be removed.
  ViewState state = named("motion2-popover-rows").state;
  std::erase_if(state.games.edit(),
                [](const GameItem& game) { return game.id == MotionTwo::sekiroID; });
  // Built directly from the altered state instead of through a scene, which is why the test asks
  // for the application object itself. Without its game the gallery leaves out the first panel and
  // its title, and the other two keep their order.
  MotionTwo::PopoverRows gallery(nullptr, state);
  EXPECT_EQ(gallery.titles(),
            (std::vector<std::string>{"A store, a game running", "Rows: rest, hover, focus"}));
  EXPECT_TRUE(testing::childrenOf<GameOverflowPopover>(&gallery).empty());
}

TEST(MotionTwoScenes, TheOnboardingPagesArePictured) {
  testing::ModelScene shown("motion2-onboarding-back");
  shown.picture();
}

}  // namespace
}  // namespace ombrel
