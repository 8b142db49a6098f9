// The app mark: a faceted garnet whose outline comes to a point at the top, widens along two
// curved shoulders and ends in a circular bottom, cut into eight facets around an octagonal
// table. One geometry feeds the coloured mark, its one-colour silhouette and the template
// image of the tray icon.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <array>
#include <cstdint>
#include <span>

class QPainter;
class QColor;

namespace ombrel {

// Unit coordinates: x runs from 0 to 1 across the mark, y grows downwards from the tip (0) to
// the bottom (`aspect`); both are measured in mark widths.
namespace DodGeometry {

// Height over width.
inline constexpr double aspect = 1.3981;

inline constexpr QPointF top{0.5, 0};
inline constexpr QPointF right{1, 0.8981};
inline constexpr QPointF left{0, 0.8981};
// The centre of the circular bottom, whose radius is half the width.
inline constexpr QPointF arcCenter{0.5, 0.8981};
inline constexpr QPointF rightControl1{0.6, 0.3076};
inline constexpr QPointF rightControl2{1, 0.4781};
inline constexpr QPointF leftControl1{0, 0.4781};
inline constexpr QPointF leftControl2{0.4, 0.3076};

// The centre about which the table and the facets are scaled.
inline constexpr QPointF facetCenter{0.5, 0.8155};
inline constexpr double innerScale = 0.42;
inline constexpr double outerScale = 1.6;

// 0xRRGGBB, opaque sRGB.
inline constexpr std::uint32_t baseColor = 0x8C1A31;
inline constexpr std::uint32_t tableColor = 0xA3203B;
// Lit from the upper left: facet 7 is the lightest, facet 3 the darkest.
inline constexpr std::array<std::uint32_t, 8> facetColors{0xB82A45, 0x941A31, 0x7A1429, 0x5E0F20,
                                                          0x6B1225, 0x86182E, 0xC4405A, 0xD9566F};

using Facet = std::array<QPointF, 4>;

// Eight points on the outline, clockwise from the tip.
const std::array<QPointF, 8>& outlinePoints();
// The table octagon: the outline points drawn in towards the facet centre.
const std::array<QPointF, 8>& innerPoints();
// Facet k: inner k, outer k, outer k+1, inner k+1; the outer corners lie outside the outline.
const std::array<Facet, 8>& facets();

// The largest rectangle of the mark's aspect centred in `rect`.
QRectF fit(const QRectF& rect);
// A unit point placed in `rect`; both coordinates scale by the rectangle's width.
QPointF point(QPointF unit, const QRectF& rect);
QPainterPath outline(const QRectF& rect);
QPainterPath polygon(std::span<const QPointF> points, const QRectF& rect);
// The outline with the table cut out (even-odd).
QPainterPath silhouette(const QRectF& rect);

}  // namespace DodGeometry

// Draws the mark fitted into `rect`: in colour, clipped to the outline, or as the silhouette
// in `foreground`.
void paintDodMark(QPainter& painter, const QRectF& rect, bool monochrome, const QColor& foreground);

// The mark as a widget; it keeps its proportions inside whatever size it gets.
class DodMark final : public QWidget {
 public:
  explicit DodMark(bool monochrome = false, QWidget* parent = nullptr);

  bool monochrome() const { return monochrome_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  // The silhouette takes the widget's text colour.
  void paintEvent(QPaintEvent* event) override;

 private:
  bool monochrome_;
  // The mark as last drawn, kept until the size, colour or pixel ratio changes.
  QImage drawn_;
  QRgb drawnColor_ = 0;
};

namespace DodTemplate {
// A square of side 1.125 × `size` points holding the black silhouette `size` points high,
// centred across with size / 16 above and below; transparent elsewhere.
QImage image(double size = 16, double devicePixelRatio = 1);
}  // namespace DodTemplate

}  // namespace ombrel
