/*
 * Checks how recorded frame times or frame rates become a chart: bucket width, slices, stutter
 * dots, axes and texts. Small builders make capture timelines, plot() turns named sessions into an
 * optional Plot, and the tests read its fields or ask it for captions, read-outs and summaries. A
 * single session with frame times is measured in milliseconds; comparing two per-frame sessions,
 * or having rates alone, moves the chart to frames per second. Further tests call the slicing,
 * rounding and wording helpers directly, with inputs small enough to work out by hand.
 */
#include "ui/game/frame_timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "support/string_table.h"

namespace ombrel {
namespace {

using namespace FrameTimeline;

CaptureTimeline frames(std::vector<CaptureTimeline::Frame> points) {
  return {CaptureTimeline::Frames{std::move(points)}};
}

// Points are a time in seconds and a rate in fps. A session built this way carries no frame
// durations, so the plot can't find stutters in it and its caption has to say so.
CaptureTimeline rates(std::vector<CaptureTimeline::Rate> points) {
  return {CaptureTimeline::Rates{std::move(points)}};
}

// `seconds` of steady frames of `interval` ms, with the frames at the given indices slowed to
// `slow` ms.
CaptureTimeline steady(double seconds, double interval, std::vector<std::size_t> slowAt = {},
                       double slow = 80) {
  std::vector<CaptureTimeline::Frame> points;
  // The cast drops a partial frame: 5 s at 16 ms is 312.5, so 312 frames. The count is based on
  // the steady interval, so slow frames make the session run longer than `seconds`.
  const auto count = static_cast<std::size_t>(seconds * 1000 / interval);
  double time = 0;
  for (std::size_t i = 0; i < count; ++i) {
    double ms = interval;
    for (std::size_t at : slowAt)
      if (at == i) ms = slow;
    // The stored time is the frame's start, taken before its own duration is added, so a slow
    // frame shifts the frames after it but not itself.
    points.push_back({time, ms});
    time += ms / 1000;
  }
  return frames(std::move(points));
}

TEST(FrameTimelinePlot, NoPlotWithoutData) {
  EXPECT_FALSE(plot({}));
  // Three kinds of emptiness must all give no plot: a default timeline, one with no frames and one
  // with no rates.
  EXPECT_FALSE(plot({{"A", {}}, {"B", frames({})}, {"C", rates({})}}));
}

TEST(FrameTimelinePlot, OneEmptySessionLeavesAFrameTimePlotOfTheOther) {
  // The empty session holds rates, yet it must not pull the chart over to frames per second: it is
  // dropped before the measure is chosen by what is left.
  const auto made = plot({{"Now", steady(5, 16)}, {"Before", rates({})}});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->measure, Measure::frameTime);
  ASSERT_EQ(made->series.size(), 1u);
  EXPECT_EQ(made->series[0].name, "Now");
}

TEST(FrameTimelinePlot, ShortSessionShowsEveryFrameAndEachSlowOneIsAStutter) {
  // 300 frames, three of them slow, one exactly at the threshold.
  std::vector<CaptureTimeline::Frame> points;
  // Frames 10 and 200 take 70 ms and count as stutters. Frame 50 takes exactly 50 ms and doesn't,
  // because a stutter has to be over the threshold.
  for (int i = 0; i < 300; ++i)
    points.push_back({i * 0.016, i == 10 || i == 200 ? 70.0 : i == 50 ? 50.0 : 16.0});
  const auto made = plot({{"Now", frames(points)}});
  ASSERT_TRUE(made);
  // A bucket of 0 means no averaging: each frame is a slice of its own, which is why 300 frames
  // give 300 slices and there is no band to shade.
  EXPECT_EQ(made->bucket, 0);
  EXPECT_EQ(made->series[0].slices.size(), 300u);
  ASSERT_EQ(made->series[0].stutters.size(), 2u);
  EXPECT_EQ(made->series[0].stutters[0], (Point{10 * 0.016, 70}));
  EXPECT_EQ(
      made->caption(),
      "Every frame is shown. Dots are stutters, frames over 50 ms. The dashed line is 60 fps.");
  EXPECT_FALSE(made->showsBand());
}

TEST(FrameTimelinePlot, TenMinutesAtSixtyGetTwoSecondSlicesWithOneStutterEach) {
  // Frames 100 to 102 start at about 1.67, 1.75 and 1.83 s, all within the first two-second slice.
  // Frame 5000 starts near 83.5 s.
  const auto made = plot({{"Now", steady(600, 1000.0 / 60, {100, 101, 102, 5000})}});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->bucket, 2);
  const auto& slices = made->series[0].slices;
  ASSERT_GE(slices.size(), 3u);
  // A slice's time is the centre of its bucket, so buckets 0–2, 2–4 and 4–6 sit at 1, 3 and 5.
  EXPECT_DOUBLE_EQ(slices[0].time, 1);
  EXPECT_DOUBLE_EQ(slices[1].time, 3);
  EXPECT_DOUBLE_EQ(slices[2].time, 5);
  // The four slow frames add about a quarter of a second to the 600, so the end may spill into a
  // slice past the 300th; the bound leaves room for that.
  EXPECT_LE(slices.size(), 302u);
  // Three slow frames in one slice make one dot; the fourth is in a slice of its own.
  EXPECT_EQ(made->series[0].stutters.size(), 2u);
  EXPECT_TRUE(made->showsBand());
  EXPECT_EQ(made->caption(),
            "The line is the average of every 2 seconds, the shading reaches the slowest frame. "
            "Dots are stutters, frames over 50 ms. The dashed line is 60 fps.");
}

TEST(FrameTimelinePlot, FrameTimeAxisBounds) {
  struct Case {
    double steadyMs;
    double slowMs;
    double bottom;
    double top;
  };
  // The top is a round step with headroom above the slowest frame: 48 ms still fits under 50,
  // while 48.5 is too close and goes up to 100. It stops at 200, so the 250 ms frame lies beyond
  // the axis. The bottom follows the fastest frames, 4 for 16.7 ms down to 1 for 5 ms.
  for (const Case& c : {Case{16.7, 48, 4, 50}, Case{8.3, 48.5, 2, 100}, Case{5, 250, 1, 200},
                        Case{16.7, 20, 4, 25}}) {
    const auto made = plot({{"Now", steady(2, c.steadyMs, {3}, c.slowMs)}});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->bottom, c.bottom) << c.steadyMs;
    EXPECT_EQ(made->top, c.top) << c.slowMs;
  }
}

TEST(FrameTimelinePlot, FrameRateAxisTopAndTicks) {
  struct Case {
    double highest;
    double top;
    std::vector<double> ticks;
  };
  // The tops are multiples of 30 that leave room over the highest rate. The last tick may fall
  // short of the top: with steps of 120, 400 fps gives a top of 420 but ticks ending at 360, as
  // 480 would be off the axis.
  for (const Case& c : {Case{60, 90, {0, 30, 60, 90}}, Case{144, 180, {0, 60, 120, 180}},
                        Case{400, 420, {0, 120, 240, 360}}}) {
    const auto made = plot({{"Now", rates({{0, 30}, {1, c.highest}})}});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->measure, Measure::frameRate);
    EXPECT_EQ(made->top, c.top) << c.highest;
    EXPECT_EQ(made->valueTicks(), c.ticks) << c.highest;
  }
}

TEST(FrameTimelinePlot, ComparingTwoPerFrameSessionsSharesBucketCentresWithDotsOnTheLines) {
  const auto made = plot(
      {{"This session", steady(600, 1000.0 / 60, {600})}, {"14 Mar", steady(480, 1000.0 / 60)}});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->measure, Measure::frameRate);
  // 600 per-second points over 599 seconds.
  EXPECT_EQ(made->bucket, 2);
  ASSERT_EQ(made->series.size(), 2u);
  // Both sessions use one bucket grid, so their slices line up in time and a read-out can compare
  // them at the same moment.
  EXPECT_EQ(made->series[0].slices[0].time, made->series[1].slices[0].time);
  ASSERT_EQ(made->series[0].stutters.size(), 1u);
  const Point dot = made->series[0].stutters[0];
  // On a rate chart a stutter has no height of its own, so the dot takes the mean of the slice it
  // falls in. Looking up the slice at the dot's time must therefore give the same value.
  const auto on = slice(dot.time, made->series[0].slices);
  ASSERT_TRUE(on);
  EXPECT_EQ(dot.value, on->mean);
  EXPECT_TRUE(made->series[1].stutters.empty());
  EXPECT_EQ(made->caption(),
            "Each line is the average of every 2 seconds. Dots are stutters, frames over 50 ms. "
            "The dashed line is 60 fps.");
  // The second session lasts 480 s, so at 595 s it has no slice to read and is reported as ended.
  EXPECT_EQ(made->readout(595),
            "At 9 min 55 s: This session average 60 fps, slowest 60 fps; 14 Mar ended");
}

TEST(FrameTimelinePlot, CaptionsOfFrameRatePlotsWithoutFrameTimes) {
  const CaptureTimeline counter = rates({{0, 60}, {1, 58}});
  EXPECT_EQ(plot({{"Now", counter}})->caption(),
            "Frame times weren’t recorded, so this shows frames per second. The dashed line is 60 "
            "fps.");
  EXPECT_EQ(plot({{"Now", counter}, {"Before", counter}})->caption(),
            "Frame times weren’t recorded, so stutters aren’t shown. The dashed line is 60 fps.");
  // With one session lacking frame times, the caption names that session, and the dots of the
  // other are still explained.
  EXPECT_EQ(plot({{"Now", steady(3, 16, {5})}, {"14 Mar", counter}})->caption(),
            "Frame times weren’t recorded on 14 Mar, so its stutters aren’t shown. Dots are "
            "stutters, frames over 50 ms. The dashed line is 60 fps.");
  EXPECT_EQ(plot({{"Now", steady(3, 16)}, {"Before", steady(3, 16)}})->caption(),
            "No frame took over 50 ms. The dashed line is 60 fps.");
}

TEST(FrameTimelinePlot, PointsThatAreNoNumbersAreLeftOut) {
  // A NaN time and an infinite duration each remove their own point; the two finite points around
  // them stay.
  const auto made = plot({{"Now", frames({{0, 16}, {NAN, 16}, {0.02, INFINITY}, {0.04, 17}})}});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->series[0].slices.size(), 2u);
}

TEST(FrameTimelineSlices, BucketsKeepLowMeanHighAndTheWorstPointEarliestOnATie) {
  const std::vector<Point> points{{0.1, 10}, {0.5, 30}, {0.9, 30}, {2.2, 20}};
  // The flag says that higher values are worse, as with frame times. The second at 0 holds 10, 30
  // and 30, so the mean is 70 / 3, and the worst point is the 30 at 0.5 rather than the equal one
  // at 0.9.
  const auto frameTime = slices(points, true, 1);
  ASSERT_EQ(frameTime.size(), 2u);  // the empty second leaves a gap
  EXPECT_EQ(frameTime[0], (Slice{0.5, 10, 70.0 / 3, 30, {0.5, 30}}));
  EXPECT_EQ(frameTime[1], (Slice{2.5, 20, 20, 20, {2.2, 20}}));
  // With the flag off the lowest value is worst. The points come out of order, so "earliest" has
  // to go by time, 1.2 before 1.7, and not by position.
  const auto rate = slices({{1.5, 30}, {1.2, 10}, {1.7, 10}}, false, 1);
  ASSERT_EQ(rate.size(), 1u);
  EXPECT_EQ(rate[0].worst, (Point{1.2, 10}));
}

TEST(FrameTimelineSlices, PerSecondRatesGroupFramesByWholeSecond) {
  // Second 0 has two 10 ms frames, hence 1000 / 10 = 100 fps; second 1 has one of 20 ms, hence 50.
  // The zero-length frame at 2.1 would divide by zero, so its second gives no point.
  EXPECT_EQ(perSecondRates({{1.5, 20}, {0.2, 10}, {0.4, 10}, {2.1, 0}}),
            (std::vector<Point>{{0, 100}, {1, 50}}));
}

TEST(FrameTimelineSlices, NearestSliceGoesToTheEarlierOnATie) {
  const std::vector<Slice> made{{1, 0, 0, 0, {}}, {3, 0, 0, 0, {}}};
  EXPECT_FALSE(slice(2, {}));
  // 2 is equally far from 1 and 3. Times outside the slices go to the nearest end, as 9 and -4
  // show below.
  EXPECT_EQ(slice(2, made)->time, 1);
  EXPECT_EQ(slice(2.1, made)->time, 3);
  EXPECT_EQ(slice(9, made)->time, 3);
  EXPECT_EQ(slice(-4, made)->time, 1);
}

TEST(FrameTimelineSlices, StuttersInASecondWithoutASliceAreNotDrawn) {
  const std::vector<Slice> made{{1, 0, 40, 0, {}}, {3, 0, 50, 0, {}}};
  // The stutters at 1.2 and 1.9 share second 1 and make one dot at that slice's mean, 40. The one
  // at 2.5 falls in second 2, which has no slice, and is dropped. Dots come back in time order.
  EXPECT_EQ(placeStutters({3.7, 1.2, 1.9, 2.5}, made, 0), (std::vector<Point>{{1, 40}, {3, 50}}));
}

TEST(FrameTimelineSlices, BucketStep) {
  // The step is the length divided by the wanted number of slices, rounded up to a tidy size: 600
  // / 480 = 1.25 becomes 2, 15 becomes 20, and 750 becomes 780, which is 13 whole minutes.
  EXPECT_EQ(bucketStep(480, 600), 2);
  EXPECT_EQ(bucketStep(480, 7200), 20);
  EXPECT_EQ(bucketStep(480, 360'000), 780);
  EXPECT_EQ(bucketStep(1, 0.04), 0.05);
}

TEST(FrameTimelineTexts, Words) {
  // The clock cuts off part seconds instead of rounding, so 42.9 stays 42.
  EXPECT_EQ(clock(42.9), "42 s");
  EXPECT_EQ(clock(192), "3 min 12 s");
  EXPECT_EQ(clock(300), "5 min");
  EXPECT_EQ(valueText(16.66, Measure::frameTime), "16.7 ms");
  EXPECT_EQ(valueText(120.4, Measure::frameTime), "120 ms");
  EXPECT_EQ(valueText(57.6, Measure::frameRate), "58 fps");
  EXPECT_EQ(bucketPhrase(0.25), "0.25 seconds");
  EXPECT_EQ(bucketPhrase(1), "1 second");
  EXPECT_EQ(bucketPhrase(2), "2 seconds");
  EXPECT_EQ(bucketPhrase(60), "1 minute");
  EXPECT_EQ(bucketPhrase(780), "13 minutes");
  EXPECT_EQ(timeLabel(0, 600), "0");
  // The second argument is the length of the axis.
  EXPECT_EQ(timeLabel(45, 100), "45 s");
  EXPECT_EQ(timeLabel(300, 600), "5 min");
  EXPECT_TRUE(isNearEnd(95, 100));
  EXPECT_FALSE(isNearEnd(85, 100));
  EXPECT_FALSE(isNearEnd(0, 0));
}

TEST(FrameTimelineTexts, TimeTicks) {
  EXPECT_EQ(timeTicks(28), (std::vector<double>{0, 5, 10, 15, 20, 25}));
  EXPECT_EQ(timeTicks(100), (std::vector<double>{0, 30, 60, 90}));
  // Ticks are multiples of the step up to the length, so the end gets one when it is a multiple,
  // as 600 is here, and none at 28 or 100.
  EXPECT_EQ(timeTicks(600), (std::vector<double>{0, 120, 240, 360, 480, 600}));
  EXPECT_EQ(timeTicks(3600).size(), 7u);  // every 10 minutes
}

TEST(FrameTimelineTexts, SummaryAndReadoutOfOneSeries) {
  const auto made = plot({{"Now", steady(750, 1000.0 / 60, {2000}, 83.3)}});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->summary().substr(0, 16), "Frame time over ");
  EXPECT_NE(made->summary().find(": slowest frame 83.3 ms."), std::string::npos);
  EXPECT_EQ(made->readout(125).substr(0, 33), "At 2 min 5 s: average 16.7 ms, sl");
  // The clock has no hours: 5000 s is 83 × 60 + 20.
  EXPECT_EQ(made->readout(5000), "At 83 min 20 s: ended");
  EXPECT_EQ(made->valueLabel(0), "0");
  EXPECT_EQ(made->valueLabel(16.6), "17 ms");
}

// Every text the chart says goes through the string table: with each text bracketed, each
// piece shows its brackets, the values put in after the lookup.
TEST(FrameTimelineTexts, EveryTextIsLookedUp) {
  const auto texts = testing::bracketed();
  const CaptureTimeline counter = rates({{0, 60}, {1, 58}});
  std::vector<CaptureTimeline::Rate> longRates;
  for (int second = 0; second < 600; ++second)
    longRates.push_back({static_cast<double>(second), 60});
  // Dereferences without a check, so every list of sessions passed here must hold some usable
  // points.
  const auto single = [](std::vector<Session> sessions) { return *plot(std::move(sessions)); };
  const Plot shortSession = single({{"Now", frames({{0, 16}, {0.5, 70}})}});
  const Plot tenMinutes = single({{"Now", steady(600, 1000.0 / 60, {100})}});
  const Plot compared = single(
      {{"This session", steady(600, 1000.0 / 60, {600})}, {"14 Mar", steady(480, 1000.0 / 60)}});
  const Plot smooth = single({{"Now", steady(3, 16)}, {"Before", steady(3, 16)}});
  const Plot counted = single({{"Now", counter}});
  const Plot counters = single({{"Now", counter}, {"Before", rates({{0, 50}, {1, 55}})}});
  const Plot mixed = single({{"Now", steady(3, 16, {5})}, {"14 Mar", counter}});
  const Plot longCounter = single({{"Now", rates(longRates)}});
  struct Case {
    const char* what;
    // A function and not a string, so each text is made inside the loop below, next to the check
    // that names it.
    std::function<std::string()> text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"seconds", [] { return clock(42.9); }, "[42 s]"},
      {"minutes and seconds", [] { return clock(192); }, "[3 min 12 s]"},
      {"whole minutes", [] { return clock(300); }, "[5 min]"},
      {"a short frame time", [] { return valueText(16.66, Measure::frameTime); }, "[16.7 ms]"},
      {"a long frame time", [] { return valueText(120.4, Measure::frameTime); }, "[120 ms]"},
      {"a rate", [] { return valueText(57.6, Measure::frameRate); }, "[58 fps]"},
      {"part of a second", [] { return bucketPhrase(0.25); }, "[0.25 seconds]"},
      {"a second", [] { return bucketPhrase(1); }, "[1 second]"},
      {"seconds", [] { return bucketPhrase(2); }, "[2 seconds]"},
      {"a minute", [] { return bucketPhrase(60); }, "[1 minute]"},
      {"minutes", [] { return bucketPhrase(780); }, "[13 minutes]"},
      {"the time axis's start", [] { return timeLabel(0, 600); }, "[0]"},
      {"the time axis in seconds", [] { return timeLabel(45, 100); }, "[45 s]"},
      {"the time axis in minutes", [] { return timeLabel(300, 600); }, "[5 min]"},
      {"the value axis's start", [&] { return shortSession.valueLabel(0); }, "[0]"},
      {"the frame-time axis", [&] { return shortSession.valueLabel(16.6); }, "[17 ms]"},
      {"the rate axis", [&] { return counted.valueLabel(60); }, "[60 fps]"},
      {"every frame shown", [&] { return shortSession.caption(); },
       "[Every frame is shown.] [Dots are stutters, frames over 50 ms.] [The dashed line is 60 "
       "fps.]"},
      {"one bucketed frame-time line", [&] { return tenMinutes.caption(); },
       "[The line is the average of every [2 seconds], the shading reaches the slowest frame.] "
       "[Dots are stutters, frames over 50 ms.] [The dashed line is 60 fps.]"},
      {"two bucketed lines", [&] { return compared.caption(); },
       "[Each line is the average of every [2 seconds].] [Dots are stutters, frames over 50 ms.] "
       "[The dashed line is 60 fps.]"},
      {"no stutters", [&] { return smooth.caption(); },
       "[No frame took over 50 ms.] [The dashed line is 60 fps.]"},
      {"one session without frame times", [&] { return counted.caption(); },
       "[Frame times weren’t recorded, so this shows frames per second.] [The dashed line is 60 "
       "fps.]"},
      {"two sessions without frame times", [&] { return counters.caption(); },
       "[Frame times weren’t recorded, so stutters aren’t shown.] [The dashed line is 60 fps.]"},
      {"one of two without frame times", [&] { return mixed.caption(); },
       "[Frame times weren’t recorded on 14 Mar, so its stutters aren’t shown.] [Dots are "
       "stutters, frames over 50 ms.] [The dashed line is 60 fps.]"},
      {"one bucketed rate line", [&] { return longCounter.caption(); },
       "[Frame times weren’t recorded, so this shows frames per second.] [The line is the average "
       "of every [2 seconds], the shading reaches the slowest second.] [The dashed line is 60 "
       "fps.]"},
      {"an unbucketed read-out", [&] { return shortSession.readout(0.5); },
       "[At [0 s]: [70.0 ms]]"},
      {"a bucketed read-out", [&] { return tenMinutes.readout(125); },
       "[At [2 min 5 s]: [average [16.7 ms], slowest [16.7 ms]]]"},
      {"a read-out of two", [&] { return compared.readout(595); },
       "[At [9 min 55 s]: [This session [average [60 fps], slowest [60 fps]]][; ][14 Mar "
       "[ended]]]"},
      {"a frame-time summary", [&] { return shortSession.summary(); },
       "[Frame time over [0 s]: slowest frame [70.0 ms].]"},
      {"a rate summary", [&] { return counted.summary(); },
       "[Frames per second over [1 s]: slowest second [58 fps].]"},
      {"a summary of two", [&] { return counters.summary(); },
       "[Frames per second on Now over [1 s]: slowest second [58 fps].] [Frames per second on "
       "Before over [1 s]: slowest second [50 fps].]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text(), c.expected) << c.what;
}

TEST(FrameTimelineTexts, ClampedCopiesKeepTimes) {
  // The 900 ms frame is over the 200 ms cap of the axis, so both its slice and its dot must be
  // pulled down to the top while their times stay.
  const auto made = plot({{"Now", steady(2, 16.7, {3}, 900)}});
  ASSERT_TRUE(made);
  const auto clamped = made->clampedSlices(made->series[0]);
  for (const Slice& s : clamped) EXPECT_LE(s.high, made->top);
  EXPECT_EQ(clamped[3].time, made->series[0].slices[3].time);
  EXPECT_EQ(made->clampedStutters(made->series[0])[0].value, 200);
}

}  // namespace
}  // namespace ombrel
