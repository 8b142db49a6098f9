#include "ui/kit/sheet_scroll.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QVBoxLayout>
#include <string>

#include "support/qt/qt_testing.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

// A sheet of a body and a footer: the body's paragraphs in a scrolling column above the
// footer's buttons.
struct Sheet {
  explicit Sheet(int paragraphs) {
    testing::qtApp();
    sheet.setFixedWidth(480);
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* content = new QWidget;
    body = new SheetScroll(content, &sheet);
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(24, 0, 24, 24);
    for (int i = 0; i < paragraphs; ++i) {
      last = new TextBlock("Paragraph " + std::to_string(i + 1) +
                               ": long enough to wrap onto a second line in a sheet this wide, "
                               "so the body's height follows its width.",
                           {}, content);
      lines->addWidget(last);
    }
    column->addWidget(body);
    footer = SheetFooter::withDone(nullptr, [] {});
    column->addWidget(footer);
  }
  void showAt(int height) {
    sheet.resize(480, height);
    sheet.show();
    sheet.layout()->activate();
  }
  QWidget sheet;
  SheetScroll* body = nullptr;
  TextBlock* last = nullptr;
  QWidget* footer = nullptr;
};

TEST(SheetScroll, WithRoomTheBodyTakesItsContentsHeightAndDoesNotScroll) {
  Sheet shown(3);
  const int wanted = shown.sheet.heightForWidth(480);
  EXPECT_EQ(wanted, shown.body->contentHeight(480) + shown.footer->sizeHint().height());
  shown.showAt(wanted);
  EXPECT_EQ(shown.body->verticalScrollBar()->maximum(), 0);
  EXPECT_GE(shown.last->height(), shown.last->heightForWidth(shown.last->width()));
}

// In a window shorter than the sheet the footer stays whole at the bottom and the body
// scrolls to its last line; nothing is squeezed or drawn over.
TEST(SheetScroll, InAShortWindowTheFooterStaysWholeAndTheBodyScrolls) {
  Sheet shown(12);
  ASSERT_GT(shown.sheet.heightForWidth(480), 400);
  shown.showAt(320);
  EXPECT_EQ(shown.footer->height(), shown.footer->sizeHint().height());
  EXPECT_EQ(shown.footer->geometry().bottom(), shown.sheet.height() - 1);
  EXPECT_EQ(shown.body->geometry().bottom() + 1, shown.footer->y());
  QScrollBar* bar = shown.body->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_GE(shown.last->height(), shown.last->heightForWidth(shown.last->width()));
  bar->setValue(bar->maximum());
  const QPoint lastBottom =
      shown.last->mapTo(shown.body->viewport(), QPoint(0, shown.last->height()));
  EXPECT_LE(lastBottom.y(), shown.body->viewport()->height()) << "the last line scrolls into view";
}

// However short the window, the body keeps a few lines before the sheet itself is cut; a
// body shorter than that asks only for its own height.
TEST(SheetScroll, KeepsAFewLinesAtLeast) {
  Sheet many(12);
  EXPECT_EQ(many.body->minimumSizeHint().height(), SheetScroll::shortestBody);
  Sheet none(0);
  EXPECT_EQ(none.body->minimumSizeHint().height(), 24) << "only the content's bottom margin";
}

}  // namespace
}  // namespace ombrel
