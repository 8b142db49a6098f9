#include "ui/library/games_grid_kept.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "ui/kit/modifiers.h"
#include "ui/library/cover_pictures.h"
#include "ui/kit/tokens.h"
#include "ui/library/cover_tile.h"

namespace ombrel {

namespace {

// Where on a device pixel a face falls, in steps finer than the eye sees.
constexpr double phaseSteps = 64;

bool whole(double value) { return std::abs(value - std::round(value)) < 1e-9; }

// The label art as a picture of whole pixels, as the grid always drew it at rest.
QImage labelPicture(const QSizeF& size, double ratio, const KeptFace::Look& look) {
  QImage picture((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  if (picture.isNull()) return picture;
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  CoverPainter::paintLabelArt(painter, QRectF(QPointF(0, 0), size), look.game, look.room);
  return picture;
}

}  // namespace

bool KeptFace::stamps(const QPainter& painter) {
  const QTransform& device = painter.deviceTransform();
  return device.type() <= QTransform::TxScale && device.m11() == device.m22() && device.m11() > 0 &&
         painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

void KeptFace::paintAfresh(QPainter& painter, const QRectF& art, const Look& look,
                           const QImage* label) {
  const KitShape shape = KitShape::rounded(art, CoverLook::radius);
  painter.save();
  painter.setClipPath(shape.path());
  painter.fillRect(art, qColor(Brand::raisedColor));
  const double shown = look.picture.isNull() ? 0 : std::clamp(look.pictureOpacity, 0.0, 1.0);
  // The label art stays under a picture until it has faded in.
  if (shown < 1 && look.labelFollowsArt) {
    CoverPainter::paintLabelArt(painter, art, look.game, look.room);
  } else if (shown < 1 && label != nullptr) {
    painter.drawImage(art.topLeft(), *label);
  } else if (shown < 1) {
    const QPaintDevice* device = painter.device();
    const double ratio = device != nullptr ? device->devicePixelRatioF() : 1.0;
    painter.drawImage(art.topLeft(), labelPicture(art.size(), ratio, look));
  }
  if (shown > 0) {
    painter.save();
    painter.setOpacity(painter.opacity() * shown);
    CoverPicture::paintFilled(painter, art, look.picture);
    painter.restore();
  }
  CoverPainter::paintBadge(painter, art, look.badge, look.badgeLines, look.environment);
  painter.restore();
  paintShape(painter, shape, ShapeLook::of(Qt::transparent, look.rim));
}

bool KeptFace::shows(const Look& look, const QSizeF& size, double ratio,
                     const QPointF& phase) const {
  return !picture_.isNull() && size_ == size && ratio_ == ratio && phase_ == phase &&
         rim_ == look.rim.rgba() && room_ == look.room && badgeLines_ == look.badgeLines &&
         labelFollowsArt_ == look.labelFollowsArt &&
         highContrast_ == look.environment.highContrast() &&
         solidGlass_ == look.environment.solidGlass() && id_ == look.game.id &&
         title_ == look.game.title && badge_ == look.badge &&
         pictureKey_ == (look.picture.isNull() ? 0 : look.picture.cacheKey()) &&
         pictureOpacity_ == look.pictureOpacity;
}

void KeptFace::make(const Look& look, const QSizeF& size, double ratio, const QPointF& phase) {
  const QSize pixels(static_cast<int>(std::ceil(phase.x() + size.width() * ratio)),
                     static_cast<int>(std::ceil(phase.y() + size.height() * ratio)));
  // The same size again (a new badge, a hover) paints over the picture it has.
  if (picture_.size() != pixels) picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  size_ = size;
  ratio_ = ratio;
  phase_ = phase;
  ++makes_;
  if (picture_.isNull()) return;
  picture_.setDevicePixelRatio(ratio);
  picture_.fill(Qt::transparent);
  {
    QPainter painter(&picture_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(phase / ratio);
    // The label art is kept while it shows, so a picture that fades in over it, remaking the
    // face each frame, never makes it again.
    const bool labelShows =
        (look.picture.isNull() || look.pictureOpacity < 1) && !look.labelFollowsArt;
    if (labelShows) {
      const std::string labelFor = look.game.id + '\n' + look.game.title + '\n' +
                                   std::to_string(size.width()) + 'x' +
                                   std::to_string(size.height()) + '@' + std::to_string(ratio) +
                                   '/' + std::to_string(look.room.top) + ',' +
                                   std::to_string(look.room.bottom);
      if (label_.isNull() || labelFor_ != labelFor) {
        label_ = labelPicture(size, ratio, look);
        labelFor_ = labelFor;
      }
    } else if (!label_.isNull()) {
      label_ = QImage();
      labelFor_.clear();
    }
    paintAfresh(painter, QRectF(QPointF(0, 0), size), look, labelShows ? &label_ : nullptr);
  }
  id_ = look.game.id;
  title_ = look.game.title;
  badge_ = look.badge;
  badgeLines_ = look.badgeLines;
  room_ = look.room;
  labelFollowsArt_ = look.labelFollowsArt;
  rim_ = look.rim.rgba();
  highContrast_ = look.environment.highContrast();
  solidGlass_ = look.environment.solidGlass();
  pictureKey_ = look.picture.isNull() ? 0 : look.picture.cacheKey();
  pictureOpacity_ = look.pictureOpacity;
}

void KeptFace::draw(QPainter& painter, const QRectF& art, const Look& look) {
  if (art.isEmpty()) return;
  const QTransform& device = painter.deviceTransform();
  const double ratio = device.m11();
  const QPointF mapped = device.map(art.topLeft());
  QPointF origin(std::floor(mapped.x()), std::floor(mapped.y()));
  QPointF phase = mapped - origin;
  if (whole(ratio)) {
    // The picture keeps where the art falls within a pixel, so its edges are where painting
    // afresh puts them; scrolling by whole points never changes that.
    phase = QPointF(std::round(phase.x() * phaseSteps), std::round(phase.y() * phaseSteps)) /
            phaseSteps;
    if (phase.x() >= 1) origin.rx() += 1, phase.rx() = 0;
    if (phase.y() >= 1) origin.ry() += 1, phase.ry() = 0;
  } else {
    // At a fractional scale every scroll would land elsewhere in a pixel: the picture goes to
    // the nearest whole pixel, as any picture drawn there does.
    origin = QPointF(std::round(mapped.x()), std::round(mapped.y()));
    phase = QPointF();
  }
  if (!shows(look, art.size(), ratio, phase)) make(look, art.size(), ratio, phase);
  if (picture_.isNull()) return;
  painter.drawImage(art.topLeft() + (origin - mapped) / ratio, picture_);
}

void KeptStatus::draw(QPainter& painter, const QRectF& box, const QString& text, bool cut) {
  const QFont& font = painter.font();
  if (count_ < 0 || text != text_ || font != font_ || box.size() != room_ || cut != cut_) {
    text_ = text;
    font_ = font;
    room_ = box.size();
    cut_ = cut;
    const QFontMetricsF metrics(font);
    QString shown = text;
    // Words that need more lines than the box has end in "…" over the lines there are.
    if (cut && metrics.boundingRect(box, Qt::TextWordWrap, text).height() > box.height() + 0.5)
      shown =
          metrics.elidedText(text, Qt::ElideRight, box.width() * 2 - metrics.averageCharWidth());
    // Broken as QPainter::drawText breaks a wrapped text: each line starts on a whole pixel
    // below the leading, and no line starts below the box.
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const double leading = metrics.leading();
    double height = -leading;
    count_ = 0;
    overflows_ = false;
    layout.beginLayout();
    while (count_ < most) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(std::max(0.0, box.width()));
      height += leading;
      height = std::ceil(height);
      tops_[count_] = height;
      lines_[count_] = shown.mid(line.textStart(), line.textLength());
      height += line.height();
      if (line.naturalTextWidth() > box.width()) overflows_ = true;
      ++count_;
      if (height >= box.height()) break;
    }
    layout.endLayout();
    if (height > box.height()) overflows_ = true;
  }
  // What reaches past the box is cut off at its edge, as drawText cuts it.
  if (overflows_) {
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
  }
  for (int at = 0; at < count_; ++at) {
    const QRectF line(box.left(), box.top() + tops_[at], box.width(), box.height() - tops_[at]);
    kept_[at].draw(painter, line, Qt::AlignLeft | Qt::AlignTop, lines_[at]);
  }
  if (overflows_) painter.restore();
}

QString KeptStatus::line(int at) const {
  if (at < 0 || at >= count_) return {};
  return lines_[at];
}

}  // namespace ombrel
