// The icon of a game's shortcut: a dark rounded tile filled with the game's picture under a
// veil, with the whole picture again on a raised card in the middle. The desktop reads it
// as a PNG.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <string>

#include "model/ports/shortcut_picture.h"

namespace ombrel {

namespace ShortcutIcon {

// Where the parts of an icon of `size` pixels go for a picture of that size, in the image's
// own coordinates (y grows downwards).
struct Geometry {
  QRectF tile;
  double tileRadius = 0;
  // The picture drawn to cover the tile, cut by it.
  QRectF background;
  QRectF card;
  double cardRadius = 0;
  double edgeWidth = 0;
};

// None for a size or a picture side of 0 or less.
std::optional<Geometry> geometry(QSizeF picture, int size);
// A square icon of `size` pixels; none when it can't be drawn.
std::optional<QImage> image(const QImage& picture, int size);
// The icon as PNG bytes, 512 pixels at 72 dots per inch.
std::optional<std::string> png(const QImage& picture, int size = 512);
// The label cover of a game without a picture, 300 by 450 points at scale 2.
QImage labelCover(const GameItem& game);

}  // namespace ShortcutIcon

// The game's cover file when it has one and it can be read, else its label cover.
class QtShortcutPicture final : public ShortcutPicture {
 public:
  std::optional<std::string> iconPNG(const GameItem& game) const override;
};

}  // namespace ombrel
