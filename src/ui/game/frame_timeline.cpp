/*
 * Turns captured sessions into a plot that is ready to draw, and words everything said about it.
 * plot() picks the measure, gathers each session's points, thins them with slices() when there are
 * too many, places the stutter dots and then fits the axes. The order matters: the bucket is
 * chosen once for all series, and the axes depend on the finished slices. The Plot methods then
 * read this result for ticks, caption, read-out and summary. Slices keep their true values, and
 * only the clamped copies are cut to the axis range.
 */
#include "ui/game/frame_timeline.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/app_phrase.h"
#include "core/localizer.h"

namespace ombrel::FrameTimeline {
namespace {

std::string fixed(double value, int precision) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  // to_chars writes no terminating zero, so the string is built from the end it reports. A number
  // too long for the buffer gives "0".
  return result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string("0");
}

// As "%g" writes it.
std::string general(double value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string("0");
}

// Halves away from zero; what isn't a finite number counts as 0.
long long whole(double value) {
  if (!std::isfinite(value)) return 0;
  // The limit lies just under the largest long long (about 9.22e18), so the conversion can't
  // overflow.
  constexpr double limit = 9e18;
  return std::llround(std::clamp(value, -limit, limit));
}

long long floorWhole(double value) {
  if (!std::isfinite(value)) return 0;
  constexpr double limit = 9e18;
  // Rounds down rather than towards zero: -0.5 becomes -1, where a plain cast would put it in
  // second 0 together with 0.5.
  return static_cast<long long>(std::floor(std::clamp(value, -limit, limit)));
}

bool ascending(const std::vector<Point>& points) {
  return std::is_sorted(points.begin(), points.end(),
                        [](const Point& a, const Point& b) { return a.time < b.time; });
}

double clamp(double value, double bottom, double top) {
  // Unlike std::clamp this stays defined when bottom exceeds top, and then returns top.
  return std::min(std::max(value, bottom), top);
}

std::string joinWith(const std::vector<std::string>& parts, const std::string& separator) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) joined += separator;
    joined += parts[i];
  }
  return joined;
}

constexpr std::string_view note = "The performance chart";

std::string words(std::string_view english, const std::vector<std::string>& values = {}) {
  return localized(english, note, values);
}

// A translation keyed by its number's format, the number put in after the lookup.
std::string counted(std::string_view english, std::string_view format,
                    const std::vector<std::string>& numbers) {
  return Phrase::filled(localized(english, note), format, numbers);
}

}  // namespace

// The rate of a second is the number of its frames over the sum of their intervals in
// milliseconds, not over a full second. With 30 frames of 20 ms the sum is 600, which gives 30 *
// 1000 / 600 = 50 fps even though the second isn't filled. The frames are sorted first because the
// loop takes each second as one unbroken run.
std::vector<Point> perSecondRates(std::vector<CaptureTimeline::Frame> frames) {
  const auto byTime = [](const CaptureTimeline::Frame& a, const CaptureTimeline::Frame& b) {
    return a.time < b.time;
  };
  if (!std::is_sorted(frames.begin(), frames.end(), byTime))
    std::stable_sort(frames.begin(), frames.end(), byTime);
  std::vector<Point> rates;
  std::size_t i = 0;
  while (i < frames.size()) {
    const long long second = floorWhole(frames[i].time);
    double sum = 0;
    std::size_t count = 0;
    for (; i < frames.size() && floorWhole(frames[i].time) == second; ++i) {
      sum += frames[i].interval;
      ++count;
    }
    // A second whose intervals add up to nothing gets no point, which also avoids dividing by
    // zero. Seconds without frames are left out too, so the points can have gaps.
    if (sum > 0) rates.push_back({static_cast<double>(second), count * 1000.0 / sum});
  }
  return rates;
}

double bucketStep(int limit, double duration) {
  // A duration of 100 with a bucket of 10 touches buckets 0 to 10, which is 11 of them. Dividing
  // by limit - 1 allows for that extra one: a limit of 11 gives 100 / 10 = 10. The max keeps a
  // limit of 1 or less from dividing by zero.
  const double x = duration / std::max(limit - 1, 1);
  for (const double step : bucketSteps)
    if (x <= step) return step;
  // When no listed step is wide enough, the step is rounded up to whole minutes: 130 becomes 180.
  return std::ceil(x / 60) * 60;
}

std::vector<Slice> slices(std::vector<Point> points, bool perFrame, double bucket) {
  // The bucketing below opens a new slice whenever the index changes, so unsorted points would
  // open the same bucket twice, and slice() needs the result in time order.
  if (!ascending(points))
    std::stable_sort(points.begin(), points.end(),
                     [](const Point& a, const Point& b) { return a.time < b.time; });
  std::vector<Slice> made;
  made.reserve(std::min<std::size_t>(points.size(), 2 * static_cast<std::size_t>(maxPoints)));
  // No bucket means no thinning: every point becomes a slice of its own at its exact time.
  if (bucket <= 0) {
    for (const Point& point : points)
      made.push_back({point.time, point.value, point.value, point.value, point});
    return made;
  }
  std::optional<long long> index;
  double sum = 0;
  std::size_t count = 0;
  // The sum and count belong to the slice opened last, so its mean is written when the next bucket
  // begins and once more after the loop. Without that final call the last slice would keep its
  // first point's value as the mean.
  const auto close = [&] {
    if (count) made.back().mean = sum / static_cast<double>(count);
  };
  for (const Point& point : points) {
    const long long at = floorWhole(point.time / bucket);
    if (!index || *index != at) {
      close();
      index = at;
      sum = 0;
      count = 0;
      // The slice stands at the middle of its bucket: with a bucket of 5, a point at 12 has index
      // 2 and lands at 5 * 2.5 = 12.5. A bucket without points makes no slice.
      made.push_back(
          {bucket * (static_cast<double>(at) + 0.5), point.value, point.value, point.value, point});
    }
    Slice& open = made.back();
    open.low = std::min(open.low, point.value);
    open.high = std::max(open.high, point.value);
    // The worst frame time is the highest and the worst rate the lowest. The comparison is strict,
    // so the first of several equal points is kept, along with its own time.
    const bool worse = perFrame ? point.value > open.worst.value : point.value < open.worst.value;
    if (worse) open.worst = point;
    sum += point.value;
    ++count;
  }
  close();
  return made;
}

// Finds the slice nearest in time by binary search, so the slices must be sorted. Times before the
// first or after the last slice get that end slice. A tie goes to the earlier one: between slices
// at 2 and 4, a time of 3 gives the slice at 2.
std::optional<Slice> slice(double near, const std::vector<Slice>& slices) {
  if (slices.empty()) return std::nullopt;
  auto found = std::lower_bound(slices.begin(), slices.end(), near,
                                [](const Slice& s, double t) { return s.time < t; });
  if (found == slices.end()) return slices.back();
  if (found != slices.begin()) {
    const auto before = std::prev(found);
    if (near - before->time <= found->time - near) return *before;
  }
  return *found;
}

std::vector<Point> placeStutters(std::vector<double> times, const std::vector<Slice>& slices,
                                 double bucket) {
  std::sort(times.begin(), times.end());
  std::vector<Point> placed;
  for (const double time : times) {
    // The rate points stand at whole seconds, so a stutter is taken to its second before the
    // bucket is worked out. With a bucket of 0.5, a frame at 12.9 counts as second 12, whose slice
    // is at 12.25; taken directly it would look for one at 12.75.
    double target = static_cast<double>(floorWhole(time));
    if (bucket > 0) target = bucket * (static_cast<double>(floorWhole(target / bucket)) + 0.5);
    const auto nearest = slice(target, slices);
    // slice() returns the nearest one however far away it is, so a stutter whose second has no
    // slice is dropped here instead of moving to a neighbour. The small tolerance absorbs
    // rounding.
    if (!nearest || std::abs(nearest->time - target) > 0.000001) continue;
    // One dot per slice is enough. The times are sorted, so comparing with the last placed dot
    // finds every repeat.
    if (!placed.empty() && placed.back().time == nearest->time) continue;
    placed.push_back({nearest->time, nearest->mean});
  }
  return placed;
}

// Builds the plot, or nothing when no session has data. A single session with recorded frames is
// shown by frame time; every other case uses frames per second, so that sessions with and without
// frame times can share one axis.
std::optional<Plot> plot(const std::vector<Session>& sessions, int limit) {
  struct Kept {
    // Points into the caller's sessions, which outlive this local struct.
    const Session* session;
    std::vector<Point> points;
    std::vector<double> stutterTimes;
  };
  std::vector<const Session*> withData;
  for (const Session& session : sessions)
    if (session.timeline.hasData()) withData.push_back(&session);
  if (withData.empty()) return std::nullopt;

  Plot made;
  const bool perFrame = withData.size() == 1 && std::holds_alternative<CaptureTimeline::Frames>(
                                                    withData[0]->timeline.value);
  made.measure = perFrame ? Measure::frameTime : Measure::frameRate;

  // A time or value that is no finite number has no place on either axis.
  const auto finite = [](double a, double b) { return std::isfinite(a) && std::isfinite(b); };
  std::vector<Kept> kept;
  for (const Session* session : withData) {
    Kept one{session, {}, {}};
    if (const auto* frames = std::get_if<CaptureTimeline::Frames>(&session->timeline.value)) {
      std::vector<CaptureTimeline::Frame> usable;
      usable.reserve(frames->points.size());
      for (const auto& frame : frames->points)
        if (finite(frame.time, frame.interval)) usable.push_back(frame);
      if (perFrame) {
        one.points.reserve(usable.size());
        for (const auto& frame : usable) one.points.push_back({frame.time, frame.interval});
      } else {
        // The stutters have to be collected before the frames are moved into perSecondRates,
        // because a long frame disappears in its second's rate.
        for (const auto& frame : usable)
          if (frame.interval > stutterThreshold) one.stutterTimes.push_back(frame.time);
        one.points = perSecondRates(std::move(usable));
      }
    } else if (const auto* rates = std::get_if<CaptureTimeline::Rates>(&session->timeline.value)) {
      for (const auto& rate : rates->points)
        if (finite(rate.time, rate.fps)) one.points.push_back({rate.time, rate.fps});
      // Rates can't tell which frames were long, so the name is kept for the caption to say that
      // stutters are missing here.
      made.withoutFrameTimes.push_back(session->name);
    }
    // A session is kept even if none of its points were usable, and then becomes a series without
    // slices. The readers of the plot therefore check for empty slices.
    kept.push_back(std::move(one));
  }

  double firstDuration = 0;
  std::size_t largest = 0;
  for (const Kept& one : kept) {
    largest = std::max(largest, one.points.size());
    for (const Point& point : one.points) firstDuration = std::max(firstDuration, point.time);
  }
  // The session with the most points decides whether to thin, and the latest time of all decides
  // the bucket, so every series is cut at the same times and can be compared.
  made.bucket =
      largest > static_cast<std::size_t>(std::max(limit, 0)) ? bucketStep(limit, firstDuration) : 0;

  made.duration = firstDuration;
  for (Kept& one : kept) {
    Series series;
    series.name = one.session->name;
    series.slices = slices(std::move(one.points), perFrame, made.bucket);
    if (perFrame) {
      // A thinned slice shows at most one dot, its worst frame, at that frame's own time and value
      // rather than on the average line.
      for (const Slice& s : series.slices)
        if (s.worst.value > stutterThreshold) series.stutters.push_back(s.worst);
    } else {
      series.stutters = placeStutters(std::move(one.stutterTimes), series.slices, made.bucket);
    }
    // The middle of the last bucket can lie past the last point. Points up to 10 with a bucket of
    // 5 end in a slice at 12.5, and the axis has to reach it.
    if (!series.slices.empty()) made.duration = std::max(made.duration, series.slices.back().time);
    made.series.push_back(std::move(series));
  }

  double highest = 0;
  std::vector<double> means;
  for (const Series& series : made.series)
    for (const Slice& s : series.slices) {
      highest = std::max(highest, s.high);
      means.push_back(s.mean);
    }
  if (perFrame) {
    // Takes the first listed top that leaves at least 2 ms above the highest value. If none does,
    // the last one stands and higher values are cut to it by the clamped copies.
    made.top = frameTimeTops.back();
    for (const double top : frameTimeTops)
      if (top >= highest + 2) {
        made.top = top;
        break;
      }
    std::sort(means.begin(), means.end());
    const double median = means.empty() ? 0 : means[means.size() / 2];
    // The bottom follows the typical frame so that the line doesn't sit on the edge. A median of
    // 16.7 gives 5.6 and so 4, one of 8.3 gives 2.8 and so 2, and anything under 6 gives 1. It is
    // never 0, which the logarithmic axis couldn't take.
    made.bottom = median / 3 >= 4 ? 4 : median / 3 >= 2 ? 2 : 1;
  } else {
    made.bottom = 0;
    // Adds 5 % of headroom and rounds up to a multiple of 30, with 90 as the least. A highest rate
    // of 100 gives 105 / 30 = 3.5, rounded up to 4, so the top is 120.
    made.top = std::max(std::ceil(highest * 1.05 / 30) * 30, 90.0);
  }
  return made;
}

std::vector<Slice> Plot::clampedSlices(const Series& of) const {
  std::vector<Slice> clamped = of.slices;
  for (Slice& s : clamped) {
    s.low = clamp(s.low, bottom, top);
    s.mean = clamp(s.mean, bottom, top);
    s.high = clamp(s.high, bottom, top);
    s.worst.value = clamp(s.worst.value, bottom, top);
  }
  return clamped;
}

std::vector<Point> Plot::clampedStutters(const Series& of) const {
  std::vector<Point> clamped = of.stutters;
  for (Point& p : clamped) p.value = clamp(p.value, bottom, top);
  return clamped;
}

std::vector<double> Plot::valueTicks() const {
  std::vector<double> ticks;
  if (measure == Measure::frameRate) {
    // Wider steps keep the grid sparse on tall axes: a top of 120 gets lines at 0, 30, 60, 90 and
    // 120, and a top of 180 at 0, 60, 120 and 180.
    const double step = top <= 150 ? 30 : top <= 300 ? 60 : 120;
    for (double tick = 0; tick <= top; tick += step) ticks.push_back(tick);
  } else {
    for (const double tick : frameTimeTicks)
      if (tick >= bottom && tick <= top) ticks.push_back(tick);
  }
  return ticks;
}

std::string Plot::valueLabel(double value) const {
  if (value == 0) return words("0");
  return counted(measure == Measure::frameRate ? "%lld fps" : "%lld ms", "%lld",
                 {std::to_string(whole(value))});
}

// Puts the caption together from whole sentences in a fixed order: what is missing, how the points
// were averaged, the stutters, then the dashed line. Each wording is a complete sentence of its
// own, so a translation never has to fit fragments together.
std::string Plot::caption() const {
  std::vector<std::string> sentences;
  const bool one = series.size() == 1;
  const bool anyStutters = std::any_of(series.begin(), series.end(),
                                       [](const Series& s) { return !s.stutters.empty(); });
  const std::string stutters = words("Dots are stutters, frames over 50 ms.");
  const std::string noStutters = words("No frame took over 50 ms.");
  if (measure == Measure::frameTime) {
    if (bucket == 0)
      sentences.push_back(words("Every frame is shown."));
    else if (one)
      sentences.push_back(
          words("The line is the average of every %@, the shading reaches the slowest frame.",
                {bucketPhrase(bucket)}));
    else
      sentences.push_back(words("Each line is the average of every %@.", {bucketPhrase(bucket)}));
    sentences.push_back(anyStutters ? stutters : noStutters);
  } else {
    if (one) {
      if (!withoutFrameTimes.empty())
        sentences.push_back(
            words("Frame times weren’t recorded, so this shows frames per second."));
    } else if (!withoutFrameTimes.empty()) {
      // When no series has frame times the sentence speaks of them all; otherwise it names the
      // sessions concerned.
      if (withoutFrameTimes.size() >= series.size())
        sentences.push_back(words("Frame times weren’t recorded, so stutters aren’t shown."));
      else
        sentences.push_back(
            words("Frame times weren’t recorded on %@, so its stutters aren’t shown.",
                  {joinWith(withoutFrameTimes, words(" or "))}));
    }
    if (bucket > 0) {
      if (one)
        sentences.push_back(
            words("The line is the average of every %@, the shading reaches the slowest second.",
                  {bucketPhrase(bucket)}));
      else
        sentences.push_back(words("Each line is the average of every %@.", {bucketPhrase(bucket)}));
    }
    if (anyStutters)
      sentences.push_back(stutters);
    else if (withoutFrameTimes.empty())
      sentences.push_back(noStutters);
  }
  sentences.push_back(words("The dashed line is 60 fps."));
  return Phrase::joinSentences(sentences);
}

std::string Plot::readout(double time) const {
  std::vector<std::string> texts;
  for (const Series& s : series) {
    std::string text = words("ended");
    // A series that stopped earlier than the others reads "ended" once the time is more than a
    // bucket, or at least a second, past its last slice. Unthinned and ending at 40, it still
    // gives a value at 41 but not at 41.5. The check for empty slices also makes the dereference
    // below valid.
    if (!s.slices.empty() && time <= s.slices.back().time + std::max(bucket, 1.0)) {
      const Slice nearest = *slice(time, s.slices);
      // An unthinned slice holds a single point, so average and slowest would be the same number
      // and one value is enough.
      text = bucket > 0 ? words("average %@, slowest %@", {valueText(nearest.mean, measure),
                                                           valueText(nearest.worst.value, measure)})
                        : valueText(nearest.mean, measure);
    }
    texts.push_back(series.size() > 1
                        ? localized("%@ %@", "A session's name, then its values", {s.name, text})
                        : text);
  }
  return words("At %@: %@", {clock(time), joinWith(texts, words("; "))});
}

std::string Plot::summary() const {
  std::vector<std::string> sentences;
  for (const Series& s : series) {
    // Uses the time of a real point in the last slice, since the slice's own time is the middle of
    // its bucket and may lie past the end of the session.
    const std::string over = clock(s.slices.empty() ? 0 : s.slices.back().worst.time);
    const bool named = series.size() >= 2;
    if (measure == Measure::frameRate) {
      double lowest = 0;
      if (!s.slices.empty()) {
        // The search starts at infinity only when there are slices to look through, so an empty
        // series reads 0 and not infinity.
        lowest = std::numeric_limits<double>::infinity();
        for (const Slice& slice : s.slices) lowest = std::min(lowest, slice.low);
      }
      // The slowest second is written as "%.0f fps", as valueText writes a rate.
      const std::string slowest = valueText(lowest, measure);
      sentences.push_back(
          named ? words("Frames per second on %@ over %@: slowest second %@.",
                        {s.name, over, slowest})
                : words("Frames per second over %@: slowest second %@.", {over, slowest}));
    } else {
      double highest = 0;
      if (!s.slices.empty()) {
        highest = -std::numeric_limits<double>::infinity();
        for (const Slice& slice : s.slices) highest = std::max(highest, slice.high);
      }
      const std::string slowest = valueText(highest, measure);
      sentences.push_back(
          named ? words("Frame time on %@ over %@: slowest frame %@.", {s.name, over, slowest})
                : words("Frame time over %@: slowest frame %@.", {over, slowest}));
    }
  }
  return Phrase::joinSentences(sentences);
}

// Picks the smallest step that splits the duration into at most six parts. For 60 seconds a step
// of 5 would make 12 parts, so 10 is used; for 600 seconds one minute makes 10 parts and two
// minutes make 5, so the step is 120. Past twelve hours the step stays at four hours.
std::vector<double> timeTicks(double duration) {
  double step = 60;
  if (duration <= 120) {
    step = 60;
    for (const double s : {5.0, 10.0, 15.0, 30.0})
      if (duration / s <= 6) {
        step = s;
        break;
      }
  } else {
    const double m = duration / 60;
    step = 14400;
    const std::array<std::pair<double, double>, 8> steps{
        {{1, 60}, {2, 120}, {5, 300}, {10, 600}, {15, 900}, {30, 1800}, {60, 3600}, {120, 7200}}};
    for (const auto& [per, seconds] : steps)
      if (m / per <= 6) {
        step = seconds;
        break;
      }
  }
  std::vector<double> ticks;
  // An infinite duration would keep the loop below running without end.
  if (!std::isfinite(duration)) return ticks;
  for (double tick = 0; tick <= duration; tick += step) ticks.push_back(tick);
  return ticks;
}

std::string timeLabel(double time, double duration) {
  if (time == 0) return words("0");
  // The limit of 120 matches the one in timeTicks: up to there the steps are in seconds, and
  // beyond it they are whole minutes, so dividing by 60 loses nothing.
  if (duration <= 120) return counted("%lld s", "%lld", {std::to_string(whole(time))});
  return counted("%lld min", "%lld", {std::to_string(whole(time / 60))});
}

bool isNearEnd(double tick, double duration) {
  // True for a tick in the last tenth of the duration: out of 60, a tick at 55 counts and one at
  // 54 doesn't.
  return tick > 0 && duration - tick < duration * 0.1;
}

// Part seconds are dropped: 59.9 reads "59 s", 90 reads "1 min 30 s" and 120 reads "2 min".
std::string clock(double time) {
  const long long s = floorWhole(time);
  if (s >= -59 && s <= 59) return counted("%lld s", "%lld", {std::to_string(s)});
  if (s % 60 != 0)
    return counted("%lld min %lld s", "%lld", {std::to_string(s / 60), std::to_string(s % 60)});
  return counted("%lld min", "%lld", {std::to_string(s / 60)});
}

std::string valueText(double value, Measure measure) {
  if (measure == Measure::frameRate) return counted("%.0f fps", "%.0f", {fixed(value, 0)});
  // One decimal is kept below 100, so 16.67 reads "16.7 ms" while 120.4 reads "120 ms".
  if (value < 100) return counted("%.1f ms", "%.1f", {fixed(value, 1)});
  return counted("%.0f ms", "%.0f", {fixed(value, 0)});
}

// Words a bucket so that it fits after "the average of every". The singular forms are separate
// texts, and %g keeps a part of a second short, as in "0.5 seconds".
std::string bucketPhrase(double bucket) {
  if (bucket >= 60) {
    const long long minutes = whole(bucket / 60);
    return minutes == 1 ? words("1 minute")
                        : counted("%lld minutes", "%lld", {std::to_string(minutes)});
  }
  if (bucket == 1) return words("1 second");
  if (bucket < 1) return counted("%g seconds", "%g", {general(bucket)});
  return counted("%lld seconds", "%lld", {std::to_string(whole(bucket))});
}

}  // namespace ombrel::FrameTimeline
