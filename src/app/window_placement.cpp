#include "app/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace ombrel::WindowPlacement {

namespace {

// Before a window's first show the window manager hasn't framed it yet; a title bar of about
// this height is allowed for so the frame still fits.
constexpr int unframedTitleBar = 32;

const char* const placedProperty = "ombrelPlaced";

}  // namespace

QRect place(QSize frame, QRect available, std::optional<QRect> anchor,
            std::optional<QPoint> last) {
  if (available.isEmpty()) return QRect(last.value_or(QPoint(0, 0)), frame);
  const QSize size = frame.boundedTo(available.size());
  QPoint topLeft;
  if (last) {
    topLeft = *last;
  } else {
    const QPoint centre = anchor && !anchor->isEmpty() ? anchor->center() : available.center();
    topLeft = centre - QPoint(size.width() / 2, size.height() / 2);
  }
  topLeft.setX(std::clamp(topLeft.x(), available.left(), available.right() - size.width() + 1));
  topLeft.setY(std::clamp(topLeft.y(), available.top(), available.bottom() - size.height() + 1));
  return QRect(topLeft, size);
}

void placeOn(QWidget& window, const QWidget* anchor) {
  QScreen* screen = nullptr;
  if (anchor != nullptr && anchor->isVisible()) screen = anchor->screen();
  if (screen == nullptr) screen = window.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const bool placed = window.property(placedProperty).toBool();
  const bool framed = window.isVisible() || placed;
  // Frame margins once the window manager drew them; an allowance for the title bar before.
  QMargins margins(0, unframedTitleBar, 0, 0);
  if (framed) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    margins = QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                       frame.right() - inner.right(), frame.bottom() - inner.bottom());
  }
  const QSize frameSize = window.size().grownBy(margins);
  std::optional<QRect> around;
  if (anchor != nullptr && anchor->isVisible()) around = anchor->frameGeometry();
  std::optional<QPoint> last;
  if (placed) last = window.frameGeometry().topLeft();
  const QRect frame = place(frameSize, screen->availableGeometry(), around, last);
  const QSize inner = frame.size().shrunkBy(margins);
  if (inner != window.size()) window.resize(inner);
  // move() places the frame's top-left corner.
  window.move(frame.topLeft());
  window.setProperty(placedProperty, true);
}

}  // namespace ombrel::WindowPlacement
