/*
 * Builds the scenes of the settings window: each pane, the sheets of licences and servers, and
 * particular states of games, shaders and engines. Every scene pairs a ViewState with a root
 * closure that makes the widget once a parent is known. settingsRoot does most of the work: it
 * finds the parent's model, puts the scene's debug plan and shader limit into it, and only then
 * builds the window with facts given by the scene. scrolledTo wraps such a root to bring one row
 * into view, and enginePaneRoot shows the Engine pane without the window around it.
 */
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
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
#include "ui/settings/connections_sheet.h"
#include "ui/kit/environment.h"
#include "ui/kit/tokens.h"
#include "ui/settings/engine_pane.h"
#include "ui/settings/settings_window.h"

namespace ombrel {

namespace {

// Gives null for a parent that is not a DemoRoot. The roots that need a model then return no
// widget.
std::shared_ptr<AppModel> modelOf(QWidget* parent) {
  const auto* root = dynamic_cast<DemoRoot*>(parent);
  return root ? root->model() : nullptr;
}

// The state's engine version, the bundled engine and the first engine offered all use this string.
// They have to stay equal for the panes to tell the same story.
constexpr const char* demoEngine = "ombrel-20261007.4";

// The base for every state below: the fixtures with a current and a previous engine version,
// running the current one.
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
  // The map replaces the base state's switches as a whole and is not merged with them, so a store
  // left out has no entry.
  state.proxyAutoDetect = std::move(proxy);
  return state;
}

// A store that is set up, with nothing blocking its sign-in or its setup. The optional note is the
// only part that varies.
StoreItem readyRow(Store store, std::optional<std::string> note = std::nullopt) {
  return StoreItem{.store = store,
                   .state = StoreItem::State::ready(),
                   .signInNote = std::move(note),
                   .signInBlocked = false,
                   .setUpBlockedBy = std::nullopt};
}

// Summaries with translated bytes and no pipeline cache of the engine's own. ownShaders gives the
// opposite case, with the translated figures at zero.
std::map<Store, ShaderCache::Summary> demoShaders() {
  return {
      {Store::battlenet,
       {.translatedBytes = 673'000'000, .learnedPipelines = 1'840, .pipelineCache = {}}},
      {Store::steam, {.translatedBytes = 212'000'000, .learnedPipelines = 0, .pipelineCache = {}}}};
}

// The shader scenes' own pipeline caches: Battle.net's with the given bytes, used two hours
// ago, and Steam's, used three days ago.
std::map<Store, ShaderCache::Summary> ownShaders(std::int64_t battlenetBytes, Date now) {
  // The order is learned, ready, bytes and last use; the first three share a type, so swapped
  // arguments would still compile. Battle.net has 18,789 of 20,029 ready, which leaves 1,240 still
  // to do, while all 812 of Steam's are ready.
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

// The engines the Engine pane offers: the app's own and two test versions.
std::vector<std::string> settingsFeatures() {
  return {std::string(EngineFeature::metalFX), std::string(EngineFeature::pipelineCache),
          std::string(EngineFeature::rawClicks)};
}

EngineRelease settingsEngine(std::string id, std::string title, std::string version, char digit,
                             std::vector<std::string> features) {
  EngineRelease release;
  release.id = std::move(id);
  release.title = std::move(title);
  // The version is copied here and not moved, because the archive name on the next line is built
  // from it as well.
  release.runtimeVersion = version;
  release.runtimeArchive = "runtime-" + version + ".tar.gz";
  // A SHA-256 in hexadecimal has 64 characters. A different digit for each engine keeps the three
  // values apart.
  release.runtimeSHA256 = std::string(64, digit);
  release.features = std::move(features);
  return release;
}

// The app's own engine must stay first: choiceEngines and the scene with a single engine both take
// front(). The first experimental engine has the same features plus frame generation, while the
// second has a shorter list with the experimental D3D12 feature.
std::vector<EngineRelease> settingsEngines() {
  std::vector<std::string> withFrames = settingsFeatures();
  withFrames.emplace_back(EngineFeature::frameGenerationExperimental);
  return {settingsEngine("ombrel", std::string(Brand::name) + " (" + demoEngine + ")", demoEngine,
                         '0', settingsFeatures()),
          settingsEngine("experimental-1", "Experimental (ombrel-20261028.104)",
                         "ombrel-20261028.104", '1', std::move(withFrames)),
          settingsEngine("experimental-2", "Experimental (ombrel-20261020.1)",
                         "ombrel-20261020.1", '2',
                         {std::string(EngineFeature::metalFX),
                          std::string(EngineFeature::dxmtD3D12Experimental)})};
}

// Fresh preferences for each render, so nothing of the player's reaches a scene: one tip
// dismissed, and frame-rate sharing as the scene asks.
std::shared_ptr<UIPreferences> settingsPreferences(bool shareFrameRates) {
  auto preferences = std::make_shared<UIPreferences>();
  preferences->dismissTip("overwatch-929pj");
  preferences->setFlag(UIPreferences::Flag::shareFrameRates, shareFrameRates);
  return preferences;
}

// The limit and the size of the Battle.net cache travel together, since a shader scene is about
// how one compares with the other. Without this value settingsRoot leaves the model's limit alone
// and uses demoShaders.
struct ShaderDemo {
  ShaderCacheSize size;
  std::int64_t battlenetBytes;
};

// The settings window over the scene's model, its own preferences and router, and the demo
// facts in place of the caches and the machine.
DemoRootKind settingsRoot(SettingsPane pane, std::optional<SettingsRow> marked = std::nullopt,
                          std::optional<DebugLoggingPlan> plan = std::nullopt,
                          std::optional<ShaderDemo> shaderDemo = std::nullopt,
                          std::vector<EngineRelease> engines = settingsEngines(),
                          bool shareFrameRates = false) {
  // Everything is captured by value, because the closure runs after settingsRoot has returned.
  return DemoRootKind::content([pane, marked, plan, shaderDemo, engines,
                                shareFrameRates](QWidget* parent) -> QWidget* {
    std::shared_ptr<AppModel> model = modelOf(parent);
    if (!model) return nullptr;
    // The plan and the shader limit go into the model before the window is made, so the panes find
    // them when they are first built. Without a plan the model keeps what it has.
    if (plan) model->debugPlan.set(plan);
    if (shaderDemo) {
      // Copies the settings, changes the one field and stores them again, which keeps the model's
      // other preferences as they were.
      Preferences chosen = model->settings();
      chosen.shaderCacheSize = shaderDemo->size;
      model->setSettings(std::move(chosen));
    }
    auto router = std::make_shared<LiveSettingsRouter>();
    // The router is made anew for each window, so a pane or a marked row chosen for one scene does
    // not carry over to the next.
    router->setPane(pane);
    if (marked) router->show(*marked);
    SettingsWindow::Inputs inputs;
    inputs.model = model;
    inputs.preferences = settingsPreferences(shareFrameRates);
    inputs.router = router;
    // The dates follow the clock the pane reads.
    const auto shaders = shaderDemo ? ownShaders(shaderDemo->battlenetBytes,
                                                 Environment::of(parent).now())
                                    : demoShaders();
    // The closure holds its own copy of the map. A store without an entry, such as Epic, gets an
    // empty summary instead of an exception.
    inputs.shaderSummary = [shaders](Store store) {
      const auto found = shaders.find(store);
      return found == shaders.end() ? ShaderCache::Summary{} : found->second;
    };
    // Runs the work at once on the calling thread, so its result is there when the call returns
    // and a picture need not wait for another thread.
    inputs.background = [](std::function<void()> work) { work(); };
    // The value is widened before the shift: 18 × 2^30 is 19,327,352,832, which does not fit in 32
    // bits.
    inputs.memory = std::uint64_t(18) << 30;
    inputs.versionLine = "1.0.0 (12)";
    // Returns no widget, so this window is given no saves section. Those scenes are built
    // separately.
    inputs.savesSection = [](QWidget*) -> QWidget* { return nullptr; };
    inputs.bundledEngine = demoEngine;
    inputs.engines = engines;
    auto* window = new SettingsWindow(std::move(inputs), parent);
    return window;
  });
}

// The window's pane scrolled so that the row sits in the middle of its view, held there while
// the pane builds and lays its form out again, until the player scrolls.
DemoRootKind scrolledTo(DemoRootKind root, SettingsRow row) {
  // Takes the builder out of the given root to wrap it. The root has to be of the content kind, or
  // std::get throws.
  const auto make = std::get<DemoRootKind::Content>(root.value).make;
  return DemoRootKind::content([make, row](QWidget* parent) -> QWidget* {
    // A builder that returned null, for want of a model, ends here as well, since the cast of a
    // null pointer is null.
    auto* window = dynamic_cast<SettingsWindow*>(make(parent));
    if (!window) return nullptr;
    // True until the player scrolls. It is shared because the closures that read and clear it live
    // on after this function returns.
    auto held = std::make_shared<bool>(true);
    auto centre = [window, row, held] {
      // The row is looked up again each time, as the pane may have been rebuilt since. The loop
      // then climbs to the nearest scroll area around it. With no row yet, the loop does not run
      // and the function leaves without scrolling.
      SettingsFormRow* target = window->row(row);
      QScrollArea* scroll = nullptr;
      for (QWidget* up = target; up && !scroll; up = up->parentWidget())
        scroll = qobject_cast<QScrollArea*>(up);
      if (!*held || !scroll || !scroll->widget()) return;
      // The middle of the row, measured in the scrolled content and not in the visible part, so
      // the result does not depend on the present scroll position.
      const QPoint at = target->mapTo(scroll->widget(), QPoint(0, target->height() / 2));
      // Puts the row's middle at half the view's height: a middle at 900 in a view 700 high gives
      // 550. Near either end the scroll bar holds the value within its range, so the row sits off
      // centre there.
      scroll->verticalScrollBar()->setValue(at.y() - scroll->viewport()->height() / 2);
    };
    for (QScrollArea* scroll : window->findChildren<QScrollArea*>()) {
      QScrollBar* bar = scroll->verticalScrollBar();
      // The range changes whenever the content or the view changes height, which is when a row
      // centred earlier would have moved.
      QObject::connect(bar, &QScrollBar::rangeChanged, window, [centre](int, int) { centre(); });
      // This signal comes from the player's own use of the bar and not from setValue, so the
      // centring above does not switch itself off.
      QObject::connect(bar, &QAbstractSlider::actionTriggered, window,
                       [held](int) { *held = false; });
    }
    // Centres for the first time once control is back in the event loop. With the window as
    // context, the call is dropped if the window is gone by then.
    QTimer::singleShot(0, window, centre);
    return window;
  });
}

// The list of servers, at its top or scrolled to its end.
DemoRootKind connectionsRoot(bool startAtEnd) {
  return DemoRootKind::content(
      [startAtEnd](QWidget* parent) -> QWidget* { return new ConnectionsSheet(startAtEnd, parent); });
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

// The engine choice: the app's own engine with every feature the pane names, then the first
// `count` − 1 older engines.
std::vector<EngineRelease> choiceEngines(int count) {
  static constexpr const char* older[] = {"ombrel-20261007.2", "ombrel-20260929.5",
                                          "ombrel-20260921.3", "ombrel-20260914.1",
                                          "ombrel-20260905.2", "ombrel-20260828.1",
                                          "ombrel-20260819.4"};
  EngineRelease own = settingsEngines().front();
  // Replaces the feature list with the pane's full one. The id, title and version stay those of
  // the app's own engine.
  own.features.assign(EnginePane::demoFeatures().begin(), EnginePane::demoFeatures().end());
  std::vector<EngineRelease> releases{own};
  // The own engine counts as one, so a count of 3 adds two older ones. The second bound stops at
  // the end of the list: eight engines is the most this returns, whatever the count.
  for (int i = 0; i + 1 < count && i < int(std::size(older)); ++i) {
    EngineRelease release;
    // Id, title and version are the same string for an older engine. No features are set, which
    // sets these entries apart from the app's own.
    release.id = release.title = release.runtimeVersion = older[i];
    releases.push_back(std::move(release));
  }
  return releases;
}

// The Engine pane alone, in a frame 620 wide and 360 high, scrolled to its bottom.
DemoRootKind enginePaneRoot(std::vector<EngineRelease> engines) {
  return DemoRootKind::content([engines](QWidget* parent) -> QWidget* {
    std::shared_ptr<AppModel> model = modelOf(parent);
    if (!model) return nullptr;
    auto* frame = new QWidget(parent);
    // The pane is shown here without the settings window, so the frame brings the colours itself.
    // Child widgets inherit the palette, and filling the background makes the canvas colour show
    // behind them.
    QPalette colours = frame->palette();
    colours.setColor(QPalette::Window, qColor(Brand::canvasColor));
    colours.setColor(QPalette::Base, qColor(Brand::canvasColor));
    colours.setColor(QPalette::WindowText, qColor(Brand::creamColor));
    colours.setColor(QPalette::Text, qColor(Brand::creamColor));
    colours.setColor(QPalette::ButtonText, qColor(Brand::creamColor));
    colours.setColor(QPalette::Button, qColor(Brand::raisedColor));
    frame->setPalette(colours);
    frame->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body take the view's width and grow in height with the pane. That growth changes
    // the scroll range, which the connection below waits for.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget takes ownership of it further down.
    auto* body = new QWidget;
    auto* form = new QVBoxLayout(body);
    form->setContentsMargins(24, 18, 24, 18);
    form->addWidget(new EnginePane({.model = model,
                                    .preferences = std::make_shared<UIPreferences>(),
                                    .bundledVersion = demoEngine,
                                    .releases = engines,
                                    .follow = true},
                                   body));
    scroll->setWidget(body);
    layout->addWidget(scroll);
    // At its bottom whatever height the pane takes once laid out.
    QScrollBar* bar = scroll->verticalScrollBar();
    // Each change of range moves the bar to its new end, so the pane may settle in several steps.
    // Unlike scrolledTo, this does not let go after the player scrolls: the next change of range
    // goes to the bottom again.
    QObject::connect(bar, &QScrollBar::rangeChanged, bar,
                     [bar](int, int maximum) { bar->setValue(maximum); });
    return frame;
  });
}

// The running engine reports the same features that choiceEngines gives to the app's own release,
// so the state and the list agree.
ViewState choiceState() {
  ViewState state = settingsState();
  std::vector<std::string> names(EnginePane::demoFeatures().begin(),
                                 EnginePane::demoFeatures().end());
  state.engine.features = EngineFeatures(names);
  return state;
}

// A count of 3 gives the id "settings-engines-3" for the whole window at 620 by 560, and
// "settings-engines-3-small" for the pane alone at 620 by 360. Both take the same engines and the
// same state.
DemoScene enginesScene(int count, bool small) {
  const std::vector<EngineRelease> engines = choiceEngines(count);
  std::string id = "settings-engines-" + std::to_string(count);
  if (small)
    return DemoScenes::planned(id + "-small", {620, 360}, enginePaneRoot(engines),
                               choiceState(), DemoScene::Window::settings("Engine"));
  return DemoScenes::planned(
      id, {620, 560},
      settingsRoot(SettingsPane::engine, std::nullopt, std::nullopt, std::nullopt, engines),
      choiceState(), DemoScene::Window::settings("Engine"));
}

}  // namespace

// The settings window pane by pane, its notices, and a few particular states.
std::vector<DemoScene> DemoScenes::settings() {
  // The width is 620 for all panes, and the second value is the height given to each one.
  const std::pair<SettingsPane, double> panes[] = {
      {SettingsPane::general, 1150}, {SettingsPane::games, 670},  {SettingsPane::graphics, 380},
      {SettingsPane::shaders, 420},  {SettingsPane::engine, 560}, {SettingsPane::support, 760},
      {SettingsPane::about, 640}};
  std::vector<DemoScene> scenes;
  for (const auto& [pane, height] : panes) {
    // The id is made from the pane's raw value, so renaming that value renames the scene.
    scenes.push_back(planned("settings-" + std::string(rawValue(pane)), {620, height},
                             settingsRoot(pane), settingsState(),
                             DemoScene::Window::settings(SettingsWindow::title(pane))));
  }
  scenes.push_back(planned("settings-licenses", {760, 580}, licensesRoot(), settingsState()));
  scenes.push_back(
      planned("settings-connections", {540, 600}, connectionsRoot(false), settingsState()));
  scenes.push_back(
      planned("settings-connections-end", {540, 600}, connectionsRoot(true), settingsState()));
  // The state's features are those of the first engine in settingsEngines, which is the only
  // engine this scene offers.
  ViewState oneEngine = settingsState();
  oneEngine.engine.features = EngineFeatures(settingsFeatures());
  scenes.push_back(planned("settings-engine-one", {620, 560},
                           settingsRoot(SettingsPane::engine, std::nullopt, std::nullopt,
                                        std::nullopt, {settingsEngines().front()}),
                           oneEngine, DemoScene::Window::settings("Engine")));
  // Debug logging started three hours before the demo clock, with two sessions left. The wrapper
  // centres that row, as it may lie outside the visible part of the pane.
  scenes.push_back(
      planned("settings-support-logging", {620, 760},
              scrolledTo(settingsRoot(SettingsPane::support, std::nullopt,
                                      DebugLoggingPlan{
                                          .preset = DebugPreset::graphics,
                                          .sessionsLeft = 2,
                                          .startedAt = DemoFixtures::now().adding(-3 * 3600)}),
                         SettingsRow::debugLogging),
              settingsState(), DemoScene::Window::settings("Support")));
  // Only Steam's switch is on, so the pane shows both positions side by side.
  scenes.push_back(planned("settings-games-proxy", {620, 670}, settingsRoot(SettingsPane::games),
                           gamesState({{Store::battlenet, false}, {Store::steam, true}}),
                           DemoScene::Window::settings("Games")));
  scenes.push_back(planned("settings-general-check", {620, 1150},
                           settingsRoot(SettingsPane::general, SettingsRow::readyCheck),
                           settingsState(), DemoScene::Window::settings("General")));
  // The arguments are positional, so the defaults in between are written out to reach the last
  // one, which turns on frame-rate sharing.
  scenes.push_back(planned("settings-general-frame-rates", {620, 1150},
                           settingsRoot(SettingsPane::general, std::nullopt, std::nullopt,
                                        std::nullopt, settingsEngines(), true),
                           settingsState(), DemoScene::Window::settings("General")));
  // Epic needs both an entry in the switches and a row of its own, because the base state's rows
  // do not include it.
  scenes.push_back(planned(
      "settings-games-epic", {620, 670}, settingsRoot(SettingsPane::games),
      gamesState({{Store::battlenet, false}, {Store::steam, false}, {Store::epic, false}},
                 {readyRow(Store::epic)}),
      DemoScene::Window::settings("Games")));
  // The Chinese Battle.net row is ready and carries the sign-in note for Chrome. The note informs
  // without blocking, as readyRow leaves signInBlocked false.
  ViewState china = gamesState(
      {{Store::battlenet, false}, {Store::steam, false}, {Store::battlenetCN, false}},
      {readyRow(Store::battlenetCN, AppModel::chinaSignInNote(ChinaSignInBrowser::chrome))});
  // Both regions are set up and a choice has already been made, with China suggested and listed
  // first.
  china.storeChoice = StoreChoiceState{.suggested = BattlenetRegion::china,
                                       .shown = {BattlenetRegion::china, BattlenetRegion::global},
                                       .setUp = {BattlenetRegion::global, BattlenetRegion::china},
                                       .chosen = true};
  scenes.push_back(planned("settings-games-china", {620, 670}, settingsRoot(SettingsPane::games),
                           china, DemoScene::Window::settings("Games")));
  // Steam's installer did not finish; only its row changes.
  ViewState attention = settingsState();
  const Issue steamIssue = DemoScenes::steamInstallIssue();
  // The issue goes into the state's list and the row below refers to it by id, so the two must
  // come from the same object. It is copied here, which leaves the id usable afterwards.
  attention.issues.push_back(steamIssue);
  // Goes by reference, so the Steam row is replaced where it stands and the order of the stores is
  // kept.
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
  // The pipeline cache feature goes with the summaries from ownShaders, so the state says the
  // engine has the cache whose figures are shown.
  ownCache.engine.features = EngineFeatures(
      std::vector<std::string>{std::string(EngineFeature::metalFX),
                               std::string(EngineFeature::pipelineCache),
                               std::string(EngineFeature::rawClicks)});
  // The bytes are those of Battle.net alone, and ownShaders adds 238 MB for Steam. In the second
  // scene Battle.net's 2.9 GB is past a limit of 2 GB by itself.
  const std::tuple<const char*, ShaderCacheSize, std::int64_t> shaderScenes[] = {
      {"settings-shaders-own", ShaderCacheSize::automatic, 1'520'000'000},
      {"settings-shaders-over", ShaderCacheSize::gb2, 2'900'000'000},
      {"settings-shaders-no-limit", ShaderCacheSize::unlimited, 6'400'000'000}};
  for (const auto& [id, size, bytes] : shaderScenes)
    scenes.push_back(planned(id, {620, 420},
                             settingsRoot(SettingsPane::shaders, std::nullopt, std::nullopt,
                                          ShaderDemo{size, bytes}),
                             ownCache, DemoScene::Window::settings("Shaders")));
  // Eight counts in two sizes give sixteen scenes. A count of 1 shows the app's own engine alone,
  // and 8 uses up the whole list of older ones, so a higher end would only repeat that picture.
  for (int count = 1; count <= 8; ++count)
    for (bool small : {false, true}) scenes.push_back(enginesScene(count, small));
  return scenes;
}

}  // namespace ombrel
