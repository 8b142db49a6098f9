/*
 * Builds made-up capture points from a summary: rates about a second apart when there are no frame
 * times, otherwise one point per frame, with each interval moving the clock on. The stutters are
 * drawn and sorted first, from the same generator that then shapes the frames. The order and
 * number of draws therefore decide the result, and an added or dropped draw changes what a seed
 * yields.
 */
#include "ui/game/synthetic_timeline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ombrel::PerformanceDemo {

namespace {

constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t multiplier = 0x5851F42D4C957F2Dull;
constexpr std::uint64_t increment = 0x14057B7EF767814Full;

bool middle(double t, double seconds) {
  const double share = t / seconds;
  return share >= 0.4 && share <= 0.55;
}

}  // namespace

// A negative seed wraps to unsigned, so the product is well defined; seed 0 starts at state 1.
Draws::Draws(std::int64_t seed) : state_((std::uint64_t(seed) * golden) | 1u) {}

std::uint64_t Draws::step(std::uint64_t state) { return state * multiplier + increment; }

// The shift leaves 53 bits, which a double holds exactly, so the result cannot round up to 1.
double Draws::fraction(std::uint64_t state) { return double(state >> 11) * 0x1.0p-53; }

double Draws::next() {
  state_ = step(state_);
  return fraction(state_);
}

CaptureTimeline timeline(const CaptureNumbers& summary, std::int64_t seed) {
  const double seconds = summary.seconds;
  // `!(x > 0)` turns NaN away as well, and an infinite length would never end the loops below.
  if (!summary.avgFPS || !(*summary.avgFPS > 0) || !(seconds > 0) || !std::isfinite(seconds))
    return {};
  const double average = *summary.avgFPS;
  Draws draws(seed);
  if (!summary.perFrame) {
    CaptureTimeline::Rates rates;
    double t = 0;
    do {
      const double phase = middle(t, seconds) ? 0.86 : 1.03;
      rates.points.push_back({t, average * phase * (0.96 + 0.08 * draws.next())});
      t += 0.95 + 0.1 * draws.next();
    } while (t < seconds);
    return {rates};
  }

  // A rate that is not a finite, non-negative number places no stutters.
  double perMinute = summary.stuttersOver50msPerMin.value_or(0);
  if (!std::isfinite(perMinute) || perMinute < 0) perMinute = 0;
  const auto count = static_cast<std::size_t>(std::llround(seconds * perMinute / 60));
  std::vector<double> stutters;
  stutters.reserve(count);
  for (std::size_t i = 0; i < count; ++i) stutters.push_back(seconds * (0.03 + 0.94 * draws.next()));
  std::sort(stutters.begin(), stutters.end());

  CaptureTimeline::Frames frames;
  const double expected = average * seconds * 1.05;
  if (expected > 0 && expected < 1e8) frames.points.reserve(static_cast<std::size_t>(expected));
  const double mean = 1000 / average;
  std::size_t nextStutter = 0;
  double t = 0;
  do {
    const double phase = middle(t, seconds) ? 1.17 : 0.97;
    const std::uint64_t s1 = Draws::step(draws.state());
    const std::uint64_t s2 = Draws::step(s1);
    const std::uint64_t s3 = Draws::step(s2);
    double interval = mean * phase * (0.9 + 0.2 * Draws::fraction(s1));
    // A plain frame uses two draws and a spike three: the state moves on only past those used.
    if (Draws::fraction(s2) < 0.0015) {
      interval = mean * (2.0 + 2.5 * Draws::fraction(s3));
      draws.setState(s3);
    } else {
      draws.setState(s2);
    }
    // One stutter per frame at most; a second one already due falls on the next frame. This needs
    // the sorted order.
    if (nextStutter < stutters.size() && stutters[nextStutter] <= t) {
      interval = 55 + 85 * draws.next();
      ++nextStutter;
    }
    frames.points.push_back({t, interval});
    t += interval / 1000;
  } while (t < seconds);
  return {frames};
}

}  // namespace ombrel::PerformanceDemo
