/*
 * Paints the launch capsule from two animated values: fill_, the share of the width covered in
 * cream, and roll_, the progress of a changing step count. apply() stores new progress and sends
 * fill_ towards targetFill(), while the first animated show drains it from full through settle().
 * Changes in either value ask for a repaint, and paintEvent() draws the label twice under
 * different clips so its colour flips at the fill's edge.
 */
#include "ui/game/launch_capsule.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "core/localizer.h"
#include "ui/game/launch_capsule_values.h"
#include "ui/kit/environment.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/rolling_text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

namespace V = LaunchCapsuleValues;

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

LaunchCapsule::LaunchCapsule(QWidget* parent)
    : QWidget(parent), fill_(new MotionValue(1, this)), roll_(new MotionValue(1, this)) {
  setObjectName("launchCapsule");
  setAccessibleName(qs(localized("Starting")));
  setFixedSize(static_cast<int>(V::width(false)), static_cast<int>(V::height));
  connect(fill_, &MotionValue::valueChanged, this, [this] { update(); });
  connect(roll_, &MotionValue::valueChanged, this, [this](double value) {
    // Once the roll ends the old count is dropped, which sends drawLabel() back to its plain path.
    if (value >= 1) leavingCount_.clear();
    update();
  });
}

LaunchCapsule::~LaunchCapsule() = default;

double LaunchCapsule::shownFill() const { return fill_->value(); }

double LaunchCapsule::targetFill() const {
  const Environment environment = Environment::of(this);
  // Until arrived_ is set this gives 1, unless Reduce Motion or a demo scene asks for the real
  // fill at once.
  return V::shownFill(progress_, arrived_, environment.reduceMotion(), environment.demoScene());
}

QString LaunchCapsule::labelText() const {
  const std::string count = V::countText(progress_);
  QString text = qs(localized("Starting"));
  // The count comes last so that drawLabel() can cut it off the end and keep the lead still.
  if (compact_ && !count.empty()) text += "  " + qs(count);
  return text;
}

void LaunchCapsule::apply(const LaunchProgress& progress, bool compact) {
  const bool first = !applied_;
  applied_ = true;
  // Both counts are taken before progress_ is overwritten below; afterwards the old one would be
  // lost.
  const QString before = qs(V::countText(progress_));
  const QString after = qs(V::countText(progress));
  // The step number rolls up as a step passes, as the kit's numbers do.
  if (!first && compact && compact_ && before != after && !before.isEmpty() && isVisible()) {
    const Environment environment = Environment::of(this);
    const bool active =
        qGuiApp != nullptr && QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (const auto animation = rollingAnimation(false, active, environment.reduceMotion())) {
      leavingCount_ = before;
      crossFade_ = environment.reduceMotion();
      // Back to 0 first, so a step that passes during a roll starts a new one from the beginning.
      roll_->jumpTo(0);
      roll_->animateTo(1, animation, false);
    }
  }
  // Stored before targetFill() is called below, since that reads progress_.
  progress_ = progress;
  if (compact != compact_) {
    compact_ = compact;
    setFixedWidth(static_cast<int>(V::width(compact)));
  }
  setAccessibleDescription(qs(V::accessibilityValue(progress)));
  if (first) {
    fill_->jumpTo(targetFill());
  } else {
    // Progress slides even under Reduce Motion: it is information, not decoration.
    fill_->animateTo(targetFill(), Motion::fill, false);
  }
  update();
}

void LaunchCapsule::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  settle();
}

void LaunchCapsule::settle() {
  const Environment environment = Environment::of(this);
  // A repeated show lands here and jumps straight to the target, so the drain from full plays once
  // at most.
  if (arrived_ || environment.reduceMotion() || environment.demoScene()) {
    fill_->jumpTo(targetFill());
    return;
  }
  // Set before targetFill() is asked; otherwise the target would still be 1 and nothing would
  // drain.
  arrived_ = true;
  fill_->jumpTo(1);
  fill_->animateTo(targetFill(), Motion::fill, false);
}

// Leaves the pen to the caller, which draws the same label once in cream and once in dark.
void LaunchCapsule::drawLabel(QPainter& painter, const QRectF& box) const {
  const QFont font = qFont(TextStep::body.font(FontWeight::semibold));
  painter.setFont(font);
  const QString text = labelText();
  const bool rolling = !leavingCount_.isEmpty() && roll_->value() < 1;
  if (!rolling) {
    painter.drawText(box, Qt::AlignCenter, text);
    return;
  }
  // "Starting" stays; only the count moves, the old one up and out, the new one up and in.
  const QString count = qs(V::countText(progress_));
  const QString lead = text.left(text.size() - count.size());
  const QFontMetricsF metrics(font);
  // Centres the new text as a whole, then places lead and count from that left edge, so the lead
  // ends where the plain label would put it.
  const double left = box.center().x() - metrics.horizontalAdvance(text) / 2;
  const double leadWidth = metrics.horizontalAdvance(lead);
  painter.drawText(QRectF(left, box.top(), leadWidth, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   lead);
  const RollingTextBlock::Look look = RollingTextBlock::look(roll_->value(), box.height(), crossFade_);
  const double opacity = painter.opacity();
  const QRectF place(left + leadWidth, box.top(), box.right() - left - leadWidth, box.height());
  painter.setOpacity(opacity * look.oldOpacity);
  painter.drawText(place.translated(0, look.oldOffset), Qt::AlignVCenter | Qt::AlignLeft,
                   leavingCount_);
  painter.setOpacity(opacity * look.newOpacity);
  painter.drawText(place.translated(0, look.newOffset), Qt::AlignVCenter | Qt::AlignLeft, count);
  // Put back so that the fill painted after the first label is not faded by the roll.
  painter.setOpacity(opacity);
}

QSize LaunchCapsule::sizeHint() const {
  return {static_cast<int>(V::width(compact_)), static_cast<int>(V::height)};
}

void LaunchCapsule::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  QPainterPath shape;
  shape.addRoundedRect(box, Radius::m, Radius::m);
  painter.setClipPath(shape);

  painter.fillPath(shape, qColor(Brand::canvasColor, 0.8));
  painter.setPen(qColor(Brand::creamColor));
  drawLabel(painter, box);

  // Held to 0...1 so the clip below stays within the capsule whatever the animation yields.
  const double shown = std::clamp(fill_->value(), 0.0, 1.0);
  painter.save();
  // Intersecting keeps the rounded clip set above. At 0.5 of a 264 wide capsule, the cream and the
  // dark text stop at 132.
  painter.setClipRect(QRectF(0, 0, shown * box.width(), box.height()), Qt::IntersectClip);
  painter.fillPath(shape, qColor(Brand::creamColor, 0.94));
  painter.setPen(qColor(Brand::canvasColor));
  drawLabel(painter, box);
  painter.restore();

  painter.setClipping(false);
  const V::Border border = V::border(Environment::of(this).highContrast());
  // Half the line width inwards keeps the whole stroke inside the widget: a 1.5 line is inset by
  // 0.75, and the radius shrinks by the same amount to stay concentric.
  const double inset = border.width / 2;
  QPainterPath edge;
  edge.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), Radius::m - inset,
                      Radius::m - inset);
  painter.setPen(QPen(qColor(Brand::creamColor, border.opacity), border.width));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(edge);
}

}  // namespace ombrel
