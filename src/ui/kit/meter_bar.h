// A thin capsule meter filled to a fraction, in a tint over a faint cream track. It grows into
// place the first time it is shown (fades in under Reduce Motion) and then slides to each new
// value; a demo render shows it filled at once.
#pragma once

#include <QWidget>
#include <memory>

#include "base/brand.h"

namespace ombrel {

class MotionValue;

class MeterBar : public QWidget {
 public:
  explicit MeterBar(double fraction = 0, BrandColor tint = Brand::creamColor, double height = 4,
                    QWidget* parent = nullptr);
  ~MeterBar() override;

  // A finite fraction limited to 0...1; infinity and NaN give 0.
  static double clamped(double fraction);
  // The fill's width: fraction × width, but at least the bar's height, so a small value still
  // shows as a round dot, and at most the width; 0 when not shown, nothing to show or no room.
  static double fillWidth(bool shown, double fraction, double width, double height);

  double fraction() const { return fraction_; }
  void setFraction(double fraction);
  BrandColor tint() const { return tint_; }
  // A new tint shows at the next paint; the fill keeps where it is.
  void setTint(BrandColor tint);
  double barHeight() const { return height_; }

  // The entrance has run, or a demo render asked for the final look at once.
  bool filled() const;
  // The fill as it is drawn now.
  double drawnFillWidth() const;
  double drawnFillOpacity() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  double targetWidth() const;

  double fraction_;
  BrandColor tint_;
  double height_;
  bool shown_ = false;
  // The entrance's growth from nothing (0) to the whole fill (1), the fill's opacity, and the
  // fraction as drawn while it slides to a new value.
  std::unique_ptr<MotionValue> grow_;
  std::unique_ptr<MotionValue> opacity_;
  std::unique_ptr<MotionValue> drawnFraction_;
};

}  // namespace ombrel
