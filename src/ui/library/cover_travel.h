// A cover that travels: when a game opened from the all-games grid takes the window home, a
// picture of its cover moves from the grid's cell to the home stage and fades as it arrives,
// so the eye follows the game from one place to the other. An overlay over the window's root
// that lets every click through and ends itself.
#pragma once

#include <QPixmap>
#include <QRectF>
#include <QWidget>

namespace ombrel {

class MotionValue;

class CoverTravel : public QWidget {
 public:
  // Starts the move over `over` between two rectangles in its coordinates; none under Reduce
  // Motion or in a demo scene, where the page changes without it.
  static CoverTravel* start(QWidget* over, QPixmap cover, QRectF from, QRectF to);

  // How far the cover has come, 0 to 1.
  double progress() const;
  // Where the cover is drawn now, in the overlay's coordinates.
  QRectF frame() const;
  QRectF from() const { return from_; }
  QRectF to() const { return to_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CoverTravel(QWidget* over, QPixmap cover, QRectF from, QRectF to);

  QPixmap cover_;
  QRectF from_;
  QRectF to_;
  MotionValue* motion_;
};

}  // namespace ombrel
