/*
 * Lays out a DetailList in a shown window of a chosen width and measures the widgets it made: row
 * order and spacing, the fixed name column, wrapping, tooltips and plain-text values. Shown builds
 * window and list together, and nameOf and valueOf then find the parts of a row by name. The last
 * test saves a picture of the list.
 */
#include "ui/kit/detail_list.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include "support/qt/child_views.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/selectable_text.h"

namespace ombrel {
namespace {

// One row with help, one without, and one with a path too long for a single line at the widths
// used here.
std::vector<LabelRow> sampleRows() {
  return {LabelRow{"Renderer", "DirectX 11 through the engine", "How the game draws"},
          LabelRow{"Mouse", "Raw input", std::nullopt},
          LabelRow{"Folder",
                   "/home/player/Games/Ombrel/bottles/steam/drive_c/Program Files (x86)/Steam/"
                   "steamapps/common/Portal 2",
                   std::nullopt}};
}

struct Shown {
  explicit Shown(std::vector<LabelRow> rows, int width, double nameWidth = 80) {
    testing::qtApp();
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    // The window owns the list as its Qt parent, so the bare pointer is good for as long as Shown
    // lives.
    list = new DetailList(std::move(rows), nameWidth, &window);
    column->addWidget(list);
    // Takes up the spare height of the window, so the rows are not pulled apart and their gaps can
    // be measured.
    column->addStretch(1);
    window.resize(width, 600);
    window.show();
    // Runs the layout now instead of on a later event, so the tests can read geometry straight
    // after construction.
    column->activate();
  }
  QWidget window;
  DetailList* list = nullptr;
};

QLabel* nameOf(QWidget* row) { return row->findChild<QLabel*>("name"); }
SelectableText* valueOf(QWidget* row) { return testing::childView<SelectableText>(*row, "value"); }

TEST(DetailListTest, ShowsOneRowPerLabelInTheOrderGiven) {
  Shown shown(sampleRows(), 400);
  for (std::size_t i = 0; i < 3; ++i) {
    QWidget* row = shown.list->rowWidget(i);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(nameOf(row)->text().toStdString(), sampleRows()[i].label);
    EXPECT_EQ(valueOf(row)->text().toStdString(), sampleRows()[i].value);
    if (i > 0) {
      // QRect::bottom() is the last row of pixels inside, hence the + 1; the gap is 7. A row at 0
      // with height 20 has bottom 19, and the next starts at 27.
      EXPECT_EQ(row->geometry().top(), shown.list->rowWidget(i - 1)->geometry().bottom() + 1 + 7);
    }
  }
  EXPECT_EQ(shown.list->rowWidget(3), nullptr);
}

TEST(DetailListTest, EachRowIsOneElementWithItsHelpAsTooltip) {
  Shown shown(sampleRows(), 400);
  EXPECT_EQ(shown.list->rowWidget(0)->toolTip(), "How the game draws");
  EXPECT_TRUE(shown.list->rowWidget(1)->toolTip().isEmpty()) << "no help, no tooltip";
  EXPECT_EQ(shown.list->rowWidget(1)->accessibleName(), "Mouse, Raw input");
}

TEST(DetailListTest, NamesKeepTheirColumnWhileLongValuesWrap) {
  Shown shown(sampleRows(), 300, 90);
  QWidget* first = shown.list->rowWidget(0);
  QWidget* folder = shown.list->rowWidget(2);
  EXPECT_EQ(nameOf(first)->width(), 90);
  EXPECT_EQ(nameOf(folder)->width(), 90);
  // The value starts after the 90 pixel name column and a gap of 12, at 102, whether or not it
  // wraps.
  EXPECT_EQ(valueOf(first)->x(), 90 + 12);
  EXPECT_EQ(valueOf(folder)->x(), 90 + 12);
  EXPECT_LE(valueOf(folder)->geometry().right(), 300);
  const int oneLine = QFontMetrics(valueOf(folder)->font()).height();
  EXPECT_GE(valueOf(folder)->height(), 2 * oneLine) << "the path wraps";
  EXPECT_GE(folder->height(), valueOf(folder)->height());
}

TEST(DetailListTest, ValuesAreSelectablePlainText) {
  Shown shown({LabelRow{"Store", "<b>Steam</b>", std::nullopt}}, 400);
  SelectableText* value = valueOf(shown.list->rowWidget(0));
  EXPECT_EQ(value->text(), "<b>Steam</b>");
  EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(DetailListTest, HelpThatLooksLikeMarkupIsShownAsWritten) {
  Shown shown({LabelRow{"Store", "Steam", "<b>bold</b> & more"}}, 400);
  const QString tip = shown.list->rowWidget(0)->toolTip();
  // Qt shows a tooltip as rich text when it looks like markup, so the help must arrive escaped to
  // be read literally.
  EXPECT_FALSE(tip.contains("<b>"));
  EXPECT_TRUE(tip.contains("&lt;b&gt;bold&lt;/b&gt;"));
}

TEST(DetailListTest, TheDefaultNameColumnIs80Wide) {
  Shown shown(sampleRows(), 400);
  // Shown passes its own default of 80, so this holds only while the list's constant is 80 too.
  EXPECT_EQ(shown.list->nameWidth(), DetailList::defaultNameWidth);
  EXPECT_EQ(nameOf(shown.list->rowWidget(0))->width(), 80);
}

TEST(DetailListGalleryTest, Rows) {
  Shown shown(sampleRows(), 340);
  QPalette palette = shown.window.palette();
  palette.setColor(QPalette::Window, qColor(Brand::raisedColor));
  shown.window.setPalette(palette);
  shown.window.setAutoFillBackground(true);
  // Wrapping makes the height depend on the width, so the window is cut to the list's height at
  // 340 plus 4 pixels.
  shown.window.resize(340, shown.list->heightForWidth(340) + 4);
  EXPECT_TRUE(testing::savePicture(shown.window, "detail_list"));
}

}  // namespace
}  // namespace ombrel
