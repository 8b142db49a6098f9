/*
 * Paints the app mark afresh at each of seven sizes and gathers the pictures into one QIcon.
 */
#include "app/app_icon.h"

#include <QPainter>
#include <QPixmap>

#include "ui/kit/app_mark.h"

namespace ombrel::AppIcon {

QImage picture(int pixels) {
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Kept fractional, so 24 pixels leave 1.5 clear on each side and a mark 21 wide.
  const double margin = pixels / 16.0;
  paintDodMark(painter, QRectF(margin, margin, pixels - 2 * margin, pixels - 2 * margin), false,
               Qt::black);
  return image;
}

QIcon icon() {
  QIcon made;
  for (int pixels : {16, 24, 32, 48, 64, 128, 256})
    made.addPixmap(QPixmap::fromImage(picture(pixels)));
  return made;
}

}  // namespace ombrel::AppIcon
