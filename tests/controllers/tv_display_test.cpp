/*
 * Checks the couch mode rules for displays, windows and automatic entry on plain values, with no
 * real screen or window involved. builtIn() and tv() make displays 1 and 2, which the display
 * tests copy and alter to form single, mirrored or extended setups; the sentences, rows and
 * default row that follow are then compared. The leave test uses screens keyed by display id and
 * follows a window frame from saving to restoring.
 */
#include "controllers/tv_display.h"

#include <gtest/gtest.h>

#include <limits>

#include "controllers/couch_panel.h"

namespace ombrel {
namespace {

// Fields by position: id, name, built-in, main, the id of a mirrored display, width, height and
// refresh rate.
TVDisplay builtIn() { return {1, "Built-in display", true, true, std::nullopt, 1512, 982, 60}; }
TVDisplay tv(bool main = false) { return {2, "Living Room TV", false, main, std::nullopt, 1920, 1080, 60}; }

std::vector<std::string> titles(const std::vector<TVRow>& rows) {
  std::vector<std::string> out;
  for (const TVRow& row : rows) out.push_back(row.title());
  return out;
}

TEST(TVDisplayTest, Detail) {
  EXPECT_EQ(tv().detail(), "Looks like 1920 × 1080, 60 Hz");
  EXPECT_EQ((TVDisplay{3, "X", false, false, std::nullopt, 1280, 720, 0}.detail()),
            "Looks like 1280 × 720");
  EXPECT_EQ((TVDisplay{3, "X", false, false, std::nullopt, 0, 0, 50}.detail()), "50 Hz");
  // A part with no value is left out, and the size needs both sides: width 0 drops the 1080 too,
  // and with no rate either the text is empty.
  EXPECT_EQ((TVDisplay{3, "X", false, false, std::nullopt, 0, 1080, 0}.detail()), "");
}

TEST(TVDisplayTest, SetupsAndTheirSentences) {
  struct Case {
    const char* what;
    std::vector<TVDisplay> displays;
    const char* text;
  };
  // `mirrors` holds the id of the display whose picture is shown. Either side may be the mirror:
  // the TV copying 1 and the built-in copying 2 give the same sentence.
  TVDisplay mirroring = tv();
  mirroring.mirrors = 1;
  TVDisplay mirroredBuiltIn = builtIn();
  mirroredBuiltIn.mirrors = 2;
  TVDisplay notMain = builtIn();
  notMain.main = false;
  const Case cases[] = {
      {"only the built-in",
       {builtIn()},
       "No TV connected yet. When you connect one, it shows here."},
      {"only a TV", {tv(true)}, "Games open on Living Room TV, your only display."},
      {"mirrored",
       {builtIn(), mirroring},
       "Living Room TV shows the same picture as your computer, so games show there too."},
      {"the built-in mirrors the TV",
       {mirroredBuiltIn, tv()},
       "Living Room TV shows the same picture as your computer, so games show there too."},
      {"the TV is main", {notMain, tv(true)}, "Games open on Living Room TV, your main display."},
      {"extended",
       {builtIn(), tv()},
       "Games open on Built-in display, your main display. To play on Living Room TV, mirror "
       "your screen, or make Living Room TV the main display in your desktop’s display "
       "settings."},
  };
  for (const Case& c : cases) {
    auto setup = TVSetup::of(c.displays);
    ASSERT_TRUE(setup) << c.what;
    EXPECT_EQ(setup->text(), c.text) << c.what;
  }
  EXPECT_EQ(TVSetup::of({}), std::nullopt);
  EXPECT_TRUE(TVSetup::of({builtIn(), tv()})->isExtended());
  EXPECT_EQ(TVSetup::of({notMain, tv(true)})->value,
            (TVSetup{TVSetup::OtherIsMain{tv(true)}}.value));
}

TEST(TVDisplayTest, RowsAndTheirDefault) {
  std::vector<TVDisplay> two{builtIn(), tv()};
  auto onBuiltIn = TVDisplays::tvChoices(two, 1u);
  EXPECT_EQ(titles(onBuiltIn), (std::vector<std::string>{"Open Couch Mode on Living Room TV", "Done"}));
  // On display 1, the main one, the default is row 1, Done; on display 2 it is row 0, the move to
  // the main display.
  EXPECT_EQ(TVRow::defaultRow(onBuiltIn, two, 1u), 1);
  auto onTV = TVDisplays::tvChoices(two, 2u);
  EXPECT_EQ(titles(onTV), (std::vector<std::string>{"Open Couch Mode on Built-in display", "Done"}));
  EXPECT_EQ(TVRow::defaultRow(onTV, two, 2u), 0);

  // One display leaves nowhere to move to, so Done is the single row even when no current display
  // is given.
  auto single = TVDisplays::tvChoices({builtIn()}, std::nullopt);
  EXPECT_EQ(single, std::vector{TVRow::done()});
  EXPECT_EQ(TVRow::defaultRow(single, {builtIn()}, 1u), 0);

  // A mirror is never offered; main displays come first.
  TVDisplay mirroring = tv();
  mirroring.mirrors = 1;
  EXPECT_EQ(titles(TVDisplays::tvChoices({builtIn(), mirroring}, 2u)),
            (std::vector<std::string>{"Open Couch Mode on Built-in display", "Done"}));
  TVDisplay side{3, "Side", false, false, std::nullopt, 0, 0, 0};
  EXPECT_EQ(titles(TVDisplays::tvChoices({side, builtIn()}, std::nullopt)),
            (std::vector<std::string>{"Open Couch Mode on Built-in display", "Open Couch Mode on Side",
                                      "Done"}));
  EXPECT_EQ(TVRow::defaultRow({}, two, std::nullopt), 0);
}

TEST(TVDisplayTest, FocusFollowsItsTargetWhenRowsChange) {
  std::vector<TVRow> before{TVRow::openOn(2, "TV"), TVRow::openOn(3, "Side"), TVRow::done()};
  std::vector<TVRow> renamed{TVRow::openOn(3, "Renamed"), TVRow::done()};
  // Rows are matched by display id, not by title or position: old row 1 was display 3, which is
  // now renamed and at 0.
  EXPECT_EQ(TVRow::matchingRow(1, before, renamed, 1), 0);
  EXPECT_EQ(TVRow::matchingRow(2, before, renamed, 0), 1);
  // Its display went away: the fallback, clamped.
  EXPECT_EQ(TVRow::matchingRow(0, before, renamed, 5), 1);
  // Row 9 is not in the old list, so the fallback of -2 is used and clamped to 0; with no new rows
  // the answer is 0 too.
  EXPECT_EQ(TVRow::matchingRow(9, before, renamed, -2), 0);
  EXPECT_EQ(TVRow::matchingRow(0, before, {}, 3), 0);
  EXPECT_EQ(TVRow::openOn(2, "TV").displayID(), 2u);
  EXPECT_EQ(TVRow::done().displayID(), std::nullopt);
}

TEST(TVDisplayTest, Notices) {
  EXPECT_EQ(TVCopy::couchOn("TV", std::nullopt), "Couch Mode is on TV.");
  EXPECT_EQ(TVCopy::couchOn("TV", "Built-in display"),
            "Couch Mode is on TV. Games still open on Built-in display.");
  EXPECT_EQ(TVCopy::connected("TV"), "TV connected. Choose Play on TV in the menu to use it.");
  // The desktop's own settings, as the card's Displays Settings… button opens them.
  EXPECT_EQ(TVCopy::noController(),
            "No controller connected. Pair one in your desktop’s Bluetooth settings. The arrow "
            "keys work too.");
}

TEST(CouchLeaveTest, PutsTheWindowBack) {
  // The first rectangle is the whole screen, the second its free part, here without a strip of 25
  // at the top.
  CouchScreen small{{0, 0, 1280, 800}, {0, 25, 1280, 775}};
  CouchScreen wide{{1512, 0, 1920, 1080}, {1512, 0, 1920, 1080}};
  std::map<std::uint32_t, CouchScreen> screens{{1, small}, {2, wide}};
  // Saved relative to its screen: x 1612 less the screen's 1512 gives 100. Restoring adds the 1512
  // back, so the window returns to 1612.
  CouchSavedFrame saved = CouchSavedFrame::make(CouchRect{1612, 100, 1200, 700}, 2, wide.frame);
  EXPECT_EQ(saved.frame, (CouchRect{100, 100, 1200, 700}));

  using L = CouchLeave;
  EXPECT_EQ(L::decide(true, true, saved, screens),
            (L{L::Restore{CouchRect{1612, 100, 1200, 700}, 2, false}}));
  EXPECT_EQ(L::decide(false, true, saved, screens), (L{L::Restore{std::nullopt, 2, true}}));
  EXPECT_EQ(L::decide(true, false, saved, screens), (L{L::ExitFullScreen{}}));
  EXPECT_EQ(L::decide(false, false, saved, screens), (L{L::Nothing{}}));
  // Its display is gone.
  EXPECT_EQ(L::decide(true, true, saved, {{1, small}}), (L{L::ExitFullScreen{}}));
  // Too big for the screen it was on: restored without a frame.
  CouchSavedFrame big{CouchRect{0, 0, 1400, 900}, 1};
  // place() moves a frame but does not shrink it: 1400 by 900 exceeds the free 1280 by 775 and
  // gives nothing, while a width of 1000 at x 500 is pulled back to 280, as 280 + 1000 = 1280.
  EXPECT_EQ(small.place(*big.frame), std::nullopt);
  EXPECT_EQ(L::decide(true, true, big, screens), (L{L::Restore{std::nullopt, 1, false}}));
  // Kept inside the free part.
  EXPECT_EQ(small.place(CouchRect{500, 0, 1000, 700}), (CouchRect{280, 25, 1000, 700}));

  // A screen that reports no real size places no frame at all, never a NaN one.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Ordered comparisons with NaN are false, so a plain too-big check would let such a frame
  // through. The screens cover a NaN size, an infinite free part and a NaN origin.
  for (const CouchScreen& odd : {CouchScreen{{0, 0, nan, nan}, {0, 0, nan, nan}},
                                 CouchScreen{{0, 0, 1512, 982}, {0, 25, inf, 957}},
                                 CouchScreen{{nan, 0, 1512, 982}, {0, 25, 1512, 957}}}) {
    EXPECT_EQ(odd.place(CouchRect{100, 100, 1200, 700}), std::nullopt);
    // The display is still there, so the window is restored on it, without a frame, rather than
    // just leaving full screen.
    EXPECT_EQ(L::decide(true, true, saved, {{2, odd}}), (L{L::Restore{std::nullopt, 2, false}}));
  }
  EXPECT_EQ(small.place(CouchRect{nan, 0, 1000, 700}), std::nullopt);
  EXPECT_EQ(CouchSavedFrame::make(CouchRect{1612, 100, 1200, 700}, 2, {0, 0, nan, 1080}).frame,
            std::nullopt);
}

TEST(CouchAutoEnterTest, EntersOnceArmedWithNothingInTheWay) {
  CouchAutoEnter enter;
  EXPECT_FALSE(enter.shouldEnter(true, true, true, false, false, false));
  enter.arm();
  EXPECT_TRUE(enter.shouldEnter(true, true, true, false, false, false));
  for (int blocked = 0; blocked < 6; ++blocked) {
    // Starts from the combination that enters and turns a single flag round each time: round 0
    // makes the first false, round 3 the fourth true. Each alone has to block.
    bool flags[6] = {true, true, true, false, false, false};
    flags[blocked] = !flags[blocked];
    EXPECT_FALSE(enter.shouldEnter(flags[0], flags[1], flags[2], flags[3], flags[4], flags[5]))
        << blocked;
  }
}

}  // namespace
}  // namespace ombrel
