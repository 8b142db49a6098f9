/*
 * Checks how a block of text wraps, limits its lines, picks its colour and presents itself to
 * accessibility tools. Most tests compare two blocks, or one block at two widths, instead of fixed
 * pixel heights, so they don't depend on the exact metrics of the font. The colour cases place the
 * block under a parent that provides an environment.
 */
#include "ui/kit/text_block.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>

#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"
#include "ui/kit/rolling_text_block.h"

namespace ombrel {
namespace {

const char* kLong =
    "A sentence long enough to wrap onto several lines when the text is given only a narrow "
    "column to live in, as card text often is.";

// Tests and views look text blocks up among a widget's children by their type: a search finds
// the blocks and what derives from them, never the labels and buttons beside them.
TEST(TextBlock, ASearchByTypeFindsTextBlocksOnly) {
  testing::qtApp();
  QWidget parent;
  auto* block = new TextBlock("One", {}, &parent);
  auto* rolling = new RollingTextBlock("Two", {}, false, &parent);
  new QLabel("Three", &parent);
  new QCheckBox("Four", &parent);
  new QWidget(&parent);
  // findChildren matches by meta-object, so RollingTextBlock counts as a TextBlock while QLabel
  // and QCheckBox don't. The expected list is in the order in which the children were created.
  const QList<TextBlock*> found = parent.findChildren<TextBlock*>();
  EXPECT_EQ(found, (QList<TextBlock*>{block, rolling}));
  EXPECT_EQ(qobject_cast<TextBlock*>(parent.findChild<QCheckBox*>()), nullptr);
}

TEST(TextBlock, WrapsToItsWidthAndGrowsDownwards) {
  testing::qtApp();
  TextBlock text(kLong, {.font = TextStep::body.font()});
  // At 100000 wide the sentence fits on one line, which gives the height of a single line to
  // compare with.
  int oneLine = text.heightForWidth(100000);
  int narrow = text.heightForWidth(160);
  EXPECT_GT(text.lineCount(160), 2);
  EXPECT_GT(narrow, oneLine * 2);
  // A layout won't shrink a widget below its minimum hint, so a hint as wide as the whole sentence
  // would keep the text from wrapping in a narrow column.
  EXPECT_LE(text.minimumSizeHint().width(), 80) << "it can be narrow";
}

// Layouts ask a paragraph for its height at their own width; one held narrower answers with
// the height it needs where it is laid out, so its last lines are not cut.
TEST(TextBlock, AnswersItsHeightAtNoMoreThanItsMaximumWidth) {
  testing::qtApp();
  TextBlock text(kLong, {.font = TextStep::body.font()});
  text.setMaximumWidth(160);
  const int atCap = text.heightForWidth(160);
  // Widths of 400 and 100000 are answered as if 160 had been asked, the cap itself.
  for (int asked : {160, 400, 100000}) EXPECT_EQ(text.heightForWidth(asked), atCap) << asked;
  EXPECT_GT(text.heightForWidth(120), atCap) << "narrower than the cap it wraps further";
}

TEST(TextBlock, StopsAtItsLineLimit) {
  testing::qtApp();
  TextBlock free(kLong, {.font = TextStep::headline.font()});
  TextBlock cut(kLong, {.font = TextStep::headline.font(), .maxLines = 2});
  // The free text must need more than two lines at this width, or the limit of two would have
  // nothing to cut.
  ASSERT_GT(free.lineCount(180), 2);
  int oneLine = free.heightForWidth(100000);
  // The height is exactly two lines, with no extra, because this style sets no line spacing.
  EXPECT_EQ(cut.heightForWidth(180), 2 * oneLine);
  EXPECT_GT(free.heightForWidth(180), cut.heightForWidth(180));
}

TEST(TextBlock, AddsTheLineSpacingBetweenLinesOnly) {
  testing::qtApp();
  TextBlock plain(kLong, {.font = TextStep::bodyDense.font()});
  TextBlock spaced(kLong, {.font = TextStep::bodyDense.font(), .lineSpacing = 1.5});
  int lines = plain.lineCount(200);
  ASSERT_GT(lines, 2);
  // n lines have n - 1 gaps: three lines would add 2 × 1.5 = 3. The tolerance of 1 covers rounding
  // to whole heights.
  EXPECT_NEAR(spaced.heightForWidth(200) - plain.heightForWidth(200), 1.5 * (lines - 1), 1.0);
  // One line has no gap, so the spacing must add nothing.
  TextBlock single("One line", {.font = TextStep::bodyDense.font(), .lineSpacing = 1.5});
  TextBlock singlePlain("One line", {.font = TextStep::bodyDense.font()});
  EXPECT_EQ(single.heightForWidth(400), singlePlain.heightForWidth(400));
}

TEST(TextBlock, KeepsDigitsAtOneWidthWhenAsked) {
  testing::qtApp();
  TextStyle even{.font = TextStep::callout.font(FontWeight::regular), .monospacedDigits = true};
  // In a proportional font a 1 is often narrower than an 8, so equal widths show that the digits
  // share one advance.
  EXPECT_EQ(TextBlock("1111 runs", even).sizeHint().width(),
            TextBlock("8888 runs", even).sizeHint().width());
}

TEST(TextBlock, ColourFollowsLevelHighContrastAndGlass) {
  testing::qtApp();
  struct Case {
    bool highContrast;
    bool onGlass;
    TextLevel level;
    BrandColor expected;
  };
  // On glass the tertiary level takes the colour of the secondary one. Primary stays cream in the
  // plain case.
  for (Case c : {
           Case{false, false, TextLevel::tertiary, TextLevel::tertiary.color(false)},
           Case{true, false, TextLevel::tertiary, TextLevel::tertiary.color(true)},
           Case{false, true, TextLevel::tertiary, TextLevel::secondary.color(false)},
           Case{false, false, TextLevel::primary, Brand::creamColor},
       }) {
    QWidget root;
    Environment environment;
    environment.demoHighContrast = c.highContrast;
    environment.onGlass = c.onGlass;
    Environment::provide(&root, environment);
    // The block is created under root after the environment was provided there, and its colour has
    // to reflect that environment.
    auto* text = new TextBlock("Text", {.level = c.level}, &root);
    EXPECT_EQ(text->textColor(), qColor(c.expected));
  }
  // A colour set in the style wins over the level given beside it.
  TextBlock fixed("Text", {.level = TextLevel::tertiary, .color = Brand::garnetLitColor});
  EXPECT_EQ(fixed.textColor(), qColor(Brand::garnetLitColor));
}

TEST(TextBlock, IsReadAsItsTextAndHeadingsAsHeadings) {
  testing::qtApp();
  TextBlock heading("Graphics", {.heading = true});
  TextBlock body("Plain words");
  QAccessibleInterface* headingAccess = QAccessible::queryAccessibleInterface(&heading);
  QAccessibleInterface* bodyAccess = QAccessible::queryAccessibleInterface(&body);
  ASSERT_NE(headingAccess, nullptr);
  ASSERT_NE(bodyAccess, nullptr);
  EXPECT_EQ(headingAccess->role(), QAccessible::Heading);
  EXPECT_EQ(headingAccess->text(QAccessible::Name), "Graphics");
  EXPECT_EQ(bodyAccess->role(), QAccessible::StaticText);
  // The interface was fetched before the text changed, so the name has to be read from the block
  // at the time of asking. Markup must come back unparsed.
  body.setText("<b>Not bold</b>");
  EXPECT_EQ(bodyAccess->text(QAccessible::Name), "<b>Not bold</b>") << "plain text, as given";
}

}  // namespace
}  // namespace ombrel
