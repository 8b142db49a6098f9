// The page's dark canvas for view tests, and laying a view onto it.
#pragma once

#include <QApplication>
#include <QPainter>
#include <QSize>
#include <QWidget>

#include <algorithm>

#include "base/brand.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/tokens.h"

namespace ombrel::testing {

class Canvas : public QWidget {
 public:
  Canvas() = default;
  explicit Canvas(QSize size) {
    qtApp();
    resize(size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::canvasColor));
  }
};

// Lays the widget into the canvas with a margin, at the height it asks for, and shows it.
template <class W>
W* placed(Canvas& canvas, W* widget, int width) {
  widget->setParent(&canvas);
  const int height =
      widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
  widget->setGeometry(20, 20, width, std::max(height, widget->sizeHint().height()));
  canvas.show();
  QApplication::processEvents();
  return widget;
}

}  // namespace ombrel::testing
