/*
 * Shows a text change as two pictures sliding past each other. roll() takes a picture of the block
 * before and after setText(), then runs a progress value from 0 to 1, and paintEvent() blends the
 * two pictures until it arrives. Outside a roll, and while a picture is being taken, painting is
 * left to TextBlock.
 */
#include "ui/kit/rolling_text_block.h"

#include <QGuiApplication>
#include <QPainter>
#include <algorithm>

#include "ui/kit/environment.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/motion_value.h"

namespace ombrel {

RollingTextBlock::RollingTextBlock(std::string text, TextStyle style, bool onlyInFront,
                                   QWidget* parent)
    : TextBlock(std::move(text), std::move(style), parent), onlyInFront_(onlyInFront) {
  progress_ = new MotionValue(1, this);
  connect(progress_, &MotionValue::valueChanged, this, [this](double value) {
    if (value >= 1) {
      // At 1 the roll is over: dropping the pictures makes rolling() false and hands painting back
      // to TextBlock.
      leaving_.clear();
      leavingPicture_ = comingPicture_ = QPixmap();
    }
    update();
  });
}

RollingTextBlock::~RollingTextBlock() = default;

bool RollingTextBlock::rolling() const { return !leavingPicture_.isNull() && progress_->value() < 1; }

RollingTextBlock::Look RollingTextBlock::look(double progress, double height, bool crossFade) {
  const double p = std::clamp(progress, 0.0, 1.0);
  // The same travel as the kit's rolling digits: the count goes up.
  const double travel = crossFade ? 0 : height * 0.6;
  // At height 20 and halfway, travel is 12: the old text sits at -6, the new one at 6, both half
  // opaque. In a cross-fade both offsets stay 0.
  return {-travel * p, 1 - p, travel * (1 - p), p};
}

void RollingTextBlock::roll(std::string text) {
  if (text == this->text()) return;
  const Environment environment = Environment::of(this);
  const bool active =
      qGuiApp != nullptr && QGuiApplication::applicationState() == Qt::ApplicationActive;
  const std::optional<Motion::Animation> animation =
      isVisible() && !size().isEmpty()
          ? rollingAnimation(onlyInFront_, active, environment.reduceMotion())
          : std::nullopt;
  if (!animation) {
    leaving_.clear();
    leavingPicture_ = comingPicture_ = QPixmap();
    progress_->jumpTo(1);
    setText(std::move(text));
    return;
  }
  // The text as it stands, mid-roll or not, is what leaves.
  leavingPicture_ = plainPicture();
  leaving_ = this->text();
  crossFade_ = environment.reduceMotion();
  // The leaving picture must be taken before this call and the coming one after it, since
  // plainPicture() renders whatever text the block holds.
  setText(std::move(text));
  comingPicture_ = plainPicture();
  progress_->jumpTo(0);
  progress_->animateTo(1, animation, false);
}

QPixmap RollingTextBlock::plainPicture() {
  const qreal ratio = devicePixelRatioF();
  QPixmap picture((QSizeF(size()) * ratio).toSize());
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  // render() comes back through paintEvent(); mid-roll, without this flag, it would capture the
  // blend instead of the text.
  plain_ = true;
  render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
  plain_ = false;
  return picture;
}

void RollingTextBlock::paintEvent(QPaintEvent* event) {
  if (plain_ || !rolling()) {
    TextBlock::paintEvent(event);
    return;
  }
  const Look now = look(progress_->value(), height(), crossFade_);
  QPainter painter(this);
  painter.setClipRect(rect());
  painter.setOpacity(now.oldOpacity);
  painter.drawPixmap(QPointF(0, now.oldOffset), leavingPicture_);
  painter.setOpacity(now.newOpacity);
  painter.drawPixmap(QPointF(0, now.newOffset), comingPicture_);
}

void RollingTextBlock::resizeEvent(QResizeEvent* event) {
  TextBlock::resizeEvent(event);
  // The new text as it lays out at its new size; painting itself can't render.
  if (rolling()) comingPicture_ = plainPicture();
}

}  // namespace ombrel
