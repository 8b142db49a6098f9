/*
 * Builds the result sheet over captures held in memory and checks what it shows and which controls
 * it offers. A fake store lists session folders newest first, and the shared inputs run background
 * work inline, so a test turns the event loop and then reads rows, notes, chart and buttons. The
 * cases go from no session, through sessions without frames and an unreadable one, to two good
 * sessions compared side by side. The last test hands the sheet fixed values instead and expects
 * the store to stay unread.
 */
#include "ui/game/performance_result_sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <map>

#include "support/qt/qt_testing.h"
#include "ui/game/frame_chart.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

// 2025-03-14 09:30 UTC.
const Date morning = Date::fromUnixSeconds(1741944600);

// Answers from its two maps and logs each capture asked for, so a test can tell which sessions the
// sheet opened. A folder without an entry gives nullopt or an empty timeline, which is how a test
// stages a session that can't be read or has no frames to draw.
class FakeRecords final : public PerformanceRecords {
 public:
  // Handed back in this order whatever game is asked for, so a test has to put the newest folder
  // first itself.
  std::vector<std::filesystem::path> listed;
  std::map<std::filesystem::path, RecordedCapture> captures;
  std::map<std::filesystem::path, CaptureTimeline> timelines;
  // Mutable because capture() is const and still has to log. timeline() leaves no entry here, so
  // the size counts capture reads alone.
  mutable std::vector<std::filesystem::path> read;

  std::vector<std::filesystem::path> folders(const std::string&) const override { return listed; }
  std::optional<RecordedCapture> capture(const std::filesystem::path& folder) const override {
    // Logged before the lookup, so a read that finds nothing counts as well.
    read.push_back(folder);
    const auto found = captures.find(folder);
    if (found == captures.end()) return std::nullopt;
    return found->second;
  }
  CaptureTimeline timeline(const std::filesystem::path& folder) const override {
    const auto found = timelines.find(folder);
    return found == timelines.end() ? CaptureTimeline{} : found->second;
  }
  // The rows are expected to show just the part after the comma, "AMD Ryzen 7".
  std::string machine() const override { return "MacBookPro18,3, AMD Ryzen 7"; }
};

// Varies the average alone. The rest is fixed so that expected rows can be written out: 600
// seconds reads as "10 min" and 0.4 as "0.4 a minute". The frame count stays at 36000 and doesn't
// follow the average passed in.
CaptureNumbers numbers(double average) {
  CaptureNumbers made;
  made.perFrame = true;
  made.frames = 36000;
  made.seconds = 600;
  made.avgFPS = average;
  made.low1PctFPS = 41;
  made.stuttersOver50msPerMin = 0.4;
  made.skipSeconds = 1;
  return made;
}

// Lays frames end to end until count minutes are filled. Each point pairs a start in seconds with
// a length in milliseconds, hence the division by 1000 when time moves on.
CaptureTimeline minutes(double count, double interval) {
  CaptureTimeline::Frames frames;
  double time = 0;
  for (int i = 0; time < count * 60; ++i) {
    // Puts in a 70 ms frame at index 0 and at each 500th after it, so the timeline has stutters
    // over 50 ms. With a 16.7 ms interval they come about 8.4 seconds apart (499 * 16.7 + 70 =
    // 8403 ms).
    const double ms = i % 500 == 0 ? 70 : interval;
    frames.points.push_back({time, ms});
    time += ms / 1000;
  }
  return {frames};
}

// The store is shared, so a test can go on reading its log after the sheet is built. The folder
// list is held by pointer and has to outlive the sheet; without one, showFolder stays unset.
PerformanceResultSheet::Inputs inputs(std::shared_ptr<FakeRecords> records,
                                      std::vector<std::filesystem::path>* shown = nullptr) {
  PerformanceResultSheet::Inputs made;
  made.gameID = "g1";
  made.title = "Lantern Lane";
  made.records = std::move(records);
  // Runs the work on the calling thread before returning, so a test has no other thread to wait
  // for.
  made.background = [](std::function<void()> work) { work(); };
  if (shown) made.showFolder = [shown](const std::filesystem::path& p) { shown->push_back(p); };
  return made;
}

// Having no folders counts as a finished load: plotsLoaded() is true although current() is empty.
// The compare button explains in its tooltip why it is off.
TEST(PerformanceResultSheetView, WithoutSessionsOnlyDoneWorks) {
  testing::qtApp();
  auto records = std::make_shared<FakeRecords>();
  PerformanceResultSheet sheet(inputs(records));
  QApplication::processEvents();
  EXPECT_FALSE(sheet.current());
  EXPECT_TRUE(sheet.plotsLoaded());
  EXPECT_FALSE(sheet.copyButton()->isEnabled());
  EXPECT_FALSE(sheet.filesButton()->isEnabled());
  EXPECT_FALSE(sheet.compareButton()->isEnabled());
  EXPECT_FALSE(sheet.shareButton()->isEnabled()) << "no session, no run card";
  EXPECT_EQ(sheet.compareButton()->toolTip(), "This is the first recorded session of this game.");
  EXPECT_EQ(sheet.headerTitle(), "Lantern Lane");
  EXPECT_FALSE(sheet.copyText());
}

// Nothing recorded: no session yet, or a newest session that counted no frame (MangoHud
// missing), with an earlier session that did beside it.
TEST(PerformanceResultSheetView, WithNothingRecordedItSaysSoAndOffersOnlyDone) {
  testing::qtApp();
  CaptureNumbers none;
  struct Case {
    const char* label;
    std::vector<std::filesystem::path> listed;
    std::string says;
    // The recorder's note on the newest session, and so the reason shown under it.
    std::optional<std::string> note;
  };
  const std::string thirtyTwoBit =
      "This game is a 32-bit program and the 32-bit MangoHud isn't installed, so its frames "
      "aren't recorded. Install the mangohud:i386 package to record them.";
  const Case cases[] = {
      {"no session", {}, "No recorded session for this game yet.", std::nullopt},
      {"a session without frames",
       {"/perf/g1-20250314-093000", "/perf/g1-20250309-200000"},
       "No frames were recorded in this game’s last session.", std::nullopt},
      {"a 32-bit game's session without the 32-bit MangoHud",
       {"/perf/g1-20250314-093000", "/perf/g1-20250309-200000"},
       "No frames were recorded in this game’s last session.", thirtyTwoBit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto records = std::make_shared<FakeRecords>();
    records->listed = c.listed;
    if (!c.listed.empty()) {
      // The newest session can be read but has default numbers, while the older one has real ones.
      // The sheet must report the newest as empty and not fall back on the older.
      records->captures[c.listed[0]] = {morning, none, c.listed[0], "10.2", c.note};
      records->captures[c.listed[1]] = {morning.adding(-86400), numbers(50), c.listed[1], "10.2"};
    }
    std::vector<std::filesystem::path> shown;
    PerformanceResultSheet sheet(inputs(records, &shown));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(sheet.recorded());
    const auto* says = sheet.findChild<TextBlock*>("noSession");
    ASSERT_NE(says, nullptr);
    EXPECT_EQ(says->text(), c.says);
    const auto* why = sheet.findChild<TextBlock*>("noSessionReason");
    // Without a note the reason widget must not exist at all; an empty one would fail here.
    if (c.note) {
      ASSERT_NE(why, nullptr);
      EXPECT_EQ(why->text(), *c.note);
    } else {
      EXPECT_EQ(why, nullptr);
    }
    EXPECT_TRUE(sheet.detail()->isHidden()) << "nothing was measured with MangoHud";
    EXPECT_TRUE(sheet.rows().empty());
    for (QuietButton* button : {sheet.copyButton(), sheet.filesButton(), sheet.compareButton(),
                                sheet.shareButton()})
      EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_FALSE(sheet.copyText());
    // Called directly, past the disabled buttons: the methods themselves must do nothing when no
    // frames were recorded.
    sheet.showFiles();
    sheet.toggleComparing();
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(sheet.comparing());
  }
}

TEST(PerformanceResultSheetView, ShowsTheNewestTwoSessionsAndComparesThem) {
  testing::qtApp();
  // Header and legend name calendar days, so the zone is fixed before the sheet is built. In a
  // zone far enough from UTC, 09:30 could fall on another day than 14 March.
  qputenv("TZ", "UTC");
  auto records = std::make_shared<FakeRecords>();
  // The third folder has no capture behind it; it is listed to show that the sheet stops after
  // two.
  records->listed = {"/perf/g1-20250314-093000", "/perf/g1-20250309-200000", "/perf/g1-20250301-100000"};
  records->captures[records->listed[0]] = {morning, numbers(58.4), records->listed[0], "10.2"};
  // Five days before 14 March gives the "9 Mar" of the legend. The missing engine has to come out
  // as "Not recorded" once the sessions are compared.
  records->captures[records->listed[1]] = {morning.adding(-5 * 86400), numbers(49.6), records->listed[1], std::nullopt};
  records->timelines[records->listed[0]] = minutes(10, 16.7);
  records->timelines[records->listed[1]] = minutes(8, 20);
  std::vector<std::filesystem::path> shown;
  PerformanceResultSheet sheet(inputs(records, &shown));
  QApplication::processEvents();
  QApplication::processEvents();
  // Only the two newest folders are read.
  EXPECT_EQ(records->read.size(), 2u);
  ASSERT_TRUE(sheet.current());
  EXPECT_TRUE(sheet.plotsLoaded());
  EXPECT_EQ(sheet.headerTitle(), "Lantern Lane, 14 March");
  EXPECT_FALSE(sheet.detail()->isHidden());
  EXPECT_EQ(dynamic_cast<TextBlock*>(sheet.detail())->text(),
            "Measured with MangoHud while you played.");
  // One value column while a single session is shown. The average is rounded for display, 58.4 to
  // 58.
  EXPECT_EQ(sheet.rows(), (std::vector<std::vector<QString>>{{"Average", "58 fps"},
                                                             {"1% low", "41 fps"},
                                                             {"Stutters over 50 ms", "0.4 a minute"},
                                                             {"Measured", "10 min"},
                                                             {"Computer", "AMD Ryzen 7"},
                                                             {"Engine", "10.2"}}));
  ASSERT_NE(sheet.chart(), nullptr);
  EXPECT_EQ(sheet.chart()->plot().measure, FrameTimeline::Measure::frameTime);
  const std::optional<RunCardContent> card = sheet.runCardContent();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->game, "Lantern Lane");
  EXPECT_EQ(card->average, 58);
  EXPECT_EQ(card->engine, "10.2");
  EXPECT_EQ(card->resolution, std::nullopt) << "a capture names no drawn size";
  EXPECT_TRUE(sheet.shareButton()->isEnabled());
  EXPECT_EQ(sheet.notes(), (std::vector<QString>{"The first second and pauses over a second are left out."}));
  sheet.resize(sheet.sizeHint());
  testing::savePicture(sheet, "performance_result_single");

  ASSERT_TRUE(sheet.compareButton()->isEnabled());
  // Comparing adds a second value column to the same rows, in the same order, where 49.6 rounds up
  // to 50.
  sheet.compareButton()->click();
  EXPECT_TRUE(sheet.comparing());
  EXPECT_EQ(sheet.compareButton()->text(), "Hide Previous");
  EXPECT_EQ(sheet.rows()[0], (std::vector<QString>{"Average", "58 fps", "50 fps"}));
  EXPECT_EQ(sheet.rows()[5], (std::vector<QString>{"Engine", "10.2", "Not recorded"}));
  ASSERT_NE(sheet.chart(), nullptr);
  EXPECT_EQ(sheet.chart()->legend(), (std::vector<QString>{"14 Mar", "9 Mar"}));
  sheet.resize(sheet.sizeHint());
  testing::savePicture(sheet, "performance_result_compare");

  EXPECT_TRUE(sheet.copyText());
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Lantern Lane on "));
  // Opens the newest session's folder alone, even while both sessions are on show.
  sheet.filesButton()->click();
  EXPECT_EQ(shown, std::vector<std::filesystem::path>{records->listed[0]});
}

// Only the second folder has a capture, so reading the newest fails. previous() is filled all the
// same, yet the older session doesn't move up to become the current one, and copying stays off.
TEST(PerformanceResultSheetView, AnUnreadableNewestSessionShowsNoSessionAndADemoReadsNothing) {
  testing::qtApp();
  auto records = std::make_shared<FakeRecords>();
  records->listed = {"/perf/g1-20250314-093000", "/perf/g1-20250309-200000"};
  records->captures[records->listed[1]] = {morning, numbers(50), records->listed[1], std::nullopt};
  PerformanceResultSheet sheet(inputs(records));
  QApplication::processEvents();
  EXPECT_FALSE(sheet.current());
  EXPECT_TRUE(sheet.previous());
  EXPECT_FALSE(sheet.copyButton()->isEnabled());

  // Empties the log so that it holds the second sheet's reads alone. The store still lists two
  // folders, so an empty log afterwards shows that demo keeps the sheet away from them.
  records->read.clear();
  auto demo = inputs(records);
  demo.demo = true;
  PerformanceResultSheet shown(demo);
  QApplication::processEvents();
  EXPECT_TRUE(records->read.empty());
  EXPECT_TRUE(shown.plotsLoaded());
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

// No event loop turn comes between building the sheet and the checks, so the values have to be in
// place when the constructor returns.
TEST(PerformanceResultSheetView, TheFixedFormShowsItsValuesAtOnceAndReadsNothing) {
  testing::qtApp();
  auto records = std::make_shared<FakeRecords>();
  PerformanceResultSheet::Fixed fixed;
  fixed.current = {morning, numbers(58.4), std::nullopt, "10.2"};
  fixed.previous = RecordedCapture{morning.adding(-5 * 86400), numbers(49.6), std::nullopt, std::nullopt};
  fixed.mac = "MacBookPro18,3, AMD Ryzen 7";
  fixed.comparing = true;
  // Given for the current session alone. The previous one has numbers but no timeline, which
  // leaves one series in the chart and puts a note about it first.
  fixed.timeline = minutes(3, 16.7);
  std::vector<std::filesystem::path> shown;
  PerformanceResultSheet sheet(inputs(records, &shown), fixed);
  EXPECT_TRUE(sheet.plotsLoaded());
  EXPECT_TRUE(sheet.comparing());
  EXPECT_TRUE(records->read.empty());
  EXPECT_EQ(sheet.rows()[4], (std::vector<QString>{"Computer", "AMD Ryzen 7"}));
  // The previous session recorded no frames: the chart shows the current one alone.
  ASSERT_NE(sheet.chart(), nullptr);
  EXPECT_EQ(sheet.chart()->plot().series.size(), 1u);
  ASSERT_FALSE(sheet.notes().empty());
  EXPECT_EQ(sheet.notes()[0], "No frames were recorded on 9 Mar, so the chart shows 14 Mar only.");
  // The fixed capture has no folder, so nothing is opened although showFolder is set.
  sheet.showFiles();
  EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace ombrel
