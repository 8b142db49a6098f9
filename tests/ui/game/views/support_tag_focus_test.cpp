// The support tag on the game page marks keyboard focus only: opening its explanation with the
// pointer leaves no focus ring around it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "support/qt/qt_testing.h"
#include "ui/game/support_level.h"

namespace ombrel {
namespace {

TEST(SupportTagFocus, APointerPressOpensTheExplanationWithoutTakingFocus) {
  testing::qtApp();
  QWidget canvas;
  canvas.resize(300, 120);
  auto* tag = new SupportTag(&canvas);
  GameItem game;
  game.id = "g1";
  game.title = "Lantern Lane";
  game.support = Support::supported;
  tag->apply(game, GamePageCalls{});
  tag->setGeometry(QRect(QPoint(20, 20), tag->sizeHint()));
  canvas.show();
  QApplication::processEvents();
  canvas.setFocus();
  QTest::mouseClick(tag, Qt::LeftButton);
  EXPECT_FALSE(tag->hasFocus());
  QTest::mouseClick(tag, Qt::LeftButton);
  // The keyboard still reaches it.
  EXPECT_TRUE(tag->focusPolicy() & Qt::TabFocus);
}

}  // namespace
}  // namespace ombrel
