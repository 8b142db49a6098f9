/*
 * Draws a progress ring as two layers: Spinner paints the faint track and holds a TurningArc child
 * over its whole area, which paints the moving part. The arc picks its look from the environment
 * and the play watch, and picks it again at each paint. Showing, hiding, an environment change and
 * a play change all lead to follow(), the one place that starts or drops the animation. While the
 * animation runs, each new value asks for a repaint, and the paint reads the angle back from it.
 */
#include "ui/kit/spinner.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "core/localizer.h"
#include "ui/kit/environment.h"
#include "ui/kit/game_play_watch.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

constexpr int kTurnMilliseconds = 1000;

// One element named by its label; the ring and the arc inside are drawing only.
class SpinnerAccessible final : public QAccessibleWidget {
 public:
  explicit SpinnerAccessible(Spinner* spinner)
      : QAccessibleWidget(spinner, QAccessible::ProgressBar) {}
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
};

// Qt offers this factory other objects too; null leaves those to the remaining factories.
QAccessibleInterface* spinnerAccessible(const QString&, QObject* object) {
  if (auto* spinner = dynamic_cast<Spinner*>(object)) return new SpinnerAccessible(spinner);
  return nullptr;
}

}  // namespace

TurningArc::TurningArc(double stillOpacity, double lineWidth, QWidget* parent)
    : QWidget(parent), stillOpacity_(stillOpacity), lineWidth_(lineWidth) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // This already runs follow(), but the widget is not visible yet, so no animation starts before
  // the first showEvent.
  setPlayWatch(GamePlayWatch::shared().get());
}

TurningArc::~TurningArc() = default;

TurningArc::Look TurningArc::look(bool reduceMotion, bool playing,
                                  std::optional<bool> demoReduceMotion) {
  // Still is tested first, so it wins over a demo setting. Past this test the mere presence of the
  // demo value gives the frozen arc, whether it holds true or false.
  if (!Motion::runs(reduceMotion, playing)) return Look::still;
  // A demo picture always shows the same arc.
  if (demoReduceMotion.has_value()) return Look::frozen;
  return Look::turning;
}

TurningArc::Look TurningArc::currentLook() const {
  Environment environment = Environment::of(this);
  // Without a watch the arc counts as not playing.
  return look(environment.reduceMotion(), watch_ && watch_->playing(),
              environment.demoReduceMotion);
}

double TurningArc::angle() const { return turn_ ? turn_->currentValue().toDouble() : 0; }

bool TurningArc::isTurning() const {
  return turn_ && turn_->state() == QAbstractAnimation::Running;
}

// The old connection goes first, so a replaced watch can no longer drive this arc. The closing
// follow() applies the new watch's state at once, also when the watch is null.
void TurningArc::setPlayWatch(std::shared_ptr<GamePlayWatch> watch) {
  QObject::disconnect(watchConnection_);
  watch_ = std::move(watch);
  if (watch_) {
    watchConnection_ =
        QObject::connect(watch_.get(), &GamePlayWatch::playingChanged, this, [this] { follow(); });
  }
  follow();
}

// Keeps one rule: turn_ exists exactly while the arc is visible and its look is turning. Repeated
// calls are harmless, since a running turn is neither restarted nor replaced.
void TurningArc::follow() {
  const bool turning = isVisible() && currentLook() == Look::turning;
  if (turning && !turn_) {
    turn_ = std::make_unique<QVariantAnimation>();
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(kTurnMilliseconds);
    turn_->setEasingCurve(QEasingCurve::Linear);
    turn_->setLoopCount(-1);
    QObject::connect(turn_.get(), &QVariantAnimation::valueChanged, this, [this] { update(); });
    turn_->start();
  } else if (!turning && turn_) {
    // The next turn starts again from twelve o'clock.
    turn_.reset();
  }
  // Needed even when no animation started or ended, because the look may have gone from still to
  // frozen or back.
  update();
}

void TurningArc::paintArc(QPainter& painter, const QRectF& bounds, double length, double lineWidth,
                          double degrees, double opacity) {
  double side = std::min(bounds.width(), bounds.height());
  // A line as wide as the square would leave a circle of no size after the inset below.
  if (side <= lineWidth || length <= 0) return;
  QRectF circle(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side);
  // The pen straddles its path, so half the line is taken off each side: 14 points with a 1.5 line
  // give a circle 12.5 across whose outer edge still touches 14.
  circle.adjust(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
  QPen pen(qColor(Brand::creamColor, opacity), lineWidth, Qt::SolidLine, Qt::RoundCap,
           Qt::MiterJoin);
  pen.setMiterLimit(10);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  if (length >= 1) {
    painter.drawEllipse(circle);
  } else {
    // Qt counts angles anticlockwise from three o'clock in sixteenths of a degree.
    int start = static_cast<int>(std::lround((90.0 - degrees) * 16));
    // Negative means clockwise. A length of 0.32 gives 0.32 × 360 × 16 = 1843.2, so a span of
    // -1843; a turn of 90 degrees gives a start of 0, three o'clock.
    int span = -static_cast<int>(std::lround(length * 360.0 * 16));
    painter.drawArc(circle, start, span);
  }
  painter.restore();
}

void TurningArc::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  switch (currentLook()) {
    case Look::still:
      paintArc(painter, rect(), 1, lineWidth_, 0, stillOpacity_);
      break;
    case Look::frozen:
      paintArc(painter, rect(), arcLength, lineWidth_, 0, 1);
      break;
    case Look::turning:
      paintArc(painter, rect(), arcLength, lineWidth_, angle(), 1);
      break;
  }
}

void TurningArc::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  follow();
}

void TurningArc::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  follow();
}

bool TurningArc::event(QEvent* event) {
  if (event->type() == Environment::changedEvent()) follow();
  return QWidget::event(event);
}

// The arc is built from options_, not from the moved-out parameter, which relies on options_ being
// declared before arc_.
Spinner::Spinner(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      arc_(new TurningArc(options_.stillOpacity, options_.strokeWidth, this)) {
  // A function-local static, so the factory is installed once, with the first spinner, however
  // many follow.
  static const bool installed = [] {
    QAccessible::installFactory(spinnerAccessible);
    return true;
  }();
  (void)installed;
  setAttribute(Qt::WA_TranslucentBackground);
  setAccessibleName(QString::fromStdString(localized(options_.label)));
  if (options_.size) {
    // Rounded up so a fractional size is not cut: 14.5 gives a 15 by 15 widget.
    int side = static_cast<int>(std::ceil(*options_.size));
    setFixedSize(side, side);
  } else {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
}

Spinner* Spinner::small(QWidget* parent) { return new Spinner(Options{}, parent); }

double Spinner::trackOpacity() const { return Environment::of(this).highContrast() ? 0.4 : 0.18; }

QSize Spinner::sizeHint() const {
  int side = static_cast<int>(std::ceil(options_.size.value_or(14)));
  return {side, side};
}

void Spinner::paintEvent(QPaintEvent*) {
  if (!options_.track) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The largest centred square: in a 40 by 20 widget the ring is 20 across and starts at x = 10.
  // The arc centres itself the same way in the same rectangle, so the two coincide.
  double side = std::min(width(), height());
  // The ring's line lies inside the circle, as a stroked circle inset by half the line does.
  paintShape(painter,
             KitShape::circle(QRectF((width() - side) / 2, (height() - side) / 2, side, side)),
             ShapeLook::of(Qt::transparent, qColor(Brand::creamColor, trackOpacity()),
                           options_.strokeWidth));
}

void Spinner::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arc_->setGeometry(rect());
}

bool Spinner::event(QEvent* event) {
  // The track's opacity is read while painting, so a contrast change needs only a repaint; the arc
  // handles the event for itself.
  if (event->type() == Environment::changedEvent()) update();
  return QWidget::event(event);
}

}  // namespace ombrel
