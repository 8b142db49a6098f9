#include <QWidget>
#include <memory>
#include <string>

#include "base/brand.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "model/app_model.h"
#include "ui/settings/acknowledgements_view.h"
#include "ui/settings/settings_window.h"

namespace ombrel {

namespace {

std::shared_ptr<AppModel> modelOf(QWidget* parent) {
  const auto* root = dynamic_cast<DemoRoot*>(parent);
  return root ? root->model() : nullptr;
}

constexpr const char* demoEngine = "ombrel-20261007.4";

ViewState settingsState() {
  ViewState state = DemoFixtures::baseState();
  state.engine.version = demoEngine;
  state.engine.previousVersion = "ombrel-20261007.2";
  state.engine.usingPrevious = false;
  return state;
}

std::map<Store, ShaderCache::Summary> demoShaders() {
  return {
      {Store::battlenet,
       {.translatedBytes = 673'000'000, .learnedPipelines = 1'840, .pipelineCache = {}}},
      {Store::steam, {.translatedBytes = 212'000'000, .learnedPipelines = 0, .pipelineCache = {}}}};
}

// The settings window over the scene's model, its own preferences and router, and the demo
// facts in place of the caches and the machine.
DemoRootKind settingsRoot(SettingsPane pane, std::optional<SettingsRow> marked = std::nullopt,
                          std::optional<DebugLoggingPlan> plan = std::nullopt) {
  return DemoRootKind::content([pane, marked, plan](QWidget* parent) -> QWidget* {
    std::shared_ptr<AppModel> model = modelOf(parent);
    if (!model) return nullptr;
    if (plan) model->debugPlan.set(plan);
    auto router = std::make_shared<LiveSettingsRouter>();
    router->setPane(pane);
    if (marked) router->show(*marked);
    SettingsWindow::Inputs inputs;
    inputs.model = model;
    inputs.preferences = std::make_shared<UIPreferences>();
    inputs.router = router;
    const auto shaders = demoShaders();
    inputs.shaderSummary = [shaders](Store store) {
      const auto found = shaders.find(store);
      return found == shaders.end() ? ShaderCache::Summary{} : found->second;
    };
    inputs.background = [](std::function<void()> work) { work(); };
    inputs.memory = std::uint64_t(18) << 30;
    inputs.versionLine = "1.0.0 (12)";
    inputs.savesSection = [](QWidget*) -> QWidget* { return nullptr; };
    auto* window = new SettingsWindow(std::move(inputs), parent);
    return window;
  });
}

DemoRootKind licensesRoot() {
  return DemoRootKind::content([](QWidget* parent) -> QWidget* {
    std::vector<AcknowledgementsView::Document> documents;
    for (const char* name :
         {"DXMT-LGPL-2.1", "DXMT-LICENSE", "DirectX-Headers-COPYING", "LLVM-15-LICENSE.txt",
          "wine-ncrypt-patch-GPL-3.0", "update-framework-LICENSE", "Wine-LGPL-2.1",
          "freetype/FTL.TXT", "wine-mono/COPYING"})
      documents.push_back({name});
    return new AcknowledgementsView({.engineVersion = demoEngine, .documents = documents}, parent);
  });
}

}  // namespace

// The settings window pane by pane, its notices, and a few particular states.
std::vector<DemoScene> DemoScenes::settings() {
  const std::pair<SettingsPane, double> panes[] = {
      {SettingsPane::general, 1150}, {SettingsPane::games, 670},  {SettingsPane::graphics, 380},
      {SettingsPane::shaders, 420},  {SettingsPane::engine, 560}, {SettingsPane::support, 760},
      {SettingsPane::about, 640}};
  std::vector<DemoScene> scenes;
  for (const auto& [pane, height] : panes) {
    scenes.push_back(planned("settings-" + std::string(rawValue(pane)), {620, height},
                             settingsRoot(pane), settingsState(),
                             DemoScene::Window::settings(SettingsWindow::title(pane))));
  }
  scenes.push_back(planned("settings-licenses", {760, 580}, licensesRoot(), settingsState()));
  scenes.push_back(
      planned("settings-support-logging", {620, 760},
              settingsRoot(SettingsPane::support, std::nullopt,
                           DebugLoggingPlan{.preset = DebugPreset::graphics,
                                            .sessionsLeft = 2,
                                            .startedAt = DemoFixtures::now().adding(-3 * 3600)}),
              settingsState(), DemoScene::Window::settings("Support")));
  scenes.push_back(planned("settings-general-check", {620, 1150},
                           settingsRoot(SettingsPane::general, SettingsRow::readyCheck),
                           settingsState(), DemoScene::Window::settings("General")));
  return scenes;
}

}  // namespace ombrel
