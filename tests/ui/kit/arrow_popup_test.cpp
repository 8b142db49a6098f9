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

  TestPopup(std::function<void()> closed, QWidget* transientParent = nullptr)
      : ArrowPopupWindow(panelWidth, std::move(closed), transientParent), panel(new TallPanel) {
    setPanel(panel);
  }

  TallPanel* panel;
};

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
  popup.setParent(&window, Qt::Widget);
  const int right = window.width() - 1;
  struct Case {
    const char* name;
    QRect anchor;
    int left;
  };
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
  TestPopup popup([&] { ++closings; });
  EXPECT_EQ(popup.panel->parentWidget(), &popup);
  EXPECT_TRUE(popup.windowFlags().testFlag(Qt::Popup));
  const QRect room = QApplication::primaryScreen()->availableGeometry();
  popup.placeUnder(QRect(room.center().x() - 20, 100, 40, 24));
  popup.show();
  EXPECT_EQ(popup.panel->geometry(), QRect(0, static_cast<int>(ArrowPopupWindow::arrowHeight),
                                           TestPopup::panelWidth, TestPopup::panelWidth / 2 + 40));
  EXPECT_EQ(closings, 0);
  popup.hide();
  EXPECT_EQ(closings, 1);
  EXPECT_TRUE(testing::savePicture(popup, "arrow_popup"));
}

}  // namespace
}  // namespace ombrel
