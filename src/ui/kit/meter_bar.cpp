/*
 * Draws a capsule meter from three animated values: the growth of the entrance, the opacity of the
 * fill and the fraction as currently drawn. A change to one of them only asks for a repaint, and
 * paintEvent works out width and opacity afresh from them and the environment. The first show
 * outside a demo scene starts the entrance; a new fraction slides only once filled() holds and is
 * otherwise taken over without motion.
 */
#include "ui/kit/meter_bar.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/kit/decorative.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

constexpr Motion::Animation kEntrance = Motion::curve(0.8);
constexpr Motion::Animation kSlide = Motion::curve(0.45);

QPainterPath capsule(const QRectF& rect) {
  QPainterPath path;
  double radius = rect.height() / 2;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

}  // namespace

MeterBar::MeterBar(double fraction, BrandColor tint, double height, QWidget* parent)
    : QWidget(parent),
      fraction_(clamped(fraction)),
      tint_(tint),
      height_(height),
      grow_(std::make_unique<MotionValue>(0)),
      opacity_(std::make_unique<MotionValue>(0)),
      drawnFraction_(std::make_unique<MotionValue>(fraction_)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedHeight(static_cast<int>(std::ceil(height_)));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  markDecorative(this);
  for (MotionValue* value : {grow_.get(), opacity_.get(), drawnFraction_.get()}) {
    QObject::connect(value, &MotionValue::valueChanged, this, [this] { update(); });
  }
}

// Defined here because the header only forward-declares MotionValue, and unique_ptr needs the
// complete type to delete it.
MeterBar::~MeterBar() = default;

double MeterBar::clamped(double fraction) {
  if (!std::isfinite(fraction)) return 0;
  return std::clamp(fraction, 0.0, 1.0);
}

double MeterBar::fillWidth(bool shown, double fraction, double width, double height) {
  double value = clamped(fraction);
  if (!shown || value <= 0 || !(width > 0)) return 0;
  // The floor comes before the cap. At height 4, fraction 0.01 of width 100 gives 1, raised to 4;
  // with a width of 3 the same fraction gives 3.
  return std::min(std::max(value * width, height), width);
}

void MeterBar::setTint(BrandColor tint) {
  if (tint == tint_) return;
  tint_ = tint;
  update();
}

bool MeterBar::filled() const { return shown_ || Environment::of(this).demoScene(); }

void MeterBar::setFraction(double fraction) {
  double value = clamped(fraction);
  // Compared after clamping, so going from 1 to 1.5 changes nothing and starts no slide.
  if (value == fraction_) return;
  fraction_ = value;
  Environment environment = Environment::of(this);
  // Once it has come in, the bar slides to a new value; before, it only keeps it.
  if (filled()) {
    drawnFraction_->animateTo(value, kSlide, environment.reduceMotion());
  } else {
    drawnFraction_->jumpTo(value);
  }
  update();
}

double MeterBar::drawnFillWidth() const {
  Environment environment = Environment::of(this);
  const bool filledNow = filled();
  double full =
      fillWidth(filledNow || environment.reduceMotion(), drawnFraction_->value(), width(), height_);
  // A demo render shows the final width; under Reduce Motion the width never grows.
  if (environment.demoScene() || environment.reduceMotion()) return full;
  // Growth scales the finished width, so the entrance may pass below the round-dot minimum: a full
  // width of 100 at growth 0.02 draws 2.
  return full * grow_->value();
}

double MeterBar::drawnFillOpacity() const {
  Environment environment = Environment::of(this);
  if (environment.demoScene()) return 1;
  // Under Reduce Motion the width is already final before the first show, so zero opacity is what
  // keeps the fill hidden until then.
  if (!shown_) return environment.reduceMotion() ? 0 : 1;
  return environment.reduceMotion() ? opacity_->value() : 1;
}

QSize MeterBar::sizeHint() const { return {120, static_cast<int>(std::ceil(height_))}; }

QSize MeterBar::minimumSizeHint() const {
  int side = static_cast<int>(std::ceil(height_));
  return {side, side};
}

void MeterBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A demo scene leaves here with shown_ still false, so a later show outside the demo still runs
  // the entrance.
  if (filled()) return;
  shown_ = true;
  if (Environment::of(this).reduceMotion()) {
    // The fill fades in at its final width.
    grow_->jumpTo(1);
    opacity_->jumpTo(0);
    opacity_->animateTo(1, Motion::standard, false);
  } else {
    // drawnFillOpacity reads this value if Reduce Motion is turned on later; left at 0, it would
    // hide the fill.
    opacity_->jumpTo(1);
    grow_->jumpTo(0);
    grow_->animateTo(1, kEntrance, false);
  }
}

void MeterBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF bar(0, 0, width(), height_);
  // Clipping to the track keeps a short fill inside its rounded ends.
  painter.setClipPath(capsule(bar));
  const bool highContrast = Environment::of(this).highContrast();
  painter.fillPath(capsule(bar), qColor(Brand::creamColor, highContrast ? 0.25 : 0.12));
  double fill = drawnFillWidth();
  if (fill <= 0) return;
  // Set after the track is painted, so only the fill fades.
  painter.setOpacity(drawnFillOpacity());
  painter.fillPath(capsule(QRectF(0, 0, fill, height_)), qColor(tint_));
}

bool MeterBar::event(QEvent* event) {
  // Painting reads the environment each time, so a repaint is enough to follow a change.
  if (event->type() == Environment::changedEvent()) update();
  return QWidget::event(event);
}

}  // namespace ombrel
