// Applying a new view state to the home's shelf over a library of 1,000 games in which one
// game's state changed, with the repaint that follows, drawn offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "model/view/view_state.h"
#include "ui/kit/environment.h"
#include "ui/library/library_context.h"
#include "ui/library/shelf.h"

namespace ombrel {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "library_apply_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own globals end before a static application's destructor would run.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

ViewState library(int count) {
  ViewState state;
  for (int index = 0; index < count; ++index) {
    GameItem game;
    game.id = "game-" + std::to_string(index);
    game.title = "Game number " + std::to_string(index);
    game.number = index + 1;
    game.origin = Origin::steam;
    game.store = Store::steam;
    game.inLibrary = true;
    game.state = GameState::installed();
    game.lastPlayed = Date{1000.0 * index};
    state.games.push_back(std::move(game));
  }
  return state;
}

void BM_ShelfApplyOneChangedGame(benchmark::State& run) {
  application();
  const auto resting = std::make_shared<const ViewState>(library(1000));
  ViewState busy = *resting;
  // The most recently played game, shown first on the shelf, starts downloading.
  busy.games.edit().back().state = GameState::downloading(0.3);
  const auto changed = std::make_shared<const ViewState>(std::move(busy));

  LibraryContext context;
  QWidget host;
  Environment environment;
  environment.demoReduceMotion = true;
  Environment::provide(&host, environment);
  host.resize(1280, 420);
  Shelf shelf(context, &host);
  shelf.setGeometry(0, 0, 1280, 420);
  shelf.apply(resting);
  host.show();
  QApplication::processEvents();

  bool flip = false;
  for (auto _ : run) {
    shelf.apply(flip ? resting : changed);
    QApplication::processEvents();
    flip = !flip;
  }
}
BENCHMARK(BM_ShelfApplyOneChangedGame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ombrel
