// Where a secondary window (Settings, Help, the notices) opens: centred on the library
// window the first time, where the player left it afterwards, and always inside the screen's
// available area so its title bar and edges can be reached.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

namespace ombrel::WindowPlacement {

// The frame rectangle (title bar included) a window of `frame` size takes: at `last` when it
// has been placed before, else centred on `anchor` (the library window's frame), else on the
// available area; moved, and shrunk where it is larger, to lie inside `available`.
QRect place(QSize frame, QRect available, std::optional<QRect> anchor,
            std::optional<QPoint> last);

// Places `window` before it shows: on the screen of `anchor` when there is one, else the
// window's own screen.
void placeOn(QWidget& window, const QWidget* anchor);

}  // namespace ombrel::WindowPlacement
