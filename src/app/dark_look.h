// The app's one look on every window: Fusion drawn with a dark palette made from the brand
// colours, the accent in selections and links. The interface is drawn dark only, whatever
// the desktop's appearance. Colours and fonts come through the kit's qColor and qFont.
#pragma once

#include <QPalette>

class QApplication;

namespace ombrel::DarkLook {

QPalette palette();
// Fusion, the palette and the app mark as every window's icon.
void apply(QApplication& app);

}  // namespace ombrel::DarkLook
