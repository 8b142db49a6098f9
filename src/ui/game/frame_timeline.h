// The value model behind the frame-time chart: one or two recorded sessions become a plot of
// bounded slices (low, mean, high and worst point each), stutter dots and axis bounds, with
// every text the chart says. Pure functions of their inputs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/ports/capture_timeline.h"
#include "ui/game/stutters.h"

namespace ombrel::FrameTimeline {

// A frame longer than this (ms) is a stutter; exactly this is not.
inline constexpr double stutterThreshold = Stutters::overMilliseconds;
inline constexpr double referenceRate = 60;
inline constexpr double referenceFrameTime = 1000.0 / 60.0;
inline constexpr int maxPoints = 480;
inline constexpr std::array<double, 18> bucketSteps{0.05, 0.1, 0.2, 0.25, 0.5, 1,  2,   3,   4,
                                                    5,    10,  15,  20,   30,  60, 120, 300, 600};
inline constexpr std::array<double, 4> frameTimeTops{25, 50, 100, 200};
inline constexpr std::array<double, 3> frameTimeBottoms{1, 2, 4};
inline constexpr std::array<double, 8> frameTimeTicks{1, 2, 5, 10, 20, 50, 100, 200};

// Frame time is drawn on a logarithmic axis, frames per second on a linear one.
enum class Measure { frameTime, frameRate };

struct Point {
  double time = 0;
  double value = 0;
  bool operator==(const Point&) const = default;
};

struct Session {
  std::string name;
  CaptureTimeline timeline;
};

struct Slice {
  double time = 0;
  double low = 0;
  double mean = 0;
  double high = 0;
  Point worst;
  bool operator==(const Slice&) const = default;
};

struct Series {
  std::string name;
  std::vector<Slice> slices;
  std::vector<Point> stutters;
  bool operator==(const Series&) const = default;
};

struct Plot {
  Measure measure = Measure::frameTime;
  std::vector<Series> series;
  double duration = 0;
  // Seconds per slice; 0 draws every point.
  double bucket = 0;
  double bottom = 0;
  double top = 0;
  // The sessions that only recorded per-second rates.
  std::vector<std::string> withoutFrameTimes;
  bool operator==(const Plot&) const = default;

  bool showsBand() const { return bucket > 0 && series.size() == 1; }
  std::vector<Slice> clampedSlices(const Series& of) const;
  std::vector<Point> clampedStutters(const Series& of) const;
  std::vector<double> valueTicks() const;
  std::string valueLabel(double value) const;
  std::string caption() const;
  std::string readout(double time) const;
  std::string summary() const;
};

// None when no session has a non-empty timeline. The newer session comes first.
std::optional<Plot> plot(const std::vector<Session>& sessions, int limit = maxPoints);

std::vector<Point> perSecondRates(std::vector<CaptureTimeline::Frame> frames);
double bucketStep(int limit, double duration);
std::vector<Slice> slices(std::vector<Point> points, bool perFrame, double bucket);
std::vector<Point> placeStutters(std::vector<double> times, const std::vector<Slice>& slices,
                                 double bucket);
std::optional<Slice> slice(double near, const std::vector<Slice>& slices);

std::vector<double> timeTicks(double duration);
std::string timeLabel(double time, double duration);
bool isNearEnd(double tick, double duration);

std::string clock(double time);
std::string valueText(double value, Measure measure);
std::string bucketPhrase(double bucket);

}  // namespace ombrel::FrameTimeline
