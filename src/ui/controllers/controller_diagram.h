// The drawing in the middle of the controller test: every control of the tested pad where it
// sits on a real one, keys that light while held, trigger meters in percent and stick wells
// whose dot follows the stick. Drawn only from the values it is given.
#pragma once

#include <QRectF>
#include <QWidget>
#include <map>

#include "controllers/controller_info.h"
#include "controllers/controller_layout.h"

namespace ombrel {

class ControllerDiagram : public QWidget {
 public:
  struct Placement {
    // Keys by control; sticks are their wells, triggers their meters.
    std::map<ControllerControl, QRectF> keys;
    QRectF leftWell, rightWell;
    QRectF leftMeter, rightMeter;
    QSizeF size;
  };

  // The fixed places for a layout and kind in a diagram of `width`.
  static Placement place(const ControllerLayout& layout, ControllerKind kind, double width);
  // How far the dot moves from the well's centre, y downwards on screen.
  static QPointF dotOffset(const StickPosition& stick);
  // How wide the trigger's fill is in its 80-point bar.
  static double fillWidth(float value);
  // The label size of a mark without a symbol.
  static double labelSize(double markSize) { return std::max(markSize * 0.62, 10.0); }

  explicit ControllerDiagram(QWidget* parent = nullptr);

  void set(const ControllerInfo& controller, const ControllerLayout& layout,
           const ControllerState& state, bool connected);
  const ControllerState& state() const { return state_; }
  const ControllerLayout& layout() const { return layout_; }
  bool connected() const { return connected_; }
  // 1 while connected, 0.45 while not.
  double drawnOpacity() const { return connected_ ? 1.0 : 0.45; }
  const Placement& placement() const { return placement_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ControllerInfo controller_;
  ControllerLayout layout_ = ControllerLayout::standard();
  ControllerState state_;
  bool connected_ = true;
  Placement placement_;
};

}  // namespace ombrel
