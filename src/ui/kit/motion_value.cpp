/*
 * Drives one number over time. A QVariantAnimation serves purely as a millisecond clock: its ticks
 * go to step(), which works out the value from from_, to_, delay_ and duration_ and hands it to
 * set(), which emits valueChanged. One-way moves and endless loops share those fields and the one
 * animation, and loopWanted_ tells step() which rule applies. Both kinds of motion call stop()
 * before filling the fields, since stop() overwrites them.
 */
#include "ui/kit/motion_value.h"

#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "ui/kit/game_play_watch.h"

namespace ombrel {

MotionValue::MotionValue(double value, QObject* parent)
    : QObject(parent), value_(value), from_(value), to_(value) {
  animation_ = new QVariantAnimation(this);
  // The animation only counts time; the curve is applied here, after any delay.
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  connect(animation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant&) { step(animation_->currentTime()); });
}

MotionValue::~MotionValue() = default;

bool MotionValue::animating() const { return animation_->state() == QAbstractAnimation::Running; }

void MotionValue::set(double value) {
  if (value == value_) return;
  value_ = value;
  emit valueChanged(value_);
}

void MotionValue::jumpTo(double target) {
  stop();
  from_ = to_ = target;
  set(target);
}

void MotionValue::animateTo(double target, std::optional<Motion::Animation> animation,
                            bool reduceMotion, double delay) {
  if (!animation || reduceMotion || animation->duration <= 0) {
    jumpTo(target);
    return;
  }
  // Asking again for the target of a move under way leaves it running; a restart would begin the
  // curve and any delay anew. A loop is excluded, as its to_ is only a turning point.
  if (!loopWanted_ && target == to_ && (animating() || value_ == target)) return;
  stop();
  from_ = value_;
  to_ = target;
  delay_ = std::max(delay, 0.0);
  duration_ = animation->duration;
  animation_->setLoopCount(1);
  // Delay and move share one run: 0.1 s and 0.25 s give 350 ms.
  animation_->setDuration(static_cast<int>(std::lround((delay_ + duration_) * 1000)));
  animation_->start();
}

void MotionValue::loop(double from, double to, Motion::Animation animation, bool reduceMotion,
                       GamePlayWatch* watch) {
  stop();
  loopWanted_ = true;
  reduceMotion_ = reduceMotion;
  from_ = from;
  to_ = to;
  delay_ = 0;
  // The floor of 1 ms keeps step() from dividing by zero.
  duration_ = std::max(animation.duration, 0.001);
  if (watch == nullptr) watch = GamePlayWatch::shared().get().get();
  watch_ = watch;
  if (watch != nullptr) {
    connect(watch, &GamePlayWatch::playingChanged, this, &MotionValue::onPlayingChanged,
            Qt::UniqueConnection);
  }
  startLoop();
}

void MotionValue::startLoop() {
  bool playing = watch_ != nullptr && watch_->playing();
  set(from_);
  if (!Motion::runs(reduceMotion_, playing)) return;
  animation_->setLoopCount(-1);
  animation_->setDuration(static_cast<int>(std::lround(duration_ * 2000)));
  animation_->start();
}

// loopWanted_ stays true while a game plays, so the end of play can restart the loop.
void MotionValue::onPlayingChanged(bool playing) {
  if (!loopWanted_) return;
  if (playing) {
    animation_->stop();
    set(from_);
  } else if (!animating()) {
    startLoop();
  }
}

void MotionValue::stop(std::optional<double> rest) {
  loopWanted_ = false;
  if (watch_ != nullptr) disconnect(watch_, nullptr, this, nullptr);
  watch_ = nullptr;
  animation_->stop();
  if (rest) {
    from_ = to_ = *rest;
    set(*rest);
  } else {
    from_ = to_ = value_;
  }
}

void MotionValue::seek(double seconds) {
  // Nothing moves: no move under way, or a loop resting while a game plays.
  if (!animating()) return;
  int total = animation_->duration();
  int at = static_cast<int>(std::lround(std::max(seconds, 0.0) * 1000));
  if (!loopWanted_ && at >= total) {
    animation_->stop();
    set(to_);
    return;
  }
  // The animation's own clock is left alone, so the next tick shows its time again. In a loop of
  // 1200 ms a cycle, 1.5 s lands at 300 ms.
  step(loopWanted_ ? at % std::max(total, 1) : at);
}

void MotionValue::step(int milliseconds) {
  double seconds = milliseconds / 1000.0;
  if (loopWanted_) {
    // Forward over the first half of the cycle, back over the second.
    double fraction = std::fmod(seconds, 2 * duration_) / duration_;
    // With a duration of 0.6 s, 900 ms gives a fraction of 1.5 and so a way of 0.5, halfway back.
    double way = fraction <= 1 ? fraction : 2 - fraction;
    set(from_ + (to_ - from_) * Motion::progress(way));
    return;
  }
  // The animation's length is rounded to whole milliseconds, maybe down: its last moment is
  // the end, so a move always comes to rest on its target.
  if (milliseconds >= animation_->duration()) {
    set(to_);
    return;
  }
  // During the delay the quotient is negative, and the clamp holds the fraction at 0.
  double fraction = std::clamp((seconds - delay_) / duration_, 0.0, 1.0);
  set(fraction >= 1 ? to_ : from_ + (to_ - from_) * Motion::progress(fraction));
}

}  // namespace ombrel
