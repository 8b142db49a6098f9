/*
 * Measures and paints a button that is nothing but its label. The look sets the font that the size
 * hint is measured in, while painting picks the colour afresh from the button's state, so hovering
 * changes no geometry.
 */
#include "ui/kit/plain_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace ombrel {

PlainButton::PlainButton(const QString& text, Look look, QWidget* parent) : KitButton(parent) {
  setText(text);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setLook(look);
}

void PlainButton::setLook(const Look& look) {
  look_ = look;
  setFont(qFont(look_.font));
  updateGeometry();
  update();
}

BrandColor PlainButton::textColor() const {
  const ButtonState now = state();
  return now.hover && now.enabled && look_.hoverColor ? *look_.hoverColor : look_.color;
}

// Rounds up so that a fractional width never cuts the label: 40.2 points of text with padding 4
// need 48.2 and get 49. The minimum height can only raise the text's own height, never squeeze it.
QSize PlainButton::sizeHint() const {
  const QFontMetricsF metrics(font());
  const double width = metrics.horizontalAdvance(text()) + 2 * look_.horizontalPadding;
  const double height = std::max(metrics.height(), look_.minimumHeight);
  return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

KitShape PlainButton::focusShape() const { return KitShape::rounded(QRectF(rect()), 3); }

void PlainButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // A pressed borderless button dims its label, as the desktop's do.
  applyPress(painter, QRectF(rect()),
             pressLook(pressAmount(), 1, Lift::pressDim, environment().reduceMotion()));
  painter.setPen(qColor(textColor()));
  painter.drawText(QRectF(rect()).adjusted(look_.horizontalPadding, 0, -look_.horizontalPadding, 0),
                   Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace ombrel
