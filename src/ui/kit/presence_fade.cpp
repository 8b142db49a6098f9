/*
 * Fades a widget by swapping it for a still picture of itself. begin() settles the layouts, grabs
 * the content, hides it and animates the progress; each step repaints the host, which calls
 * paint(). At the target arrived() drops the picture and brings the live widget back. A picture
 * that isn't null is what marks a move as under way.
 */
#include "ui/kit/presence_fade.h"

#include <QLayout>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"

namespace ombrel {
namespace {

// A layout normally closes up over a hidden widget; keeping its size holds the place open while
// the picture stands in for it.
void keepRoomWhenHidden(QWidget* widget, bool keep) {
  QSizePolicy policy = widget->sizePolicy();
  if (policy.retainSizeWhenHidden() == keep) return;
  policy.setRetainSizeWhenHidden(keep);
  widget->setSizePolicy(policy);
}

void layOut(QWidget* widget) {
  if (QLayout* layout = widget->layout()) layout->activate();
}

}  // namespace

PresenceFade::PresenceFade(QWidget* host, QWidget* content, double rise, Timing timing,
                           bool shown)
    : QObject(host), host_(host), content_(content), rise_(rise), timing_(timing) {
  progress_ = new MotionValue(shown ? 1 : 0, this);
  connect(progress_, &MotionValue::valueChanged, this, [this](double value) {
    if (host_) host_->update();
    // Only a move with a picture ends here. The direct jumps in begin() and settle() clear the
    // picture first, so they can't set off arrived() through this signal.
    if (!picture_.isNull() && value == progress_->target()) arrived();
  });
}

// With a rise of 8, progress 0.25 gives opacity 0.25 and an offset of 6 points; under Reduce
// Motion the offset stays 0.
PresenceFade::Look PresenceFade::look(double progress, double rise, bool reduceMotion) {
  const double p = std::clamp(progress, 0.0, 1.0);
  return {p, reduceMotion ? 0 : (1 - p) * rise};
}

PresenceFade::Look PresenceFade::now() const {
  return look(progress_->value(), rise_, reduceMotion_);
}

bool PresenceFade::moving() const { return !picture_.isNull(); }

void PresenceFade::enter() {
  // Turning back in the middle of an exit drops its callback, so the caller isn't told that the
  // content has gone.
  gone_ = nullptr;
  begin(1);
}

void PresenceFade::leave(std::function<void()> gone) {
  gone_ = std::move(gone);
  begin(0);
}

void PresenceFade::settle(bool shown) {
  gone_ = nullptr;
  picture_ = QPixmap();
  progress_->stop(shown ? 1.0 : 0.0);
  if (!host_ || !content_) return;
  content_->show();
  keepRoomWhenHidden(content_, false);
  host_->setVisible(shown);
}

void PresenceFade::begin(double target) {
  if (!host_ || !content_) return;
  const Environment environment = Environment::of(host_);
  reduceMotion_ = environment.reduceMotion();
  // Taken before the host is shown, as afterwards an exit from a hidden host couldn't be told from
  // a visible one.
  const bool wasShown = host_->isVisible();
  if (target == 1) host_->show();
  // Nothing on screen to move: a hidden page, or a host that isn't showing yet.
  // Already there (a turn back before the move began) also ends at once.
  if (!host_->isVisible() || (target == 0 && !wasShown) || progress_->value() == target) {
    picture_ = QPixmap();
    progress_->jumpTo(target);
    arrived();
    return;
  }
  // A turn back in mid-move finds the content hidden, so it is shown again, then laid out from the
  // outside in, to be grabbed at its final size.
  content_->show();
  if (QWidget* parent = host_->parentWidget()) layOut(parent);
  layOut(host_);
  layOut(content_);
  picture_ = content_->grab();
  keepRoomWhenHidden(content_, true);
  content_->hide();
  // The timing for Reduce Motion is already chosen here, hence the false.
  progress_->animateTo(target, reduceMotion_ ? timing_.reduced : timing_.motion, false);
  host_->update();
}

void PresenceFade::arrived() {
  if (!host_ || !content_) return;
  picture_ = QPixmap();
  content_->show();
  keepRoomWhenHidden(content_, false);
  if (progress_->value() <= 0) {
    host_->hide();
    // Emptied before the call, so the callback runs once and may itself start a move with a new
    // one.
    if (std::function<void()> gone = std::exchange(gone_, nullptr)) gone();
  }
  host_->update();
}

void PresenceFade::paint(QPainter& painter) const {
  if (picture_.isNull() || !content_) return;
  const Look shown = now();
  painter.save();
  painter.setOpacity(painter.opacity() * shown.opacity);
  painter.drawPixmap(QPointF(content_->pos()) + QPointF(0, shown.offset), picture_);
  painter.restore();
}

}  // namespace ombrel
