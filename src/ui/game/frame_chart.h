// Draws one frame timeline plot: the heading with a legend when two sessions are compared,
// the chart with its band, lines, stutter dots and dashed 60 fps line, and the caption that
// turns into a read-out of the values under the pointer.
#pragma once

#include <QWidget>
#include <optional>

#include "ui/game/frame_timeline.h"

namespace ombrel {

class FrameTimelineChart : public QWidget {
 public:
  static constexpr int chartHeight = 132;

  explicit FrameTimelineChart(FrameTimeline::Plot plot, QWidget* parent = nullptr);

  const FrameTimeline::Plot& plot() const { return plot_; }
  void setPlot(FrameTimeline::Plot plot);
  const std::optional<double>& hover() const { return hover_; }
  // The caption, or the read-out while hovering.
  QString captionText() const;
  // The legend's names; empty with one series.
  std::vector<QString> legend() const;

  // Where the plot area lies in the widget.
  QRectF plotArea() const;
  // The time at a point of the widget; none outside the plot area.
  std::optional<double> timeAt(QPointF point) const;
  double xOf(double time) const;
  double yOf(double value) const;
  // The time axis always spans at least a second.
  double timeSpan() const;

  // Paints everything; what the widget's paint event runs, also on a picture of its own.
  void paint(QPainter& painter) const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int headingHeight() const;
  int captionHeight(int width) const;

  FrameTimeline::Plot plot_;
  std::optional<double> hover_;
};

}  // namespace ombrel
