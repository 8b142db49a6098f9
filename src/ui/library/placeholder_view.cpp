/*
 * Draws a dashed, rounded box with a name and an optional detail line. The setters also pass their
 * texts to accessibility tools, and skip the repaint when nothing changed.
 */
#include "ui/library/placeholder_view.h"

#include <QPainter>
#include <utility>

#include "base/brand.h"
#include "ui/kit/tokens.h"

namespace ombrel {

PlaceholderView::PlaceholderView(std::string name, QWidget* parent, QSize size)
    : QWidget(parent), name_(std::move(name)), size_(size) {
  setAccessibleName(QString::fromStdString(name_));
}

void PlaceholderView::setName(std::string name) {
  if (name == name_) return;
  name_ = std::move(name);
  setAccessibleName(QString::fromStdString(name_));
  update();
}

void PlaceholderView::setDetail(std::string detail) {
  if (detail == detail_) return;
  detail_ = std::move(detail);
  setAccessibleDescription(QString::fromStdString(detail_));
  update();
}

void PlaceholderView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the one-pixel pen on whole pixels: a box 100 wide gets its edges
  // at 0.5 and 99.5, so the line isn't cut off.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(qColor(Brand::creamColor, 0.16), 1, Qt::DashLine));
  painter.setBrush(qColor(Brand::creamColor, 0.03));
  painter.drawRoundedRect(frame, 10, 10);
  const QRect inner = rect().adjusted(12, 6, -12, -6);
  painter.setPen(qColor(Brand::creamColor, 0.62));
  painter.setFont(qFont(Font::bodyText));
  // Texts from data (titles) are drawn as they are, never read as markup.
  if (detail_.empty()) {
    painter.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(name_));
    return;
  }
  // Name and detail sit on either side of the middle. With a line height of 20 and the centre at
  // 50, the name fills 30 to 49 and the detail starts at 52. Unlike a name on its own, neither
  // wraps here.
  const int line = painter.fontMetrics().height();
  const QRect top(inner.left(), inner.center().y() - line, inner.width(), line);
  painter.drawText(top, Qt::AlignCenter, QString::fromStdString(name_));
  painter.setFont(qFont(Font::detailText));
  painter.setPen(qColor(Brand::creamColor, 0.45));
  painter.drawText(QRect(inner.left(), inner.center().y() + 2, inner.width(), line),
                   Qt::AlignCenter, QString::fromStdString(detail_));
}

}  // namespace ombrel
