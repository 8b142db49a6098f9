// The performance result sheet's frame-time chart of a one-hour capture at 60 fps (216,000
// frames with a stutter every few seconds): building the plot, which the sheet does off the
// main thread, and painting the chart into an image offscreen, which it does on it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "ui/game/frame_chart.h"
#include "ui/game/frame_timeline.h"

namespace ombrel {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "frame_chart_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = new QApplication(argc, argv);
  return *app;
}

CaptureTimeline hourOfFrames() {
  CaptureTimeline::Frames frames;
  frames.points.reserve(216'000);
  double time = 0;
  for (int i = 0; i < 216'000; ++i) {
    const double interval = i % 397 == 0 ? 72.0 : 15.5 + (i % 7) * 0.4;
    frames.points.push_back({time, interval});
    time += interval / 1000;
  }
  return {frames};
}

void FrameChartPlotOfAnHour(benchmark::State& run) {
  const std::vector<FrameTimeline::Session> sessions{{"This session", hourOfFrames()}};
  for (auto _ : run) benchmark::DoNotOptimize(FrameTimeline::plot(sessions));
}
BENCHMARK(FrameChartPlotOfAnHour)->Unit(benchmark::kMillisecond);

void FrameChartPaintOfAnHour(benchmark::State& run) {
  application();
  const auto plot = FrameTimeline::plot({{"This session", hourOfFrames()}});
  FrameTimelineChart chart(*plot);
  chart.resize(592, chart.heightForWidth(592));
  QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : run) {
    image.fill(Qt::black);
    QPainter painter(&image);
    chart.paint(painter);
  }
}
BENCHMARK(FrameChartPaintOfAnHour)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

}  // namespace
}  // namespace ombrel
