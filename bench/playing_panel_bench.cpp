// The playing panel's update while a game plays: each second the model publishes a snapshot,
// the page applies it to the panel and the panel is drawn again. Measured on the main thread,
// offscreen: the apply of a fresh snapshot (its play time moved on a second) and the paint of
// the whole panel into an image.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "model/view/view_state.h"
#include "ui/game/game_page_calls.h"
#include "ui/game/playing_panel.h"
#include "ui/kit/environment.h"

namespace ombrel {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "playing_panel_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own globals end before a static application's destructor would run.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

void PlayingPanelSecond(benchmark::State& run) {
  application();
  const Date start(800'000'000);
  GameItem game;
  game.id = "g1";
  game.title = "Lantern Lane";
  game.store = Store::steam;
  game.inLibrary = true;
  game.state = GameState::playing(start);
  ViewState state;
  state.games = {game};
  state.sessionEngineNotes["g1"] = "Runs on the previous engine this time.";
  state.batteryTip = BatteryTip{"g1", false};

  QWidget root;
  root.resize(560, 320);
  Environment environment;
  environment.demoNow = start.adding(600);
  Environment::provide(&root, environment);
  auto* panel = new PlayingPanel(GamePageCalls{}, &root);
  panel->setGeometry(20, 20, 520, 280);
  root.show();
  QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
  int second = 0;
  for (auto _ : run) {
    // Each second's snapshot carries the game's row anew.
    game.playtime = ++second;
    state.games = {game};
    panel->apply(game, state, start);
    QPainter painter(&image);
    root.render(&painter);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(PlayingPanelSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ombrel
