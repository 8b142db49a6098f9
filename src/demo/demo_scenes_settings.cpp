#include <QWidget>
#include <memory>
#include <string>
#include <tuple>

#include "base/brand.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes_activity.h"
#include "demo/demo_scenes.h"
#include "model/app_model.h"
#include "ui/settings/acknowledgements_view.h"
#include "ui/kit/environment.h"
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

// The Games pane's states: the given stores' proxy switches, rows appended after the base two.
ViewState gamesState(std::map<Store, bool> proxy, std::vector<StoreItem> more = {}) {
  ViewState state = settingsState();
  for (StoreItem& row : more) state.stores.push_back(std::move(row));
  state.proxyAutoDetect = std::move(proxy);
  return state;
}

StoreItem readyRow(Store store, std::optional<std::string> note = std::nullopt) {
  return StoreItem{.store = store,
                   .state = StoreItem::State::ready(),
                   .signInNote = std::move(note),
                   .signInBlocked = false,
                   .setUpBlockedBy = std::nullopt};
}

std::map<Store, ShaderCache::Summary> demoShaders() {
  return {
      {Store::battlenet,
       {.translatedBytes = 673'000'000, .learnedPipelines = 1'840, .pipelineCache = {}}},
      {Store::steam, {.translatedBytes = 212'000'000, .learnedPipelines = 0, .pipelineCache = {}}}};
}

// The shader scenes' own pipeline caches: Battle.net's with the given bytes, used two hours
// ago, and Steam's, used three days ago.
std::map<Store, ShaderCache::Summary> ownShaders(std::int64_t battlenetBytes, Date now) {
  const auto own = [](std::int64_t learned, std::int64_t ready, std::int64_t bytes, Date used) {
    return ShaderCache::Summary{.translatedBytes = 0,
                                .learnedPipelines = 0,
                                .pipelineCache = OwnPipelineCache::Summary{.learned = learned,
                                                                           .ready = ready,
                                                                           .bytes = bytes,
                                                                           .compiledBytes = {},
                                                                           .lastUsed = used}};
  };
  return {{Store::battlenet, own(20'029, 18'789, battlenetBytes, now.adding(-2 * 3600))},
          {Store::steam, own(812, 812, 238'000'000, now.adding(-259'200))}};
}

struct ShaderDemo {
  ShaderCacheSize size;
  std::int64_t battlenetBytes;
};

// The settings window over the scene's model, its own preferences and router, and the demo
// facts in place of the caches and the machine.
DemoRootKind settingsRoot(SettingsPane pane, std::optional<SettingsRow> marked = std::nullopt,
                          std::optional<DebugLoggingPlan> plan = std::nullopt,
                          std::optional<ShaderDemo> shaderDemo = std::nullopt) {
  return DemoRootKind::content([pane, marked, plan, shaderDemo](QWidget* parent) -> QWidget* {
    std::shared_ptr<AppModel> model = modelOf(parent);
    if (!model) return nullptr;
    if (plan) model->debugPlan.set(plan);
    if (shaderDemo) {
      Preferences chosen = model->settings();
      chosen.shaderCacheSize = shaderDemo->size;
      model->setSettings(std::move(chosen));
    }
    auto router = std::make_shared<LiveSettingsRouter>();
    router->setPane(pane);
    if (marked) router->show(*marked);
    SettingsWindow::Inputs inputs;
    inputs.model = model;
    inputs.preferences = std::make_shared<UIPreferences>();
    inputs.router = router;
    // The dates follow the clock the pane reads.
    const auto shaders = shaderDemo ? ownShaders(shaderDemo->battlenetBytes,
                                                 Environment::of(parent).now())
                                    : demoShaders();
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
  scenes.push_back(planned("settings-games-proxy", {620, 670}, settingsRoot(SettingsPane::games),
                           gamesState({{Store::battlenet, false}, {Store::steam, true}}),
                           DemoScene::Window::settings("Games")));
  scenes.push_back(planned("settings-general-check", {620, 1150},
                           settingsRoot(SettingsPane::general, SettingsRow::readyCheck),
                           settingsState(), DemoScene::Window::settings("General")));
  scenes.push_back(planned(
      "settings-games-epic", {620, 670}, settingsRoot(SettingsPane::games),
      gamesState({{Store::battlenet, false}, {Store::steam, false}, {Store::epic, false}},
                 {readyRow(Store::epic)}),
      DemoScene::Window::settings("Games")));
  ViewState china = gamesState(
      {{Store::battlenet, false}, {Store::steam, false}, {Store::battlenetCN, false}},
      {readyRow(Store::battlenetCN, AppModel::chinaSignInNote(ChinaSignInBrowser::chrome))});
  china.storeChoice = StoreChoiceState{.suggested = BattlenetRegion::china,
                                       .shown = {BattlenetRegion::china, BattlenetRegion::global},
                                       .setUp = {BattlenetRegion::global, BattlenetRegion::china},
                                       .chosen = true};
  scenes.push_back(planned("settings-games-china", {620, 670}, settingsRoot(SettingsPane::games),
                           china, DemoScene::Window::settings("Games")));
  // Steam's installer did not finish; only its row changes.
  ViewState attention = settingsState();
  const Issue steamIssue = DemoScenes::steamInstallIssue();
  attention.issues.push_back(steamIssue);
  for (StoreItem& row : attention.stores)
    if (row.store == Store::steam)
      row = StoreItem{.store = Store::steam,
                      .state = StoreItem::State::needsAttention(steamIssue.id),
                      .signInNote = std::nullopt,
                      .signInBlocked = false,
                      .setUpBlockedBy = std::nullopt};
  scenes.push_back(planned("settings-games-store-attention", {620, 670},
                           settingsRoot(SettingsPane::games), attention,
                           DemoScene::Window::settings("Games")));
  // The engine's own pipeline cache under each kind of limit.
  ViewState ownCache = settingsState();
  ownCache.engine.features = EngineFeatures(
      std::vector<std::string>{std::string(EngineFeature::metalFX),
                               std::string(EngineFeature::pipelineCache),
                               std::string(EngineFeature::rawClicks)});
  const std::tuple<const char*, ShaderCacheSize, std::int64_t> shaderScenes[] = {
      {"settings-shaders-own", ShaderCacheSize::automatic, 1'520'000'000},
      {"settings-shaders-over", ShaderCacheSize::gb2, 2'900'000'000},
      {"settings-shaders-no-limit", ShaderCacheSize::unlimited, 6'400'000'000}};
  for (const auto& [id, size, bytes] : shaderScenes)
    scenes.push_back(planned(id, {620, 420},
                             settingsRoot(SettingsPane::shaders, std::nullopt, std::nullopt,
                                          ShaderDemo{size, bytes}),
                             ownCache, DemoScene::Window::settings("Shaders")));
  return scenes;
}

}  // namespace ombrel
