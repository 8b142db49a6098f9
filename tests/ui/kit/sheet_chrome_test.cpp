/*
 * Checks the parts that frame a sheet: the art band with its veil, the header, the footer with its
 * Done button, the fade, the background, the focus holder and the section headings. Most tests
 * build a bare widget as the sheet, attach one part, show it and read back geometry, colours or
 * focus. Art comes from a source made here, so no real picture has to be loaded, and an
 * environment given to the root sets the contrast. The last test puts the parts together and saves
 * pictures of a sheet with and without art.
 */
#include "ui/kit/sheet_chrome.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "support/qt/qt_testing.h"
#include "ui/kit/decorative.h"
#include "ui/kit/environment.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

using Stop = SheetArtBand::Veil::Stop;

// A picture of stripes stands in for blurred art.
class StripesSource final : public PreblurredArt::Source {
 public:
  QImage blurred(const GameItem::Art& art) override {
    ++asked;
    // A null image is how a source says there is no picture for this art.
    if (std::holds_alternative<GameItem::Art::Label>(art.value)) return {};
    QImage image(64, 36, QImage::Format_RGB32);
    for (int x = 0; x < image.width(); ++x) {
      for (int y = 0; y < image.height(); ++y) {
        // The colours stay within a byte over the whole image: the last column, 63, gives red 229
        // and the last row, 35, gives green 130. A larger image would need smaller steps.
        image.setPixel(x, y, qRgb(40 + x * 3, 60 + y * 2, 120));
      }
    }
    return image;
  }
  int asked = 0;
};

// Sets the contrast explicitly in both cases, so a test that expects normal contrast asks for it
// instead of leaving the value unset.
void provide(QWidget& root, bool highContrast) {
  Environment environment;
  environment.demoHighContrast = highContrast;
  Environment::provide(&root, environment);
}

TEST(SheetArtBandVeil, StopsFollowHighContrast) {
  // The first number of each stop rises from 0 to 1 along the gradient. High contrast changes only
  // the second ones, from 0.92 to 0.97 and from 0.55 to 0.8. The bottom stops take no contrast
  // argument, so they are the same in both modes.
  EXPECT_EQ(SheetArtBand::Veil::sideStops(false),
            (std::array<Stop, 3>{{{0, 0.92}, {0.55, 0.92}, {1, 0.55}}}));
  EXPECT_EQ(SheetArtBand::Veil::sideStops(true),
            (std::array<Stop, 3>{{{0, 0.97}, {0.55, 0.97}, {1, 0.8}}}));
  EXPECT_EQ(SheetArtBand::Veil::bottomStops(),
            (std::array<Stop, 4>{{{0, 0}, {0.35, 0.3}, {0.7, 0.75}, {1, 1}}}));
}

TEST(SheetArtBand, WithoutArtKeepsItsRoomButShowsNothing) {
  testing::qtApp();
  QWidget sheet;
  sheet.resize(640, 400);
  auto source = std::make_shared<StripesSource>();
  SheetArtBand* band = sheetArtBand(&sheet, std::nullopt, SheetArtBand::defaultHeight, source);
  sheet.show();
  // The band keeps its full width and its default height of 176 even with nothing to show, so
  // gaining art later does not change its geometry.
  EXPECT_EQ(band->geometry(), QRect(0, 0, 640, 176));
  EXPECT_EQ(band->bandOpacity(), 0);
  EXPECT_FALSE(band->picture()->isVisible());
  EXPECT_FALSE(band->veil()->isVisible());

  // No events are processed between this call and the checks, so the band has to take up the new
  // art before setArt returns.
  band->setArt(GameItem::Art::steam(400));
  EXPECT_EQ(band->bandOpacity(), 1);
  EXPECT_TRUE(band->picture()->isVisible());
  EXPECT_TRUE(band->picture()->hasPicture());
  EXPECT_TRUE(band->veil()->isVisible());
}

TEST(SheetArtBand, FollowsItsViewsWidthAndLetsClicksThrough) {
  testing::qtApp();
  QWidget sheet;
  sheet.resize(500, 300);
  auto* button = new QPushButton("Under the band", &sheet);
  button->setGeometry(20, 20, 160, 32);
  SheetArtBand* band =
      sheetArtBand(&sheet, GameItem::Art::steam(10), 120, std::make_shared<StripesSource>());
  sheet.show();
  // Resizing after the sheet is shown proves that the band tracks its parent, not just the width
  // it was created with.
  sheet.resize(720, 300);
  EXPECT_EQ(band->geometry(), QRect(0, 0, 720, 120));
  for (QWidget* part : {static_cast<QWidget*>(band), static_cast<QWidget*>(band->picture()),
                        static_cast<QWidget*>(band->veil())}) {
    EXPECT_TRUE(part->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(part->focusPolicy(), Qt::NoFocus);
  }
  // The button covers columns 20 to 179 and rows 20 to 51, and the band covers the top 120 rows,
  // so this point lies in both. childAt must pass over the band to find the button.
  EXPECT_EQ(sheet.childAt(30, 30), button) << "the band lies behind the sheet's content";
}

// What a screen reader hears of a widget: nothing when it is decorative.
bool readOut(QWidget* widget) {
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(widget);
  // A widget counts as silent either when it has no accessible interface or when that interface
  // reports itself invisible. Qt also reports hidden widgets as invisible, so the widget must be
  // on screen for the answer to mean anything.
  return spoken != nullptr && !spoken->state().invisible;
}

TEST(SheetChrome, TheBandTheFadeAndTheFocusHolderAreNotReadOut) {
  testing::qtApp();
  QWidget sheet;
  sheet.resize(300, 300);
  SheetArtBand* band = sheetArtBand(&sheet, GameItem::Art::steam(1), SheetArtBand::defaultHeight,
                                    std::make_shared<StripesSource>());
  QWidget* fade = sheetFade(&sheet);
  auto* holder = new SheetFocusHolder(&sheet);
  auto* control = new QPushButton("Play", &sheet);
  sheet.show();
  for (QWidget* part : {static_cast<QWidget*>(band), static_cast<QWidget*>(band->picture()),
                        static_cast<QWidget*>(band->veil()), fade, static_cast<QWidget*>(holder)}) {
    EXPECT_TRUE(isDecorative(part));
    EXPECT_FALSE(readOut(part));
  }
  // The plain button is the counterexample: it shows that readOut can say true in this sheet, so
  // the silence of the parts above comes from their being decorative.
  EXPECT_TRUE(readOut(control));
}

TEST(PreblurredArtStandIn, BlursAPictureFileAndSkipsWhatItCannotRead) {
  testing::qtApp();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString file = QDir(folder.path()).filePath("cover.png");
  QImage picture(120, 80, QImage::Format_RGB32);
  // One flat colour survives blurring, since averaging equal pixels gives the same value, and PNG
  // is lossless. That is why the middle pixel can be compared exactly.
  picture.fill(QColor(200, 40, 60));
  ASSERT_TRUE(picture.save(file));
  auto source = PreblurredArt::standIn();
  QImage blurred = source->blurred(GameItem::Art::file(file.toStdString()));
  EXPECT_FALSE(blurred.isNull());
  EXPECT_EQ(blurred.pixelColor(blurred.width() / 2, blurred.height() / 2), QColor(200, 40, 60));
  // A missing file, a label and Steam art all give a null image from this source, not an error, so
  // callers have to test for null.
  EXPECT_TRUE(source->blurred(GameItem::Art::file("/no/such/cover.png")).isNull());
  EXPECT_TRUE(source->blurred(GameItem::Art::label()).isNull());
  EXPECT_TRUE(source->blurred(GameItem::Art::steam(570)).isNull());
}

TEST(SheetFooter, TheRuleFollowsHighContrast) {
  testing::qtApp();
  for (bool highContrast : {false, true}) {
    QWidget root;
    // The environment is in place before the footer is built under this root, so the footer can
    // find it from the start.
    provide(root, highContrast);
    auto* footer = new SheetFooter(nullptr, new QPushButton("Save"), &root);
    EXPECT_EQ(footer->ruleColor(), Color::hairline(false, highContrast));
    EXPECT_DOUBLE_EQ(footer->ruleColor().opacity, highContrast ? 0.25 : 0.09);
  }
}

TEST(SheetFooter, KeepsItsPaddingAndRoomBetweenTheSides) {
  testing::qtApp();
  struct Case {
    const char* name;
    bool leading;
  };
  for (Case c : {Case{"with leading", true}, Case{"trailing only", false}}) {
    SCOPED_TRACE(c.name);
    QWidget* leading = c.leading ? new QLabel("3 changes") : nullptr;
    auto* trailing = new QPushButton("Done");
    // The fixed width keeps the button from shrinking, so a lack of room has to show up in the
    // padding or in the gap.
    trailing->setFixedWidth(120);
    SheetFooter footer(leading, trailing);
    // As narrow as the footer lets itself be.
    footer.resize(footer.minimumSizeHint().width(), footer.sizeHint().height());
    footer.show();
    // QRect::right() is the last column inside the rectangle, hence the extra 1. In a footer 200
    // wide, a button whose last column is 175 leaves 200 - 175 - 1 = 24.
    EXPECT_EQ(footer.width() - trailing->geometry().right() - 1, 24);
    // Without a leading widget, the gap is measured from the end of the left padding.
    int leadingEnd = leading ? leading->geometry().right() + 1 : 24;
    if (leading) {
      EXPECT_EQ(leading->geometry().left(), 24);
    }
    EXPECT_GE(trailing->geometry().left() - leadingEnd, 16);
  }
}

// Presses Return where the keyboard focus is, as a player would; shortcuts see it first.
void pressReturn(QWidget& window) {
  QApplication::setActiveWindow(&window);
  // A window where nothing has taken the focus has no focus widget, so the key goes to the window
  // itself.
  QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers the key before it returns and does not take ownership, so the event can
  // live on the stack and callers can check the result straight away.
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

TEST(SheetDoneButton, OnlyTheDefaultButtonAnswersReturn) {
  testing::qtApp();
  for (bool isDefault : {true, false}) {
    SCOPED_TRACE(isDefault ? "default" : "not default");
    QWidget sheet;
    auto* layout = new QVBoxLayout(&sheet);
    int done = 0;
    auto* button = new SheetDoneButton("Save", isDefault, [&] { ++done; });
    layout->addWidget(button);
    sheet.show();
    EXPECT_EQ(button->text(), "Save");
    EXPECT_TRUE(button->style().compact);
    EXPECT_TRUE(button->style().glow);
    EXPECT_EQ(button->isDefault(), isDefault);
    pressReturn(sheet);
    // Return adds one only for the default button, while the click below always adds one. The
    // count therefore goes 1 then 2 for the default button, and 0 then 1 for the other.
    EXPECT_EQ(done, isDefault ? 1 : 0);
    button->click();
    EXPECT_EQ(done, isDefault ? 2 : 1);
  }
}

TEST(SheetFooter, ItsOwnDoneButtonAlwaysAnswersReturn) {
  testing::qtApp();
  QWidget sheet;
  auto* layout = new QVBoxLayout(&sheet);
  int done = 0;
  SheetFooter* footer =
      SheetFooter::withDone(new QLabel("Changes apply at once."), [&] { ++done; });
  layout->addWidget(footer);
  sheet.show();
  // The cast checks that the footer made the right kind of button, and the assertion after it ends
  // the test before a null pointer could be used.
  auto* button = dynamic_cast<SheetDoneButton*>(footer->trailing());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Done");
  EXPECT_TRUE(button->isDefault());
  pressReturn(sheet);
  EXPECT_EQ(done, 1);
}

TEST(SheetHeader, CutsTheTitleAtTwoLinesButNeverTheDetail) {
  testing::qtApp();
  auto* detail = new TextBlock(
      "A detail long enough to need several lines of its own when the header is narrow, "
      "because it says a good deal about the game and what the sheet is for.",
      TextStyle{.font = TextStep::body.font()});
  SheetHeader header(
      "A title that goes on and on for much longer than any sheet's header has room for",
      {.detail = detail});
  // The header gets exactly the height it asks for at this width, so a detail cut short would mean
  // that it asked for too little.
  header.resize(300, header.heightForWidth(300));
  header.show();
  TextBlock* title = header.titleText();
  EXPECT_TRUE(title->style().heading);
  EXPECT_EQ(title->style().font, TextStep::title2.font());
  // The text needs more than two lines at this width, so the limit really applies. Without this
  // check a shorter title or a wider header could let the test pass with nothing cut.
  EXPECT_GT(title->lineCount(title->width()), 2);
  int twoLines = title->heightForWidth(title->width());
  EXPECT_EQ(title->height(), twoLines);
  EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()))
      << "the detail keeps the height it needs";
  EXPECT_EQ(title->mapTo(&header, QPoint()), QPoint(24, 24));
  // The mapped point is the first row below the detail, so the difference is the bottom padding
  // with no correction of 1.
  EXPECT_EQ(header.height() - detail->mapTo(&header, QPoint(0, detail->height())).y(), 16);
}

TEST(SheetFade, LiesOverTheBottomOfItsViewAndTakesNoClicks) {
  testing::qtApp();
  QScrollArea scroll;
  scroll.resize(400, 300);
  // The fade is attached to the scroll area itself, not to its content, so it stays at the bottom
  // edge. Its top is the height less 16: 300 gives 284, and 200 gives 184.
  QWidget* fade = sheetFade(&scroll);
  scroll.show();
  EXPECT_EQ(fade->geometry(), QRect(0, 284, 400, 16));
  scroll.resize(400, 200);
  EXPECT_EQ(fade->geometry(), QRect(0, 184, 400, 16));
  EXPECT_TRUE(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(fade->focusPolicy(), Qt::NoFocus);
}

TEST(SheetBackground, IsTheRaisedColour) {
  testing::qtApp();
  QWidget sheet;
  sheetBackground(&sheet);
  // The palette only names the colour; auto fill is what makes Qt paint it when the sheet is a
  // child of another widget.
  EXPECT_TRUE(sheet.autoFillBackground());
  EXPECT_EQ(sheet.palette().color(QPalette::Window), qColor(Brand::raisedColor));
}

TEST(SheetFocusHolder, TakesTheFocusFromTheFirstControlWhenTheSheetOpens) {
  testing::qtApp();
  QWidget sheet;
  auto* layout = new QVBoxLayout(&sheet);
  auto* first = new QPushButton("First control");
  layout->addWidget(first);
  auto* holder = new SheetFocusHolder(&sheet);
  EXPECT_FALSE(holder->held());
  sheet.show();
  // Focus is only given out in an active window, and the events that follow from showing and
  // activating it must run before the holder is asked. Before that, held() is false.
  QApplication::setActiveWindow(&sheet);
  QCoreApplication::processEvents();
  EXPECT_TRUE(holder->held());
  EXPECT_TRUE(holder->hasFocus());
  EXPECT_FALSE(first->hasFocus());
  EXPECT_EQ(holder->size(), QSize(1, 1));
}

struct LevelCase {
  SectionHeading::Level level;
  TextStep step;
  double spacing;
};

// No application is started here, because step and spacing are static and no widget is built.
TEST(SectionHeading, LevelsGiveTheirStepAndSpacing) {
  for (LevelCase c : {LevelCase{SectionHeading::Level::page, TextStep::title2, 12},
                      LevelCase{SectionHeading::Level::section, TextStep::headline, 8}}) {
    EXPECT_EQ(SectionHeading::step(c.level), c.step);
    EXPECT_EQ(SectionHeading::spacing(c.level), c.spacing);
  }
}

TEST(SectionHeading, ADetailSitsOnTheTitlesBaselineWithEvenDigits) {
  testing::qtApp();
  SectionHeading alone("Graphics", SectionHeading::Level::section);
  // This heading is never shown, so isVisible would be false in any case. isVisibleTo tells
  // whether the detail would appear along with its heading.
  EXPECT_FALSE(alone.detailText()->isVisibleTo(&alone));
  // An absent detail must not leave its gap behind, so the heading is exactly as large as its
  // title.
  EXPECT_EQ(alone.sizeHint(), alone.titleText()->sizeHint());

  SectionHeading heading("Runs", SectionHeading::Level::page, "12 runs");
  heading.resize(heading.sizeHint());
  heading.show();
  TextBlock* title = heading.titleText();
  TextBlock* detail = heading.detailText();
  EXPECT_TRUE(title->style().heading);
  EXPECT_EQ(title->style().font, TextStep::title2.font());
  EXPECT_EQ(detail->style().font, TextStep::callout.font(FontWeight::regular));
  EXPECT_EQ(detail->style().level, TextLevel::tertiary);
  EXPECT_TRUE(detail->style().monospacedDigits);
  EXPECT_EQ(detail->geometry().left() - title->geometry().right() - 1, 12);
  // The two fonts differ, so the tops of the texts need not match. Each baseline is worked out in
  // the heading's coordinates, with a pixel allowed for rounding.
  EXPECT_NEAR(title->geometry().top() + title->firstBaseline(),
              detail->geometry().top() + detail->firstBaseline(), 1.0);

  // Digits keep their width, so a changing count does not move the text after it.
  heading.setDetail("11 runs");
  // Both texts have the same number of characters and differ only in their digits, so equal widths
  // mean that a 1 takes as much room as an 8.
  int ones = detail->sizeHint().width();
  heading.setDetail("88 runs");
  EXPECT_EQ(detail->sizeHint().width(), ones);
}

TEST(SectionHeading, ALongTitleWrapsBesideItsDetail) {
  testing::qtApp();
  SectionHeading heading("Frame pacing and the smoothness of recent runs on this machine",
                         SectionHeading::Level::section, "3 runs");
  int oneLine = heading.sizeHint().height();
  int narrow = heading.heightForWidth(200);
  EXPECT_GT(narrow, oneLine);
  heading.resize(200, narrow);
  heading.show();
  EXPECT_LE(heading.detailText()->geometry().right(), 199) << "the detail stays inside";
  // The detail keeps its full width, so the title alone gives way and wraps when the heading is
  // narrow.
  EXPECT_EQ(heading.detailText()->geometry().width(), heading.detailText()->sizeHint().width());
  EXPECT_EQ(heading.titleText()->height(),
            heading.titleText()->heightForWidth(heading.titleText()->width()));
}

TEST(SheetChrome, PicturesOfASheetWithAndWithoutArt) {
  testing::qtApp();
  for (bool withArt : {true, false}) {
    QWidget sheet;
    sheetBackground(&sheet);
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* cover = new QLabel;
    cover->setFixedSize(48, 64);
    cover->setAutoFillBackground(true);
    QPalette coverPalette;
    coverPalette.setColor(QPalette::Window, QColor(0x5a, 0x3e, 0x2e));
    cover->setPalette(coverPalette);
    auto* detail =
        new TextBlock("Steam · Last played 3 days ago",
                      TextStyle{.font = TextStep::callout.font(), .level = TextLevel::secondary});
    layout->addWidget(new SheetHeader("Hollow Pines: The Long Winter of the Northern Reach",
                                      {.cover = cover, .detail = detail}));
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(24, 8, 24, 16);
    bodyLayout->addWidget(
        new SectionHeading("Graphics", SectionHeading::Level::section, "4 changed"));
    auto* note = new TextBlock("Settings here apply to this game only.",
                               TextStyle{.font = TextStep::bodyDense.font()});
    bodyLayout->addWidget(note);
    bodyLayout->addStretch(1);
    layout->addWidget(body, 1);
    // The fade belongs to the body, not to the sheet, so it ends where the footer begins and does
    // not cover the buttons.
    sheetFade(body);
    layout->addWidget(SheetFooter::withDone(
        new TextBlock("Changes apply at once.",
                      {.font = TextStep::caption.font(), .level = TextLevel::tertiary}),
        [] {}));
    // The band is not in the layout. It is added last and lies behind the header at the top of the
    // sheet without pushing the content down.
    sheetArtBand(&sheet, withArt ? std::optional(GameItem::Art::steam(620)) : std::nullopt,
                 SheetArtBand::defaultHeight, std::make_shared<StripesSource>());
    sheet.resize(560, 360);
    sheet.show();
    // Each round needs a name of its own, or the second picture would replace the first.
    EXPECT_TRUE(testing::savePicture(sheet, withArt ? "sheet_with_art" : "sheet_without_art"));
  }
}

}  // namespace
}  // namespace ombrel
