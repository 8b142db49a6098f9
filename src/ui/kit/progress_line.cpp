/*
 * Draws a thin progress line and describes it to assistive technology. A known fraction goes
 * through fillMotion_, which glides between values; an unknown one is drawn by sweep_, a looping
 * value that exists only while the line is visible and looping motion may run. Changes of
 * fraction, play watch, visibility and environment all end in follow(), which creates or drops the
 * sweep to match and asks for a repaint. fill() is worked out on demand rather than stored, so
 * painting and follow() use the same rule.
 */
#include "ui/kit/progress_line.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "core/localizer.h"
#include "ui/kit/environment.h"
#include "ui/kit/game_play_watch.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

QPainterPath capsule(const QRectF& rect) {
  QPainterPath path;
  double radius = rect.height() / 2;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

class ProgressLineAccessible final : public QAccessibleWidget {
 public:
  explicit ProgressLineAccessible(ProgressLine* line)
      : QAccessibleWidget(line, QAccessible::ProgressBar) {}

  QString text(QAccessible::Text kind) const override {
    auto* line = static_cast<const ProgressLine*>(object());
    switch (kind) {
      case QAccessible::Name:
        return QString::fromStdString(localized("Progress"));
      case QAccessible::Value:
        return line->fraction()
                   ? QString::fromStdString(ProgressLine::spokenPercent(*line->fraction()))
                   : QString::fromStdString(localized("In progress"));
      default:
        return QAccessibleWidget::text(kind);
    }
  }
  // The track, fill and sweep are drawing only.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
};

QAccessibleInterface* progressLineAccessible(const QString&, QObject* object) {
  // Qt offers the factory other objects too; null leaves those to the other factories. The cast
  // does the telling apart because ProgressLine declares no Q_OBJECT and so has no class name of
  // its own to match.
  if (auto* line = dynamic_cast<ProgressLine*>(object)) return new ProgressLineAccessible(line);
  return nullptr;
}

}  // namespace

ProgressLine::ProgressLine(std::optional<double> fraction, QWidget* parent)
    : QWidget(parent),
      fraction_(fraction),
      fillMotion_(std::make_unique<MotionValue>(fraction ? fillFraction(*fraction) : 0)) {
  // The static makes the first line built install the factory, once for the whole process.
  static const bool installed = [] {
    QAccessible::installFactory(progressLineAccessible);
    return true;
  }();
  (void)installed;
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedHeight(static_cast<int>(lineHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QObject::connect(fillMotion_.get(), &MotionValue::valueChanged, this, [this] { update(); });
  setPlayWatch(GamePlayWatch::shared().get());
}

ProgressLine::~ProgressLine() = default;

// 0.125 becomes 12.5 and is spoken as 13; 1.7 is capped to 100. NaN counts as 0, and negatives are
// turned to 0 before the conversion to an integer.
std::string ProgressLine::spokenPercent(double fraction) {
  double capped = std::isnan(fraction) ? 0 : std::min(fraction, 1.0);
  long long whole = capped < 0 ? 0 : static_cast<long long>(std::round(capped * 100));
  return localized("%@ percent", "Spoken progress of a task", {std::to_string(whole)});
}

double ProgressLine::fillFraction(double fraction) {
  // Caught first because comparisons with NaN are false, so std::max and std::min would pass it on
  // to the painter.
  if (std::isnan(fraction)) return 0.02;
  return std::min(std::max(fraction, 0.02), 1.0);
}

void ProgressLine::setFraction(std::optional<double> fraction) {
  if (fraction == fraction_) return;
  const bool wasKnown = fraction_.has_value();
  fraction_ = fraction;
  if (fraction_) {
    // Only a step between two known fractions glides. Going from 0.4 to unknown and then to 0.1
    // jumps to 0.1, as the fill left at 0.4 wasn't on screen in between.
    if (wasKnown) {
      fillMotion_->animateTo(fillFraction(*fraction_), Motion::fill,
                             Environment::of(this).reduceMotion());
    } else {
      fillMotion_->jumpTo(fillFraction(*fraction_));
    }
  }
  follow();
  updateAccessibility();
}

void ProgressLine::setPlayWatch(std::shared_ptr<GamePlayWatch> watch) {
  QObject::disconnect(watchConnection_);
  watch_ = std::move(watch);
  if (watch_) {
    watchConnection_ =
        QObject::connect(watch_.get(), &GamePlayWatch::playingChanged, this, [this] { follow(); });
  }
  // A running sweep was started with the old watch, so it is dropped and follow() starts another
  // with the new one if one is still due.
  sweep_.reset();
  follow();
}

ProgressLine::Fill ProgressLine::fill() const {
  if (fraction_) return Fill::known;
  // Without a watch, play counts as not going on.
  bool playing = watch_ && watch_->playing();
  return Motion::runs(Environment::of(this).reduceMotion(), playing) ? Fill::sweeping : Fill::still;
}

std::optional<double> ProgressLine::sweepPhase() const {
  if (!sweep_) return std::nullopt;
  return sweep_->value();
}

double ProgressLine::drawnFillFraction() const { return fillMotion_->value(); }

// May be called at any time and as often as needed: a sweep already running is left alone, so
// repeated calls don't restart it.
void ProgressLine::follow() {
  const bool sweeping = isVisible() && fill() == Fill::sweeping;
  if (sweeping && !sweep_) {
    sweep_ = std::make_unique<MotionValue>(sweepStart);
    QObject::connect(sweep_.get(), &MotionValue::valueChanged, this, [this] { update(); });
    sweep_->loop(sweepStart, 1, Motion::breathe, Environment::of(this).reduceMotion(),
                 watch_.get());
  } else if (!sweeping && sweep_) {
    // A later sweep starts again from outside the leading edge.
    sweep_.reset();
  }
  update();
}

void ProgressLine::updateAccessibility() {
  QAccessibleValueChangeEvent event(this, QString());
  QAccessible::updateAccessibility(&event);
}

QSize ProgressLine::sizeHint() const { return {160, static_cast<int>(lineHeight)}; }
QSize ProgressLine::minimumSizeHint() const { return {8, static_cast<int>(lineHeight)}; }

void ProgressLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double width = this->width();
  QRectF line(0, 0, width, lineHeight);
  // The clip cuts off the parts of the sweeping bar that hang over either end and keeps the line's
  // ends round.
  painter.setClipPath(capsule(line));
  painter.fillPath(capsule(line), qColor(Brand::creamColor, 0.12));
  switch (fill()) {
    case Fill::known:
      painter.fillPath(capsule(QRectF(0, 0, drawnFillFraction() * width, lineHeight)),
                       qColor(Brand::creamColor));
      break;
    case Fill::sweeping: {
      // fill() can already say sweeping before follow() has made the sweep; the bar then waits
      // outside the leading edge, where nothing of it shows.
      double phase = sweep_ ? sweep_->value() : sweepStart;
      painter.fillPath(capsule(QRectF(phase * width, 0, sweepWidth * width, lineHeight)),
                       qColor(Brand::creamColor));
      break;
    }
    case Fill::still:
      painter.fillPath(capsule(line), qColor(Brand::creamColor, 0.35));
      break;
  }
}

void ProgressLine::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  follow();
}

void ProgressLine::hideEvent(QHideEvent* event) {
  // After hide() the widget already reports itself as not visible, so follow() drops the sweep and
  // no loop runs for a hidden line.
  QWidget::hideEvent(event);
  follow();
}

bool ProgressLine::event(QEvent* event) {
  // Reduce Motion may have been switched, which can start or end the sweep without a new fraction.
  if (event->type() == Environment::changedEvent()) follow();
  return QWidget::event(event);
}

}  // namespace ombrel
