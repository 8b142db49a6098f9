/*
 * Sizes and paints the popover's panel and its divider. The panel's width is fixed when it is
 * built, and its height is whatever its layout needs at that width.
 */
#include "ui/kit/popover_frame.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include "base/brand.h"
#include "ui/kit/environment.h"
#include "ui/kit/tokens.h"

namespace ombrel {

PopoverPanel::PopoverPanel(int width, QWidget* parent) : QWidget(parent), width_(width) {
  setFixedWidth(width_);
}

// Ignores the width offered, since the column never changes its own; without a layout the height
// is 0.
int PopoverPanel::heightForWidth(int) const {
  return layout() ? layout()->heightForWidth(width_) : 0;
}

QSize PopoverPanel::sizeHint() const { return {width_, heightForWidth(width_)}; }

void PopoverPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), Radius::l, Radius::l);
  painter.fillPath(shape, qColor(Brand::raisedColor));
  painter.setPen(QPen(qColor(Brand::creamColor, 0.11), 1));
  painter.drawPath(shape);
}

PopoverHairline::PopoverHairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

void PopoverHairline::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The contrast is read at each paint, so nothing here has to be kept in step with it.
  painter.fillRect(rect(), qColor(Color::hairline(false, Environment::of(this).highContrast())));
}

}  // namespace ombrel
