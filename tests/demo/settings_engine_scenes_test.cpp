// The settings scenes come in their fixed order, and the engine-choice scenes show the app's
// own engine with as many older ones as their number says, the small ones the pane alone at
// its bottom.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <string>
#include <vector>

#include "base/brand.h"
#include "base/main_queue.h"
#include "demo/demo_scenes.h"
#include "model/app_model.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/settings/engine_pane.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

// The settings topic's scenes in the order the list must hold them.
std::vector<std::string> settingsOrder() {
  // These 21 ids come first. The loop below adds 16 more, which makes 37 places.
  std::vector<std::string> ids{
      "settings-general",         "settings-games",         "settings-graphics",
      "settings-shaders",         "settings-engine",        "settings-support",
      "settings-about",           "settings-licenses",      "settings-connections",
      "settings-connections-end", "settings-engine-one",    "settings-support-logging",
      "settings-games-proxy",     "settings-general-check", "settings-general-frame-rates",
      "settings-games-epic",      "settings-games-china",   "settings-games-store-attention",
      "settings-shaders-own",     "settings-shaders-over",  "settings-shaders-no-limit"};
  // Each number gives the full window and then its small form: settings-engines-1,
  // settings-engines-1-small, settings-engines-2 and so on. The test below takes the last 16
  // entries as the engine choices, so nothing may be added after this loop.
  for (int count = 1; count <= 8; ++count) {
    ids.push_back("settings-engines-" + std::to_string(count));
    ids.push_back("settings-engines-" + std::to_string(count) + "-small");
  }
  return ids;
}

TEST(SettingsScenes, KeepTheirOrderAndEndWithTheSixteenEngineChoices) {
  const std::vector<std::string> order = settingsOrder();
  std::vector<std::string> listed;
  for (const DemoScene& scene : DemoScenes::settings()) {
    // Every scene of the topic has its place; none comes twice.
    EXPECT_NE(std::find(order.begin(), order.end(), scene.id), order.end()) << scene.id;
    // The id is added after this check, so a count above 0 means that an earlier scene already had
    // it.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), scene.id), 0) << scene.id;
    listed.push_back(scene.id);
  }
  // The fixed order cut down to the ids that the topic lists. Comparing with it checks the
  // relative order: if A, B, C is the order and the topic lists C, A, the expected list is A, C
  // and the test fails.
  std::vector<std::string> expected;
  for (const std::string& id : order)
    if (std::find(listed.begin(), listed.end(), id) != listed.end()) expected.push_back(id);
  EXPECT_EQ(listed, expected);
  // Stepping back 16 from the end needs that many entries. The seventeenth is for
  // settings-engine-one, which is asked for by name below.
  ASSERT_GE(listed.size(), 17u);
  const std::vector<std::string> last(order.end() - 16, order.end());
  EXPECT_EQ(std::vector<std::string>(listed.end() - 16, listed.end()), last);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "settings-engine-one"), listed.end());
}


// The pane's version rows: those whose control marks the engine in use or offers it.
std::vector<SettingsFormRow*> versionRows(const QWidget& root) {
  // The app's own engine has the brand before its version in parentheses, while an older one has
  // the bare version as its title. A row with the bare version of the app's own engine is left
  // out, so that engine is not counted twice. Rows keep the order of the pane, which lets the
  // tests expect the app's own at the front.
  std::vector<SettingsFormRow*> found;
  for (EnginePane* pane : testing::childrenOf<EnginePane>(&root))
    for (SettingsFormRow* row : pane->rows())
      if (row->title() == std::string(Brand::name) + " (ombrel-20261007.4)" ||
          row->title().starts_with("ombrel-2026"))
        if (row->title() != "ombrel-20261007.4") found.push_back(row);
  return found;
}

TEST(SettingsScenes, EngineChoicesShowAsManyEnginesAsTheirNumber) {
  // Declared before the scenes so that it outlives each of them.
  const testing::TempDataRoot data;
  for (int count = 1; count <= 8; ++count) {
    for (bool small : {false, true}) {
      const std::string id = "settings-engines-" + std::to_string(count) + (small ? "-small" : "");
      SCOPED_TRACE(id);
      testing::ModelScene shown(id);
      EXPECT_EQ(shown.scene().size, (DemoScene::Size{620, small ? 360.0 : 560.0}));
      EXPECT_EQ(shown.scene().window, DemoScene::Window::settings("Engine"));
      QApplication::processEvents();
      // The small form has the pane without a settings window around it; the full form has the
      // window.
      EXPECT_EQ(testing::childrenOf<SettingsWindow>(&shown.root()).empty(), small);
      const std::vector<SettingsFormRow*> rows = versionRows(shown.root());
      // An assertion rather than an expectation, since front() on an empty list is undefined.
      ASSERT_EQ(rows.size(), std::size_t(count));
      EXPECT_EQ(rows.front()->title(), std::string(Brand::name) + " (ombrel-20261007.4)");
      if (small) {
        // Scrolled to the pane's bottom.
        auto areas = shown.root().findChildren<QScrollArea*>();
        ASSERT_FALSE(areas.empty());
        QScrollBar* bar = areas.front()->verticalScrollBar();
        // Shows that there is something to scroll. Without it a pane that fits would pass the next
        // check with 0 equal to 0.
        EXPECT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value(), bar->maximum());
      }
      // Pictures are taken at both ends of the range, in both sizes, which makes four.
      if (count == 1 || count == 8) shown.picture();
    }
  }
}

TEST(SettingsScenes, OneEngineShowsTheAppsOwnAlone) {
  const testing::TempDataRoot data;
  testing::ModelScene shown("settings-engine-one");
  QApplication::processEvents();
  const std::vector<SettingsFormRow*> rows = versionRows(shown.root());
  // A single row is asked for here, so an older engine beside the app's own fails the test.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front()->title(), std::string(Brand::name) + " (ombrel-20261007.4)");
  shown.picture();
}

}  // namespace
}  // namespace ombrel
