#include "ui/kit/arrow_popup.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "base/brand.h"
#include "platform/compositing.h"
#include "ui/kit/content_fit.h"
#include "ui/kit/tokens.h"

namespace ombrel {

bool WindowBlending::blends() const {
  // Wayland always composites; on X11 it takes a compositing manager. A display that can't
  // be asked keeps the see-through look.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  return Compositing::managerRunning().value_or(true);
}

Shared<WindowBlending>& WindowBlending::shared() {
  static Shared<WindowBlending> holder([] { return std::make_shared<WindowBlending>(); });
  return holder;
}

ArrowPopupWindow::ArrowPopupWindow(int panelWidth, std::function<void()> closed,
                                   QWidget* transientParent)
    : QWidget(transientParent, Qt::Popup | Qt::FramelessWindowHint),
      panelWidth_(panelWidth),
      closed_(std::move(closed)) {
  setAttribute(Qt::WA_TranslucentBackground);
  // A click on the control that closes the popup must not open it again.
  setAttribute(Qt::WA_NoMouseReplay);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, static_cast<int>(arrowHeight), 0, 0);
  column->setSpacing(0);
}

void ArrowPopupWindow::setPanel(QWidget* panel) {
  panel_ = panel;
  scroller_ = new QScrollArea(this);
  scroller_->setFrameShape(QFrame::NoFrame);
  scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The panel paints its own rounded sheet; around it the popup stays see-through.
  scroller_->setAutoFillBackground(false);
  scroller_->viewport()->setAutoFillBackground(false);
  // Sized here, to its height at the width it gets, so it is never squeezed to the viewport.
  scroller_->setWidgetResizable(false);
  scroller_->setWidget(panel_);
  // Which setWidget turns on: the panel's square would show behind its rounded corners.
  panel_->setAutoFillBackground(false);
  layout()->addWidget(scroller_);
  // A panel that grows or shrinks after it opened (details shown, a row added) is placed
  // again under the same control.
  placeAgainOnChange(*panel_, [this] {
    if (anchor_) placeUnder(*anchor_);
  });
}

void ArrowPopupWindow::placeUnder(const QRect& anchor) {
  anchor_ = anchor;
  // The popup's own limits follow the panel first, so a panel that shrank lets it shrink.
  if (QLayout* own = layout()) own->activate();
  const int whole = contentHeightAt(*panel_, panelWidth_);
  // A popup held inside a window (a picture of the window) keeps to the window, whose
  // coordinates `anchor` is then in; a popup window keeps to its screen.
  std::optional<QRect> room;
  if (!isWindow() && parentWidget()) {
    room = parentWidget()->rect();
  } else if (QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen()) {
    room = screen->availableGeometry();
  }
  const int top = anchor.bottom() + 1;
  // Never past the bottom of the room: there the panel scrolls, its bar beside it.
  int shown = whole;
  int width = panelWidth_;
  if (room) {
    const int below = room->bottom() + 1 - top - static_cast<int>(arrowHeight);
    if (whole > below) {
      shown = std::max(below, minimumPanelHeight);
      width += scroller_->verticalScrollBar()->sizeHint().width();
    }
  }
  panel_->resize(panelWidth_, whole);
  QPoint origin(anchor.center().x() - width / 2, top);
  if (room)
    origin.setX(std::clamp(origin.x(), room->left(), std::max(room->left(), room->right() + 1 - width)));
  arrowX_ = anchor.center().x() - origin.x();
  setGeometry(QRect(origin, QSize(width, static_cast<int>(arrowHeight) + shown)));
  fitShape();
  update();
}

void ArrowPopupWindow::fitShape() {
  // A popup held inside a window is drawn over that window's own pixels.
  if (isWindow() && !WindowBlending::shared().get()->blends())
    setMask(paintedShape(arrowX_, size()));
  else
    clearMask();
}

QRegion ArrowPopupWindow::paintedShape(double arrowX, QSize size) {
  QPainterPath body;
  body.addRoundedRect(QRectF(0, arrowHeight, size.width(), size.height() - arrowHeight),
                      Radius::l, Radius::l);
  return QRegion(body.toFillPolygon().toPolygon()) |
         QRegion(arrowPath(arrowX, size.width()).toFillPolygon().toPolygon());
}

void ArrowPopupWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(arrowPath(arrowX_, width()), qColor(Brand::raisedColor));
}

QPainterPath ArrowPopupWindow::arrowPath(double arrowX, double width) {
  const double x =
      std::clamp(arrowX, Radius::l + arrowWidth / 2,
                 std::max(Radius::l + arrowWidth / 2, width - Radius::l - arrowWidth / 2));
  QPainterPath arrow;
  arrow.moveTo(x - arrowWidth / 2, arrowHeight + 1);
  arrow.lineTo(x, 0);
  arrow.lineTo(x + arrowWidth / 2, arrowHeight + 1);
  arrow.closeSubpath();
  return arrow;
}

void ArrowPopupWindow::showEvent(QShowEvent* event) {
  fitShape();
  QWidget::showEvent(event);
}

void ArrowPopupWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (closed_) closed_();
}

}  // namespace ombrel
