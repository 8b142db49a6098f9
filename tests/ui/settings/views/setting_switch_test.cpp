// An empty switch of the settings sheet stands out from the dark sheet behind it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <cmath>
#include <memory>

#include "base/brand.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/tokens.h"
#include "ui/settings/game_settings_rows.h"

namespace ombrel {
namespace {

double luminance(QColor colour) {
  auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
         0.0722 * channel(colour.blueF());
}

TEST(SettingSwitch, AnEmptyBoxHasAnEdgeThatStandsOutOnTheDarkSheet) {
  testing::qtApp();
  std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
  ASSERT_NE(fusion, nullptr);
  // The sheet as the app colours it: its window the canvas, its fields the panel.
  QWidget sheet;
  QPalette dark = sheet.palette();
  dark.setColor(QPalette::Window, qColor(Brand::canvasColor));
  dark.setColor(QPalette::Base, qColor(Brand::panelColor));
  dark.setColor(QPalette::WindowText, qColor(Brand::creamColor));
  sheet.setPalette(dark);
  QCheckBox* box = settingSwitch("Raw mouse input", false, {}, &sheet);
  box->setStyle(fusion.get());
  box->resize(box->sizeHint());
  QImage picture(box->size(), QImage::Format_ARGB32);
  const QColor ground = qColor(Brand::raisedColor);
  picture.fill(ground);
  box->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  double brightest = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      brightest = std::max(brightest, luminance(picture.pixelColor(x, y)));
  // The contrast a control's edge needs: three to one.
  EXPECT_GE((brightest + 0.05) / (luminance(ground) + 0.05), 3.0);
  box->setStyle(nullptr);
}

}  // namespace
}  // namespace ombrel
