/*
 * Draws the small mark and the brand name side by side in a widget of fixed size policy.
 * sizeHint() measures the name with the same font that paintEvent() sets, and both use the same
 * mark width and gap, so the room asked of a layout matches what is painted.
 */
#include "ui/kit/wordmark.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/kit/app_mark.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

constexpr double kMarkWidth = 11;
constexpr double kMarkHeight = 15.4;
constexpr double kSpacing = 8;
constexpr double kTracking = -0.2;

QFont wordmarkFont() {
  QFont font = qFont(Brand::wordmarkFont);
  font.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
  return font;
}


}  // namespace

Wordmark::Wordmark(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QString::fromUtf8(Brand::name));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Rounding up keeps a fractional width from falling short of the text: an advance of 60.3 gives 11
// + 8 + 60.3 = 79.3, so 80. The name sets the height only when its line is taller than the mark.
QSize Wordmark::sizeHint() const {
  QFontMetricsF metrics(wordmarkFont());
  double width = kMarkWidth + kSpacing + metrics.horizontalAdvance(QString::fromUtf8(Brand::name));
  double height = std::max(kMarkHeight, metrics.height());
  return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QRectF Wordmark::markRect() const {
  return {0, (height() - kMarkHeight) / 2, kMarkWidth, kMarkHeight};
}

void Wordmark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintDodMark(painter, markRect(), false, {});
  QFont font = wordmarkFont();
  painter.setFont(font);
  painter.setPen(qColor(Brand::creamColor));
  QRectF text(kMarkWidth + kSpacing, 0, width() - kMarkWidth - kSpacing, height());
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(Brand::name));
}

}  // namespace ombrel
