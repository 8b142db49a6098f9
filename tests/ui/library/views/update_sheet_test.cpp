/*
 * Checks the update sheet, the release notes laid out in it and the texts of the What's New sheet.
 * The text test puts brackets round each looked-up string, so words that bypass the table show up
 * bare. The sheet tests build a sheet from a badge and recording callbacks, then click, press a
 * key or apply another badge and read what was recorded. The layout test compares the estimated
 * height with the real widget's and searches for the item count at which scrolling begins.
 */
#include "ui/library/update_sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "support/qt/child_views.h"
#include "support/qt/qt_testing.h"
#include "support/string_table.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"
#include "ui/library/whats_new_sheet.h"

namespace ombrel {
namespace {

using Kind = ReleaseNotes::Section::Kind;

// The item count sets how tall the notes are: below, 3 items fit without scrolling and 40 don't.
UpdateOffer offer(std::size_t items, bool downloaded = false, bool critical = false) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < items; ++i)
    lines.push_back("Item " + std::to_string(i) + " makes the library quicker to open.");
  return UpdateOffer{"2.1", ReleaseNotes::of({{Kind::fresh, "New", lines}}), Date{800'000'000},
                     downloaded, critical};
}

// Null is an expected answer here: the tests use it to show that a choice or note isn't offered.
template <typename T>
T* part(QWidget& sheet, const char* name) {
  return testing::childView<T>(sheet, name);
}

// The update sheet's and What's New's own words go through the string table: with every text
// bracketed, each shows its brackets, the name and version put in after the lookup.
TEST(UpdateSheetTexts, EveryOwnTextIsLookedUp) {
  testing::qtApp();
  // Set up before the sheets, so that texts they fill in while being built are bracketed too.
  const auto texts = testing::bracketed();
  UpdateSheet sheet({.badge = UpdateBadge::ready(offer(1))});
  UpdateSheet downloaded({.badge = UpdateBadge::ready(offer(1, true))});
  // A missing button reads as "(none)", which fails the comparison for its row instead of crashing
  // on a null pointer.
  const auto button = [&sheet](const char* name) {
    auto* found = part<QAbstractButton>(sheet, name);
    return found ? found->text().toStdString() : std::string("(none)");
  };
  WhatsNew tested{"1.1",
                  ReleaseNotes::of({{Kind::whatToTest, "What to test", {"Portal 2 in co-op."}}}),
                  std::nullopt, std::nullopt};
  // Having no notes is what brings up the "no release notes" text that a row below reads.
  WhatsNewSheet whatsNew({.whatsNew = std::nullopt, .currentVersion = "1.2"});
  const auto whatsNewText = [&whatsNew](const char* name) {
    const auto found = testing::childViews<TextBlock>(whatsNew, name);
    return found.empty() ? std::string("(none)") : found.front()->text();
  };
  // The known sections' headings are the app's words; another heading is the notes' own.
  ReleaseNotesBody notes(ReleaseNotes::of({{Kind::fresh, "New", {"Faster starts."}},
                                           {Kind::other, "Fixed", {"A hang."}},
                                           {Kind::other, "Performance", {"Less stutter."}},
                                           {Kind::whatToTest, "What to test", {"Co-op."}}}));
  // Joins the headings in the order they are found, so one string checks both words and order.
  // "Fixed" and "Performance" are both Kind::other, yet only the first is bracketed, so the kind
  // alone can't decide what is looked up.
  const auto headings = [&notes] {
    std::string read;
    for (TextBlock* heading : testing::childViews<TextBlock>(notes, "updateNotesHeading"))
      read += (read.empty() ? "" : " | ") + heading->text();
    return read;
  };
  struct Case {
    const char* what;
    // A function rather than a string, so the text is read only when the loop reaches its row.
    std::function<std::string()> text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"the notes' headings", headings, "[New] | [Fixed] | Performance | [What to test]"},
      {"the title while it installs", [] { return UpdateSheet::title(UpdateBadge::installing()); },
       "[Installing the update]"},
      {"the title of an offer", [] { return UpdateSheet::title(UpdateBadge::ready(offer(1))); },
       "[Ombrel 2.1 is ready]"},
      {"the quit note", [&] { return part<TextBlock>(downloaded, "updateQuitNote")->text(); },
       "[It also installs when you quit Ombrel.]"},
      {"skip", [&] { return button("updateSkip"); }, "[Skip This Version]"},
      {"later", [&] { return button("updateLater"); }, "[Remind Me Later]"},
      {"install", [&] { return button("updateInstall"); }, "[Install Now]"},
      {"What's New's title", [] { return WhatsNewSheet::title({.currentVersion = "1.2"}); },
       "[What’s new in Ombrel 1.2]"},
      {"no notes", [&] { return whatsNewText("whatsNewNoNotes"); },
       "[This version has no release notes.]"},
      {"continue",
       [&] {
         auto* found = whatsNew.findChild<QAbstractButton*>("whatsNewContinue");
         return found ? found->text().toStdString() : std::string("(none)");
       },
       "[Continue]"},
      {"the test button for any game",
       [&] { return WhatsNewSheet::testButtonTitle({.whatsNew = tested}).value_or("(none)"); },
       "[Report How a Game Runs…]"},
      {"the test button for a game",
       [&] {
         // The title takes the second string of the pair, "Portal 2"; the first, "portal-2",
         // doesn't appear in it.
         return WhatsNewSheet::testButtonTitle(
                    {.whatsNew = tested,
                     .testGame = std::pair<std::string, std::string>("portal-2", "Portal 2")})
             .value_or("(none)");
       },
       "[Report How Portal 2 Runs…]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text(), c.expected) << c.what;
}

TEST(UpdateSheet, ShowsTheOfferAndItsChoicesAndScrollsLongNotes) {
  testing::qtApp();
  std::vector<std::string> calls;
  // Starts empty, and an empty optional never equals a badge, so the comparison after show fails
  // if the callback didn't run.
  std::optional<UpdateBadge> prompted;
  UpdateSheet sheet({.badge = UpdateBadge::ready(offer(3)),
                     .dismiss = [&] { calls.push_back("dismiss"); },
                     .install = [&] { calls.push_back("install"); },
                     .later = [&] { calls.push_back("later"); },
                     .skip = [&] { calls.push_back("skip"); },
                     .prompted = [&](const UpdateBadge& badge) { prompted = badge; }});
  auto* header = part<SheetHeader>(sheet, "updateSheetHeader");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->titleText()->text(), "Ombrel 2.1 is ready");
  EXPECT_NE(part<TextBlock>(sheet, "releaseDate"), nullptr);
  EXPECT_EQ(testing::childViews<TextBlock>(sheet, "updateNotesItem").size(), 3u);
  EXPECT_EQ(part<TextBlock>(sheet, "updateQuitNote"), nullptr);
  ASSERT_NE(part<QuietButton>(sheet, "updateSkip"), nullptr);
  auto* body = part<ReleaseNotesBody>(sheet, "releaseNotesBody");
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->scrolls());
  sheet.show();
  EXPECT_EQ(prompted, UpdateBadge::ready(offer(3))) << "recorded when it comes on screen";
  sheet.resize(sheet.sizeHint());
  testing::savePicture(sheet, "update_sheet");

  part<QuietButton>(sheet, "updateSkip")->click();
  EXPECT_EQ(calls, (std::vector<std::string>{"dismiss", "skip"})) << "dismissed first";
  // Qt matches window shortcuts only in the active window, so the sheet is made active before
  // Escape is sent.
  QApplication::setActiveWindow(&sheet);
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_EQ(calls.back(), "later") << "Escape is Remind Me Later";

  UpdateSheet tall({.badge = UpdateBadge::ready(offer(40, true))});
  auto* long_ = part<ReleaseNotesBody>(tall, "releaseNotesBody");
  ASSERT_NE(long_, nullptr);
  ASSERT_TRUE(long_->scrolls());
  tall.resize(tall.sizeHint());
  // The scroll bar gets its range from the layout, so the sheet is sized, shown and given a turn
  // of the event loop before the hint is read.
  tall.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(long_->moreBelow());
  QScrollBar* bar = long_->scrollArea()->verticalScrollBar();
  // No events are processed between moving the bar and reading the hint, so the hint has to follow
  // the bar at once.
  bar->setValue(bar->maximum());
  EXPECT_FALSE(long_->moreBelow()) << "the hint goes at the end";
  bar->setValue(0);
  EXPECT_TRUE(long_->moreBelow());
  EXPECT_NE(part<TextBlock>(tall, "updateQuitNote"), nullptr);
  EXPECT_EQ(part<QuietButton>(tall, "updateSkip"), nullptr)
      << "a downloaded offer can't be skipped";
  testing::savePicture(tall, "update_sheet_long_notes");
}

// The notes as their items grow, one line each: the last count that fits and the first that
// scrolls lie either side of the 340-point limit, and the estimate is what the body lays out.
TEST(ReleaseNotesLayout, EstimatesTheLaidOutNotesAndScrollsOnlyPastTheLimit) {
  testing::qtApp();
  // Notes without sections take no height at all, not even for a heading or a gap.
  EXPECT_EQ(ReleaseNotesLayout::height(ReleaseNotes{}, ReleaseNotesLayout::sheetWidth), 0);
  EXPECT_FALSE(ReleaseNotesLayout::overflows(ReleaseNotes{}, ReleaseNotesLayout::sheetWidth));
  const std::string line = "Faster start.";
  // Measured rather than written as a number, because a line's height depends on the font.
  const int lineHeight = ReleaseNotesLayout::textHeight(line, 455);
  ASSERT_GT(lineHeight, 0);
  const std::string longLine(400, 'a');
  EXPECT_GT(ReleaseNotesLayout::textHeight(longLine + " " + longLine, 455), lineHeight)
      << "a long item wraps";

  const auto notes = [&](std::size_t first, std::size_t second) {
    return ReleaseNotes::of({{Kind::fresh, "New", std::vector<std::string>(first, line)},
                             {Kind::other, "Also", std::vector<std::string>(second, line)}});
  };
  const ReleaseNotes two = notes(1, 1);
  // Each section adds 30 and its one line, and 22 comes once, between the two. With a line height
  // of 16 that makes 30 + 16 + 22 + 30 + 16 = 114.
  EXPECT_EQ(ReleaseNotesLayout::height(two, ReleaseNotesLayout::sheetWidth),
            30 + lineHeight + 22 + 30 + lineHeight);
  {
    ReleaseNotesBody body(two);
    body.setFixedWidth(UpdateSheet::sheetWidth);
    // Qt gives -1 from heightForWidth when a widget's height doesn't depend on its width, and then
    // the size hint is compared instead.
    EXPECT_EQ(body.heightForWidth(UpdateSheet::sheetWidth) > 0
                  ? body.heightForWidth(UpdateSheet::sheetWidth)
                  : body.sizeHint().height(),
              ReleaseNotesLayout::height(two, ReleaseNotesLayout::sheetWidth))
        << "the estimate is the notes as laid out";
    // Laid out, each heading is as tall as the serif's line, which is taller than 20 points.
    body.resize(UpdateSheet::sheetWidth, body.heightForWidth(UpdateSheet::sheetWidth));
    body.show();
    QApplication::processEvents();
    const std::vector<TextBlock*> headings =
        testing::childViews<TextBlock>(body, "updateNotesHeading");
    ASSERT_EQ(headings.size(), 2u);
    // A heading given less than the height it needs at its width would have its letters cut off.
    for (TextBlock* heading : headings)
      EXPECT_GE(heading->height(), heading->heightForWidth(heading->width())) << heading->text();
  }

  // Looks one item ahead, so it stops with the largest count that still fits; a height equal to
  // the limit counts as fitting. The count can't be fixed in advance, as it depends on the
  // measured line.
  std::size_t fitting = 1;
  while (ReleaseNotesLayout::height(notes(fitting + 1, 1), ReleaseNotesLayout::sheetWidth) <=
         ReleaseNotesLayout::maxNotesHeight)
    ++fitting;
  // The loop goes by the named constants and these checks by plain numbers. If maxNotesHeight were
  // raised to 600, the loop would run on and the first check would fail.
  EXPECT_LE(ReleaseNotesLayout::height(notes(fitting, 1), 520), 340);
  EXPECT_GT(ReleaseNotesLayout::height(notes(fitting + 1, 1), 520), 340);
  // The widget has to switch to scrolling at the same count as the estimate, one item apart.
  EXPECT_FALSE(ReleaseNotesBody(notes(fitting, 1)).scrolls());
  EXPECT_TRUE(ReleaseNotesBody(notes(fitting + 1, 1)).scrolls());
}

TEST(UpdateSheet, FollowsTheBadgeAndClosesWhenTheOfferGoes) {
  testing::qtApp();
  int dismissed = 0;
  UpdateSheet sheet({.badge = UpdateBadge::ready(offer(2)), .dismiss = [&] { ++dismissed; }});
  sheet.apply(UpdateBadge::installing());
  EXPECT_EQ(dismissed, 0);
  // Children are looked up afresh after apply, so the test doesn't rely on earlier pointers
  // outliving the change. While installing, the install button stays but is disabled, and the skip
  // button and notes are gone.
  EXPECT_EQ(part<SheetHeader>(sheet, "updateSheetHeader")->titleText()->text(),
            "Installing the update");
  EXPECT_FALSE(part<PrimaryButton>(sheet, "updateInstall")->isEnabled());
  EXPECT_EQ(part<QuietButton>(sheet, "updateSkip"), nullptr);
  EXPECT_TRUE(testing::childViews<TextBlock>(sheet, "updateNotesItem").empty());
  struct Case {
    UpdateBadge next;
    bool closes;
  };
  for (const Case& c : {Case{UpdateBadge::later(offer(1)), false},
                        Case{UpdateBadge::skipped("2.1"), true}, Case{UpdateBadge::none(), true}}) {
    // This asks the static rule alone and leaves the sheet as it was, still installing and not
    // dismissed.
    EXPECT_EQ(UpdateSheet::closesFor(c.next), c.closes);
  }
  // The count of 1 covers the whole test: the change to installing didn't dismiss the sheet, and
  // losing the offer did so exactly once.
  sheet.apply(UpdateBadge::none());
  EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace ombrel
