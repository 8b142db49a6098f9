// The app mark as the icon of every window and of the desktop entry.
#pragma once

#include <QIcon>
#include <QImage>

namespace ombrel::AppIcon {

// The coloured mark centred in a transparent square of `pixels`, size / 16 clear above and
// below.
QImage picture(int pixels);
// The pictures at the usual icon sizes.
QIcon icon();

}  // namespace ombrel::AppIcon
