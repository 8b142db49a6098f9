// Scrolling the all-games grid over 1,000 games: a 1280×820 grid moved down 40 points per frame
// and its visible covers painted into an offscreen image, the time of one painted frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <string>
#include <vector>

#include "ui/kit/tokens.h"
#include "ui/library/games_grid.h"

namespace ombrel {
namespace {

PrimaryAction action(PrimaryAction::Kind kind) {
  PrimaryAction made;
  made.kind = kind;
  return made;
}

QApplication& application() {
  static int argc = 1;
  static char name[] = "grid_scroll_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own globals end before a static application's destructor would run.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

std::vector<GameItem> thousandGames() {
  std::vector<GameItem> games;
  for (int at = 1; at <= 1000; ++at) {
    GameItem item;
    item.id = "game-" + std::to_string(at);
    item.title = "Game number " + std::to_string(at);
    item.number = at;
    item.inLibrary = true;
    item.primary = action(PrimaryAction::Kind::play);
    switch (at % 6) {
      case 0:
        item.state = GameState::downloading(at / 1000.0);
        break;
      case 1:
        item.state = GameState::playing(Date{1});
        break;
      case 2:
        item.support = GameItem::Compat{"Won’t run · anti-cheat", "", true};
        item.state = GameState::installed();
        break;
      default:
        item.state = GameState::installed();
        break;
    }
    games.push_back(std::move(item));
  }
  return games;
}

void BM_GridScrollFrame(benchmark::State& state) {
  application();
  GamesGrid grid;
  grid.resize(1280, 820);
  grid.setSections({GridSection{"your-games", std::nullopt, std::nullopt, thousandGames(),
                                GridSection::Context::library}});
  grid.show();
  QImage frame(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  QScrollBar* bar = grid.verticalScrollBar();
  int painted = 0;
  for (auto _ : state) {
    const int next = bar->value() + 40;
    bar->setValue(next > bar->maximum() ? 0 : next);
    frame.fill(qColor(Brand::canvasColor));
    grid.viewport()->render(&frame);
    painted += grid.paintedTiles();
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.counters["covers/frame"] =
      benchmark::Counter(static_cast<double>(painted) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GridScrollFrame)->Unit(benchmark::kMillisecond);

void BM_GridUpdate(benchmark::State& state) {
  application();
  GamesGrid grid;
  grid.resize(1280, 820);
  auto games = thousandGames();
  int flip = 0;
  for (auto _ : state) {
    games[static_cast<std::size_t>(flip % 1000)].playtime += 1;
    ++flip;
    grid.setSections({GridSection{"your-games", std::nullopt, std::nullopt, games,
                                  GridSection::Context::library}});
  }
}
BENCHMARK(BM_GridUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ombrel
