/*
 * Places a popup 300 wide against made-up control rectangles and checks where it lands, how its
 * panel fills it, when it reports closing and which pixels it covers. The order is the same
 * throughout: the application exists first, then the popup is built, placeUnder() gives it
 * geometry, and show() follows where a test needs it on screen. Expected positions come from the
 * primary screen's available area or from a parent window's size, so they hold on any screen with
 * room for them. The mask tests swap the shared answer about desktop blending for a fixed one
 * while a popup lives.
 */
#include "ui/kit/arrow_popup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <memory>

#include "support/qt/qt_testing.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

// A panel whose height follows its width, as the popups' real panels do.
class TallPanel : public QWidget {
 public:
  bool hasHeightForWidth() const override { return true; }
  // For the popup's width of 300 this gives 300 / 2 + 40 = 190. The tests write the same formula
  // out again, so the two must change together.
  int heightForWidth(int width) const override { return width / 2 + 40; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::raisedColor));
  }
};

class TestPopup : public ArrowPopupWindow {
 public:
  static constexpr int panelWidth = 300;

  // The base is built before the panel is allocated, and setPanel() puts the panel inside the
  // popup, so Qt's parent ownership frees it. The raw pointer kept here is valid only while the
  // popup lives.
  TestPopup(std::function<void()> closed, QWidget* transientParent = nullptr)
      : ArrowPopupWindow(panelWidth, std::move(closed), transientParent), panel(new TallPanel) {
    setPanel(panel);
  }

  TallPanel* panel;
};

// The middle anchor spans 41 columns, so its centre is exactly the screen's middle and the popup
// starts 150 to the left of it. At the left edge centring would start about 131 columns off the
// screen, so the popup is pushed back to the edge. Its top is one row below the anchor: 100 + 24 =
// 124.
TEST(ArrowPopupWindow, SitsUnderTheMiddleOfItsControlAndStaysOnTheScreen) {
  testing::qtApp();
  TestPopup popup({});
  const QRect room = QApplication::primaryScreen()->availableGeometry();
  const int height =
      static_cast<int>(ArrowPopupWindow::arrowHeight) + TestPopup::panelWidth / 2 + 40;
  struct Case {
    const char* name;
    QRect anchor;
    int left;
  };
  const int middle = room.center().x();
  for (const Case& c : {
           Case{"room on both sides", QRect(middle - 20, 100, 41, 24), middle - 150},
           Case{"at the left edge", QRect(room.left(), 100, 40, 24), room.left()},
           Case{"at the right edge", QRect(room.right() - 39, 100, 40, 24),
                room.right() + 1 - TestPopup::panelWidth},
       }) {
    SCOPED_TRACE(c.name);
    popup.placeUnder(c.anchor);
    EXPECT_EQ(popup.geometry(),
              QRect(c.left, c.anchor.bottom() + 1, TestPopup::panelWidth, height));
  }
}

TEST(ArrowPopupWindow, HeldInsideAWindowItKeepsToTheWindowNotTheScreen) {
  testing::qtApp();
  // Wider than the screen, as a picture of a large window may be.
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  QWidget window;
  window.resize(screen.width() + 600, 500);
  TestPopup popup({});
  // Passing Qt::Widget drops the popup window flags and makes it an ordinary child, so anchors and
  // geometry are in the window's coordinates from here on.
  popup.setParent(&window, Qt::Widget);
  const int right = window.width() - 1;
  struct Case {
    const char* name;
    QRect anchor;
    int left;
  };
  // The first anchor starts at screen width + 199, beyond the screen yet 400 short of the window's
  // last column. The popup still fits centred there, so clamping to the screen would show up as a
  // wrong left edge.
  for (const Case& c : {
           Case{"past the screen's right edge", QRect(right - 400, 60, 40, 24),
                QRect(right - 400, 60, 40, 24).center().x() - TestPopup::panelWidth / 2},
           Case{"at the window's right edge", QRect(right - 39, 60, 40, 24),
                window.width() - TestPopup::panelWidth},
           Case{"at its left edge", QRect(0, 60, 40, 24), 0},
       }) {
    SCOPED_TRACE(c.name);
    popup.placeUnder(c.anchor);
    EXPECT_EQ(popup.geometry().left(), c.left);
    EXPECT_EQ(popup.geometry().top(), c.anchor.bottom() + 1);
  }
}

TEST(ArrowPopupWindow, CarriesThePanelBelowTheArrowAndSaysWhenItCloses) {
  testing::qtApp();
  int closings = 0;
  // The callback holds a reference to the counter, which is declared first and so outlives the
  // popup.
  TestPopup popup([&] { ++closings; });
  EXPECT_TRUE(popup.isAncestorOf(popup.panel));
  EXPECT_TRUE(popup.windowFlags().testFlag(Qt::Popup));
  const QRect room = QApplication::primaryScreen()->availableGeometry();
  popup.placeUnder(QRect(room.center().x() - 20, 100, 40, 24));
  popup.show();
  // Where it fits, the panel is whole under the arrow, as wide as the popup.
  EXPECT_EQ(QRect(popup.panel->mapTo(&popup, QPoint(0, 0)), popup.panel->size()),
            QRect(0, static_cast<int>(ArrowPopupWindow::arrowHeight), TestPopup::panelWidth,
                  TestPopup::panelWidth / 2 + 40));
  EXPECT_EQ(popup.width(), TestPopup::panelWidth);
  EXPECT_EQ(closings, 0);
  popup.hide();
  EXPECT_EQ(closings, 1);
  EXPECT_TRUE(testing::savePicture(popup, "arrow_popup"));
}

class Blending : public WindowBlending {
 public:
  explicit Blending(bool blends) : blends_(blends) {}
  bool blends() const override { return blends_; }

 private:
  bool blends_;
};

// Without a compositing manager the see-through pixels around the arrow and in the rounded
// corners would show black: the popup's shape leaves them out, and with one it has no shape.
TEST(ArrowPopupWindow, WhereTheDesktopDoesntBlendThePopupCutsOutItsCorners) {
  testing::qtApp();
  const QRect room = QApplication::primaryScreen()->availableGeometry();
  const QRect anchor(room.center().x() - 20, 100, 41, 24);
  {
    // Declared before the popup, so it is destroyed after it. The enclosing block ends this
    // override before the blending one is made.
    Shared<WindowBlending>::Override blending(WindowBlending::shared(),
                                              std::make_shared<Blending>(false));
    TestPopup popup({});
    popup.placeUnder(anchor);
    popup.show();
    const QRegion shape = popup.mask();
    const int top = static_cast<int>(ArrowPopupWindow::arrowHeight);
    const int right = popup.width() - 1;
    const int bottom = popup.height() - 1;
    const int middle = popup.width() / 2;
    struct Case {
      const char* name;
      QPoint point;
      bool painted;
    };
    for (const Case& c : {
             Case{"the body's middle", QPoint(middle, popup.height() / 2), true},
             Case{"the arrow's tip", QPoint(middle, 2), true},
             Case{"the body's edge under the arrow", QPoint(middle, top + 1), true},
             Case{"beside the arrow", QPoint(20, 2), false},
             Case{"the top left corner", QPoint(0, top), false},
             Case{"the top right corner", QPoint(right, top), false},
             Case{"the bottom left corner", QPoint(0, bottom), false},
             Case{"the bottom right corner", QPoint(right, bottom), false},
             Case{"the left edge past the corner", QPoint(0, top + Radius::l + 2), true},
             Case{"the bottom edge past the corner", QPoint(middle, bottom), true},
         }) {
      EXPECT_EQ(shape.contains(c.point), c.painted) << c.name;
    }
    // The shape follows the arrow when the popup moves to another control.
    popup.hide();
    popup.placeUnder(QRect(room.left(), 100, 40, 24));
    popup.show();
    // The control is now too near the edge for the arrow to point at its centre. The probe is one
    // corner radius plus half an arrow in, where the arrow's foot just clears the rounded corner.
    EXPECT_TRUE(popup.mask().contains(
        QPoint(static_cast<int>(Radius::l + ArrowPopupWindow::arrowWidth / 2), 2)));
    EXPECT_FALSE(popup.mask().contains(QPoint(middle, 2)));
  }
  Shared<WindowBlending>::Override blending(WindowBlending::shared(),
                                            std::make_shared<Blending>(true));
  TestPopup popup({});
  popup.placeUnder(anchor);
  popup.show();
  // QWidget::mask() is empty when no mask is set, so this means an uncut popup, not one with
  // nothing left.
  EXPECT_TRUE(popup.mask().isEmpty());
}

}  // namespace
}  // namespace ombrel
