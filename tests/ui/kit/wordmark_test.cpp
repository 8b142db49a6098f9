/*
 * Checks the wordmark widget's accessible name, its lack of child widgets and the place of its
 * mark, then saves a picture of it on the brand's canvas colour. Each test calls qtApp() first,
 * because Qt needs an application object before a widget can be made.
 */
#include "ui/kit/wordmark.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>

#include "base/brand.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

TEST(Wordmark, IsReadAsTheProductsName) {
  testing::qtApp();
  Wordmark wordmark;
  EXPECT_EQ(wordmark.accessibleName(), QString::fromUtf8(Brand::name));
  EXPECT_TRUE(wordmark.findChildren<QWidget*>().isEmpty()) << "one element, not two";
}

TEST(Wordmark, PutsTheMarkBeforeTheNameAtItsSize) {
  testing::qtApp();
  Wordmark wordmark;
  // Nothing lays out a widget without a parent, so it gets its size by hand before its geometry is
  // read.
  wordmark.resize(wordmark.sizeHint());
  QRectF mark = wordmark.markRect();
  EXPECT_EQ(mark.size(), QSizeF(11, 15.4));
  EXPECT_EQ(mark.left(), 0);
  EXPECT_NEAR(mark.center().y(), wordmark.height() / 2.0, 0.01) << "centred on the name";
  EXPECT_GE(wordmark.height(), 15.4);
}

TEST(Wordmark, Picture) {
  testing::qtApp();
  QWidget backdrop;
  QPalette palette;
  palette.setColor(QPalette::Window, qColor(Brand::canvasColor));
  backdrop.setPalette(palette);
  backdrop.setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(&backdrop);
  layout->setContentsMargins(16, 12, 16, 12);
  // Once laid out, the wordmark belongs to backdrop, which deletes it at the end of the test.
  layout->addWidget(new Wordmark);
  backdrop.resize(backdrop.sizeHint());
  backdrop.show();
  EXPECT_TRUE(testing::savePicture(backdrop, "wordmark"));
}

}  // namespace
}  // namespace ombrel
