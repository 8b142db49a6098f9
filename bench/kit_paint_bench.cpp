// Painting a window's worth of kit controls: 50 page cards in a 1280×820 window, each with a
// title, a line of text, a progress line, a spinner or the app mark, a tag and two buttons, drawn
// whole into an offscreen image once per frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <string>

#include "ui/kit/app_mark.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/page_card.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

constexpr int windowWidth = 1280;
constexpr int windowHeight = 820;
constexpr int columns = 5;
constexpr int rows = 10;

QApplication& application() {
  static int argc = 1;
  static char name[] = "kit_paint_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own globals end before a static application's destructor would run.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

class Ground : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::canvasColor));
  }
};

PageCard* card(int index, QWidget* parent) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(new TextBlock("Installed in the Steam bottle, 42 GB.", cardDetail()));
  column->addWidget(
      new ProgressLine(index % 3 == 0 ? std::nullopt : std::optional<double>((index % 10) / 10.0)));

  QWidget* icon =
      index % 2 == 0 ? static_cast<QWidget*>(Spinner::small()) : static_cast<QWidget*>(new DodMark);
  icon->setFixedSize(18, 18);

  auto* tag = new BarTagButton("Supported");
  tag->setSymbol("info.circle", IconSize::small.size());
  std::vector<QWidget*> actions{new PrimaryButton("Play", {.compact = true}),
                                new QuietButton("Details", {.height = 28}), tag};

  auto* made = new PageCard({.title = "Game number " + std::to_string(index + 1),
                             .close = PageCardClose("Hide This", std::nullopt, [] {})},
                            content, icon, std::move(actions), parent);
  if (index % 4 == 1) made->surface(PageCardSurface::glass);
  return made;
}

// The window, shown offscreen and laid out, with every card at its place in the grid.
std::unique_ptr<QWidget> window() {
  auto ground = std::make_unique<Ground>();
  Environment::provide(ground.get(), Environment{});
  const int width = windowWidth / columns;
  const int height = windowHeight / rows;
  for (int index = 0; index < columns * rows; ++index) {
    PageCard* made = card(index, ground.get());
    made->setGeometry((index % columns) * width + 4, (index / columns) * height + 4, width - 8,
                      height - 8);
  }
  ground->resize(windowWidth, windowHeight);
  ground->show();
  QApplication::processEvents();
  return ground;
}

void BM_PaintFiftyCards(benchmark::State& state) {
  application();
  std::unique_ptr<QWidget> shown = window();
  QImage frame(windowWidth, windowHeight, QImage::Format_ARGB32_Premultiplied);
  // The first frame polishes and lays out; every later one only paints.
  shown->render(&frame);
  // The ground paints every pixel, so each frame is the window's own paint and nothing else.
  for (auto _ : state) {
    shown->render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.SetLabel("50 cards, 1280x820");
}
BENCHMARK(BM_PaintFiftyCards)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ombrel
