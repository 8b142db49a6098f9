/*
 * Funnels pointer, press, focus, enabled, visibility and environment changes into restate, which
 * reads the state afresh, aims the hover and press motions and refreshes the focus ring. While a
 * motion runs, its valueChanged signal asks for the repaints. Nothing is painted here: subclasses
 * draw from state, hoverAmount and pressAmount. A resize refreshes the ring alone, since the state
 * stays the same.
 */
#include "ui/kit/kit_button.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFocusEvent>

#include "ui/kit/focus_ring_overlay.h"
#include "ui/kit/motion_value.h"

namespace ombrel {

KitButton::KitButton(QWidget* parent) : QAbstractButton(parent) {
  setAttribute(Qt::WA_Hover);
  // Focus comes from the keyboard only, as the ring marks keyboard focus.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::ArrowCursor);
  hoverMotion_ = new MotionValue(0, this);
  pressMotion_ = new MotionValue(0, this);
  connect(hoverMotion_, &MotionValue::valueChanged, this, [this] { update(); });
  connect(pressMotion_, &MotionValue::valueChanged, this, [this] { update(); });
  connect(this, &QAbstractButton::pressed, this, &KitButton::restate);
  connect(this, &QAbstractButton::released, this, &KitButton::restate);
}

// The overlay drops the ring of a button that goes away.
KitButton::~KitButton() = default;

void KitButton::setForceHover(bool force) {
  if (force == forceHover_) return;
  forceHover_ = force;
  restate();
}

void KitButton::setForceFocused(bool force) {
  if (force == forceFocused_) return;
  forceFocused_ = force;
  restate();
}

ButtonState KitButton::state() const {
  Environment environment = Environment::of(this);
  return {hovering_ || forceHover_, isDown(), hasFocus() || forceFocused_, isEnabled(),
          environment.highContrast()};
}

double KitButton::hoverAmount() const { return hoverMotion_->value(); }
double KitButton::pressAmount() const { return pressMotion_->value(); }

KitShape KitButton::focusShape() const { return KitShape::rounded(QRectF(rect()), Radius::m); }

void KitButton::restate() {
  ButtonState now = state();
  // A button not on screen yet takes its look at once.
  bool reduceMotion = Environment::of(this).reduceMotion() || !isVisible();
  // Both motions are aimed from one reading of the state. Pressing a hovered button sends both
  // towards 1; releasing it sends the press back to 0 while the hover stays at 1. A style whose
  // showsPress is false keeps its press target at 0 throughout.
  hoverMotion_->animateTo(hoverTarget(now) ? 1 : 0, Motion::hover, reduceMotion);
  pressMotion_->animateTo(showsPress() && now.pressed ? 1 : 0, Motion::press, reduceMotion);
  updateRing();
  update();
}

void KitButton::updateRing() {
  // A button outside any window has no overlay to draw on yet; showing it puts it there.
  if (window() == this) return;
  // A hidden button takes the other branch even when its focus look is forced, so no ring is left
  // around an empty place. That branch uses find and accepts that there may be no overlay, as
  // there is then nothing to hide.
  if (state().focused && isVisible()) {
    FocusRingOverlay::of(this)->showRing(this, focusShape());
  } else if (FocusRingOverlay* overlay = FocusRingOverlay::find(this)) {
    overlay->hideRing(this);
  }
}

void KitButton::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  restate();
  QAbstractButton::enterEvent(event);
}

void KitButton::leaveEvent(QEvent* event) {
  hovering_ = false;
  restate();
  QAbstractButton::leaveEvent(event);
}

void KitButton::focusInEvent(QFocusEvent* event) {
  QAbstractButton::focusInEvent(event);
  restate();
}

void KitButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  restate();
}

void KitButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) restate();
}

void KitButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  updateRing();
}

bool KitButton::event(QEvent* event) {
  bool handled = QAbstractButton::event(event);
  if (event->type() == Environment::changedEvent() || event->type() == QEvent::Show ||
      event->type() == QEvent::Hide) {
    restate();
  } else if (event->type() == QEvent::ParentAboutToChange) {
    // This has to happen while the button still belongs to its old window. After the change,
    // window() and the lookup would lead to the new one, and the ring and glow would stay behind
    // on the old overlay.
    if (FocusRingOverlay* overlay = window() != this ? FocusRingOverlay::find(this) : nullptr) {
      overlay->hideRing(this);
      overlay->hideGlow(this);
    }
  } else if (event->type() == QEvent::ParentChange) {
    restate();
  }
  return handled;
}

}  // namespace ombrel
