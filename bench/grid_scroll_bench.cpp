// Scrolling the all-games grid over 1,000 games: a 1280×820 grid moved down 40 points per frame
// and its visible covers painted into an offscreen image, the time of one painted frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "grid_bench_rig.h"

namespace ombrel {
namespace {

// Times two costs over the same 1,000 dressed games: one scrolled and painted frame, and handing
// the grid its sections again after one game changed. Both benches make the application first,
// because Qt needs it before a widget exists. The scroll bench goes through the shared rig and
// sums the painted tiles for an average per frame, while the update bench has a bare grid that it
// neither shows nor paints.
PrimaryAction action(PrimaryAction::Kind kind) {
  PrimaryAction made;
  made.kind = kind;
  return made;
}

std::vector<GameItem> thousandGames() {
  return bench::thousandGames([](GameItem& item, int at) {
    item.primary = action(PrimaryAction::Kind::play);
    // The remainder mixes the games: number 6 is downloading at 0.006, 7 is playing, 8 can't run,
    // and 3 to 5 keep the rig's installed state.
    switch (at % 6) {
      case 0:
        item.state = GameState::downloading(at / 1000.0);
        break;
      case 1:
        item.state = GameState::playing(Date{1});
        break;
      case 2:
        item.support = GameItem::Compat{"Won’t run · anti-cheat", "", true};
        break;
      default:
        break;
    }
  });
}

void BM_GridScrollFrame(benchmark::State& state) {
  bench::application("grid_scroll_bench");
  bench::GridFrame rig(thousandGames());
  int painted = 0;
  for (auto _ : state) {
    rig.scrollFrame();
    painted += rig.grid.paintedTiles();
    benchmark::DoNotOptimize(rig.frame.constBits());
  }
  state.counters["covers/frame"] =
      benchmark::Counter(static_cast<double>(painted) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GridScrollFrame)->Unit(benchmark::kMillisecond);

void BM_GridUpdate(benchmark::State& state) {
  bench::application("grid_scroll_bench");
  GamesGrid grid;
  grid.resize(1280, 820);
  auto games = thousandGames();
  int flip = 0;
  for (auto _ : state) {
    // One playtime grows per pass, and game 1 follows game 1,000.
    games[static_cast<std::size_t>(flip % 1000)].playtime += 1;
    ++flip;
    grid.setSections({GridSection{"your-games", std::nullopt, std::nullopt, games,
                                  GridSection::Context::library}});
  }
}
BENCHMARK(BM_GridUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ombrel
