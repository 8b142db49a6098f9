// What the all-games grid benches share: the offscreen application, 1,000 games, and a
// 1280×820 grid over them painted into an offscreen image, moved down 40 points a frame.
#pragma once

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <functional>
#include <string>
#include <vector>

#include "ui/kit/tokens.h"
#include "ui/library/games_grid.h"

namespace ombrel::bench {

// Made once and never destroyed: Qt's own globals end before a static application's
// destructor would run.
inline QApplication& application(const char* name) {
  static int argc = 1;
  static std::string kept = name;
  static char* argv[] = {kept.data(), nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// Games "game-1" to "game-1000" in the library, each dressed by `dress` with its number.
inline std::vector<GameItem> thousandGames(const std::function<void(GameItem&, int)>& dress) {
  std::vector<GameItem> games;
  games.reserve(1000);
  for (int at = 1; at <= 1000; ++at) {
    GameItem item;
    item.id = "game-" + std::to_string(at);
    item.title = "Game number " + std::to_string(at);
    item.number = at;
    item.inLibrary = true;
    item.state = GameState::installed();
    if (dress) dress(item, at);
    games.push_back(std::move(item));
  }
  return games;
}

// The grid over the games in one section, shown, and the image its viewport paints into.
struct GridFrame {
  GamesGrid grid;
  QImage frame;

  explicit GridFrame(std::vector<GameItem> games) {
    grid.resize(1280, 820);
    grid.setSections({GridSection{"your-games", std::nullopt, std::nullopt, std::move(games),
                                  GridSection::Context::library}});
    grid.show();
    frame = QImage(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  }

  void paint() {
    frame.fill(qColor(Brand::canvasColor));
    grid.viewport()->render(&frame);
  }

  // One frame of the scroll: 40 points down, back to the top past the end, then painted.
  void scrollFrame() {
    QScrollBar* bar = grid.verticalScrollBar();
    const int next = bar->value() + 40;
    bar->setValue(next > bar->maximum() ? 0 : next);
    paint();
  }
};

}  // namespace ombrel::bench
