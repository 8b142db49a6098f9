/*
 * Checks the motion gallery on two levels. Plain tests call its static functions and read the
 * scene list without showing a window, while the GalleryScene fixture shows one scene and inspects
 * the widgets inside it. In the fixture, a scene's state goes into a view store, the play watch
 * reads that store, and the watch decides whether the unmeasured line sweeps. Time comes from the
 * installed motion clock, which a test moves with advance before it reads a moving value, so the
 * expected positions are exact.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/motion_gallery.h"
#include "scene_pictures.h"
#include "ui/kit/focus_ring_overlay.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/game_play_watch.h"
#include "ui/kit/motion_clock.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/text_block.h"
#include "ui/library/cover_tile.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

using IconState = MotionGallery::IconState;

// The raw texts serve as object names of the gallery's icons, which a later test turns back into
// states, so the mapping must hold in both directions. The table also fixes the order of the
// states.
TEST(MotionGallery, IconStatesKeepTheirOrderAndRawTexts) {
  const std::vector<std::pair<IconState, std::string>> table{{IconState::rest, "rest"},
                                                             {IconState::hover, "hover"},
                                                             {IconState::active, "open"},
                                                             {IconState::focused, "focused"}};
  ASSERT_EQ(MotionGallery::iconStates.size(), table.size());
  for (std::size_t index = 0; index < table.size(); ++index) {
    EXPECT_EQ(MotionGallery::iconStates[index], table[index].first);
    EXPECT_EQ(MotionGallery::rawValue(table[index].first), table[index].second);
    EXPECT_EQ(MotionGallery::iconState(table[index].second), table[index].first);
  }
  // "active" is the enumerator's name but not its raw text, which is "open", so it is refused.
  // Matching is exact, with no folding of case and no trimming.
  for (const char* other : {"active", "Open", "", "rest "})
    EXPECT_FALSE(MotionGallery::iconState(other)) << other;
}

// Each condition adds its words after "Motion" in a fixed order: the game, then contrast, then
// Reduce Motion. The sweep caption depends on two of them, as a playing game or Reduce Motion
// stops the line and contrast alone does not.
TEST(MotionGallery, TheHeaderNamesTheConditionsInForceInItsOrder) {
  struct Case {
    bool playing, highContrast, reduceMotion;
    const char* header;
    const char* sweep;
  };
  const char* sweeps = "Not measured: it sweeps.";
  const char* still = "Not measured: it stands still, half filled.";
  for (const Case& c : {Case{false, false, false, "Motion", sweeps},
                        Case{true, false, false, "Motion, a game playing", still},
                        Case{false, true, false, "Motion, Increase Contrast", sweeps},
                        Case{false, false, true, "Motion, Reduce Motion", still},
                        Case{false, true, true, "Motion, Increase Contrast, Reduce Motion", still},
                        Case{true, true, true,
                             "Motion, a game playing, Increase Contrast, Reduce Motion", still}}) {
    EXPECT_EQ(MotionGallery::header(c.playing, c.highContrast, c.reduceMotion), c.header);
    // The two functions take their flags in different orders: the header starts with playing, the
    // caption with reduceMotion. All are bools, so a swapped pair would still compile.
    EXPECT_EQ(MotionGallery::sweepCaption(c.reduceMotion, c.playing), c.sweep) << c.header;
  }
}

TEST(MotionGallery, TheCoversShowTheirGameOrElseTheFirstRow) {
  std::vector<GameItem> rows = DemoFixtures::catalogGames();
  ASSERT_GT(rows.size(), 1u);
  // If the gallery's game were already the first row, picking it would look the same as falling
  // back to the first row, and the next check would prove nothing.
  ASSERT_NE(rows.front().id, MotionGallery::galleryGameID);
  EXPECT_EQ(MotionGallery::galleryGame(rows)->id, MotionGallery::galleryGameID);
  // Removing the gallery's game forces the fallback to whatever row is then first. With no rows at
  // all, the lookup gives no game.
  std::erase_if(rows, [](const GameItem& game) { return game.id == MotionGallery::galleryGameID; });
  EXPECT_EQ(MotionGallery::galleryGame(rows)->id, rows.front().id);
  EXPECT_FALSE(MotionGallery::galleryGame(std::vector<GameItem>{}));
}

// The two scenes share size, window and flags and differ in their state: an empty one, and the
// base fixture in which a game is playing. The play watch's own test for playing is applied to
// both, so a change to the base fixture that ended its game would fail here.
TEST(MotionScenes, ListsTheGalleryWithoutAndWithAGamePlaying) {
  const std::vector<DemoScene> scenes = DemoScenes::motion();
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[0].id, "motion-states");
  EXPECT_EQ(scenes[0].state, ViewState{});
  EXPECT_EQ(scenes[1].id, "motion-states-playing");
  EXPECT_EQ(scenes[1].state, DemoFixtures::baseState());
  EXPECT_TRUE(GamePlayWatch::isPlaying(scenes[1].state));
  EXPECT_FALSE(GamePlayWatch::isPlaying(scenes[0].state));
  for (const DemoScene& scene : scenes) {
    EXPECT_EQ(scene.size, (DemoScene::Size{1120, 720}));
    EXPECT_EQ(scene.window, DemoScene::Window::library());
    EXPECT_FALSE(scene.reduceMotion || scene.highContrast || scene.live);
  }
}

// The gallery as a scene shows it, with the app's play watch following the scene's state, on
// the motion clock.
class GalleryScene : public ::testing::Test {
 protected:
  // The application object is requested before the clock, and the clock is installed before show
  // builds any widgets.
  void SetUp() override {
    testing::qtApp();
    clock_ = &MotionClock::installed();
  }
  // The order matters: the widgets go first, while the play watch and the clock are still in
  // place, then the override, and the clock last. The view store stays until the fixture itself is
  // destroyed, so it outlives the watch that was given a pointer to it.
  void TearDown() override {
    shown_.reset();
    watchOverride_.reset();
    MotionClock::takeOut();
  }
  // Builds from the bottom up: the store with the scene's state, the watch over that store, then
  // the scene. The override has to be in force before the gallery is built, so that the gallery
  // finds this watch. The request may carry suffixes such as "+contrast+reduce-motion". Call it
  // once per test, as the watch is handed a raw pointer into views_.
  MotionGallery& show(const std::string& request) {
    const DemoScene scene = testing::sceneNamed(request);
    views_ = std::make_unique<ViewStore>(std::make_shared<const ViewState>(scene.state));
    watchOverride_ = std::make_unique<Shared<GamePlayWatch>::Override>(
        GamePlayWatch::shared(), std::make_shared<GamePlayWatch>(views_.get()));
    shown_ = std::make_unique<testing::ShownScene>(scene);
    auto* gallery = shown_->content<MotionGallery>();
    // A fatal assertion needs a function that returns void, and this one returns a reference, so a
    // missing gallery is reported by throwing.
    if (!gallery) throw std::runtime_error("no gallery in " + request);
    return *gallery;
  }
  MotionClock& clock() { return *clock_; }
  testing::ShownScene& shown() { return *shown_; }

 private:
  // Not owned here; TearDown takes the installed clock out.
  MotionClock* clock_ = nullptr;
  // Declared before the override and the scene, so even without TearDown's resets it would be
  // destroyed after both.
  std::unique_ptr<ViewStore> views_;
  std::unique_ptr<Shared<GamePlayWatch>::Override> watchOverride_;
  std::unique_ptr<testing::ShownScene> shown_;
};

TEST_F(GalleryScene, WithNothingPlayingTheUnmeasuredLineSweeps) {
  MotionGallery& gallery = show("motion-states");
  EXPECT_EQ(gallery.headerText()->text(), "Motion");
  EXPECT_EQ(gallery.sweepText()->text(), "Not measured: it sweeps.");
  EXPECT_EQ(gallery.measuredLine()->fill(), ProgressLine::Fill::known);
  // The drawn fill is compared as well as the kind of line, and 0.42 is the share that the caption
  // "Measured, 42%" names.
  EXPECT_NEAR(gallery.measuredLine()->drawnFillFraction(), 0.42, 1e-9);
  ASSERT_EQ(gallery.sweepingLine()->fill(), ProgressLine::Fill::sweeping);
  // A swing forward over one duration of the loop and back over the next: at the picture's
  // moment a tenth of the way back is left.
  clock().advance(MotionGallery::pictured);
  const double start = ProgressLine::sweepStart;
  // With no phase the fallback of -9 lies far outside the line, so the comparison below fails with
  // a readable number instead of dereferencing an empty optional.
  const double phase = gallery.sweepingLine()->sweepPhase().value_or(-9);
  // The phase runs between sweepStart, at progress 0, and 1, at progress 1. With a tenth of the
  // way back left, the eased progress of 0.1 is scaled to that span and added to the start.
  EXPECT_NEAR(phase, start + (1 - start) * Motion::progress(0.1), 1e-3);
  // The bar is whole and inside the line.
  EXPECT_GT(phase, 0);
  EXPECT_LT(phase + ProgressLine::sweepWidth, 1);
  shown().picture();
}

TEST_F(GalleryScene, WhileAGamePlaysTheLineStandsStill) {
  MotionGallery& gallery = show("motion-states-playing");
  EXPECT_EQ(gallery.headerText()->text(), "Motion, a game playing");
  EXPECT_EQ(gallery.sweepText()->text(), "Not measured: it stands still, half filled.");
  EXPECT_EQ(gallery.sweepingLine()->fill(), ProgressLine::Fill::still);
  clock().advance(MotionGallery::pictured);
  // Time has been moved on first, so this shows that no sweep began later, not merely that none
  // had begun when the gallery was built.
  EXPECT_FALSE(gallery.sweepingLine()->sweepPhase());
  shown().picture();
}

TEST_F(GalleryScene, UnderContrastAndReduceMotionTheHeaderSaysSoAndNothingSweeps) {
  MotionGallery& gallery = show("motion-states+contrast+reduce-motion");
  EXPECT_EQ(gallery.headerText()->text(), "Motion, Increase Contrast, Reduce Motion");
  EXPECT_EQ(gallery.sweepText()->text(), "Not measured: it stands still, half filled.");
  EXPECT_EQ(gallery.sweepingLine()->fill(), ProgressLine::Fill::still);
  // Nothing rises under Reduce Motion: the hovered and selected covers stand level.
  for (Cover* cover : testing::childrenOf<Cover>(&gallery))
    EXPECT_EQ(CoverLook::rise(cover->options().forceHover, cover->options().selected, true),
              CoverLook::Rise{});
  shown().picture();
}

TEST_F(GalleryScene, TheControlsShowEachStateTheirCaptionsName) {
  MotionGallery& gallery = show("motion-states");
  clock().advance(MotionGallery::pictured);
  // Covers: rest, hovered, selected, all of the gallery's game.
  const std::vector<Cover*> covers = testing::childrenOf<Cover>(&gallery);
  ASSERT_EQ(covers.size(), 3u);
  // Pairs of forced hover and selected, in the order of the covers: rest, hovered, selected.
  const std::vector<std::pair<bool, bool>> looks{{false, false}, {true, false}, {false, true}};
  for (std::size_t index = 0; index < covers.size(); ++index) {
    EXPECT_EQ(covers[index]->game().id, MotionGallery::galleryGameID);
    EXPECT_EQ(covers[index]->options().forceHover, looks[index].first);
    EXPECT_EQ(covers[index]->options().selected, looks[index].second);
    EXPECT_EQ(covers[index]->options().width, 84);
  }
  // The top bar icons: only "open" is active, only "hover" hovered, only "focused" focused.
  const std::vector<BarIconButton*> icons = testing::childrenOf<BarIconButton>(&gallery);
  std::vector<std::string> states;
  for (BarIconButton* icon : icons) {
    const std::string name = icon->objectName().toStdString();
    // The gallery holds other icon buttons too, such as the card's close control. Those whose
    // object name is not a state's raw text are passed over, so the list collected here holds the
    // row of states alone.
    if (!MotionGallery::iconState(name)) continue;
    states.push_back(name);
    EXPECT_EQ(icon->style().active, name == "open") << name;
    EXPECT_EQ(icon->style().forceHover, name == "hover") << name;
    EXPECT_EQ(icon->style().forceFocused, name == "focused") << name;
    // The open icon counts as fully hovered although its forceHover is off, so both it and the
    // hovered icon must stand at 1 while rest and focused stay at 0.
    EXPECT_EQ(icon->hoverMotion().value(), name == "hover" || name == "open" ? 1 : 0) << name;
  }
  // Checks the order, and also that no state is missing or shown twice, which the checks inside
  // the loop could not tell.
  EXPECT_EQ(states, (std::vector<std::string>{"rest", "hover", "open", "focused"}));
  // That icon's is the one ring: no button holds the window's first focus.
  const FocusRingOverlay* overlay = FocusRingOverlay::find(&gallery);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->ringCount(), 1u);
  // The card's close control under the pointer.
  const auto close = std::find_if(icons.begin(), icons.end(), [](BarIconButton* icon) {
    return icon->objectName() == "cardClose";
  });
  ASSERT_NE(close, icons.end());
  EXPECT_TRUE((*close)->style().forceHover);
  EXPECT_EQ((*close)->hoverMotion().value(), 1);

  std::vector<std::string> texts;
  // Gathers every text block in the gallery. The list below is a subset that must be present;
  // additional texts do not fail the test.
  for (TextBlock* text : testing::childrenOf<TextBlock>(&gallery)) texts.push_back(text->text());
  for (const char* expected :
       {"Covers", "Presses", "Top bar icons", "Card", "Progress", "Step rail", "rest",
        "hover, 3 pt up", "selected, 6 pt",
        "Every button squeezes 2% and dims a little when pressed.", "Before you play",
        "Steam is still updating. The game starts once it\u2019s done.",
        "The card\u2019s \u00d7 under the pointer.", "Measured, 42%",
        "A new step\u2019s rail fills from the last one."})
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
}

}  // namespace
}  // namespace ombrel
