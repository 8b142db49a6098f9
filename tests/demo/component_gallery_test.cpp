/*
 * Checks the gallery page that shows the interface kit's parts, opened as the "components" scene.
 * Parameterised cases cover the accessibility looks asked for in the scene request, and a fixture
 * with the page already open covers layout, colours, times, buttons and notices. Parts are found
 * by section title, and then by widget type within that section. One test builds the gallery by
 * itself with its own preferences, so it can see what closing the tip stores.
 */
#include "demo/component_gallery.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "model/ports/ui_preferences.h"
#include "scene_pictures.h"
#include "ui/game/tip_card.h"
#include "ui/kit/elapsed_time.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/notice.h"
#include "ui/kit/page_card.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

using testing::sceneNamed;
using testing::ShownScene;
using Lines = std::vector<std::string>;

// Keeps the order in which childrenOf finds the blocks, which the swatch test relies on when it
// compares lists.
Lines blockTexts(const QWidget* widget) {
  Lines texts;
  for (const TextBlock* block : testing::childrenOf<TextBlock>(widget))
    texts.push_back(block->text());
  return texts;
}

TEST(ComponentsScene, IsOneWidePageOverTheEmptyState) {
  const std::vector<DemoScene> scenes = DemoScenes::components();
  ASSERT_EQ(scenes.size(), 1u);
  const DemoScene& scene = scenes.front();
  EXPECT_EQ(scene.id, "components");
  EXPECT_EQ(scene.size, (DemoScene::Size{1440, 960}));
  // Compares the whole state with a default one, so anything the scene put into it would fail
  // here.
  EXPECT_EQ(scene.state, ViewState{});
  EXPECT_TRUE(scene.root.is<DemoRootKind::Content>());
  EXPECT_FALSE(scene.live || scene.reduceMotion || scene.highContrast);
  // The first topic of the catalogue, after the two base scenes.
  EXPECT_EQ(DemoScenes::all().at(2).id, "components");
}

// A request is the scene's id followed by options joined with "+". The other two fields are the
// texts the page must then show.
struct LookCase {
  const char* request;
  const char* heading;
  const char* unpacking;
};

class ComponentsLooks : public ::testing::TestWithParam<LookCase> {
 protected:
  // Qt widgets can't be made without an application, so it is created before the test body opens a
  // scene.
  ComponentsLooks() { testing::qtApp(); }
};

// With Reduce Motion the caption carries a fixed "…"; without it the caption holds the words
// alone. The contrast option changes the heading but not the caption.
TEST_P(ComponentsLooks, TheHeadingNamesTheLooksAndReduceMotionStillsTheEllipsis) {
  ShownScene shown(sceneNamed(GetParam().request));
  auto* gallery = shown.content<ComponentGallery>();
  ASSERT_NE(gallery, nullptr);
  EXPECT_EQ(gallery->headingText().toStdString(), GetParam().heading);
  EXPECT_EQ(gallery->unpackingCaption().toStdString(), GetParam().unpacking);
}

// The last two cases give the same options in opposite order and expect the same heading, so the
// request's order must not reach the text.
INSTANTIATE_TEST_SUITE_P(
    Requests, ComponentsLooks,
    ::testing::Values(
        LookCase{"components", "Components", "Unpacking the engine"},
        LookCase{"components+contrast", "Components, Increase Contrast", "Unpacking the engine"},
        LookCase{"components+reduce-motion", "Components, Reduce Motion", "Unpacking the engine…"},
        LookCase{"components+contrast+reduce-motion",
                 "Components, Increase Contrast, Reduce Motion", "Unpacking the engine…"},
        LookCase{"components+reduce-motion+contrast",
                 "Components, Increase Contrast, Reduce Motion", "Unpacking the engine…"}));

class ComponentGalleryPage : public ::testing::Test {
 protected:
  // GoogleTest's fatal checks can't be used in a constructor, so gallery_ may be null after this.
  // That is why each test of the fixture checks it first.
  ComponentGalleryPage() : shown_(sceneNamed("components")) {
    gallery_ = shown_.content<ComponentGallery>();
  }

  ShownScene shown_;
  ComponentGallery* gallery_;
};

TEST_F(ComponentGalleryPage, LaysOutFourColumnsOfItsSectionsWithinTheWidth) {
  ASSERT_NE(gallery_, nullptr);
  // The outer list is the columns from left to right, the inner ones the section titles from top
  // to bottom.
  EXPECT_EQ(gallery_->sectionTitles(),
            (std::vector<Lines>{{"Mark", "Type"},
                                {"Text colors", "Status", "Progress"},
                                {"Primary", "Quiet", "Text actions", "Sheet chrome"},
                                {"Details", "Notice and tip", "Issue"}}));
  ASSERT_EQ(gallery_->columns().size(), 4u);
  // Follows the left edge each column should have: the first at the side margin, each next one a
  // column width and a gap further on.
  int x = ComponentGallery::sideMargin;
  for (QWidget* column : gallery_->columns()) {
    EXPECT_EQ(column->x(), x);
    EXPECT_EQ(column->width(), ComponentGallery::columnWidth);
    // The page does not scroll: every column ends inside it.
    EXPECT_LE(column->y() + column->sizeHint().height(), gallery_->height());
    x += ComponentGallery::columnWidth + ComponentGallery::columnGap;
  }
  // After the loop x is one gap past the last column. Taking that gap off and adding the right
  // margin gives two margins, four columns and three gaps, which must fit in the page.
  EXPECT_LE(x - ComponentGallery::columnGap + ComponentGallery::sideMargin, gallery_->width());
  shown_.picture();
}

TEST_F(ComponentGalleryPage, TheSwatchesPrintTheirConstantsInOrder) {
  ASSERT_NE(gallery_, nullptr);
  Lines hex;
  // The section prints other texts beside the colour values, so only those starting with "#" are
  // kept.
  for (const std::string& text : blockTexts(gallery_->section("Text colors")))
    if (text.starts_with("#")) hex.push_back(text);
  EXPECT_EQ(hex, (Lines{"#EFE8DC", "#A39A90", "#948B83", "#E25B73", "#8DB58F", "#C9A86A", "#D4405A",
                        "#6F6760", "#9F1D35"}));
  Lines names;
  for (const ComponentGallery::Swatch& swatch : ComponentGallery::swatches())
    names.emplace_back(swatch.name);
  // The names come from the swatch table and the values above from the page, nine of each. A new
  // colour has to be added to both lists at the same place.
  EXPECT_EQ(names, (Lines{"parchment", "stone", "ash", "garnetText", "vine", "foil", "garnetLit",
                          "smoke", "garnet"}));
}

TEST_F(ComponentGalleryPage, ElapsedTimesReadFromTheFixedClock) {
  ASSERT_NE(gallery_, nullptr);
  Lines times;
  for (const ElapsedTime* time : testing::childrenOf<ElapsedTime>(gallery_->section("Progress"))) {
    times.push_back(time->text());
    // A live timer would read the real clock and its text would change from run to run. These are
    // given a fixed time, so the texts can be compared exactly.
    EXPECT_FALSE(time->isLive());
    EXPECT_EQ(time->now(), std::optional<Date>(DemoFixtures::now()));
  }
  // The second one is 3,849 seconds before the fixed clock: 3,600 is the hour, 240 the four
  // minutes and 9 the rest. Hours appear only when there are some, as the first one shows.
  EXPECT_EQ(times, (Lines{"0:42", "1:04:09"}));
}

TEST_F(ComponentGalleryPage, ButtonsShowTheirForcedAndDisabledLooks) {
  ASSERT_NE(gallery_, nullptr);
  std::vector<std::pair<std::string, bool>> quiet;
  // A button is listed by its accessible name, or by its text when it has none, so one that shows
  // no text can still be told apart.
  for (auto* button : gallery_->section("Quiet")->findChildren<QAbstractButton*>())
    quiet.emplace_back(button->accessibleName().isEmpty() ? button->text().toStdString()
                                                          : button->accessibleName().toStdString(),
                       button->isEnabled());
  EXPECT_EQ(quiet, (std::vector<std::pair<std::string, bool>>{{"Cancel", true},
                                                              {"Hover", true},
                                                              {"Focused", true},
                                                              {"More", true},
                                                              {"Bring It Over", false},
                                                              {"Try Again", true},
                                                              {"Help", true}}));
  const auto primary = testing::childrenOf<KitButton>(gallery_->section("Primary"));
  // Fatal because the checks below go by position: plain, hovered, focused, disabled.
  ASSERT_EQ(primary.size(), 4u);
  EXPECT_FALSE(primary[0]->forceHover() || primary[0]->forceFocused());
  EXPECT_TRUE(primary[1]->forceHover());
  // Hover and focus are forced by flags on the button, so the looks don't depend on where the
  // pointer is or which window is active.
  EXPECT_TRUE(primary[2]->forceFocused());
  EXPECT_FALSE(primary[3]->isEnabled());
  EXPECT_EQ(primary[3]->text(), QStringLiteral("Downloading 34%"));
}

TEST_F(ComponentGalleryPage, TheNoticesAreFollowedByTheTipOnTheRaisedSurface) {
  ASSERT_NE(gallery_, nullptr);
  QWidget* section = gallery_->section("Notice and tip");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(testing::childrenOf<Notice>(section).size(), 2u);
  const auto tips = testing::childrenOf<TipCard>(section);
  ASSERT_EQ(tips.size(), 1u);
  const TipCard* tip = tips.front();
  EXPECT_EQ(tip->tip().id, "components-tip");
  EXPECT_EQ(tip->lineText().toStdString(),
            "Tip: Play Workshop code 929PJ from Custom Games for 5 to 10 minutes before you "
            "queue.");
  // The card, the code box and the texts in it are reached through pointers, so each is checked
  // before the next one is read through it.
  ASSERT_NE(tip->card(), nullptr);
  EXPECT_TRUE(tip->isVisible());
  EXPECT_EQ(tip->card()->cardSurface(), PageCardSurface::raised);
  ASSERT_NE(tip->code(), nullptr);
  ASSERT_NE(tip->code()->code(), nullptr);
  EXPECT_EQ(tip->code()->code()->text().toStdString(), "929PJ");
  ASSERT_NE(tip->code()->credit(), nullptr);
  const std::string credit = tip->code()->credit()->text();
  EXPECT_TRUE(credit.starts_with("Shader warm-up by u/")) << credit;
  // The text must be longer than its prefix, so a credit that ends after "u/" fails even though it
  // starts correctly.
  EXPECT_GT(credit.size(), std::string("Shader warm-up by u/").size()) << "names no one";
  // Below the notices, within the column's width.
  for (const Notice* notice : testing::childrenOf<Notice>(section))
    EXPECT_LT(notice->geometry().bottom(), tip->geometry().top());
  EXPECT_EQ(tip->width(), ComponentGallery::columnWidth);
}

// Made without the fixture so that it can hand in its own preferences and read them after the
// click; the scene doesn't give its preferences to the test.
TEST(ComponentGalleryTip, ClosingItHidesItOnlyInTheGallerysOwnPreferences) {
  testing::qtApp();
  auto preferences = std::make_shared<UIPreferences>();
  ComponentGallery gallery({.preferences = preferences, .now = DemoFixtures::now()});
  // No scene sizes the gallery here, so it takes the size it asks for before it is shown.
  gallery.resize(gallery.sizeHint());
  gallery.show();
  QApplication::processEvents();
  const auto tips = testing::childrenOf<TipCard>(gallery.section("Notice and tip"));
  ASSERT_EQ(tips.size(), 1u);
  ASSERT_NE(tips.front()->card(), nullptr);
  auto* close = static_cast<QAbstractButton*>(tips.front()->card()->closeButton());
  ASSERT_NE(close, nullptr);
  close->click();
  // Lets the work the click has queued finish before the tip is checked.
  QApplication::processEvents();
  EXPECT_TRUE(tips.front()->isHidden());
  EXPECT_TRUE(preferences->isTipDismissed("components-tip"));
  // The scene makes fresh preferences each time it runs: there the tip shows again.
  ShownScene again(sceneNamed("components"));
  // Opened while the first gallery still exists with its tip dismissed, so a dismissal kept
  // anywhere the two share would show here.
  auto* fresh = again.content<ComponentGallery>();
  ASSERT_NE(fresh, nullptr);
  const auto shown = testing::childrenOf<TipCard>(fresh->section("Notice and tip"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown.front()->isVisible());
}

TEST_F(ComponentGalleryPage, PressingAnyButtonOpensNothing) {
  ASSERT_NE(gallery_, nullptr);
  // Dialogs and menus are top-level widgets in Qt, so comparing their number before and after the
  // clicks catches a button that opens one.
  const QWidgetList before = QApplication::topLevelWidgets();
  // findChildren returns its list before the first click, so widgets that a click adds are not
  // pressed. Disabled buttons are passed over.
  for (QAbstractButton* button : gallery_->findChildren<QAbstractButton*>())
    if (button->isEnabled()) button->click();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before.size());
  // The page must also come through the clicks whole, with its four columns and its texts still
  // there.
  EXPECT_EQ(gallery_->sectionTitles().size(), 4u);
  EXPECT_FALSE(blockTexts(gallery_).empty());
}

}  // namespace
}  // namespace ombrel
