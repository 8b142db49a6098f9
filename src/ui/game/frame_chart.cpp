/*
 * Paints a prepared plot with plain QPainter calls and maps between widget points and plot values.
 * plotArea() is the one source of the chart's geometry: xOf and yOf map into it, timeAt maps back,
 * and painting and hovering both go through them. The pointer's time is the only state besides the
 * plot; it moves the vertical marker and swaps the caption for the read-out. Every drawing step
 * lives in paint(), which reads the state but doesn't change it.
 */
#include "ui/game/frame_chart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "base/brand.h"
#include "core/localizer.h"
#include "ui/kit/environment.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

constexpr double leadingAxis = 44;
constexpr double bottomAxis = 18;
constexpr double tickLength = 3;

QColor seriesColor(std::size_t index) {
  static const BrandColor colors[] = {Brand::garnetLitColor, Brand::vineColor};
  // Two colours are on hand, so every series after the first takes the second one.
  return qColor(colors[std::min<std::size_t>(index, 1)]);
}

QFont axisFont() { return qFont(FontToken{10, FontWeight::regular, FontDesign::standard}); }

double layOut(QTextLayout& layout, double width) {
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A width below 1 is raised to 1, so a widget that has no size yet can still be laid out.
    line.setLineWidth(std::max(1.0, width));
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

}  // namespace

FrameTimelineChart::FrameTimelineChart(FrameTimeline::Plot plot, QWidget* parent)
    : QWidget(parent), plot_(std::move(plot)) {
  setObjectName("frameTimelineChart");
  // Without tracking, move events would arrive only while a mouse button is held, and the read-out
  // wouldn't follow a plain hover.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setAccessibleName(qs(plot_.summary()));
}

void FrameTimelineChart::setPlot(FrameTimeline::Plot plot) {
  if (plot == plot_) return;
  plot_ = std::move(plot);
  // The hovered time belongs to the old plot and may lie past the end of the new one, so it goes
  // until the pointer moves again. An equal plot returns above and keeps it.
  hover_.reset();
  setAccessibleName(qs(plot_.summary()));
  updateGeometry();
  update();
}

QString FrameTimelineChart::captionText() const {
  return qs(hover_ ? plot_.readout(*hover_) : plot_.caption());
}

std::vector<QString> FrameTimelineChart::legend() const {
  std::vector<QString> names;
  if (plot_.series.size() < 2) return names;
  for (const auto& series : plot_.series) names.push_back(qs(series.name));
  return names;
}

int FrameTimelineChart::headingHeight() const {
  return static_cast<int>(std::ceil(QFontMetricsF(qFont(Brand::bodyMediumFont)).height()));
}

int FrameTimelineChart::captionHeight(int width) const {
  // The caption and the read-out share one place: it is as tall as the taller.
  QTextLayout caption(qs(plot_.caption()), qFont(Brand::smallFont));
  return static_cast<int>(std::ceil(layOut(caption, width)));
}

int FrameTimelineChart::heightForWidth(int width) const {
  // Stacks the same parts as paint(): heading, gap, chart, gap, caption. A change to one of them
  // has to be made in plotArea() and in the caption's position in paint() too.
  return headingHeight() + static_cast<int>(Space::xs) + chartHeight + static_cast<int>(Space::xs) +
         captionHeight(width);
}

QSize FrameTimelineChart::sizeHint() const { return {592, heightForWidth(592)}; }

QRectF FrameTimelineChart::plotArea() const {
  const double top = headingHeight() + Space::xs;
  // Keeps 44 on the left for the value labels, 18 below for the time labels and 4 at the top and
  // right. At a width of 592 the area is 592 - 44 - 4 = 544 wide and 132 - 18 - 4 = 110 high. The
  // width never falls below 1, so timeAt can divide by it.
  return QRectF(leadingAxis, top + 4, std::max(1.0, width() - leadingAxis - 4),
                chartHeight - bottomAxis - 4);
}

// The floor of one second keeps xOf from dividing by zero when the only point is at time 0.
double FrameTimelineChart::timeSpan() const { return std::max(plot_.duration, 1.0); }

double FrameTimelineChart::xOf(double time) const {
  const QRectF area = plotArea();
  return area.left() + area.width() * std::clamp(time / timeSpan(), 0.0, 1.0);
}

double FrameTimelineChart::yOf(double value) const {
  const QRectF area = plotArea();
  const double bottom = plot_.bottom;
  // Keeps the top a hair above the bottom, so neither scale below divides by zero on a flat range.
  const double top = std::max(plot_.top, bottom + 1e-9);
  double fraction = 0;
  // Frame times use a logarithmic scale, where equal ratios take equal heights. With a bottom of 4
  // and a top of 64, a value of 16 sits at log(4) / log(16) = 0.5, halfway up. The logarithm needs
  // a bottom above 0; otherwise the linear scale is used.
  if (plot_.measure == FrameTimeline::Measure::frameTime && bottom > 0) {
    const double clamped = std::clamp(value, bottom, top);
    fraction = std::log(clamped / bottom) / std::log(top / bottom);
  } else {
    fraction = (std::clamp(value, bottom, top) - bottom) / (top - bottom);
  }
  // Widget y grows downwards, so the height is taken off the bottom edge.
  return area.bottom() - area.height() * fraction;
}

std::optional<double> FrameTimelineChart::timeAt(QPointF point) const {
  const QRectF area = plotArea();
  if (!area.contains(point)) return std::nullopt;
  const double time = (point.x() - area.left()) / area.width() * timeSpan();
  // The axis can be longer than the plot. With a duration of 0.4 the axis spans 1 second, and a
  // pointer at 0.7 reads as 0.4.
  return std::clamp(time, 0.0, plot_.duration);
}

void FrameTimelineChart::mouseMoveEvent(QMouseEvent* event) {
  const auto time = timeAt(event->position());
  // Compares the optionals whole, so entering or leaving the plot area counts as a change, while
  // moving straight up or down repaints nothing.
  if (time != hover_) {
    hover_ = time;
    update();
  }
  QWidget::mouseMoveEvent(event);
}

void FrameTimelineChart::leaveEvent(QEvent* event) {
  if (hover_) {
    hover_.reset();
    update();
  }
  QWidget::leaveEvent(event);
}

void FrameTimelineChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter);
}

void FrameTimelineChart::paint(QPainter& painter) const {
  const bool highContrast = Environment::of(this).highContrast();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QColor tertiary = qColor(TextLevel::tertiaryColor(highContrast));

  // Heading and legend.
  const int heading = headingHeight();
  painter.setFont(qFont(Brand::bodyMediumFont));
  painter.setPen(qColor(Brand::creamColor));
  const QString measure = qs(localized(plot_.measure == FrameTimeline::Measure::frameTime
                                           ? "Frame time"
                                           : "Frames per second"));
  painter.drawText(QRectF(0, 0, width(), heading), Qt::AlignLeft | Qt::AlignVCenter, measure);
  if (plot_.series.size() >= 2) {
    const QFont font = qFont(Brand::smallFont);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    double x = width();
    // The legend is set from the right edge leftwards, so the series are walked backwards to read
    // in their own order. Each entry is a 14 wide swatch, a gap of 6 and the name. The index is
    // tested before it is lowered because it is unsigned and would wrap below 0.
    for (std::size_t i = plot_.series.size(); i-- > 0;) {
      const QString name = qs(plot_.series[i].name);
      x -= metrics.horizontalAdvance(name);
      painter.setPen(qColor(Brand::stoneColor));
      painter.drawText(QRectF(x, 0, metrics.horizontalAdvance(name) + 1, heading),
                       Qt::AlignLeft | Qt::AlignVCenter, name);
      x -= 6 + 14;
      painter.setPen(Qt::NoPen);
      painter.setBrush(seriesColor(i));
      painter.drawRoundedRect(QRectF(x, heading / 2.0 - 1, 14, 2), 1, 1);
      x -= Space::m;
    }
  }

  const QRectF area = plotArea();
  // Value grid and labels.
  painter.setFont(axisFont());
  const QFontMetricsF axisMetrics(axisFont());
  for (const double tick : plot_.valueTicks()) {
    const double y = yOf(tick);
    painter.setPen(QPen(qColor(Color::hairline(false, highContrast)), 1));
    painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    painter.setPen(tertiary);
    // The box is 14 high and centred on the grid line, and it ends 6 before the plot area, so the
    // right-aligned labels line up along the axis.
    painter.drawText(QRectF(0, y - 7, leadingAxis - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                     qs(plot_.valueLabel(tick)));
  }
  // Time ticks and labels.
  for (const double tick : FrameTimeline::timeTicks(plot_.duration)) {
    const double x = xOf(tick);
    painter.setPen(QPen(qColor(Color::hairline(true, highContrast)), 1));
    painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + tickLength));
    const QString label = qs(FrameTimeline::timeLabel(tick, plot_.duration));
    const double labelWidth = axisMetrics.horizontalAdvance(label) + 2;
    // A label is centred under its tick, but near the end it finishes at the tick so that it
    // doesn't run past the right edge. The max below does the same for the left edge.
    const double left = FrameTimeline::isNearEnd(tick, plot_.duration) ? x - labelWidth
                                                                       : x - labelWidth / 2;
    painter.setPen(tertiary);
    painter.drawText(QRectF(std::max(left, 0.0), area.bottom() + tickLength + 1, labelWidth, 12),
                     Qt::AlignLeft | Qt::AlignTop, label);
  }

  // Reference line.
  const double reference = plot_.measure == FrameTimeline::Measure::frameTime
                               ? FrameTimeline::referenceFrameTime
                               : FrameTimeline::referenceRate;
  QPen dashed(qColor(Brand::creamColor, highContrast ? 0.45 : 0.3), 1);
  dashed.setDashPattern({3, 3});
  painter.setPen(dashed);
  // yOf holds the value within the axis, so the line stays inside the plot area even when the
  // reference lies outside the plot's range.
  painter.drawLine(QPointF(area.left(), yOf(reference)), QPointF(area.right(), yOf(reference)));

  // Each series is drawn as band, then line, then dots, so the later parts stay visible over the
  // earlier ones. A later series covers an earlier one, and the translucent band lets it show
  // through.
  for (std::size_t i = 0; i < plot_.series.size(); ++i) {
    const auto& series = plot_.series[i];
    const std::vector<FrameTimeline::Slice> slices = plot_.clampedSlices(series);
    const QColor color = seriesColor(i);
    if (plot_.showsBand() && !slices.empty()) {
      QPainterPath band;
      band.moveTo(xOf(slices.front().time), yOf(slices.front().high));
      for (const auto& s : slices) band.lineTo(xOf(s.time), yOf(s.high));
      // The outline runs along the high values from left to right and returns along the low ones
      // from right to left. Walking both edges the same way would make it cross itself.
      for (auto s = slices.rbegin(); s != slices.rend(); ++s) band.lineTo(xOf(s->time), yOf(s->low));
      band.closeSubpath();
      QColor fill = color;
      fill.setAlphaF(0.28F);
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill);
      painter.drawPath(band);
    }
    if (!slices.empty()) {
      QPainterPath line;
      line.moveTo(xOf(slices.front().time), yOf(slices.front().mean));
      for (const auto& s : slices) line.lineTo(xOf(s.time), yOf(s.mean));
      QPen pen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      painter.setPen(pen);
      // A painter fills a path with its current brush, so the brush left by the band or the legend
      // has to be cleared or the area under the line would be filled.
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(line);
    }
    // A dark ring keeps each dot apart from the line under it.
    for (const auto& dot : plot_.clampedStutters(series)) {
      const QPointF at(xOf(dot.time), yOf(dot.value));
      painter.setPen(Qt::NoPen);
      painter.setBrush(qColor(Brand::panelColor));
      painter.drawEllipse(at, 4, 4);
      painter.setBrush(color);
      painter.drawEllipse(at, 2.6, 2.6);
    }
  }

  if (hover_) {
    painter.setPen(QPen(qColor(Brand::creamColor, 0.4), 1));
    // The marker stands at the hovered time itself, while the read-out takes its values from the
    // nearest slice.
    painter.drawLine(QPointF(xOf(*hover_), area.top()), QPointF(xOf(*hover_), area.bottom()));
  }

  // The caption, or the read-out in its place.
  const double captionTop = heading + Space::xs + chartHeight + Space::xs;
  QTextLayout caption(captionText(), qFont(Brand::smallFont));
  layOut(caption, width());
  painter.setPen(tertiary);
  caption.draw(&painter, QPointF(0, captionTop));
}

}  // namespace ombrel
