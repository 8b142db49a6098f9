// A popup under a control that closes on a click outside and on Escape, its arrow pointing up
// at the control, carrying one panel of a fixed width below the arrow. A panel taller than
// the room below the control scrolls inside the popup.
#pragma once

#include <QPainterPath>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/shared.h"

class QScrollArea;

namespace ombrel {

// Whether the desktop blends a window's see-through pixels with what lies behind it. On X11
// without a compositing manager they show black, so a popup cuts its own shape out instead.
class WindowBlending {
 public:
  virtual ~WindowBlending() = default;
  // Asked each time a popup shows, since a compositor can start or stop at any time.
  virtual bool blends() const;
  static Shared<WindowBlending>& shared();
};

class ArrowPopupWindow : public QWidget {
 public:
  static constexpr double arrowHeight = 8;
  static constexpr double arrowWidth = 18;
  // The least of the panel a popup shows, with the control near the room's bottom.
  static constexpr int minimumPanelHeight = 120;

  // Places the arrow under the middle of `anchor` (global coordinates), keeps the popup on the
  // screen and fits its height to the panel, at most down to the screen's usable bottom; the
  // panel changing later fits it again there.
  void placeUnder(const QRect& anchor);
  // The arrow of a popup `width` wide, its tip at `arrowX` but kept clear of the rounded
  // corners, reaching one point into the body below it.
  static QPainterPath arrowPath(double arrowX, double width);
  // What a popup of `size` paints: its arrow and its body with the rounded corners, as the
  // window's shape where the desktop doesn't blend.
  static QRegion paintedShape(double arrowX, QSize size);

 protected:
  // `closed` runs each time the popup hides.
  ArrowPopupWindow(int panelWidth, std::function<void()> closed, QWidget* transientParent);
  // Takes the panel in, under the arrow.
  void setPanel(QWidget* panel);

  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void fitShape();

  int panelWidth_;
  QWidget* panel_ = nullptr;
  // Holds the panel, scrolling it where the popup is shorter than it.
  QScrollArea* scroller_ = nullptr;
  // Where the popup was placed last, in placeUnder's coordinates.
  std::optional<QRect> anchor_;
  std::function<void()> closed_;
  double arrowX_ = 0;
};

}  // namespace ombrel
