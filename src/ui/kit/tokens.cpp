/*
 * Turns the plain design tokens into the Qt objects that widgets paint with. A font token passes
 * through the family, pixel size and weight mappings to become one QFont, and a FontSpec is first
 * converted to a token so both take that path. Colours and the motion curve are built from their
 * constants in the same way, and no call depends on an earlier one.
 */
#include "ui/kit/tokens.h"

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QPointF>
#include <algorithm>
#include <cmath>

#include "base/hashing.h"

namespace ombrel {

namespace {

QFont::Weight qtWeight(FontWeight weight) {
  switch (weight) {
    case FontWeight::regular:
      return QFont::Normal;
    case FontWeight::medium:
      return QFont::Medium;
    case FontWeight::semibold:
      return QFont::DemiBold;
    case FontWeight::bold:
      return QFont::Bold;
  }
  return QFont::Normal;
}

}  // namespace

namespace Motion {

double progress(double fraction) {
  // Built on the first call and reused, since animations ask for progress on each frame.
  static const QEasingCurve easing = motionEasing();
  return easing.valueForProgress(std::clamp(fraction, 0.0, 1.0));
}

}  // namespace Motion

const char* fontFamily(FontDesign design) {
  switch (design) {
    case FontDesign::standard:
      return "Inter";
    case FontDesign::serif:
      return "Noto Serif";
    case FontDesign::monospaced:
      return "Noto Sans Mono";
  }
  return "Inter";
}

int fontPixelSize(double points) {
  // Halves go down: 12.5 gives ceil(12.0) = 12, while 12.6 gives ceil(12.1) = 13.
  int pixels = static_cast<int>(std::ceil(points - 0.5));
  return pixels < 1 ? 1 : pixels;
}

QFont qFont(const FontToken& token) {
  QFont font{QString::fromLatin1(fontFamily(token.design))};
  font.setPixelSize(fontPixelSize(token.size));
  font.setWeight(qtWeight(token.weight));
  // The hint steers Qt to a similar kind of face when the named family is not installed.
  font.setStyleHint(token.design == FontDesign::monospaced ? QFont::Monospace
                    : token.design == FontDesign::serif    ? QFont::Serif
                                                           : QFont::SansSerif);
  return font;
}

QFont qFont(const FontSpec& spec) { return qFont(FontToken::from(spec)); }

QColor qColor(const BrandColor& color) {
  QColor result(color.red(), color.green(), color.blue());
  result.setAlphaF(static_cast<float>(std::clamp(color.opacity, 0.0, 1.0)));
  return result;
}

QColor qColor(const BrandColor& color, double opacity) {
  // A colour at 0.45 asked for at 0.5 ends at 0.225; the other overload clamps the product.
  return qColor(BrandColor{color.hex, color.opacity * opacity});
}

QEasingCurve motionEasing() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  // Qt implies the start at (0, 0); the spline has to end at (1, 1) to be a complete easing.
  curve.addCubicBezierSegment(QPointF(Motion::curveControl1.first, Motion::curveControl1.second),
                              QPointF(Motion::curveControl2.first, Motion::curveControl2.second),
                              QPointF(1, 1));
  return curve;
}

}  // namespace ombrel

std::size_t std::hash<ombrel::ShadowSpec>::operator()(
    const ombrel::ShadowSpec& spec) const noexcept {
  // Covers the same four fields as the defaulted ==, so equal specs hash alike.
  return ombrel::hashing::all(spec.y, spec.blur, spec.spread, spec.opacity);
}
