/*
 * Paints the sidebar's ground and entries by hand. An entry's look depends on selected_ and on the
 * hover state KitButton keeps. setSelected touches one entry only, so the owner of the list has to
 * switch the old one off.
 */
#include "ui/settings/settings_sidebar.h"

#include <QPainter>

#include "base/brand.h"
#include "ui/kit/tokens.h"

namespace ombrel {

SidebarGround::SidebarGround(QWidget* parent) : QWidget(parent) {}

void SidebarGround::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::panelColor));
  painter.fillRect(QRect(width() - 1, 0, 1, height()), qColor(Color::hairline(false, false)));
}

SidebarItem::SidebarItem(const QString& title, QWidget* parent) : KitButton(parent) {
  setText(title);
  setAccessibleName(title);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarItem::setSelected(bool selected) {
  // No repaint without a change, so the owner may set every entry each time.
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void SidebarItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (selected_ || state().hover) {
    painter.setPen(Qt::NoPen);
    // Being selected wins over hover.
    painter.setBrush(selected_ ? qColor(Brand::raisedColor) : qColor(Brand::creamColor, 0.04));
    painter.drawRoundedRect(area, Radius::s, Radius::s);
  }
  if (selected_) {
    painter.setBrush(qColor(Brand::garnetLitColor));
    // At a height of 30 the area is 29, which leaves a bar 13 high. The pen is still off from the
    // block above, which runs for a selected entry too.
    painter.drawRoundedRect(QRectF(area.left() + 4, area.top() + 8, 2, area.height() - 16), 1, 1);
  }
  // Set before measuring, since the medium weight runs wider.
  painter.setFont(qFont(
      FontToken{13, selected_ ? FontWeight::medium : FontWeight::regular, FontDesign::standard}));
  painter.setPen(qColor(selected_ ? Brand::creamColor : Brand::stoneColor));
  // The 26 covers the insets of 14 and 8 plus 4 spare.
  const QString shown = painter.fontMetrics().elidedText(text(), Qt::ElideRight, width() - 26);
  painter.drawText(rect().adjusted(14, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

}  // namespace ombrel
