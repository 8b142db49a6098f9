// The couch scenes and the Play-on-TV scenes as the app draws them: each shows couch mode
// with the panel its row names, the settings panels read their fixtures, and each picture is
// written for a look.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "demo/demo_scenes.h"
#include "scene_pictures.h"
#include "ui/couch/couch_view.h"
#include "ui/library/library_ui_state.h"

namespace ombrel {
namespace {

using K = GameSettingKey;

struct SceneCase {
  const char* id;
  // The panel's rows as drawn; 0 without a panel.
  std::size_t rows;
  // A settings panel's game, its focused row and the key of that row.
  std::optional<std::string> settingsGame = std::nullopt;
  int row = 0;
  std::optional<K> focusedKey = std::nullopt;
  std::string focusedValue = {};
  bool running = false;
};

CouchView* couchIn(testing::ShownScene& shown) {
  std::vector<CouchView*> views = testing::childrenOf<CouchView>(&shown.root());
  return views.empty() ? nullptr : views.front();
}

TEST(CouchScenes, EachSceneShowsItsPanelAndTheSettingsPanelsTheirFixtures) {
  const std::vector<SceneCase> cases{
      {"couch-home", 0},
      {"couch-home-playstation", 0},
      {"couch-keyboard", 0},
      {"couch-settings", 7, "overwatch-2", 1, K::frameRateLimit, "120 fps (your display)"},
      {"couch-settings-playing", 5, "hades", 0, K::gameMode, "On", true},
      {"couch-settings-upscaling", 7, "overwatch-2", 6, K::upscaling, "Balanced"},
      {"couch-settings-upscaling-steam", 4, "cyberpunk-2077", 3, K::upscaling, "Performance"},
      {"couch-menu", 4},
      {"couch-quit-confirm", 2},
      {"couch-launching", 0},
      {"couch-needs-mac", 0},
      {"couch-needs-attention", 0},
      {"couch-needs-attention-mac", 0},
      {"couch-needs-attention-dx11", 0},
      {"couch-empty", 0},
      {"couch-run-question", 4},
      {"couch-run-answered", 0},
      {"couch-run-question-short", 4},
      // The display rows the TV card offers, and a Test… button per controller.
      {"play-on-tv", 3},
      {"play-on-tv-mirrored", 2},
      {"play-on-tv-tv-main", 4},
      {"play-on-tv-no-tv", 1},
      {"couch-menu-tv", 4},
  };
  // "palette-tv" is the palette over the library, held with the other palette scenes.
  std::size_t listed = DemoScenes::couch().size() + DemoScenes::playOnTV().size() - 1;
  EXPECT_EQ(cases.size(), listed);
  for (const SceneCase& c : cases) {
    SCOPED_TRACE(c.id);
    testing::ShownScene shown(testing::sceneNamed(c.id));
    shown.picture();
    CouchView* view = couchIn(shown);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->rowRects().size(), c.rows);
    if (!c.settingsGame) continue;
    std::vector<CouchSettings::Row> rows = view->controller().settingsRows(*c.settingsGame);
    ASSERT_EQ(rows.size(), c.rows);
    EXPECT_EQ(rows[static_cast<std::size_t>(c.row)].key, c.focusedKey);
    EXPECT_EQ(rows[static_cast<std::size_t>(c.row)].value, c.focusedValue);
    EXPECT_EQ(view->controller().settingsRunning(*c.settingsGame), c.running);
    // The focused row's box holds its explanation, so it is the tallest.
    const std::vector<QRectF>& boxes = view->rowRects();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (static_cast<int>(i) == c.row) continue;
      EXPECT_GT(boxes[static_cast<std::size_t>(c.row)].height(), boxes[i].height()) << i;
    }
    // The panel fits the screen above the hint bar.
    EXPECT_GE(boxes.front().top(), 0);
    EXPECT_LE(boxes.back().bottom(), view->height() - 64);
  }
}

TEST(CouchScenes, TheSteamGamesHUDRowActsOnTheWholeSteamBottle) {
  testing::ShownScene shown(testing::sceneNamed("couch-settings-upscaling-steam"));
  CouchView* view = couchIn(shown);
  ASSERT_NE(view, nullptr);
  std::vector<CouchSettings::Row> rows = view->controller().settingsRows("cyberpunk-2077");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2].key, K::performanceHUD);
  EXPECT_EQ(rows[2].scope, SettingScope::bottle(BottleID::steam()));
  EXPECT_TRUE(rows[3].experimental);
  EXPECT_EQ(rows[0].scope, SettingScope::game());
}

}  // namespace
}  // namespace ombrel
