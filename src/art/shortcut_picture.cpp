/*
 * Paints a game's picture into a square icon and encodes it as PNG. QtShortcutPicture::iconPNG
 * picks the picture, a cover file within the cap or else a drawn label cover, and passes it to
 * png, which has image paint it. image takes its measurements from geometry, which is arithmetic
 * only, and paints from back to front, so the order of its steps decides what covers what.
 */
#include "art/shortcut_picture.h"

#include <QBuffer>
#include <QColor>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/library/cover_badge.h"
#include "ui/library/cover_tile.h"

namespace ombrel::ShortcutIcon {

// Larger cover files are not read: a shortcut's icon needs no more.
constexpr int pictureCap = 4096;

namespace {

const QColor base(13, 10, 11);
QColor veil() { return QColor::fromRgbF(13 / 255.0, 10 / 255.0, 11 / 255.0, 0.62); }
QColor cardEdge() { return QColor::fromRgbF(239 / 255.0, 232 / 255.0, 220 / 255.0, 0.14); }
constexpr double tileShadowAlpha = 0.35;
constexpr double cardShadowAlpha = 0.55;

QPainterPath rounded(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// A soft shadow of the shape: its mask scaled down and back up smoothly, which blurs it by
// about `blur` pixels, then drawn offset in black at `alpha`.
void paintShadow(QPainter& painter, const QPainterPath& shape, int size, double offsetY,
                 double blur, double alpha) {
  QImage mask(size, size, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter maskPainter(&mask);
    maskPainter.setRenderHint(QPainter::Antialiasing);
    // Offset and alpha go into the mask here, so the blurred copy is drawn at 0, 0 with no opacity
    // of its own.
    maskPainter.fillPath(shape.translated(0, offsetY), QColor::fromRgbF(0, 0, 0, alpha));
  }
  // A 512 pixel icon with a blur of 10.24 shrinks to 50 pixels a side. A blur under 1 counts as 1.
  const int small = std::max(1, static_cast<int>(std::lround(size / std::max(1.0, blur))));
  const QImage soft = mask.scaled(small, small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  painter.drawImage(0, 0, soft);
}

}  // namespace

std::optional<Geometry> geometry(QSizeF picture, int size) {
  if (size <= 0 || picture.width() <= 0 || picture.height() <= 0) return std::nullopt;
  const double n = size;
  const double margin = n * 100 / 1024;
  Geometry g;
  g.tile = QRectF(margin, margin, n - 2 * margin, n - 2 * margin);
  g.tileRadius = 0.2237 * g.tile.width();
  const double aspect = picture.width() / picture.height();
  // Covers the tile and keeps the aspect. At size 1024 the tile is 824 a side: a 600 by 900
  // picture becomes 824 by 1236.
  const double width = std::max(g.tile.width(), g.tile.height() * aspect);
  const double height = width / aspect;
  g.background = QRectF(0, 0, width, height);
  g.background.moveCenter(g.tile.center());
  double cardHeight = 0.8 * g.tile.height();
  double cardWidth = aspect * cardHeight;
  // The card stays within 80% of the tile, 659.2 at size 1024. A 600 by 900 picture takes that
  // height and is 439.5 wide; a 1920 by 1080 one would be 1172 wide, so it is cut to 659.2 by
  // 370.8.
  if (cardWidth > 0.8 * g.tile.width()) {
    cardWidth = 0.8 * g.tile.width();
    cardHeight = cardWidth / aspect;
  }
  g.card = QRectF(0, 0, cardWidth, cardHeight);
  g.card.moveCenter(g.tile.center());
  g.cardRadius = 0.045 * std::min(cardWidth, cardHeight);
  g.edgeWidth = std::max(n / 512, 0.5);
  return g;
}

std::optional<QImage> image(const QImage& picture, int size) {
  const std::optional<Geometry> g = geometry(QSizeF(picture.size()), size);
  if (!g || picture.isNull()) return std::nullopt;
  QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
  if (icon.isNull()) return std::nullopt;
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  const QPainterPath tile = rounded(g->tile, g->tileRadius);
  // Painted before the clip is set, so the shadow can spread past the tile into the margin.
  paintShadow(painter, tile, size, 0.01 * size, 0.02 * size, tileShadowAlpha);
  painter.fillPath(tile, base);
  painter.save();
  painter.setClipPath(tile);
  painter.drawImage(g->background, picture);
  painter.fillRect(g->tile, veil());
  const QPainterPath card = rounded(g->card, g->cardRadius);
  paintShadow(painter, card, size, 0.008 * size, 0.03 * size, cardShadowAlpha);
  painter.fillPath(card, base);
  painter.save();
  painter.setClipPath(card, Qt::IntersectClip);
  painter.drawImage(g->card, picture);
  // Drops the card's clip but keeps the tile's, so the edge line shows at full width, half of it
  // outside the card.
  painter.restore();
  painter.setPen(QPen(cardEdge(), g->edgeWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(card);
  painter.restore();
  painter.end();
  return icon;
}

std::optional<std::string> png(const QImage& picture, int size) {
  std::optional<QImage> icon = image(picture, size);
  if (!icon) return std::nullopt;
  // 72 dots per inch.
  icon->setDotsPerMeterX(2835);
  icon->setDotsPerMeterY(2835);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!icon->save(&buffer, "PNG")) return std::nullopt;
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QImage labelCover(const GameItem& game) {
  QImage cover(600, 900, QImage::Format_ARGB32_Premultiplied);
  cover.setDevicePixelRatio(2);
  cover.fill(base);
  QPainter painter(&cover);
  painter.setRenderHint(QPainter::Antialiasing);
  CoverPainter::paintLabelArt(painter, QRectF(0, 0, 300, 450), game, LabelCoverBadgeRoom{});
  painter.end();
  // The ratio of 2 let the label art be laid out in points; at 1 again, this is a plain 600 by 900
  // picture.
  cover.setDevicePixelRatio(1);
  return cover;
}

}  // namespace ombrel::ShortcutIcon

namespace ombrel {

std::optional<std::string> QtShortcutPicture::iconPNG(const GameItem& game) const {
  QImage picture;
  if (const auto* file = std::get_if<GameItem::Art::File>(&game.art.value)) {
    QImageReader reader(QString::fromStdString(file->url.string()));
    // The size is asked for before any pixels are decoded, so a file over the cap on either side,
    // or one whose size can't be told, goes straight to the label cover.
    const QSize size = reader.size();
    if (size.isValid() && size.width() <= ShortcutIcon::pictureCap && size.height() <= ShortcutIcon::pictureCap)
      picture = reader.read();
  }
  // Steam pictures come once the art store keeps them; until then the label cover stands in.
  if (picture.isNull()) picture = ShortcutIcon::labelCover(game);
  return ShortcutIcon::png(picture);
}

}  // namespace ombrel
