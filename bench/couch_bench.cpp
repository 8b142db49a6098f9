// Couch mode over 1,000 games at 1920×1080, with the settings rows the app gives: moving the
// focus one cover and painting the frame that shows it, and entering couch mode up to its
// first painted frame.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "grid_bench_rig.h"
#include "model/ports/ui_preferences.h"
#include "ui/couch/couch_view.h"
#include "ui/couch/still_couch_model.h"
#include "ui/library/library_ui_state.h"
#include "ui/settings/couch_settings_rules.h"

namespace ombrel {
namespace {

// The settings rows as the app gives them: worked out anew from a game's settings snapshot
// by the sheet's own rules at every call, as each paint asks for the focused game's.
std::shared_ptr<const CouchSettingsSource> liveSettings(const ViewState* state) {
  using K = GameSettingKey;
  using V = GameSettingValue;
  SnapshotCouchSettings::Inputs inputs;
  inputs.snapshot = [](const std::string& gameID) {
    GameSettingsSnapshot snapshot{.gameID = GameID{gameID}};
    snapshot.values = {{K::gameMode, V::boolean(true)},         {K::frameRateLimit, V::integer(60)},
                       {K::capOnBattery, V::boolean(true)},     {K::lowLatency, V::boolean(false)},
                       {K::performanceHUD, V::boolean(false)},  {K::recordPerformance, V::boolean(false)},
                       {K::upscaling, V::text("off")},          {K::fullscreenCanvas, V::boolean(true)}};
    snapshot.defaults = snapshot.values;
    snapshot.values[K::frameRateLimit] = V::integer(0);
    return snapshot;
  };
  inputs.context = [] { return GameSettingsContext::withoutScreen(); };
  inputs.game = [state](const std::string& gameID) -> std::optional<GameItem> {
    const GameItem* game = state->game(gameID);
    return game ? std::optional(*game) : std::nullopt;
  };
  return std::make_shared<SnapshotCouchSettings>(std::move(inputs));
}

class NoPreview final : public PreviewTimer {
 public:
  void start(std::chrono::milliseconds, std::function<void()>) override {}
  void cancel() override {}
};

struct Rig {
  ViewState state;
  std::shared_ptr<StillCouchModel> model = std::make_shared<StillCouchModel>(&state);
  std::shared_ptr<const CouchSettingsSource> settings = liveSettings(&state);
  LibraryUIState ui{LibraryUIState::Inputs{.route = LibraryUIState::Route::home,
                                           .preferences = std::make_shared<UIPreferencesStandIn>(),
                                           .paletteOpen = false,
                                           .allGames = nullptr,
                                           .userPreferences = nullptr,
                                           .demo = nullptr,
                                           .previewTimer = std::make_unique<NoPreview>()}};
  std::shared_ptr<GamepadMonitor> monitor = std::make_shared<GamepadMonitor>(nullptr, nullptr);
  QImage frame{1920, 1080, QImage::Format_ARGB32_Premultiplied};

  Rig() {
    state.games = bench::thousandGames([](GameItem& item, int at) {
      item.primary = PrimaryAction::play();
      item.playtime = 5000 - at;
    });
    state.selectedID = "game-1";
    ui.enterCouchMode();
  }

  CouchView* make() {
    CouchView::Inputs inputs;
    inputs.ui = &ui;
    inputs.model = model;
    inputs.state = [this]() -> const ViewState& { return state; };
    inputs.pad = std::optional<GamepadInfo>{};
    inputs.pads = std::vector<ControllerInfo>{};
    inputs.displays = std::vector<TVDisplay>{};
    inputs.fullScreen = false;
    inputs.monitor = monitor;
    inputs.settings = settings;
    auto* view = new CouchView(std::move(inputs));
    view->resize(1920, 1080);
    return view;
  }

  void paint(CouchView& view) {
    QPainter painter(&frame);
    view.paintTo(painter);
  }
};

void BM_CouchFocusMove(benchmark::State& state) {
  bench::application("couch_bench");
  Rig rig;
  std::unique_ptr<CouchView> view(rig.make());
  view->controller().widthChanged(1920);
  int step = 0;
  for (auto _ : state) {
    // Right along a row, then down to the next, so the grid scrolls now and then.
    view->controller().handle(CouchInput::move(++step % 7 == 0 ? CouchDirection::down
                                                                : CouchDirection::right));
    rig.paint(*view);
    benchmark::DoNotOptimize(rig.frame.constBits());
  }
}
BENCHMARK(BM_CouchFocusMove)->Unit(benchmark::kMillisecond);

void BM_CouchEnterToFirstFrame(benchmark::State& state) {
  bench::application("couch_bench");
  Rig rig;
  for (auto _ : state) {
    std::unique_ptr<CouchView> view(rig.make());
    view->controller().widthChanged(1920);
    view->controller().appeared();
    rig.paint(*view);
    benchmark::DoNotOptimize(rig.frame.constBits());
  }
}
BENCHMARK(BM_CouchEnterToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ombrel
