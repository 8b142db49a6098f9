/*
 * Keeps focus rings and glows in two maps keyed by source widget and paints them on one child
 * widget that covers the window. Showing goes through watch(), which follows the source's events
 * and destruction; hiding erases the entry and then calls forget(), which stops following once
 * neither map holds the source. Shapes are stored in the source's coordinates and translated to
 * the window's at paint time, so a source that moves needs only a repaint. The free functions at
 * the end turn a widget's size into a shape and reach the overlay through of() or find().
 */
#include "ui/kit/focus_ring_overlay.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>
#include <QTimer>

namespace ombrel {

namespace {

constexpr const char* kOverlayName = "ombrel-focus-rings";

}  // namespace

FocusRingOverlay::FocusRingOverlay(QWidget* window) : QWidget(window) {
  setObjectName(QString::fromLatin1(kOverlayName));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(window->rect());
  window->installEventFilter(this);
  show();
  raise();
}

FocusRingOverlay* FocusRingOverlay::find(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  // The constructor makes the overlay a direct child of the window, so a deeper search is needless
  // and could meet the overlay of a nested window.
  return widget->window()->findChild<FocusRingOverlay*>(QString::fromLatin1(kOverlayName),
                                                        Qt::FindDirectChildrenOnly);
}

FocusRingOverlay* FocusRingOverlay::of(QWidget* widget) {
  if (widget == nullptr) return nullptr;
  FocusRingOverlay* overlay = find(widget);
  return overlay != nullptr ? overlay : new FocusRingOverlay(widget->window());
}

void FocusRingOverlay::watch(QWidget* source) {
  // A source in either map is followed already. This must therefore run before the new entry goes
  // in, or the filter and the connection would not be set up.
  if (rings_.count(source) != 0 || glows_.count(source) != 0) return;
  source->installEventFilter(this);
  // By the time destroyed() is sent the source is no longer a whole widget, so its address serves
  // only as a map key.
  const QWidget* key = source;
  connect(source, &QObject::destroyed, this, [this, key] {
    rings_.erase(key);
    glows_.erase(key);
    update();
  });
}

void FocusRingOverlay::forget(QWidget* source) {
  // Runs after the erase: a source that has lost its ring but still has a glow must stay followed.
  if (rings_.count(source) != 0 || glows_.count(source) != 0) return;
  source->removeEventFilter(this);
  disconnect(source, &QObject::destroyed, this, nullptr);
}

void FocusRingOverlay::showRing(QWidget* source, const KitShape& shape, double opacity) {
  if (source == nullptr) return;
  auto found = rings_.find(source);
  // A repeat with the same shape and opacity costs no raise and no repaint.
  if (found != rings_.end() && found->second.shape == shape && found->second.opacity == opacity) {
    return;
  }
  watch(source);
  rings_[source] = Ring{source, shape, opacity};
  raise();
  update();
}

void FocusRingOverlay::hideRing(QWidget* source) {
  if (rings_.erase(source) == 0) return;
  forget(source);
  update();
}

void FocusRingOverlay::showGlow(QWidget* source, const KitShape& shape, const ShadowSpec& spec,
                                const QColor& color, double shown) {
  if (source == nullptr) return;
  watch(source);
  glows_[source] = Glow{source, shape, spec, color, shown};
  raise();
  update();
}

void FocusRingOverlay::hideGlow(QWidget* source) {
  if (glows_.erase(source) == 0) return;
  forget(source);
  update();
}

std::optional<KitShape> FocusRingOverlay::ringOf(const QWidget* source) const {
  auto found = rings_.find(source);
  if (found == rings_.end() || found->second.source == nullptr) return std::nullopt;
  QWidget* owner = found->second.source;
  if (!owner->isVisibleTo(parentWidget())) return std::nullopt;
  KitShape placed = found->second.shape;
  // A shape at (0, 0) of a source that sits at (40, 20) in the window lands at (40, 20).
  placed.rect.translate(owner->mapTo(parentWidget(), QPoint(0, 0)));
  return focusRingShape(placed);
}

void FocusRingOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (const auto& [key, glow] : glows_) {
    if (glow.source == nullptr || !glow.source->isVisibleTo(parentWidget())) continue;
    KitShape placed = glow.shape;
    placed.rect.translate(glow.source->mapTo(parentWidget(), QPoint(0, 0)));
    paintTintGlow(painter, placed, glow.spec, glow.color, glow.shown);
  }
  // Painted after the glows, so a ring stays visible where a glow crosses it.
  for (const auto& [key, ring] : rings_) {
    if (ring.source == nullptr || !ring.source->isVisibleTo(parentWidget())) continue;
    KitShape placed = ring.shape;
    placed.rect.translate(ring.source->mapTo(parentWidget(), QPoint(0, 0)));
    paintFocusRing(painter, placed, ring.opacity);
  }
}

bool FocusRingOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // A widget added later would cover the rings; stay on top once it is in.
    if (event->type() == QEvent::ChildAdded) {
      // With the overlay as the timer's context, the call is dropped if the overlay is destroyed
      // first.
      QTimer::singleShot(0, this, [this] { raise(); });
    }
  } else {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        update();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

namespace {

// A window itself gets no ring. Hiding goes through find(), so it doesn't create an overlay only
// to remove nothing from it.
void ring(QWidget* widget, bool shown, const KitShape& shape) {
  if (widget == nullptr || widget->window() == widget) return;
  if (shown) {
    FocusRingOverlay::of(widget)->showRing(widget, shape);
  } else if (FocusRingOverlay* overlay = FocusRingOverlay::find(widget)) {
    overlay->hideRing(widget);
  }
}

}  // namespace

void focusRing(QWidget* widget, bool shown, double radius) {
  if (widget == nullptr) return;
  ring(widget, shown, KitShape::rounded(QRectF(widget->rect()), radius));
}

void capsuleFocusRing(QWidget* widget, bool shown, bool circle) {
  if (widget == nullptr) return;
  QRectF box(widget->rect());
  ring(widget, shown, circle ? KitShape::circle(box) : KitShape::capsule(box));
}

}  // namespace ombrel
