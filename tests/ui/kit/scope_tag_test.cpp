#include "ui/kit/scope_tag.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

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
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* tag = new ScopeTag(SettingScope::game(), &window);
  row->addWidget(tag);
  window.show();
  EXPECT_FALSE(tag->isVisible());
  EXPECT_TRUE(tag->toolTip().isEmpty());
  EXPECT_EQ(tag->sizeHint(), QSize(0, 0));
  EXPECT_EQ(window.sizeHint().width(), 0);
}

TEST(ScopeTagTest, WrapsToTheWidthItIsGivenAndGrowsAsHighAsItsLines) {
  testing::qtApp();
  ScopeTag tag(SettingScope::bottle(BottleID::games()));
  const int oneLine = tag.heightForWidth(1000);
  const int narrow = tag.heightForWidth(60);
  EXPECT_GT(oneLine, 0);
  EXPECT_GE(narrow, 3 * oneLine);
  EXPECT_TRUE(tag.hasHeightForWidth());
  EXPECT_FALSE(tag.sizePolicy().verticalPolicy() & QSizePolicy::GrowFlag);
}

}  // namespace
}  // namespace ombrel
