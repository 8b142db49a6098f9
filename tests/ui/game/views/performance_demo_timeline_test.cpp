// A performance result made with fixed captures and no timelines draws the timelines made up
// from the captures' summaries: seed 1 for the newest, seed 2 for the one before.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/qt/qt_testing.h"
#include "ui/game/frame_chart.h"
#include "ui/game/performance_result_sheet.h"
#include "ui/game/performance_result_text.h"
#include "ui/game/synthetic_timeline.h"

namespace ombrel {
namespace {

CaptureNumbers summary(double average) {
  CaptureNumbers made;
  made.perFrame = true;
  made.frames = 36'000;
  made.seconds = 600;
  made.avgFPS = average;
  made.low1PctFPS = 41;
  made.stuttersOver50msPerMin = 0.4;
  made.skipSeconds = 1;
  return made;
}

TEST(PerformanceDemoTimeline, FixedCapturesWithoutTimelinesDrawMadeUpOnes) {
  testing::qtApp();
  const Date day = Date::fromUnixSeconds(1'791'000'000);
  PerformanceResultSheet::Inputs inputs;
  inputs.gameID = "g1";
  inputs.title = "Lantern Lane";
  inputs.demo = true;
  inputs.background = [](std::function<void()> work) { work(); };
  PerformanceResultSheet::Fixed fixed;
  fixed.current = {day, summary(60), std::nullopt, std::nullopt};
  fixed.previous = RecordedCapture{day.adding(-86'400), summary(50), std::nullopt, std::nullopt};
  fixed.mac = "Framework 13, AMD Ryzen 7";
  fixed.comparing = true;
  PerformanceResultSheet sheet(inputs, fixed);
  ASSERT_TRUE(sheet.plotsLoaded());
  ASSERT_NE(sheet.chart(), nullptr);
  EXPECT_EQ(sheet.chart()->plot().series.size(), 2u) << "both captures are drawn";

  // What the sheet drew is what the made-up timelines give.
  const auto expected = PerformanceResult::makePlots(
      fixed.current, PerformanceDemo::timeline(fixed.current.summary, 1),
      std::pair{*fixed.previous, PerformanceDemo::timeline(fixed.previous->summary, 2)});
  EXPECT_EQ(sheet.plots(), expected);

  // A capture without an average has nothing to draw.
  PerformanceResultSheet::Fixed blank;
  blank.current = {day, CaptureNumbers{}, std::nullopt, std::nullopt};
  PerformanceResultSheet empty(inputs, blank);
  EXPECT_EQ(empty.plots(), PerformanceResult::makePlots(blank.current, CaptureTimeline{},
                                                        std::nullopt));
}

}  // namespace
}  // namespace ombrel
