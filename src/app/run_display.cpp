#include "app/run_display.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace ombrel::RunDisplays {

std::optional<RunDisplay> current() {
  const QScreen* main = QGuiApplication::primaryScreen();
  if (!main) return std::nullopt;
  return of(*main, ScreenOutputs::mainOutput());
}

RunDisplay of(const QScreen& screen, const std::optional<ScreenOutput>& output) {
  const double scale = screen.devicePixelRatio();
  // The toolkit names no panel: the X output showing the screen does by its connector
  // ("eDP-1"), else the screen's own name where no XRandR answers.
  const bool builtIn =
      output ? output->builtIn : ScreenOutputs::builtInConnector(screen.name().toStdString());
  return RunDisplay{.builtIn = builtIn,
                    .width = std::llround(screen.geometry().width() * scale),
                    .height = std::llround(screen.geometry().height() * scale),
                    .refresh = std::llround(screen.refreshRate())};
}

}  // namespace ombrel::RunDisplays
