// The app mark beside the product's name, read out as the name alone.
#pragma once

#include <QWidget>

namespace ombrel {

class Wordmark : public QWidget {
 public:
  explicit Wordmark(QWidget* parent = nullptr);

  // Where the mark is drawn inside the widget.
  QRectF markRect() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ombrel
