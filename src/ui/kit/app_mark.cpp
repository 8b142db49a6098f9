/*
 * Computes the mark's shapes in unit coordinates, places them in a target rectangle and paints
 * them. paintDodMark is the one drawing routine: it fits the rectangle, then fills either the
 * silhouette or the clipped outline with its facets and table. The widget uses it to fill a cached
 * image that paintEvent copies to the screen, and the template image uses it for a black
 * silhouette. The point tables are built on first use and stay constant afterwards.
 */
#include "ui/kit/app_mark.h"

#include <QColor>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace ombrel {

namespace DodGeometry {

namespace {

QPointF scaledAbout(QPointF point, QPointF centre, double scale) {
  return (point - centre) * scale + centre;
}

// Bytes are read from red down to blue, so 0x8C1A31 gives 140, 26 and 49; bits above the lowest 24
// are dropped.
QColor colorOf(std::uint32_t hex) {
  return QColor(static_cast<int>((hex >> 16) & 0xFF), static_cast<int>((hex >> 8) & 0xFF),
                static_cast<int>(hex & 0xFF));
}

}  // namespace

const std::array<QPointF, 8>& outlinePoints() {
  static const std::array<QPointF, 8> points = [] {
    // Half the width times cos 45° is about 0.3536, which puts the two lower corners on the bottom
    // circle, at x 0.8536 and 0.1464.
    const double diagonal = 0.5 * std::cos(std::numbers::pi / 4);
    return std::array<QPointF, 8>{
        QPointF{0.5, 0},      QPointF{0.7875, 0.4069},
        QPointF{1, 0.8981},   QPointF{0.5 + diagonal, 0.8981 + diagonal},
        QPointF{0.5, aspect}, QPointF{0.5 - diagonal, 0.8981 + diagonal},
        QPointF{0, 0.8981},   QPointF{0.2125, 0.4069},
    };
  }();
  return points;
}

const std::array<QPointF, 8>& innerPoints() {
  static const std::array<QPointF, 8> points = [] {
    std::array<QPointF, 8> inner{};
    // A point keeps 0.42 of its distance from the centre: the tip at y 0 moves to 0.8155 - 0.42 ×
    // 0.8155, about 0.473.
    for (std::size_t k = 0; k < inner.size(); ++k)
      inner[k] = scaledAbout(outlinePoints()[k], facetCenter, innerScale);
    return inner;
  }();
  return points;
}

const std::array<Facet, 8>& facets() {
  static const std::array<Facet, 8> all = [] {
    std::array<Facet, 8> made{};
    for (std::size_t k = 0; k < made.size(); ++k) {
      // The remainder closes the ring: facet 7 runs from point 7 back to point 0.
      const std::size_t next = (k + 1) % made.size();
      made[k] =
          Facet{innerPoints()[k], scaledAbout(outlinePoints()[k], facetCenter, outerScale),
                scaledAbout(outlinePoints()[next], facetCenter, outerScale), innerPoints()[next]};
    }
    return made;
  }();
  return all;
}

QRectF fit(const QRectF& rect) {
  // The tighter side decides: a 100 × 100 rectangle gives a width of 100 / 1.3981, about 71.5, and
  // keeps the full height.
  const double width = std::min(rect.height() / aspect, rect.width());
  const double height = width * aspect;
  QRectF fitted(0, 0, width, height);
  fitted.moveCenter(rect.center());
  return fitted;
}

QPointF point(QPointF unit, const QRectF& rect) {
  return {rect.left() + unit.x() * rect.width(), rect.top() + unit.y() * rect.width()};
}

// Expects a rectangle of the mark's aspect, such as fit returns: only its width sets the scale, so
// in any other the bottom misses the rectangle's lower edge.
QPainterPath outline(const QRectF& rect) {
  const double width = rect.width();
  QPainterPath path;
  path.moveTo(point(top, rect));
  path.cubicTo(point(rightControl1, rect), point(rightControl2, rect), point(right, rect));
  // From the right point through the bottom to the left one: clockwise on a y-down surface,
  // which Qt's counter-clockwise angles write as a negative sweep.
  const QPointF centre = point(arcCenter, rect);
  const double radius = 0.5 * width;
  // The arc begins where the first curve ended, so arcTo adds no joining line.
  path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 0, -180);
  path.cubicTo(point(leftControl1, rect), point(leftControl2, rect), point(top, rect));
  path.closeSubpath();
  return path;
}

QPainterPath polygon(std::span<const QPointF> points, const QRectF& rect) {
  QPainterPath path;
  if (points.empty()) return path;
  path.moveTo(point(points.front(), rect));
  for (std::size_t index = 1; index < points.size(); ++index)
    path.lineTo(point(points[index], rect));
  path.closeSubpath();
  return path;
}

QPainterPath silhouette(const QRectF& rect) {
  QPainterPath path = outline(rect);
  path.addPath(polygon(innerPoints(), rect));
  // Both loops run clockwise, so a winding fill would cover the table; even-odd leaves it open.
  path.setFillRule(Qt::OddEvenFill);
  return path;
}

}  // namespace DodGeometry

void paintDodMark(QPainter& painter, const QRectF& rect, bool monochrome,
                  const QColor& foreground) {
  using namespace DodGeometry;
  const QRectF mark = fit(rect);
  if (mark.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  if (monochrome) {
    painter.fillPath(silhouette(mark), foreground);
    painter.restore();
    return;
  }
  const QPainterPath edge = outline(mark);
  // Trims the facets, which reach past the outline; intersecting keeps a clip the caller has
  // already set.
  painter.setClipPath(edge, Qt::IntersectClip);
  // Lies under the facets so that their antialiased shared edges blend with garnet instead of the
  // background.
  painter.fillPath(edge, colorOf(baseColor));
  for (std::size_t k = 0; k < facets().size(); ++k)
    painter.fillPath(polygon(facets()[k], mark), colorOf(facetColors[k]));
  painter.fillPath(polygon(innerPoints(), mark), colorOf(tableColor));
  painter.restore();
}

DodMark::DodMark(bool monochrome, QWidget* parent) : QWidget(parent), monochrome_(monochrome) {
  setAttribute(Qt::WA_TranslucentBackground);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int DodMark::heightForWidth(int width) const {
  return static_cast<int>(std::lround(width * DodGeometry::aspect));
}

// 22 × 1.3981 is 30.76, so the hint is 22 × 31.
QSize DodMark::sizeHint() const { return {22, heightForWidth(22)}; }

void DodMark::paintEvent(QPaintEvent*) {
  const QColor foreground = palette().color(QPalette::WindowText);
  const double ratio = devicePixelRatioF();
  const QSize pixels(static_cast<int>(std::ceil(width() * ratio)),
                     static_cast<int>(std::ceil(height() * ratio)));
  // The null image of a new widget differs in size, so the first paint fills it. monochrome_ needs
  // no check, as it is set only in the constructor.
  if (drawn_.size() != pixels || drawn_.devicePixelRatio() != ratio ||
      drawnColor_ != foreground.rgba()) {
    drawn_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    drawn_.setDevicePixelRatio(ratio);
    drawn_.fill(Qt::transparent);
    QPainter picture(&drawn_);
    paintDodMark(picture, QRectF(rect()), monochrome_, foreground);
    drawnColor_ = foreground.rgba();
  }
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), drawn_);
}

namespace DodTemplate {

QImage image(double size, double devicePixelRatio) {
  const double side = 1.125 * size;
  // The small subtraction keeps a rounding error from adding a pixel: 18 points at ratio 1 stay 18
  // pixels, while 22.5 become 23.
  const int pixels = static_cast<int>(std::ceil(side * devicePixelRatio - 1e-9));
  QImage picture(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(devicePixelRatio);
  picture.fill(Qt::transparent);
  const double width = size / DodGeometry::aspect;
  const QRectF mark((side - width) / 2, size / 16, width, size);
  QPainter painter(&picture);
  // A size of 0 makes a null image, which can't be painted on; it is returned as it is.
  if (!painter.isActive()) return picture;
  paintDodMark(painter, mark, true, Qt::black);
  return picture;
}

}  // namespace DodTemplate

}  // namespace ombrel
