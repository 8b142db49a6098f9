/*
 * Each tick writes the text and, while the widget is live and visible, arms a single-shot timer
 * whose timeout ticks again. Hiding breaks this chain; showing ticks at once, which catches up the
 * text and starts it anew. With a fixed moment the text is written and no timer runs.
 */
#include "ui/kit/elapsed_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/kit/environment.h"

namespace ombrel {

namespace {

TextStyle elapsedStyle() {
  TextStyle style;
  style.font = TextStep::mono.font();
  style.level = TextLevel::tertiary;
  style.monospacedDigits = true;
  style.maxLines = 1;
  return style;
}

}  // namespace

ElapsedTime::ElapsedTime(Date since, std::optional<Date> now, QWidget* parent)
    : TextBlock({}, elapsedStyle(), parent), since_(since), now_(now) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  tick();
}

std::string ElapsedTime::format(double seconds) {
  // NaN and negative spans both read as nothing elapsed yet.
  long long s = std::isfinite(seconds) ? static_cast<long long>(std::trunc(seconds)) : 0;
  if (!(seconds > 0) || s < 0) s = 0;
  char text[48];
  if (s < 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  } else {
    // For example, 3725.9 seconds are cut to 3725 and read 1:02:05.
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
  }
  return text;
}

void ElapsedTime::setTimes(Date since, std::optional<Date> now) {
  since_ = since;
  now_ = now;
  tick();
}

void ElapsedTime::tick() {
  setText(textAt(now_ ? *now_ : Environment::of(this).now()));
  schedule();
}

void ElapsedTime::schedule() {
  timer_.stop();
  if (now_ || !isVisible()) return;
  // The next whole second counted from the start, so the text turns over on time.
  double elapsed = Environment::of(this).now().secondsSince(since_);
  // Using floor keeps this between 0 and 1 even for a start in the future: -0.25 gives 0.75, so
  // the next turn is 250 ms away.
  double intoSecond = elapsed - std::floor(elapsed);
  // Rounded up so the timer does not aim short of the turn: 12.34 seconds elapsed leave 660 ms.
  int wait = static_cast<int>(std::ceil((1.0 - intoSecond) * 1000.0));
  timer_.start(std::clamp(wait, 1, 1000));
}

void ElapsedTime::showEvent(QShowEvent* event) {
  TextBlock::showEvent(event);
  tick();
}

void ElapsedTime::hideEvent(QHideEvent* event) {
  TextBlock::hideEvent(event);
  timer_.stop();
}

}  // namespace ombrel
