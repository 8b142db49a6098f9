// A panel of glass behind its children: translucent canvas, or solid when glass must be; its
// children read that they sit on glass. A raised panel's shadow reaches outside it, so its
// container paints that (paintElevation with Elevation::panel).
#pragma once

#include <QWidget>

#include "ui/kit/modifiers.h"

namespace ombrel {

class GlassPanel : public QWidget {
  Q_OBJECT

 public:
  explicit GlassPanel(double cornerRadius = Radius::l, QWidget* parent = nullptr);
  KitShape shape() const { return KitShape::rounded(QRectF(rect()), cornerRadius_); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void updateContent();
  double cornerRadius_;
};

}  // namespace ombrel
