// The app's one look on every window: Fusion drawn with a dark palette made from the brand
// colours, the accent in selections and links. The interface is drawn dark only, whatever
// the desktop's appearance.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include "base/brand.h"

class QApplication;

namespace ombrel::DarkLook {

QColor color(BrandColor brand);
// The family for the design, set by pixel size: one point is one logical pixel.
QFont font(const FontSpec& spec);

QPalette palette();
// Fusion, the palette and the app mark as every window's icon.
void apply(QApplication& app);

}  // namespace ombrel::DarkLook
