/*
 * Animates the width of whichever of two widgets has just replaced the other. Each call to follow
 * compares what shows now with what showed at the last call, then pins the newcomer's width and
 * starts the progress value, whose changes resize it until settle gives back its own limits. It
 * never shows or hides the widgets, so visibility has to be set before follow is called.
 */
#include "ui/game/primary_morph.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/kit/motion_value.h"
#include "ui/kit/tokens.h"

namespace ombrel {

PrimaryMorph::PrimaryMorph(QWidget* button, QWidget* capsule, QObject* parent)
    : QObject(parent), button_(button), capsule_(capsule), progress_(new MotionValue(1, this)) {
  connect(progress_, &MotionValue::valueChanged, this, [this](double value) {
    // No morph is running, or the widget was destroyed and the QPointer went null, so there is
    // nothing to resize.
    if (!incoming_) return;
    if (value >= 1) {
      settle();
      return;
    }
    incoming_->setFixedWidth(width(from_, to_, value));
  });
}

int PrimaryMorph::width(int from, int to, double progress) {
  // From 120 to 200 at 0.25 gives 140; progress outside 0 to 1 stays at the nearer end.
  const double p = std::clamp(progress, 0.0, 1.0);
  return static_cast<int>(std::lround(from + (to - from) * p));
}

PrimaryMorph::Shown PrimaryMorph::shown() const {
  if (capsule_ && !capsule_->isHidden()) return Shown::capsule;
  if (button_ && !button_->isHidden()) return Shown::button;
  return Shown::none;
}

void PrimaryMorph::settle() {
  if (!incoming_) return;
  QWidget* done = incoming_;
  incoming_ = nullptr;
  done->setMinimumWidth(restoreMinimum_);
  done->setMaximumWidth(restoreMaximum_);
  if (done == capsule_) capsuleWidth_ = to_;
  if (done == button_) buttonWidth_ = to_;
}

void PrimaryMorph::follow(bool reduceMotion) {
  const Shown now = shown();
  // Each one's own width while it shows at rest.
  if (!incoming_) {
    if (now == Shown::button) buttonWidth_ = button_->sizeHint().width();
    if (now == Shown::capsule) capsuleWidth_ = capsule_->sizeHint().width();
  }
  const Shown was = std::exchange(was_, now);
  if (now == was || now == Shown::none || was == Shown::none) return;
  // A swap in the middle of one: the one going out is where the morph left it.
  const int from = incoming_ ? incoming_->width() : (was == Shown::button ? buttonWidth_
                                                                          : capsuleWidth_);
  // This comes after `from` is read, because it lifts the fixed width, and before the limits are
  // saved below. Otherwise a swap back in mid-morph could save the temporary fixed width as the
  // widget's own limits.
  settle();
  QWidget* coming = now == Shown::button ? button_.data() : capsule_.data();
  const int to = coming->sizeHint().width();
  // A zero `from` means that no width was recorded for the widget going out.
  if (reduceMotion || from <= 0 || from == to) return;
  incoming_ = coming;
  from_ = from;
  to_ = to;
  restoreMinimum_ = coming->minimumWidth();
  restoreMaximum_ = coming->maximumWidth();
  coming->setFixedWidth(from);
  progress_->jumpTo(0);
  progress_->animateTo(1, Motion::morph, false);
}

}  // namespace ombrel
