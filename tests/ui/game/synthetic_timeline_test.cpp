#include "ui/game/synthetic_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace ombrel {
namespace {

using PerformanceDemo::Draws;
using PerformanceDemo::timeline;

CaptureNumbers summary(bool perFrame, double seconds, std::optional<double> fps,
                       std::optional<double> stutters = std::nullopt) {
  CaptureNumbers made;
  made.perFrame = perFrame;
  made.seconds = seconds;
  made.avgFPS = fps;
  made.stuttersOver50msPerMin = stutters;
  return made;
}

const std::vector<CaptureTimeline::Frame>& frames(const CaptureTimeline& made) {
  return std::get<CaptureTimeline::Frames>(made.value).points;
}

TEST(SyntheticTimeline, TheGeneratorIsKnuthsMMIXFromTheGoldenRatioSeed) {
  Draws draws(1);
  // The state starts as the seed times the golden ratio with its lowest bit set.
  EXPECT_EQ(draws.state(), 0x9E3779B97F4A7C15ull);
  const double first = draws.next();
  EXPECT_EQ(draws.state(), 0x9E3779B97F4A7C15ull * 0x5851F42D4C957F2Dull + 0x14057B7EF767814Full);
  EXPECT_DOUBLE_EQ(first, double(draws.state() >> 11) / 9007199254740992.0);
  EXPECT_EQ(Draws(2).state(), (2 * 0x9E3779B97F4A7C15ull) | 1u);
  for (int i = 0; i < 1000; ++i) {
    const double u = draws.next();
    ASSERT_GE(u, 0);
    ASSERT_LT(u, 1);
  }
}

TEST(SyntheticTimeline, NothingWithoutAnAverageOrALength) {
  for (const CaptureNumbers& given :
       {summary(true, 60, std::nullopt), summary(true, 60, 0), summary(false, 0, 120),
        summary(true, -5, 120), summary(false, 60, -1)})
    EXPECT_FALSE(timeline(given, 1).hasData());
}

TEST(SyntheticTimeline, TheSameSummaryAndSeedGiveTheSameTimeline) {
  for (bool perFrame : {true, false}) {
    const CaptureNumbers given = summary(perFrame, 90, 144, 2);
    EXPECT_EQ(timeline(given, 1), timeline(given, 1));
    EXPECT_NE(timeline(given, 1), timeline(given, 2));
  }
}

TEST(SyntheticTimeline, RatesSampleAboutEverySecondWithASlowerMiddle) {
  const CaptureTimeline made = timeline(summary(false, 120, 100), 1);
  const auto& rates = std::get<CaptureTimeline::Rates>(made.value).points;
  ASSERT_FALSE(rates.empty());
  EXPECT_EQ(rates.front().time, 0);
  EXPECT_LT(rates.back().time, 120);
  EXPECT_GE(rates.back().time + 0.95, 120 - 1.05);
  for (std::size_t i = 1; i < rates.size(); ++i) {
    const double gap = rates[i].time - rates[i - 1].time;
    EXPECT_GE(gap, 0.95);
    EXPECT_LT(gap, 1.05);
  }
  for (const auto& rate : rates) {
    const bool middle = rate.time / 120 >= 0.4 && rate.time / 120 <= 0.55;
    const double factor = middle ? 0.86 : 1.03;
    EXPECT_GE(rate.fps, 100 * factor * 0.96 - 1e-9);
    EXPECT_LT(rate.fps, 100 * factor * 1.04 + 1e-9);
  }
  // A capture shorter than one sample still has the sample at its start.
  const CaptureTimeline brief = timeline(summary(false, 0.2, 60), 1);
  EXPECT_EQ(std::get<CaptureTimeline::Rates>(brief.value).points.size(), 1u);
}

TEST(SyntheticTimeline, FramesCoverTheRunWithTheSummarysStutters) {
  // 3 stutters a minute over two minutes: six frames of 55 to 140 ms.
  const CaptureTimeline made = timeline(summary(true, 120, 120, 3), 1);
  const auto& points = frames(made);
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(points.front().time, 0);
  EXPECT_LT(points.back().time, 120);
  EXPECT_GE(points.back().time + points.back().interval / 1000, 120);
  const double mean = 1000.0 / 120;
  int stutters = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) {
      EXPECT_DOUBLE_EQ(points[i].time, points[i - 1].time + points[i - 1].interval / 1000);
    }
    const double interval = points[i].interval;
    if (interval >= 55) {
      ++stutters;
      EXPECT_LE(interval, 140);
      const double share = points[i].time / 120;
      EXPECT_GE(share, 0.03);
      EXPECT_LE(share, 0.98);
    } else {
      // Normal frames and spikes stay between 0.9 × 0.97 and 4.5 times the mean.
      EXPECT_GE(interval, mean * 0.97 * 0.9 - 1e-9);
      EXPECT_LE(interval, mean * 4.5 + 1e-9);
    }
  }
  EXPECT_EQ(stutters, 6);

  // Without a stutter rate no frame reaches a stutter's length.
  const CaptureTimeline still = timeline(summary(true, 120, 120), 1);
  const auto& calm = frames(still);
  EXPECT_TRUE(std::none_of(calm.begin(), calm.end(), [](const auto& f) { return f.interval >= 55; }));
  // A rate that is not a number places none either.
  const CaptureTimeline unknown = timeline(summary(true, 30, 120, std::nan("")), 1);
  const auto& odd = frames(unknown);
  EXPECT_TRUE(std::none_of(odd.begin(), odd.end(), [](const auto& f) { return f.interval >= 55; }));
}

TEST(SyntheticTimeline, StuttersOfOneFrameFallOnConsecutiveFrames) {
  // A hundred stutters a second on a short run: more than the run has room for one frame
  // each, so they follow one another in time order from the first one due.
  const CaptureTimeline crowded = timeline(summary(true, 1, 120, 6000), 3);
  const auto& points = frames(crowded);
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (points[i].interval >= 55) at.push_back(i);
  ASSERT_FALSE(at.empty());
  for (std::size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i], at[i - 1] + 1);
}

}  // namespace
}  // namespace ombrel
