// Game Defaults offers only the switches the engine acts on: raw mouse input is read by no
// engine that doesn't declare it, as Debian's Wine doesn't.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine_features.h"
#include "model/model_fixture.h"
#include "support/qt/qt_testing.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

class GameDefaultsPaneTest : public testing::ModelTest {
 protected:
  GameDefaultsPaneTest() { testing::qtApp(); }
};

// The switch follows raw mouse input itself, not whether the engine declares anything.
TEST_F(GameDefaultsPaneTest, RawMouseIsOfferedOnlyByAnEngineThatReadsIt) {
  struct Case {
    const char* engine;
    std::vector<std::string> features;
    bool offered;
  };
  const Case cases[] = {
      {"Debian's Wine", {}, false},
      {"other features", {"raw-clicks", "low-latency", "dxmt"}, false},
      {"raw mouse input", {"raw-mouse"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    auto model = makeLive();
    // The model's own first reading of the engine lands first, so it can't undo this one.
    ASSERT_TRUE(drainUntil([&] { return model->engineInfo.get().version.has_value(); }));
    EngineInfo info = model->engineInfo.get();
    info.features = EngineFeatures(c.features);
    model->engineInfo.set(info);
    ASSERT_TRUE(
        drainUntil([&] { return model->currentView()->engine.features == info.features; }));
    SettingsWindow::Inputs inputs;
    inputs.model = model;
    inputs.preferences = std::make_shared<UIPreferences>();
    inputs.background = [](std::function<void()>) {};
    inputs.memory = std::uint64_t(16) << 30;
    SettingsWindow settings(std::move(inputs));
    settings.showPane(SettingsPane::graphics);
    std::vector<std::string> titles;
    for (SettingsFormRow* row : settings.rows()) titles.push_back(row->title());
    // The pane is the one that holds the defaults.
    ASSERT_NE(std::find(titles.begin(), titles.end(), "Performance overlay"), titles.end());
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Raw mouse input for added games") !=
                  titles.end(),
              c.offered);
  }
}

}  // namespace
}  // namespace ombrel
