/*
 * Checks how a recorded capture becomes frame figures: the arithmetic helpers, marked windows, two
 * recordings from the fixtures folder, edge cases and generated frames. An Input holds batches,
 * readings of one process that either list frame times or give just a running counter. summary()
 * chooses a process and a source, leaves out the start, pauses and what lies outside marked
 * windows, and works out figures from the rest. timeline() takes the same input and options and
 * gives points over time. Rates with no frames or no time behind them stay empty in the summary.
 */
#include "play/frame_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "play/hud_lines.h"
#include "support/test_support.h"

namespace ombrel::PerformanceCapture {
namespace {

std::filesystem::path fixtures() { return testing::sourceDir() / "tests/fixtures/capture"; }

constexpr double inf = std::numeric_limits<double>::infinity();

// `counter` is the process's running frame count at `time`, and `frames` lists frames one by one.
// The two can disagree, which the summary reports as a counter gap.
Batch listed(double time, std::int64_t pid, std::int64_t counter, std::vector<Frame> frames,
             Source source = Source::stderr, std::string process = "game") {
  return {time, pid, std::move(process), counter, 100, std::move(frames), source};
}

// Has no frame list at all, which is not the same as an empty one. Its frames come from the
// difference between neighbouring counters: 0 and then 60 means 60 frames.
Batch counted(double time, std::int64_t pid, std::int64_t counter, std::string process = "game") {
  return {time, pid, std::move(process), counter, 100, std::nullopt, Source::log};
}

// Plain Options skip the first 10 s, which would swallow a short recording whole, so tests that
// want its frames pass 0.
Options skipping(double seconds) {
  Options options;
  options.skipSeconds = seconds;
  return options;
}

TEST(FrameStatistics, Helpers) {
  EXPECT_DOUBLE_EQ(median({10, 20, 30, 40}), 25);
  EXPECT_DOUBLE_EQ(median({30, 10, 20}), 20);
  // Interpolated between neighbours in sorted order: position 0.95 * 3 = 2.85 lies between 30 and
  // 40 and gives 30 + 0.85 * 10 = 38.5.
  EXPECT_DOUBLE_EQ(percentile({40, 10, 30, 20}, 0.95), 38.5);
  EXPECT_DOUBLE_EQ(percentile({}, 0.5), 0);
  EXPECT_DOUBLE_EQ(percentile({7}, 0.99), 7);
  // The divisor sets how many of the slowest frames count, rounded up: 4 / 100 becomes 1 frame,
  // the one of 40 ms, or 25 FPS.
  EXPECT_DOUBLE_EQ(lowFPS({10, 20, 30, 40}, 100), 25);
  // 201 frames at divisor 100 take the slowest 3.
  std::vector<double> many(198, 10.0);
  many.insert(many.end(), {50, 50, 100});
  // The three frames over their total time: 50 + 50 + 100 ms is 0.2 s, so 15 FPS. The mean of the
  // three separate rates would be 16.7.
  EXPECT_DOUBLE_EQ(lowFPS(many, 100), 3 / 0.2);
  EXPECT_EQ(lowFPS({}, 100), 0);
  EXPECT_EQ(lowFPS({10}, 0), 0);
  // 8 of 10 ms reaches the limit and 7.9 doesn't. The fourth interval has no GPU time; it isn't
  // bound but still counts in the whole, so the share is 2 of 4.
  EXPECT_DOUBLE_EQ(gpuBoundFraction({10, 10, 10, 10}, {8, 7.9, 10}), 0.5);
  // With no time in total there is nothing to take a share of, so the result is empty and not 0.
  EXPECT_FALSE(cpuBoundFraction({0, 0}, {0, 0}, {0, 0}));
  // The third list gives the batch of each interval. Batch 0 has a GPU median of 1 against 0.6 *
  // 10 = 6 and adds its 20 ms; batch 1 has 30 against 18 and adds none: 20 / 50 = 0.4.
  EXPECT_DOUBLE_EQ(*cpuBoundFraction({10, 10, 30}, {1, 1, 30}, {0, 0, 1}), 0.4);
}

// The CPU-bound share of many seconds, against the rule worked out plainly: per second, the
// sorted medians, and the second's time counted when the GPU median is at most 0.6 of the
// interval median.
TEST(FrameStatistics, CPUBoundShareOverManySeconds) {
  // Takes its values by copy, so sorting leaves the caller's frames in their order.
  const auto middle = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  };
  struct Second {
    std::vector<double> x, g;
  };
  const auto plainly = [&](const std::vector<Second>& seconds) -> std::optional<double> {
    double all = 0, bound = 0;
    for (const Second& second : seconds) {
      double total = 0;
      for (double interval : second.x) total += interval;
      all += total;
      if (middle(second.g) <= cpuBoundRatio * middle(second.x)) bound += total;
    }
    // Written as a negation so that a total that is not a number gives no share either.
    if (!(all > 0)) return std::nullopt;
    return bound / all;
  };
  // The seed is fixed, so a failing run can be repeated. The cases draw from this one generator in
  // turn, so adding or moving one changes the numbers of those built after it.
  std::mt19937 random(26);
  // `frames` intervals around `ms` with GPU times of `share` of each, jittered by `spread`.
  const auto second = [&](std::size_t frames, double ms, double share, double spread) {
    std::normal_distribution<double> jitter(ms, spread);
    Second made;
    for (std::size_t k = 0; k < frames; ++k) {
      // The floor keeps an interval above zero however far the jitter strays.
      const double interval = std::max(0.5, jitter(random));
      made.x.push_back(interval);
      // GPU times are a fixed share of their intervals, so the ratio of the medians is that share
      // whatever the jitter: 0.3 is CPU-bound, 0.7 is not, and at 0.6 rounding decides.
      made.g.push_back(interval * share);
    }
    return made;
  };
  const auto seconds = [&](int count, std::size_t frames, double ms, double share,
                           double spread) {
    std::vector<Second> run;
    for (int i = 0; i < count; ++i) run.push_back(second(frames, ms, share, spread));
    return run;
  };
  const auto joined = [](std::vector<std::vector<Second>> parts) {
    std::vector<Second> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // The GPU median equals the limit here, and the comparison includes equality, so the expected
  // share is 1.
  std::vector<Second> exactlyAtTheLimit;
  for (int i = 0; i < 20; ++i)
    exactlyAtTheLimit.push_back({std::vector<double>(240, 10.0),
                                 std::vector<double>(240, cpuBoundRatio * 10.0)});
  std::vector<Second> alternating;
  for (int i = 0; i < 40; ++i) alternating.push_back(second(240, 4.2, i % 2 ? 0.3 : 0.9, 0.4));
  // With 239 frames the median is a single value and not the mean of two, and 0.59 lies just under
  // the limit.
  std::vector<Second> oddOnes = seconds(12, 239, 16.7, 0.59, 0.2);
  // The later seconds are spoiled one by one. A single odd value hardly moves a median, but the
  // infinite interval makes both the total and the bound time infinite, and their quotient is not
  // a number.
  std::vector<Second> strange = seconds(6, 240, 4.2, 0.3, 0.4);
  strange[2].g[5] = std::nan("");
  strange[3].g[7] = std::numeric_limits<double>::infinity();
  strange[4].x[9] = std::numeric_limits<double>::infinity();
  strange[5].x = std::vector<double>(240, 4.0);
  strange[5].x[0] = 1e300;
  struct Case {
    const char* name;
    std::vector<Second> seconds;
  };
  const std::vector<Case> cases{
      {"steady and bound", seconds(60, 240, 4.2, 0.3, 0.4)},
      {"steady and not bound", seconds(60, 240, 4.2, 0.7, 0.4)},
      {"close to the limit", seconds(60, 240, 4.2, 0.6, 0.4)},
      {"exactly at the limit", exactlyAtTheLimit},
      {"a rate that jumps", joined({seconds(10, 240, 4.2, 0.3, 0.4),
                                    seconds(10, 60, 16.7, 0.3, 1.0),
                                    seconds(10, 240, 4.2, 0.9, 0.4)})},
      {"a slow drift", [&] {
         std::vector<Second> drift;
         for (int i = 0; i < 100; ++i) drift.push_back(second(120, 8.0 + i * 0.05, 0.58, 0.3));
         return drift;
       }()},
      {"bound and not, second by second", alternating},
      {"odd frame counts", oddOnes},
      {"one frame a second", seconds(30, 1, 33.0, 0.5, 5.0)},
      {"not a number, infinite and huge", strange},
  };
  for (const Case& c : cases) {
    std::vector<double> x, g;
    std::vector<std::int64_t> batches;
    // Joins the seconds into flat lists; `batches` keeps them apart by repeating a second's index
    // for each of its intervals, 240 zeros and then 240 ones.
    for (std::size_t s = 0; s < c.seconds.size(); ++s) {
      x.insert(x.end(), c.seconds[s].x.begin(), c.seconds[s].x.end());
      g.insert(g.end(), c.seconds[s].g.begin(), c.seconds[s].g.end());
      batches.insert(batches.end(), c.seconds[s].x.size(), static_cast<std::int64_t>(s));
    }
    const std::optional<double> expected = plainly(c.seconds);
    const std::optional<double> found = cpuBoundFraction(x, g, batches);
    ASSERT_EQ(found.has_value(), expected.has_value()) << c.name;
    // An infinite interval makes the share not a number either way.
    if (expected && !(std::isnan(*expected) && std::isnan(*found))) {
      // Equal to the last bit, so cpuBoundFraction() has to round as plainly() does, which adds up
      // a second's intervals first and then the seconds. One running sum over the intervals could
      // differ.
      EXPECT_EQ(*found, *expected) << c.name;
    }
  }
}

// A mark is a time and whether it is a start. Marks are put in time order, and a stop with no open
// window or a start inside one is passed over: 5 stop, 10 start, 12 start, 20 stop gives 10 to 20.
// `marked` tells a lone stop, which leaves no window, from no marks at all, which leaves
// everything in.
TEST(FrameStatistics, MarkedWindows) {
  struct Case {
    std::vector<Mark> marks;
    std::vector<Window> expected;
    bool marked;
  };
  const Case cases[] = {
      {{}, {{-inf, inf}}, false},
      {{{5, false}, {10, true}, {12, true}, {20, false}}, {{10, 20}}, true},
      {{{20, false}, {10, true}}, {{10, 20}}, true},
      {{{10, true}}, {{10, inf}}, true},
      {{{10, false}}, {}, true},
  };
  for (const Case& c : cases) {
    const Windows made = windows(c.marks);
    EXPECT_EQ(made.windows, c.expected);
    EXPECT_EQ(made.marked, c.marked);
  }
}

TEST(FrameStatistics, RecordedPerFrameCapture) {
  const Input input = PerformanceCapture::input(fixtures() / "per-frame");
  const Summary s = summary(input, skipping(0));
  EXPECT_EQ(s.source, "stderr");
  EXPECT_TRUE(s.perFrame);
  EXPECT_EQ(s.process, "Game.exe");
  EXPECT_EQ(s.pid, 32);
  EXPECT_EQ(s.processes,
            (std::vector<ProcessEntry>{{32, "Game.exe", 12}, {40, "helper.exe", 1}}));
  EXPECT_EQ(s.frames, 12);
  EXPECT_DOUBLE_EQ(s.seconds, 0.34);
  EXPECT_DOUBLE_EQ(*s.avgFPS, 12 / 0.34);
  // With 12 frames both divisors round up to 1 frame, so both lows are the single 120 ms frame.
  EXPECT_DOUBLE_EQ(*s.low1PctFPS, 1 / 0.12);
  EXPECT_DOUBLE_EQ(*s.low01PctFPS, 1 / 0.12);
  EXPECT_DOUBLE_EQ(*s.medianMS, 16);
  // Position 0.95 * 11 = 10.45 falls between the two longest frames, 60 and 120 ms, and gives 87
  // ms. For the 99th percentile it is 10.89, or 113.4 ms.
  EXPECT_DOUBLE_EQ(*s.p95MS, 60 + 0.45 * 60);
  EXPECT_DOUBLE_EQ(*s.p99MS, 60 + 0.89 * 60);
  EXPECT_DOUBLE_EQ(*s.maxMS, 120);
  EXPECT_EQ(s.stuttersOver50ms, 2);
  EXPECT_EQ(s.stuttersOver100ms, 1);
  // Scaled from 0.34 s to a minute: 2 stutters come to about 353.
  EXPECT_DOUBLE_EQ(*s.stuttersOver50msPerMin, 2 / (0.34 / 60));
  EXPECT_DOUBLE_EQ(*s.stuttersOver100msPerMin, 1 / (0.34 / 60));
  EXPECT_DOUBLE_EQ(*s.gpuMedianMS, 8);
  EXPECT_DOUBLE_EQ(*s.gpuBoundFrac, 0.25);
  // A share of time and not of frames: 232 of the 340 ms.
  EXPECT_DOUBLE_EQ(*s.cpuBoundFrac, 232.0 / 340);
  EXPECT_FALSE(s.minFPS1s);
  EXPECT_DOUBLE_EQ(*s.peakMemoryMB, 512.25);
  EXPECT_EQ(s.counterGaps, 1);  // 110 - 104 is 6, the batch lists 4
  EXPECT_EQ(s.counterFrames, 10);
  EXPECT_DOUBLE_EQ(s.counterSeconds, 2);
  EXPECT_DOUBLE_EQ(*s.counterFPS, 5);
  EXPECT_DOUBLE_EQ(*s.listedCoverage, 0.8);
  EXPECT_EQ(s.malformedLines, 1);
  EXPECT_EQ(s.excludedFirstSeconds, 0);
  EXPECT_EQ(s.excludedPauses, 0);
  EXPECT_FALSE(s.marked);
  // Counts marked windows, so it is 0 here although the whole recording is taken in.
  EXPECT_EQ(s.windows, 0);

  // The default skip of 10 s covers the whole recording.
  const Summary skipped = summary(input, Options{});
  EXPECT_EQ(skipped.skipSeconds, 10);
  EXPECT_EQ(skipped.frames, 0);
  // Despite its name a count of frames, not seconds: the 12 frames that the skip left out.
  EXPECT_EQ(skipped.excludedFirstSeconds, 12);
  EXPECT_FALSE(skipped.avgFPS);
  EXPECT_FALSE(skipped.stuttersOver50ms);
  EXPECT_EQ(timeline(input, Options{}), Timeline{});

  // The helper is chosen by a part of its name in other letters.
  Options helper = skipping(0);
  // The filter changes which process is summed up but not the list of processes found. A name that
  // fits none gives the same "none" as an empty input.
  helper.process = "HELP";
  EXPECT_EQ(summary(input, helper).pid, 40);
  EXPECT_EQ(summary(input, helper).processes, s.processes);
  helper.process = "nobody";
  EXPECT_EQ(summary(input, helper).source, "none");
  EXPECT_FALSE(summary(input, helper).pid);

  const Timeline chart = timeline(input, skipping(0));
  // The alternative held follows the data: Frames where frame times are listed, Rates where there
  // are just counters.
  const auto* frames = std::get_if<Timeline::Frames>(&chart.value);
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->points.size(), 12u);
  EXPECT_DOUBLE_EQ(frames->points.front().time, 0);
  // Times count from the first frame, placed 48 ms before 1000 s, so the last one, at 1002 s, lies
  // at 2.048 s.
  EXPECT_NEAR(frames->points.back().time, 1002 - (1000 - 0.048), 1e-9);
}

// The recording has marks, which replace the start skip: skipSeconds reads 0 although plain
// Options ask for 10. One-second rates of 60, 70 and 60 make the 190 frames in 3 s and the minimum
// of 60. Figures such as the median and the stutters need listed frames and stay empty.
TEST(FrameStatistics, RecordedCounterOnlyCapture) {
  const Input input = PerformanceCapture::input(fixtures() / "counter-only");
  const Summary s = summary(input, Options{});
  EXPECT_EQ(s.source, "log");
  EXPECT_FALSE(s.perFrame);
  EXPECT_TRUE(s.marked);
  EXPECT_EQ(s.windows, 1);
  EXPECT_EQ(s.skipSeconds, 0);
  EXPECT_EQ(s.frames, 190);
  EXPECT_EQ(s.counterFrames, 190);
  EXPECT_DOUBLE_EQ(s.seconds, 3);
  EXPECT_DOUBLE_EQ(*s.avgFPS, 190.0 / 3);
  EXPECT_DOUBLE_EQ(*s.counterFPS, 190.0 / 3);
  EXPECT_DOUBLE_EQ(*s.minFPS1s, 60);
  EXPECT_EQ(s.counterGaps, 1);
  EXPECT_FALSE(s.medianMS);
  EXPECT_FALSE(s.listedCoverage);
  EXPECT_FALSE(s.stuttersOver50ms);
  EXPECT_DOUBLE_EQ(*s.peakMemoryMB, 640);

  const Timeline chart = timeline(input, Options{});
  const auto* rates = std::get_if<Timeline::Rates>(&chart.value);
  ASSERT_TRUE(rates);
  EXPECT_EQ(rates->points,
            (std::vector<TimedRate>{{0, 60}, {1, 70}, {2, 60}}));
}

TEST(FrameStatistics, EdgeCases) {
  Input none;
  none.malformed = 4;
  const Summary empty = summary(none, Options{});
  EXPECT_EQ(empty.source, "none");
  EXPECT_TRUE(empty.processes.empty());
  EXPECT_EQ(empty.skipSeconds, 10);
  EXPECT_EQ(empty.malformedLines, 4);
  EXPECT_FALSE(empty.peakMemoryMB);

  // One frame of 16 ms, kept with no skip, left out by the default one.
  Input one;
  one.batches = {listed(100, 1, 1, {{16, 4}})};
  const Summary kept = summary(one, skipping(0));
  EXPECT_EQ(kept.frames, 1);
  // 1000 / 16 ms is 62.5 FPS, and with one frame both lows are that frame too.
  EXPECT_DOUBLE_EQ(*kept.avgFPS, 62.5);
  EXPECT_DOUBLE_EQ(*kept.low1PctFPS, 62.5);
  EXPECT_DOUBLE_EQ(*kept.low01PctFPS, 62.5);
  EXPECT_DOUBLE_EQ(*kept.p99MS, 16);
  EXPECT_EQ(kept.stuttersOver50ms, 0);
  EXPECT_DOUBLE_EQ(*kept.stuttersOver50msPerMin, 0);
  EXPECT_EQ(summary(one, Options{}).excludedFirstSeconds, 1);

  // A repeat counts once; the copy that lists frames wins.
  Input repeated;
  repeated.batches = {listed(100, 1, 5, {}), listed(100, 1, 5, {{16, 4}})};
  // An empty list would still be a list; reset() leaves the first copy with just its counter.
  repeated.batches[0].frames.reset();
  EXPECT_EQ(summary(repeated, skipping(0)).frames, 1);
  // Of two copies that both list frames the earlier one stays, even though the later has more.
  repeated.batches.push_back(listed(100, 1, 5, {{16, 4}, {16, 4}}));
  EXPECT_EQ(summary(repeated, skipping(0)).frames, 1);

  // The process with the larger count wins: 1200 by the counter over 900 listed.
  Input two;
  // Nine batches of 100 make Menu's 900, and Main's two readings give 1200 - 0. Both processes lie
  // wholly inside the default 10 s skip, so the counts behind the choice are taken before the
  // skip.
  for (int i = 0; i < 9; ++i)
    two.batches.push_back(
        listed(100 + i, 1, i * 100, std::vector<Frame>(100, {16, 4}), Source::stderr, "Menu"));
  two.batches.push_back(counted(100, 2, 0, "Main"));
  two.batches.push_back(counted(101, 2, 1200, "Main"));
  EXPECT_EQ(summary(two, Options{}).pid, 2);
  Options menu;
  menu.process = "mEN";
  EXPECT_EQ(summary(two, menu).pid, 1);
  EXPECT_EQ(summary(two, menu).processes,
            (std::vector<ProcessEntry>{{2, "Main", 1200}, {1, "Menu", 900}}));

  // Both sources list frames: the error output's win.
  Input both;
  both.batches = {listed(100, 1, 1, {{16, 4}}, Source::log),
                  listed(100, 1, 2, {{20, 4}, {20, 4}})};
  EXPECT_EQ(summary(both, skipping(0)).source, "stderr");
  EXPECT_EQ(summary(both, skipping(0)).frames, 2);

  // Pauses: counted apart unless everything is kept.
  Input paused;
  paused.batches = {listed(100, 1, 2, {{16, 4}, {1200, 4}})};
  EXPECT_EQ(summary(paused, skipping(0)).excludedPauses, 1);
  Options all;
  // Lifts the start skip as well as the pause limit: skipSeconds is still at its default here, and
  // both frames count.
  all.all = true;
  EXPECT_EQ(summary(paused, all).frames, 2);
  EXPECT_DOUBLE_EQ(*summary(paused, all).maxMS, 1200);

  // Zero-length frames: no rates.
  Input still;
  // The frames are counted, but their total time is 0 s and a rate would divide by it.
  still.batches = {listed(100, 1, 2, {{0, 0}, {0, 0}})};
  const Summary zero = summary(still, skipping(0));
  EXPECT_EQ(zero.frames, 2);
  EXPECT_FALSE(zero.avgFPS);
  EXPECT_FALSE(zero.low1PctFPS);
  EXPECT_FALSE(zero.stuttersOver50msPerMin);

  // Counter readings too far apart are all gaps.
  Input apart;
  apart.batches = {counted(100, 1, 0), counted(106, 1, 60), counted(112, 1, 120)};
  const Summary gaps = summary(apart, skipping(0));
  EXPECT_EQ(gaps.counterGaps, 2);
  EXPECT_EQ(gaps.frames, 0);
  EXPECT_FALSE(gaps.avgFPS);

  // A counter pair inside the start skip adds its frames, not 1.
  Input early;
  // Three pairs, three outcomes: 100 to 101 s falls in the start skip, 101 to 111 s is too far
  // apart to count, and 111 to 112 s gives the 60 frames.
  early.batches = {counted(100, 1, 0), counted(101, 1, 60), counted(111, 1, 120),
                   counted(112, 1, 180)};
  const Summary skippedPairs = summary(early, Options{});
  EXPECT_EQ(skippedPairs.excludedFirstSeconds, 60);
  EXPECT_EQ(skippedPairs.frames, 60);

  // A lone stop mark makes no window: nothing counts.
  Input stopped = one;
  // Any mark switches the start skip off, so the frame is lost to the lack of a window and isn't
  // counted among those left out at the start.
  stopped.marks = {{50, false}};
  const Summary unwindowed = summary(stopped, Options{});
  EXPECT_TRUE(unwindowed.marked);
  EXPECT_EQ(unwindowed.windows, 0);
  EXPECT_EQ(unwindowed.frames, 0);
  EXPECT_EQ(unwindowed.excludedFirstSeconds, 0);
}

// The limits themselves: a frame of exactly 1,000 ms is still play, one a hair longer a pause;
// exactly 50 or 100 ms is no stutter of that size, a hair longer is.
TEST(FrameStatistics, PauseAndStutterLimitsAreExclusive) {
  // The pause is taken out before the other figures are worked out, so the maximum is 1000 and not
  // 1000.001, and the pause is not among the stutters.
  Input edge;
  edge.batches = {listed(100, 1, 7,
                         {{16, 4}, {1000, 4}, {1000.001, 4}, {50, 4}, {50.001, 4}, {100, 4},
                          {100.001, 4}})};
  const Summary figures = summary(edge, skipping(0));
  EXPECT_EQ(figures.excludedPauses, 1);
  EXPECT_EQ(figures.frames, 6);
  EXPECT_DOUBLE_EQ(*figures.maxMS, 1000);
  // Over 50: 1000, 50.001, 100, 100.001. Over 100: 1000, 100.001.
  EXPECT_EQ(figures.stuttersOver50ms, 4);
  EXPECT_EQ(figures.stuttersOver100ms, 2);
}

TEST(FrameStatistics, SummaryFiguresMatchTheHelpersOnManyFrames) {
  // Odd and even counts, with repeats and a long tail, against the plain helpers.
  for (std::size_t n : {1u, 2u, 999u, 1000u, 2501u}) {
    std::vector<Frame> frames;
    std::vector<double> x;
    // Unsigned 32-bit arithmetic wraps, so the sequence is the same on each platform. The
    // intervals run from 5 to 104.975 ms in steps of 0.025, far below the pause limit, so none is
    // left out.
    std::uint32_t seed = static_cast<std::uint32_t>(n);
    for (std::size_t k = 0; k < n; ++k) {
      seed = seed * 1664525u + 1013904223u;
      const double interval = 5 + static_cast<double>(seed % 4000) / 40;
      frames.push_back({interval, interval / 2});
      x.push_back(interval);
    }
    Input input;
    input.batches = {listed(1000, 1, static_cast<std::int64_t>(n), frames)};
    const Summary s = summary(input, skipping(0));
    ASSERT_EQ(s.frames, static_cast<std::int64_t>(n));
    // Exact equality again: summary() may find these figures in another way, but has to
    // interpolate and add so that they round as in the helpers. At 2501 frames the two lows take
    // 26 and 3 frames.
    EXPECT_EQ(*s.medianMS, median(x)) << n;
    EXPECT_EQ(*s.p95MS, percentile(x, 0.95)) << n;
    EXPECT_EQ(*s.p99MS, percentile(x, 0.99)) << n;
    EXPECT_EQ(*s.low1PctFPS, lowFPS(x, 100)) << n;
    EXPECT_EQ(*s.low01PctFPS, lowFPS(x, 1000)) << n;
  }
}

}  // namespace
}  // namespace ombrel::PerformanceCapture
