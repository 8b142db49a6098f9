// Couch mode over 1,000 games at 1920×1080: moving the focus one cover and painting the
// frame that shows it, and entering couch mode up to its first painted frame.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "grid_bench_rig.h"
#include "model/ports/ui_preferences.h"
#include "ui/couch/couch_view.h"
#include "ui/library/library_ui_state.h"

namespace ombrel {
namespace {

class BenchModel final : public CouchModel {
 public:
  ViewState* state = nullptr;
  bool demo() const override { return true; }
  void select(const std::string& id) override { state->selectedID = id; }
  void perform(const PrimaryAction&, const std::string&) override {}
  void resolveIssue(const std::string&) override {}
  void answerRun(const std::string&, RunVerdict) override {}
  void dismissRun(const std::string&) override {}
  void stopWork(const std::string&) override {}
  void quit() override {}
  bool anythingRunning() const override { return false; }
  bool canReport(const std::string&) const override { return false; }
  std::optional<std::string> quitReason(const ViewState&) const override { return std::nullopt; }
  bool canStop(const GameItem&, const ViewState&) const override { return false; }
  void setGameSetting(GameSettingKey, const GameSettingValue&, const std::string&) override {}
};

class NoPreview final : public PreviewTimer {
 public:
  void start(std::chrono::milliseconds, std::function<void()>) override {}
  void cancel() override {}
};

struct Rig {
  ViewState state;
  std::shared_ptr<BenchModel> model = std::make_shared<BenchModel>();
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
    model->state = &state;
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
