#include "ui/library/cover_travel.h"

#include <QPainter>
#include <algorithm>

#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

QRectF between(const QRectF& a, const QRectF& b, double t) {
  auto mix = [t](double x, double y) { return x + (y - x) * t; };
  return {mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()),
          mix(a.height(), b.height())};
}

}  // namespace

CoverTravel* CoverTravel::start(QWidget* over, QPixmap cover, QRectF from, QRectF to) {
  if (over == nullptr || cover.isNull() || from.isEmpty() || to.isEmpty()) return nullptr;
  const Environment environment = Environment::of(over);
  if (environment.demoScene() || environment.reduceMotion()) return nullptr;
  return new CoverTravel(over, std::move(cover), from, to);
}

CoverTravel::CoverTravel(QWidget* over, QPixmap cover, QRectF from, QRectF to)
    : QWidget(over),
      cover_(std::move(cover)),
      from_(from),
      to_(to),
      motion_(new MotionValue(0, this)) {
  setObjectName("coverTravel");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(over->rect());
  connect(motion_, &MotionValue::valueChanged, this, [this](double value) {
    update();
    if (value >= 1) deleteLater();
  });
  show();
  raise();
  // The move takes as long as the page's own change.
  motion_->animateTo(1, Motion::select, false);
}

double CoverTravel::progress() const { return motion_->value(); }

QRectF CoverTravel::frame() const { return between(from_, to_, motion_->value()); }

void CoverTravel::paintEvent(QPaintEvent*) {
  const double t = motion_->value();
  if (t >= 1) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Fades over the second half, as the stage's own picture takes over.
  painter.setOpacity(std::clamp(2 * (1 - t), 0.0, 1.0));
  const QRectF target = frame();
  // Filled without distortion: the cover keeps its shape and is cut to the frame. Its rim and
  // rounded corners stay behind, since a stretched rim would draw a band along an edge.
  const double ratio = cover_.devicePixelRatio();
  const QRectF source =
      QRectF(QPointF(0, 0), cover_.size()).adjusted(3 * ratio, 3 * ratio, -3 * ratio, -3 * ratio);
  if (source.isEmpty()) return;
  const QSizeF picture = source.size() / ratio;
  const double scale =
      std::max(target.width() / picture.width(), target.height() / picture.height());
  const QSizeF drawn = picture * scale;
  const QRectF placed(target.center().x() - drawn.width() / 2,
                      target.center().y() - drawn.height() / 2, drawn.width(), drawn.height());
  painter.setClipRect(target);
  painter.drawPixmap(placed, cover_, source);
}

}  // namespace ombrel
