/*
 * Checks the tag that tells a player which games a setting reaches, first as plain text and then
 * as a widget. The table tests call the static text and explanation functions for the scopes
 * listed. The widget tests build a tag for one scope and read back its visibility, help text and
 * size once a window or a width is given. The gallery test stacks tags of several scopes in a
 * narrow column and saves a picture of them.
 */
#include "ui/kit/scope_tag.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "support/qt/qt_testing.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

// An empty optional in text means the scope has no caption at all, which is not equal to an empty
// string. The name ends up in the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct ScopeCase {
  const char* name;
  SettingScope scope;
  std::optional<std::string> text;
  std::string explanation;
};

class ScopeTagTextTest : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(ScopeTagTextTest, SaysWhichGamesTheSettingReaches) {
  const ScopeCase& c = GetParam();
  EXPECT_EQ(ScopeTag::text(c.scope), c.text);
  EXPECT_EQ(ScopeTag::explanation(c.scope), c.explanation);
}

// The two store rows differ only in the store's name, while a game's own space and an imported one
// share the same words. The game scope alone has no caption, yet it still has an explanation.
INSTANTIATE_TEST_SUITE_P(
    Scopes, ScopeTagTextTest,
    ::testing::Values(
        ScopeCase{"steam", SettingScope::bottle(BottleID(Store::steam)),
                  "Applies to every Steam game.",
                  "Steam starts all its games with this setting, so it applies to every Steam "
                  "game."},
        ScopeCase{"battlenetChina", SettingScope::bottle(BottleID(Store::battlenetCN)),
                  "Applies to every Battle.net (China) game.",
                  "Battle.net (China) starts all its games with this setting, so it applies to "
                  "every Battle.net (China) game."},
        ScopeCase{"addedGames", SettingScope::bottle(BottleID::games()),
                  "Applies to every game you added.",
                  "Games you add share one Windows space, so this applies to all of them."},
        ScopeCase{"ownBottle", SettingScope::bottle(*BottleID::game("half-life-2")),
                  "Applies to this game’s Windows space.",
                  "Every program in this game’s Windows space uses this setting."},
        ScopeCase{"importedBottle", SettingScope::bottle(*BottleID::import("old-games")),
                  "Applies to this game’s Windows space.",
                  "Every program in this game’s Windows space uses this setting."},
        ScopeCase{"game", SettingScope::game(), std::nullopt, "Only this game uses this setting."}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ScopeTagTest, ABottleScopeShowsItsCaptionWithTheExplanationAsHelp) {
  testing::qtApp();
  QWidget window;
  auto* tag = new ScopeTag(SettingScope::bottle(BottleID(Store::steam)), &window);
  window.show();
  EXPECT_TRUE(tag->isVisible());
  EXPECT_EQ(tag->toolTip().toStdString(),
            "Steam starts all its games with this setting, so it applies to every Steam game.");
  EXPECT_EQ(tag->accessibleName(), tag->toolTip());
  EXPECT_GT(tag->sizeHint().width(), 0);
}

TEST(ScopeTagTest, AGameScopeTakesNoRoomAndShowsNoHelp) {
  testing::qtApp();
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  // With margins and spacing at zero, any width the window asks for can come only from the tag.
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* tag = new ScopeTag(SettingScope::game(), &window);
  row->addWidget(tag);
  window.show();
  // The window is already shown, so a tag that is not visible here has hidden itself.
  EXPECT_FALSE(tag->isVisible());
  EXPECT_TRUE(tag->toolTip().isEmpty());
  EXPECT_EQ(tag->sizeHint(), QSize(0, 0));
  EXPECT_EQ(window.sizeHint().width(), 0);
}

TEST(ScopeTagTest, WrapsToTheWidthItIsGivenAndGrowsAsHighAsItsLines) {
  testing::qtApp();
  ScopeTag tag(SettingScope::bottle(BottleID::games()));
  const int oneLine = tag.heightForWidth(1000);
  // At 60 pixels the caption has to break into several lines, so the height must reach at least
  // three times the one measured at 1000 pixels.
  const int narrow = tag.heightForWidth(60);
  EXPECT_GT(oneLine, 0);
  EXPECT_GE(narrow, 3 * oneLine);
  EXPECT_TRUE(tag.hasHeightForWidth());
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST(ScopeTagGalleryTest, EveryScopeBesideASettingWrappedToItsColumn) {
  testing::qtApp();
  QWidget gallery;
  QPalette palette = gallery.palette();
  palette.setColor(QPalette::Window, qColor(Brand::raisedColor));
  gallery.setPalette(palette);
  gallery.setAutoFillBackground(true);
  auto* column = new QVBoxLayout(&gallery);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);
  for (const SettingScope& scope :
       {SettingScope::bottle(BottleID(Store::steam)), SettingScope::bottle(BottleID::games()),
        SettingScope::bottle(*BottleID::game("portal-2")), SettingScope::game()})
    column->addWidget(new ScopeTag(scope));
  gallery.resize(200, 10);
  // A widget whose layout has no height-for-width answers -1, and the size hint's height is used
  // then. The width stays at 200 in both cases.
  gallery.resize(200, gallery.heightForWidth(200) > 0 ? gallery.heightForWidth(200)
                                                      : gallery.sizeHint().height());
  EXPECT_TRUE(testing::savePicture(gallery, "scope_tags"));
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST(ScopeTagTest, InAColumnItGetsTheHeightOfAllItsLines) {
  testing::qtApp();
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  auto* tag = new ScopeTag(SettingScope::bottle(BottleID::games()), &window);
  column->addWidget(tag);
  column->addStretch(1);
  window.resize(120, 300);
  window.show();
  // Runs the layout at once instead of waiting for the event loop, so the sizes read below are
  // final.
  column->activate();
  EXPECT_EQ(tag->width(), 120);
  EXPECT_GE(tag->height(), tag->heightForWidth(120));
  EXPECT_GT(tag->heightForWidth(120), tag->heightForWidth(1000));
}

}  // namespace
}  // namespace ombrel
