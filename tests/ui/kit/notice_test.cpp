/*
 * Checks which parts a Notice builds from its options and how its message wraps inside a layout.
 * Accessors give null for a part that was not built, so the tests ask for that before using one.
 * Buttons are clicked from code, which runs the callbacks without a visible window. The geometry
 * tests show a page first, since sizes are settled by the layout, and the last test saves pictures
 * of both tones.
 */
#include "ui/kit/notice.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QVBoxLayout>

#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

// The second argument matters for information only; a warning is foil either way. No widget is
// made, so this test needs no Qt application.
TEST(NoticeAccent, FoilForWarningsGarnetOrDangerForInformation) {
  EXPECT_EQ(Notice::accentColor(Notice::Tone::warning, false), Color::foil);
  EXPECT_EQ(Notice::accentColor(Notice::Tone::warning, true), Color::foil);
  EXPECT_EQ(Notice::accentColor(Notice::Tone::info, false), Brand::garnetColor);
  EXPECT_EQ(Notice::accentColor(Notice::Tone::info, true), Color::danger);
}

TEST(Notice, OffersOnlyTheButtonsItCanRun) {
  testing::qtApp();
  struct Case {
    // Named in the trace, so a failure in the loop tells which combination it belongs to.
    const char* name;
    std::optional<std::string> actionTitle;
    bool action;
    bool onDismiss;
    bool showsAction;
    bool showsDismiss;
  };
  // The action button needs both a title and an action: a title alone would do nothing when
  // clicked, and an action alone would have no label. Dismissing brings its own label, so its
  // callback is enough.
  for (const Case& c : {
           Case{"neither", std::nullopt, false, false, false, false},
           Case{"a title without an action", "Open Settings", false, false, false, false},
           Case{"an action without a title", std::nullopt, true, false, false, false},
           Case{"both", "Open Settings", true, false, true, false},
           Case{"dismiss alone", std::nullopt, false, true, false, true},
           Case{"all", "Open Settings", true, true, true, true},
       }) {
    SCOPED_TRACE(c.name);
    // The callbacks hold references to these counters, which are declared before the notice and so
    // outlive it.
    int actions = 0;
    int dismissals = 0;
    Notice notice(
        {.message = "The engine could not be updated.",
         .actionTitle = c.actionTitle,
         .action = c.action ? std::function<void()>([&] { ++actions; }) : nullptr,
         .onDismiss = c.onDismiss ? std::function<void()>([&] { ++dismissals; }) : nullptr});
    EXPECT_EQ(notice.actionButton() != nullptr, c.showsAction);
    EXPECT_EQ(notice.dismissButton() != nullptr, c.showsDismiss);
    if (notice.actionButton()) {
      EXPECT_EQ(notice.actionButton()->text(), "Open Settings");
      notice.actionButton()->click();
      // Checked before the dismiss button is clicked, so in the case with both buttons neither
      // callback can pass for the other.
      EXPECT_EQ(actions, 1);
    }
    if (notice.dismissButton()) {
      // The apostrophe is the curly one; a straight one would not compare equal.
      EXPECT_EQ(notice.dismissButton()->text(), "Don’t Show Again");
      notice.dismissButton()->click();
      EXPECT_EQ(dismissals, 1);
    }
  }
}

TEST(Notice, TheWarningSymbolBelongsToTheTitleRow) {
  testing::qtApp();
  // A warning tone alone is not enough: the symbol sits beside a title, and there is none here.
  // The last case shows the reverse, a title without the warning tone.
  Notice untitled({.message = "Low disk space.", .tone = Notice::Tone::warning});
  EXPECT_EQ(untitled.titleText(), nullptr);
  EXPECT_EQ(untitled.warningSymbol(), nullptr);

  Notice titled(
      {.title = "Low disk space", .message = "2 GB left.", .tone = Notice::Tone::warning});
  ASSERT_NE(titled.warningSymbol(), nullptr);
  EXPECT_EQ(titled.warningSymbol()->accessibleName(), "Warning");
  EXPECT_EQ(titled.titleText()->text(), "Low disk space");

  Notice info({.title = "New engine", .message = "Restart to use it."});
  EXPECT_EQ(info.warningSymbol(), nullptr);
}

TEST(Notice, ForcedFocusReachesTheActionButton) {
  testing::qtApp();
  Notice notice({.message = "m", .actionTitle = "Fix", .action = [] {}, .forceFocused = true});
  // The forced focus is a property of KitButton, so the button is cast to that type first; the
  // cast also proves which kind of button the notice builds.
  auto* button = dynamic_cast<KitButton*>(notice.actionButton());
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->forceFocused());
  // Focus is passed on by itself and does not bring the hover look with it.
  EXPECT_FALSE(button->forceHover());
}

TEST(Notice, StaysWithinItsWidthAndGrowsDownwards) {
  testing::qtApp();
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto* notice = new Notice(
      {.title = "Steam is out of date",
       .message = "A newer Steam client is needed for this game to start. Ombrel can update it "
                  "for you now, or you can do it later from the store panel.",
       .tone = Notice::Tone::warning,
       .actionTitle = "Update Steam",
       .action = [] {},
       .onDismiss = [] {}});
  // The layout makes the page the notice's parent, so the page deletes it. Aligned left, the
  // notice takes its own width instead of being stretched over the column.
  layout->addWidget(notice, 0, Qt::AlignLeft);
  page.resize(800, 300);
  page.show();
  EXPECT_LE(notice->width(), 430);
  EXPECT_GT(notice->messageText()->lineCount(notice->messageText()->width()), 1);
  // A text block lower than the height its width asks for would cut off its last line.
  EXPECT_GE(notice->messageText()->height(),
            notice->messageText()->heightForWidth(notice->messageText()->width()));
  EXPECT_EQ(notice->messageText()->geometry().left(), 16) << "2-point bar plus 14 of room";
}

// A page exactly as tall as its layout asks, at a wide width (the notice narrower than its
// column) and a narrow one, with the notice placed to the left or filling the column: the
// message keeps every line and what follows the notice starts below it.
TEST(Notice, ALongSentenceKeepsItsLastLineInAPageAsTallAsItAsks) {
  testing::qtApp();
  struct Case {
    int width;
    bool alignedLeft;
  };
  // At 800 the notice's own limit decides its width, at 260 the page does. Both are tried with and
  // without alignment because a layout sizes an aligned item differently from one that fills its
  // column.
  for (const Case c : {Case{800, true}, Case{800, false}, Case{260, true}, Case{260, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + (c.alignedLeft ? " aligned left" : " filling"));
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* notice = new Notice(
        {.message = "Ombrel is already in Applications, and that copy is newer than this one. "
                    "Open it from there, and move this one to the trash when you no longer "
                    "need it.",
         .tone = Notice::Tone::info});
    if (c.alignedLeft) {
      layout->addWidget(notice, 0, Qt::AlignLeft);
    } else {
      layout->addWidget(notice);
    }
    auto* below = new QWidget;
    // A fixed height leaves this widget no room to give, so a column that is too short shows up as
    // an overlap or a cut message.
    below->setFixedHeight(20);
    layout->addWidget(below);
    // Without height for width the layout would have no usable answer for the height asked of it
    // next.
    ASSERT_TRUE(layout->hasHeightForWidth());
    page.resize(c.width, layout->totalHeightForWidth(c.width));
    page.show();
    // Lays the page out now, so the sizes below are final and need no turn of the event loop.
    layout->activate();
    TextBlock* message = notice->messageText();
    EXPECT_LE(notice->width(), std::min(c.width, static_cast<int>(Notice::maxWidth)));
    EXPECT_GT(message->lineCount(message->width()), 2);
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    // QRect::bottom() is the last row inside: a message at 10 with a height of 50 has its bottom
    // at 59, so the notice must be at least 60 high.
    EXPECT_GE(notice->height(), message->geometry().bottom() + 1);
    // The same step of one row: the widget may begin right after the notice's last row, but not on
    // it.
    EXPECT_GE(below->y(), notice->geometry().bottom() + 1);
    EXPECT_EQ(below->height(), 20);
  }
}

TEST(Notice, PicturesOfBothTones) {
  testing::qtApp();
  for (bool highContrast : {false, true}) {
    QWidget page;
    Environment environment;
    environment.demoHighContrast = highContrast;
    // Provided on the page, so the notices added below take the contrast from there.
    Environment::provide(&page, environment);
    QPalette palette;
    palette.setColor(QPalette::Window, qColor(Brand::panelColor));
    page.setPalette(palette);
    // A child widget's palette colour is not painted by itself; filling the background puts the
    // panel colour behind the notices.
    page.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(24);
    layout->addWidget(new Notice({.title = "Library moved",
                                  .message = "Your games are now kept on the drive “Games”.",
                                  .actionTitle = "Show in Files",
                                  .action = [] {},
                                  .onDismiss = [] {}}));
    layout->addWidget(
        new Notice({.title = "Running low on space",
                    .message = "Only 3.2 GB are left on this drive. Large installs may not finish.",
                    .tone = Notice::Tone::warning,
                    .actionTitle = "Choose Another Drive",
                    .action = [] {},
                    .forceFocused = true}));
    layout->addWidget(new Notice(
        {.message = "A warning without a title has no symbol.", .tone = Notice::Tone::warning}));
    // The height is asked for at the same width, so no notice is cut. The side margins leave 480 -
    // 40 = 440 for the column.
    page.resize(480, layout->totalHeightForWidth(480));
    page.show();
    // Each round has its own name, which keeps the two pictures apart.
    EXPECT_TRUE(testing::savePicture(page, highContrast ? "notices_high_contrast" : "notices"));
  }
}

}  // namespace
}  // namespace ombrel
