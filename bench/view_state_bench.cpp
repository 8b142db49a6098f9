// Building the view state of a 1,000- and a 5,000-game library (four in five Steam games in
// the Steam bottle, the rest added games, a tenth of them played) with 20 activities and a running game: one full build,
// and one unchanged rebuild compared with the snapshot before it, as every refresh does.
#include <benchmark/benchmark.h>

#include "base/main_queue.h"
#include "model/app_model.h"
#include "model/view/view_state.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

std::shared_ptr<AppModel> bigModel(int count) {
  ModelSetup setup;
  setup.main = std::make_shared<ManualMainQueue>();
  setup.startPolling = false;
  setup.engineFeatures = [] { return std::set<std::string>{}; };
  setup.profiles = [] { return std::vector<TuningProfile>{}; };
  setup.shownStores = [] { return std::vector<Store>{Store::steam, Store::battlenet}; };
  auto model = AppModel::makeDemo(setup, DemoRun::Scene{.id = "bench", .live = false, .state = {}});
  const Date now = Date::now();
  std::vector<Game> games;
  for (int i = 0; i < count; ++i) {
    const bool steam = i < count * 4 / 5;
    testing::GameOptions options;
    options.id = GameID{(steam ? "steam:" : "user:") + std::to_string(10'000 + i)};
    options.title = "Game " + std::to_string(i);
    if (steam) {
      options.bottle = BottleID::steam();
      options.launch = LaunchMethod::steam(10'000 + i);
      options.store = Store::steam;
      options.steamAppID = 10'000 + i;
      options.origin = Origin::steam;
    }
    options.number = i;
    options.sizeBytes = 1'000'000 + i;
    if (i % 10 == 0) options.lastPlayedAt = now.adding(-3600.0 * i);
    if (i % 7 == 0) options.state = InstallState::notInstalled();
    games.push_back(testing::gameWith(options));
  }
  model->library.set(GameLibrary(std::move(games)));
  model->playtime.modify([count](Playtime& playtime) {
    for (int i = 0; i < count; i += 10)
      playtime.seconds["steam:" + std::to_string(10'000 + i)] = 60 * i;
  });
  model->running.modify([](Processes::Snapshot& running) { running.games.insert("steam:10000"); });
  model->bottleReady.set({Store::steam});
  model->clientReady.set({Store::steam});
  model->tasks.modify([](TaskCenter& center) {
    for (int i = 0; i < 20; ++i) {
      ActivityItem item;
      item.id = "game:user:" + std::to_string(10'800 + i) + "#" + std::to_string(i);
      item.scope = ActivityItem::Scope::game("user:" + std::to_string(10'800 + i));
      item.title = "Installing Game " + std::to_string(800 + i);
      item.fraction = 0.5;
      center.activities.push_back(item);
    }
  });
  return model;
}

void BM_ViewStateBuild(benchmark::State& state) {
  auto model = bigModel(static_cast<int>(state.range(0)));
  const Date now = Date::now();
  for (auto _ : state) {
    // A full build: no row of a build before it to keep.
    state.PauseTiming();
    model->viewRows.clear();
    state.ResumeTiming();
    ViewState built = ViewState::build(*model, now);
    benchmark::DoNotOptimize(built);
  }
}
BENCHMARK(BM_ViewStateBuild)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ViewStateUnchangedRebuild(benchmark::State& state) {
  auto model = bigModel(static_cast<int>(state.range(0)));
  const Date now = Date::now();
  const ViewState before = ViewState::build(*model, now);
  for (auto _ : state) {
    const ViewState again = ViewState::build(*model, now);
    bool same = again == before;
    benchmark::DoNotOptimize(same);
  }
}
BENCHMARK(BM_ViewStateUnchangedRebuild)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ombrel
