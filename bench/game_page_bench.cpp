// Opening a game's page from the grid: the page is made, the snapshot applied to it and the
// first frame painted, for a game with 50 recorded runs and 60 screenshots. Measured on the
// main thread, offscreen; the goal is one frame, 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "model/view/view_state.h"
#include "ui/game/game_page_calls.h"
#include "ui/game/game_page_view.h"
#include "ui/game/screenshots_row.h"
#include "ui/kit/environment.h"

namespace ombrel {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "game_page_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own globals end before a static application's destructor would run.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

ViewState pageState(const GameItem& game) {
  const Date now(800'000'000);
  ViewState state;
  state.games = {game};
  state.selectedID = game.id;
  std::vector<LastRun> history;
  for (int run = 0; run < 50; ++run) {
    LastRun last;
    last.started = now.adding(-86'400.0 * (run + 1));
    last.ended = last.started.adding(3'600);
    last.engine = "ombrel-20261007.4";
    history.push_back(last);
  }
  std::vector<GamePageScreenshot> shots;
  for (int shot = 0; shot < 60; ++shot) {
    shots.push_back({"/tmp/shots/" + std::to_string(shot) + ".png", std::nullopt,
                     now.timePoint()});
  }
  state.gamePages[game.id] =
      GamePageFacts::make(game.id, std::nullopt, history.front(), history, std::move(shots));
  return state;
}

// A window-sized root, shown offscreen, its motion held still so every run paints the same.
void showStill(QWidget& root) {
  root.resize(1280, 820);
  Environment environment;
  environment.demoReduceMotion = true;
  Environment::provide(&root, environment);
  root.show();
}

void OpenGamePage(benchmark::State& run) {
  application();
  GameItem game;
  game.id = "g1";
  game.title = "Lantern Lane";
  game.store = Store::steam;
  game.origin = Origin::steam;
  game.inLibrary = true;
  game.support = ombrel::Support::supported;
  game.state = GameState::installed();
  game.primary = PrimaryAction::play();
  game.playtime = 7'200;
  game.tip = GameTip{"tip-1", "Turn off the intro videos in the launcher.", "-nointro",
                     "From the players"};
  const ViewState state = pageState(game);

  QWidget root;
  showStill(root);
  QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : run) {
    auto* page = new GamePageView(GamePageCalls{}, &root);
    page->setGeometry(40, 300, 1200, 500);
    page->apply(game, state, false);
    page->show();
    QPainter painter(&image);
    root.render(&painter);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
    run.PauseTiming();
    delete page;
    run.ResumeTiming();
  }
}
BENCHMARK(OpenGamePage)->Unit(benchmark::kMillisecond);

// Show All on a game with 60 screenshots: the grid is made and its first frame painted. The
// tiles' pictures come from files that don't exist, so this is the views' own cost.
void ShowAllScreenshots(benchmark::State& run) {
  application();
  std::vector<SteamScreenshot> shots;
  for (int shot = 0; shot < 60; ++shot) {
    SteamScreenshot listed;
    listed.url = "/tmp/shots/" + std::to_string(shot) + ".png";
    shots.push_back(std::move(listed));
  }
  QWidget root;
  showStill(root);
  std::size_t built = 0;
  for (auto _ : run) {
    auto* grid = new ScreenshotGrid(shots, 80, {}, &root);
    grid->adjustSize();
    grid->show();
    QImage image(grid->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    grid->render(&painter);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
    built = grid->builtTiles();
    run.PauseTiming();
    delete grid;
    run.ResumeTiming();
  }
  run.counters["tiles"] = static_cast<double>(built);
}
BENCHMARK(ShowAllScreenshots)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ombrel
