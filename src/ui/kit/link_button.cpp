/*
 * Draws a single line of text as a button, with its colour following the hover amount that
 * KitButton animates. The size comes from the text and font alone and the size policy is fixed, so
 * a layout doesn't stretch the link or its focus ring.
 */
#include "ui/kit/link_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/kit/environment.h"

namespace ombrel {

namespace {

constexpr double kMinHeight = 24;

QColor mix(const QColor& from, const QColor& to, double amount) {
  auto lerp = [amount](double a, double b) { return a + (b - a) * amount; };
  return QColor::fromRgbF(static_cast<float>(lerp(from.redF(), to.redF())),
                          static_cast<float>(lerp(from.greenF(), to.greenF())),
                          static_cast<float>(lerp(from.blueF(), to.blueF())),
                          static_cast<float>(lerp(from.alphaF(), to.alphaF())));
}

}  // namespace

LinkButton::LinkButton(const QString& title, FontToken font, std::function<void()> action,
                       QWidget* parent)
    : KitButton(parent), font_(font) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (action) QObject::connect(this, &QAbstractButton::clicked, this, std::move(action));
}

QColor LinkButton::restColor() const {
  return qColor(TextLevel::tertiaryColor(Environment::of(this).highContrast()));
}

QColor LinkButton::hoverColor() const { return qColor(Brand::creamColor); }

QColor LinkButton::textColor() const {
  // A checked link takes the full hover colour without regard to the hover amount, so it doesn't
  // dim when the pointer leaves.
  QColor color = isChecked() ? hoverColor() : mix(restColor(), hoverColor(), hoverAmount());
  if (!isEnabled()) color.setAlphaF(color.alphaF() * 0.5f);
  return color;
}

QSize LinkButton::sizeHint() const {
  QFontMetricsF metrics(qFont(font_));
  // Both sides round up, since rounding down could clip the last glyph: an advance of 41.2 gives a
  // width of 42. Fonts lower than kMinHeight still get that height to click on.
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))),
          static_cast<int>(std::ceil(std::max(kMinHeight, metrics.height())))};
}

KitShape LinkButton::focusShape() const { return KitShape::rounded(QRectF(rect()), 3); }

void LinkButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // The press look goes on the painter before the text is drawn, because painter changes affect
  // only what is drawn after them.
  applyPress(
      painter, QRectF(rect()),
      pressLook(pressAmount(), Lift::pressScale, Lift::pressDim, environment().reduceMotion()));
  painter.setFont(qFont(font_));
  painter.setPen(textColor());
  painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

}  // namespace ombrel
