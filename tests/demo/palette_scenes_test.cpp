/*
 * Checks the palette demo scenes at three levels: the scene list as plain data, the vote model
 * behind the came-true notes, and scenes built and shown in a window. The window tests name a
 * scene by id and let ModelScene build a demo model and root for it. They then cast the root's
 * content to the type they expect, read its state or geometry, and end by writing the scene's
 * picture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo_fixtures.h"
#include "demo/demo_palette.h"
#include "demo/demo_scenes.h"
#include "demo/page_scene_window.h"
#include "scene_pictures.h"
#include "model/ports/vote_model.h"
#include "ui/community/came_true_card.h"
#include "ui/library/library_window_root.h"
#include "ui/library/palette_sheets_host.h"

namespace ombrel {
namespace {

TEST(PaletteScenes, ListsEightScenesOverTheUnchangedBaseFixtures) {
  const std::vector<std::string> expected{
      "palette-r2-menubar", "palette-r2-awake", "palette-r2-shaders",  "palette-r2-game",
      "palette-r2-fps",     "palette-r2-week",  "home-vote-came-true", "palette-r2-week-sheet"};
  const std::vector<DemoScene> scenes = DemoScenes::palette();
  std::vector<std::string> ids;
  for (const DemoScene& scene : scenes) {
    ids.push_back(scene.id);
    // Compares the whole state, so a scene that changes even one field of the base fixtures fails
    // here under its own id.
    EXPECT_EQ(scene.state, DemoFixtures::baseState()) << scene.id;
    EXPECT_EQ(scene.window, DemoScene::Window::library()) << scene.id;
    EXPECT_FALSE(scene.reduceMotion || scene.highContrast || scene.live) << scene.id;
    // Only the week sheet has a size of its own.
    if (scene.id != "palette-r2-week-sheet") {
      EXPECT_EQ(scene.size, DemoScene::defaultSize);
    }
  }
  // Comparing whole vectors pins order and duplicates as well as names. The size check below
  // relies on that order, since it takes the last scene to be the week sheet.
  EXPECT_EQ(ids, expected);
  // The sheet's width decides the scene's.
  EXPECT_EQ(scenes.back().size, (DemoScene::Size{WeekSheet::sheetWidth, 420}));
}

TEST(PaletteScenes, EachSearchOpensThePaletteOnItsTextAndSelectsNothingNew) {
  const std::vector<std::pair<std::string, std::string>> searches{
      {"palette-r2-menubar", "tray"},         {"palette-r2-awake", "keep awake"},
      {"palette-r2-shaders", "shaders size"}, {"palette-r2-game", "overwatch"},
      {"palette-r2-fps", "fps limit"},        {"palette-r2-week", "week"}};
  for (const auto& [id, query] : searches) {
    SCOPED_TRACE(id);
    // Built inside the loop, so each search gets its own model and window, both gone before the
    // next id starts.
    testing::ModelScene shown(id);
    auto* window = dynamic_cast<PageSceneWindow*>(shown.root().content());
    // The cast gives null for another kind of root. A failed ASSERT leaves the whole test, so the
    // searches after this one don't run.
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->library()->ui().paletteOpen());
    // The typed text is read from the all-games query, although the route is still home.
    EXPECT_EQ(window->library()->ui().allGames().query(), query);
    EXPECT_EQ(window->library()->ui().route(), LibraryUIState::Route::home);
    EXPECT_FALSE(window->library()->ui().shownSheet());
    EXPECT_EQ(window->library()->state().selectedID, DemoFixtures::baseState().selectedID);
    shown.picture();
  }
}

TEST(PaletteScenes, TheWeekSheetStandsAloneAtTheTopAtItsOwnWidth) {
  testing::ModelScene shown("palette-r2-week-sheet");
  auto* root = dynamic_cast<PaletteDemo::WeekSheetRoot*>(shown.root().content());
  ASSERT_NE(root, nullptr);
  auto* sheet = dynamic_cast<WeekSheet*>(root->sheet());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->width(), WeekSheet::sheetWidth);
  EXPECT_EQ(sheet->geometry().top(), 0);
  // 420 is the scene's height. The sheet may be shorter, but a taller one would run past the
  // picture's bottom edge.
  EXPECT_LE(sheet->height(), 420);
  ASSERT_NE(sheet->doneButton(), nullptr);
  EXPECT_TRUE(sheet->doneButton()->isVisible());
  shown.picture();
}

TEST(PaletteScenes, TheCameTrueVoteHoldsTwoNotesInTheOrderTheyCame) {
  const std::shared_ptr<VoteModel> vote = PaletteDemo::cameTrueVote();
  const std::vector<VoteCameTrue> expected{{3527290, "PEAK", "0.9.7"},
                                           {1966720, "Lethal Company", "0.9.7"}};
  EXPECT_EQ(vote->cameTrueNotes(), expected);
  // An app id is announced once.
  vote->announce(expected[0]);
  // Announcing PEAK again neither adds a third note nor moves it behind Lethal Company.
  EXPECT_EQ(vote->cameTrueNotes(), expected);
  // Each call makes its own.
  EXPECT_NE(PaletteDemo::cameTrueVote(), vote);
}

TEST(PaletteScenes, TheHomeShowsTheFirstCameTrueNoteWithOneMoreBehindIt) {
  testing::ModelScene shown("home-vote-came-true");
  auto* window = dynamic_cast<PageSceneWindow*>(shown.root().content());
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->library()->ui().paletteOpen());
  const std::vector<VoteCameTrueSlot*> notes = testing::childrenOf<VoteCameTrueSlot>(window);
  ASSERT_EQ(notes.size(), 1u);
  VoteCameTrueNote* card = notes[0]->card();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->news().title, "PEAK");
  // Of the vote's two notes the card shows PEAK, which leaves 2 - 1 = 1 behind it.
  EXPECT_EQ(card->more(), 1u);
  EXPECT_TRUE(notes[0]->isVisible());
  // At the top trailing corner of the window.
  const QRect placed = notes[0]->geometry();
  EXPECT_GT(placed.center().x(), window->width() / 2);
  EXPECT_LT(placed.top(), window->height() / 4);
  shown.picture();
}

}  // namespace
}  // namespace ombrel
