#include "play/frame_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

#include "base/unicode.h"
#include "play/hud_lines.h"

namespace ombrel::PerformanceCapture {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// The batches with repeats removed: the first of a source, pid and counter stays in its
// place, taken over by a later copy only when that one lists frames and it does not.
std::vector<const Batch*> withoutRepeats(const std::vector<const Batch*>& batches) {
  std::vector<const Batch*> kept;
  kept.reserve(batches.size());
  std::map<std::tuple<Source, std::int64_t, std::int64_t>, std::size_t> seen;
  for (const Batch* batch : batches) {
    const auto [found, added] =
        seen.try_emplace({batch->source, batch->pid, batch->counter}, kept.size());
    if (added) {
      kept.push_back(batch);
    } else if (!kept[found->second]->frames && batch->frames) {
      kept[found->second] = batch;
    }
  }
  return kept;
}

std::vector<const Batch*> pointers(const std::vector<Batch>& batches,
                                   std::optional<std::int64_t> pid = std::nullopt) {
  std::vector<const Batch*> all;
  all.reserve(batches.size());
  for (const Batch& batch : batches)
    if (!pid || batch.pid == *pid) all.push_back(&batch);
  return all;
}

bool inSomeWindow(const std::vector<Window>& windows, double time) {
  for (const Window& window : windows)
    if (window.start <= time && time < window.end) return true;
  return false;
}

bool pairInSomeWindow(const std::vector<Window>& windows, double first, double second) {
  for (const Window& window : windows)
    if (window.start <= first && second < window.end) return true;
  return false;
}

// The frame-listed batches of one process: its stderr ones, else its log ones, else its
// MangoHud ones, each kind ordered by counter, then time.
std::vector<const Batch*> frameListed(const std::vector<const Batch*>& batches,
                                      std::int64_t pid) {
  for (Source source : {Source::stderr, Source::log, Source::mangohud}) {
    std::vector<const Batch*> chosen;
    for (const Batch* batch : batches)
      if (batch->pid == pid && batch->source == source && batch->frames) chosen.push_back(batch);
    if (chosen.empty()) continue;
    std::stable_sort(chosen.begin(), chosen.end(), [](const Batch* a, const Batch* b) {
      return std::tie(a->counter, a->time) < std::tie(b->counter, b->time);
    });
    return chosen;
  }
  return {};
}

// The log batches of one process by time, then counter.
std::vector<const Batch*> logBatches(const std::vector<const Batch*>& batches,
                                     std::int64_t pid) {
  std::vector<const Batch*> chosen;
  for (const Batch* batch : batches)
    if (batch->pid == pid && batch->source == Source::log) chosen.push_back(batch);
  std::stable_sort(chosen.begin(), chosen.end(), [](const Batch* a, const Batch* b) {
    return std::tie(a->time, a->counter) < std::tie(b->time, b->counter);
  });
  return chosen;
}

// Calls visit(time, frame, batch number) for each listed frame: a batch's last frame at the
// batch's time, each earlier one its successor's interval before it.
template <class Visit>
void eachTimedFrame(const std::vector<const Batch*>& batches, Visit&& visit) {
  std::vector<double> times;
  for (std::size_t number = 0; number < batches.size(); ++number) {
    const std::vector<Frame>& listed = *batches[number]->frames;
    times.resize(listed.size());
    double time = batches[number]->time;
    for (std::size_t k = listed.size(); k-- > 0;) {
      if (k + 1 < listed.size()) time -= listed[k + 1].interval / 1000;
      times[k] = time;
    }
    for (std::size_t k = 0; k < listed.size(); ++k)
      visit(times[k], listed[k], static_cast<std::int64_t>(number));
  }
}

// The earliest listed frame's time; 0 when no batch lists one.
double earliest(const std::vector<const Batch*>& batches) {
  // The times eachTimedFrame() gives, walked without keeping them.
  std::optional<double> first;
  for (const Batch* batch : batches) {
    const std::vector<Frame>& listed = *batch->frames;
    double time = batch->time;
    for (std::size_t k = listed.size(); k-- > 0;) {
      if (k + 1 < listed.size()) time -= listed[k + 1].interval / 1000;
      first = first ? std::min(*first, time) : time;
    }
  }
  return first.value_or(0);
}

bool listsPause(const Batch& batch) {
  for (const Frame& frame : *batch.frames)
    if (frame.interval > pauseMS) return true;
  return false;
}

struct Choice {
  std::vector<const Batch*> batches;
  std::vector<ProcessEntry> processes;
  std::optional<ProcessEntry> chosen;
  Windows marks;
  double skip = 0;
};

Choice choose(const Input& input, const Options& options) {
  Choice choice;
  choice.marks = windows(input.marks);
  choice.batches = withoutRepeats(pointers(input.batches));

  std::vector<std::int64_t> order;
  struct Tally {
    std::string process;
    std::int64_t listed = 0;
    bool anyListed = false;
    std::int64_t lowest = 0, highest = 0;
  };
  std::map<std::int64_t, Tally> tallies;
  for (const Batch* listedBatch : choice.batches) {
    const Batch& batch = *listedBatch;
    auto [found, added] = tallies.try_emplace(batch.pid);
    Tally& tally = found->second;
    if (added) {
      order.push_back(batch.pid);
      tally.lowest = tally.highest = batch.counter;
    }
    if (tally.process.empty()) tally.process = batch.process;
    if (batch.frames) {
      tally.listed += static_cast<std::int64_t>(batch.frames->size());
      tally.anyListed = true;
    }
    tally.lowest = std::min(tally.lowest, batch.counter);
    tally.highest = std::max(tally.highest, batch.counter);
  }
  for (std::int64_t pid : order) {
    const Tally& tally = tallies[pid];
    choice.processes.push_back(
        {pid, tally.process, tally.anyListed ? tally.listed : tally.highest - tally.lowest});
  }
  std::stable_sort(choice.processes.begin(), choice.processes.end(),
                   [](const ProcessEntry& a, const ProcessEntry& b) {
                     if (a.frames != b.frames) return a.frames > b.frames;
                     return a.pid < b.pid;
                   });
  if (options.process && !options.process->empty()) {
    const std::string wanted = Unicode::lowercased(*options.process);
    for (const ProcessEntry& entry : choice.processes) {
      if (Unicode::lowercased(entry.process).find(wanted) != std::string::npos) {
        choice.chosen = entry;
        break;
      }
    }
  } else if (!choice.processes.empty()) {
    choice.chosen = choice.processes.front();
  }

  if (options.all) {
    choice.skip = 0;
  } else if (options.skipSeconds) {
    choice.skip = *options.skipSeconds;
  } else {
    choice.skip = choice.marks.marked ? 0 : defaultSkipSeconds;
  }
  return choice;
}

struct OrderFigures {
  double median = 0, p95 = 0, p99 = 0, low1 = 0, low01 = 0;
};

// Exact order statistics by radix selection: each value as an order-keeping 64-bit key, a
// count of the keys' top 16 bits, then only the keys of the buckets that hold a wanted rank,
// again by the next 16 bits. A capture's intervals crowd around one frame time, where the
// partitions of nth_element do poorly; this touches every value twice and the crowd a few
// times more.
std::uint64_t orderKey(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

double keyValue(std::uint64_t key) {
  const std::uint64_t bits = (key >> 63) != 0 ? key & ~(std::uint64_t{1} << 63) : ~key;
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void selectKeys(std::vector<std::uint64_t>& keys, int shift,
                std::vector<std::pair<std::size_t, std::size_t>> wants,
                std::vector<std::uint64_t>& out);

// One round of the selection over `size` keys that key(i) gives: the counts of their 16 bits
// at `shift`, then the keys of the buckets that hold a wanted rank, each selected further.
template <class Key>
void selectRound(std::size_t size, const Key& key, int shift,
                 const std::vector<std::pair<std::size_t, std::size_t>>& wants,
                 std::vector<std::uint64_t>& out) {
  constexpr std::size_t buckets = 1 << 16;
  std::vector<std::uint32_t> count(buckets, 0);
  for (std::size_t i = 0; i < size; ++i) ++count[(key(i) >> shift) & 0xFFFF];
  std::vector<std::size_t> first(buckets, 0);
  for (std::size_t b = 1; b < buckets; ++b) first[b] = first[b - 1] + count[b - 1];
  // Which bucket each wanted rank lies in, and the rank inside it.
  std::map<std::size_t, std::vector<std::pair<std::size_t, std::size_t>>> inBucket;
  for (const auto& [rank, slot] : wants) {
    const std::size_t b = static_cast<std::size_t>(
        std::upper_bound(first.begin(), first.end(), rank) - first.begin() - 1);
    inBucket[b].push_back({rank - first[b], slot});
  }
  std::vector<std::int32_t> gather(buckets, -1);
  std::vector<std::vector<std::uint64_t>> parts;
  for (const auto& [b, ranks] : inBucket) {
    gather[b] = static_cast<std::int32_t>(parts.size());
    parts.emplace_back();
    parts.back().reserve(count[b]);
  }
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint64_t k = key(i);
    const std::int32_t part = gather[(k >> shift) & 0xFFFF];
    if (part >= 0) parts[static_cast<std::size_t>(part)].push_back(k);
  }
  std::size_t at = 0;
  for (auto& [b, ranks] : inBucket) selectKeys(parts[at++], shift - 16, std::move(ranks), out);
}

// Sets out[slot] to the key of the given rank in ascending order, for every (rank, slot).
void selectKeys(std::vector<std::uint64_t>& keys, int shift,
                std::vector<std::pair<std::size_t, std::size_t>> wants,
                std::vector<std::uint64_t>& out) {
  if (keys.size() <= 4096 || shift < 0) {
    std::sort(keys.begin(), keys.end());
    for (const auto& [rank, slot] : wants) out[slot] = keys[rank];
    return;
  }
  selectRound(keys.size(), [&keys](std::size_t i) { return keys[i]; }, shift, wants, out);
}

// The values at the given ranks of the ascending order. The first round reads the values
// themselves, so no copy of them all is made.
std::vector<double> rankValues(const std::vector<double>& values,
                               const std::vector<std::size_t>& ranks) {
  std::vector<std::pair<std::size_t, std::size_t>> wants;
  for (std::size_t slot = 0; slot < ranks.size(); ++slot) wants.push_back({ranks[slot], slot});
  std::vector<std::uint64_t> out(ranks.size(), 0);
  selectRound(values.size(), [&values](std::size_t i) { return orderKey(values[i]); }, 48, wants,
              out);
  std::vector<double> result;
  for (std::uint64_t key : out) result.push_back(keyValue(key));
  return result;
}

// The k largest values in ascending order: those above the rank's value, sorted, after as
// many copies of it as make up k.
std::vector<double> largest(const std::vector<double>& values, std::size_t k, double atRank) {
  std::vector<double> above;
  for (double value : values)
    if (orderKey(value) > orderKey(atRank)) above.push_back(value);
  std::sort(above.begin(), above.end());
  std::vector<double> top(k - std::min(k, above.size()), atRank);
  top.insert(top.end(), above.begin(), above.end());
  return top;
}

// The median, the two percentiles and both lows in one selection over the intervals. The
// values are those of median(), percentile() and lowFPS().
OrderFigures orderFigures(const std::vector<double>& v) {
  const std::size_t n = v.size();
  struct Spot {
    double position;
    std::size_t i, j;
  };
  const auto spot = [n](double fraction) {
    const double position = fraction * static_cast<double>(n - 1);
    const auto i = static_cast<std::size_t>(
        std::clamp(std::floor(position), 0.0, static_cast<double>(n - 1)));
    return Spot{position, i, std::min(i + 1, n - 1)};
  };
  const Spot p95 = spot(0.95), p99 = spot(p99Fraction);
  const auto top = [n](std::size_t divisor) {
    return std::max<std::size_t>(1, (n + divisor - 1) / divisor);
  };
  const std::size_t k1 = top(100), k01 = top(1000);
  const std::vector<double> at = rankValues(
      v, {n % 2 == 0 ? n / 2 - 1 : n / 2, n / 2, p95.i, p95.j, p99.i, p99.j, n - k1});
  // The slowest 1 % in order, so both lows add up as lowFPS() does.
  const std::vector<double> slowest = largest(v, k1, at[6]);
  const auto low = [&](std::size_t k) {
    double sum = 0;
    for (std::size_t i = slowest.size() - k; i < slowest.size(); ++i) sum += slowest[i];
    return static_cast<double>(k) / (sum / 1000);
  };
  OrderFigures figures;
  figures.median = n % 2 == 1 ? at[1] : (at[0] + at[1]) / 2;
  figures.p95 = at[2] + (p95.position - static_cast<double>(p95.i)) * (at[3] - at[2]);
  figures.p99 = at[4] + (p99.position - static_cast<double>(p99.i)) * (at[5] - at[4]);
  figures.low1 = low(k1);
  figures.low01 = low(k01);
  return figures;
}

void perFrame(Summary& summary, const std::vector<const Batch*>& batches, const Choice& choice,
              const Options& options) {
  const std::vector<Window>& windows = choice.marks.windows;
  const double start = earliest(batches);
  const double from = start + choice.skip;

  for (std::size_t i = 1; i < batches.size(); ++i)
    if (batches[i]->counter - batches[i - 1]->counter !=
        static_cast<std::int64_t>(batches[i]->frames->size()))
      ++summary.counterGaps;

  std::size_t listedCount = 0;
  for (const Batch* batch : batches) listedCount += batch->frames->size();
  std::vector<double> x, g;
  std::vector<std::int64_t> numbers;
  x.reserve(listedCount);
  g.reserve(listedCount);
  numbers.reserve(listedCount);
  eachTimedFrame(batches, [&](double time, const Frame& frame, std::int64_t number) {
    if (!inSomeWindow(windows, time)) return;
    if (time < from) {
      ++summary.excludedFirstSeconds;
    } else if (frame.interval > pauseMS && !options.all) {
      ++summary.excludedPauses;
    } else {
      x.push_back(frame.interval);
      g.push_back(frame.gpu);
      numbers.push_back(number);
    }
  });

  const CounterFigures counter = counterFigures(batches, windows, options.all, start, choice.skip);
  summary.counterFrames = counter.counted;
  summary.counterSeconds = counter.seconds;
  if (counter.counted >= 1 && counter.seconds > 0) {
    summary.counterFPS = static_cast<double>(counter.counted) / counter.seconds;
    summary.listedCoverage =
        static_cast<double>(counter.listed) / static_cast<double>(counter.counted);
  }

  const auto n = static_cast<std::int64_t>(x.size());
  double total = 0;
  for (double interval : x) total += interval;
  summary.frames = n;
  summary.seconds = total / 1000;
  if (n == 0) return;
  if (summary.seconds > 0) summary.avgFPS = static_cast<double>(n) / summary.seconds;
  const OrderFigures order = orderFigures(x);
  if (total != 0) {
    summary.low1PctFPS = order.low1;
    summary.low01PctFPS = order.low01;
  }
  summary.medianMS = order.median;
  summary.p95MS = order.p95;
  summary.p99MS = order.p99;
  summary.maxMS = *std::max_element(x.begin(), x.end());
  const auto over = [&](double limit) {
    return static_cast<std::int64_t>(
        std::count_if(x.begin(), x.end(), [limit](double v) { return v > limit; }));
  };
  summary.stuttersOver50ms = over(50);
  summary.stuttersOver100ms = over(100);
  if (summary.seconds > 0) {
    const double minutes = summary.seconds / 60;
    summary.stuttersOver50msPerMin = static_cast<double>(*summary.stuttersOver50ms) / minutes;
    summary.stuttersOver100msPerMin = static_cast<double>(*summary.stuttersOver100ms) / minutes;
  }
  // MangoHud logs no GPU time, so nothing can be said of what bound the frames.
  if (batches.front()->source == Source::mangohud) return;
  summary.gpuBoundFrac = gpuBoundFraction(x, g);
  summary.cpuBoundFrac = cpuBoundFraction(x, g, numbers);
  summary.gpuMedianMS = median(std::move(g));
}

void counterOnly(Summary& summary, const std::vector<const Batch*>& batches, const Choice& choice) {
  const std::vector<Window>& windows = choice.marks.windows;
  const double from = batches.front()->time + choice.skip;
  std::int64_t frames = 0;
  double seconds = 0;
  std::optional<double> lowest;
  for (std::size_t i = 1; i < batches.size(); ++i) {
    const Batch& a = *batches[i - 1];
    const Batch& b = *batches[i];
    const std::int64_t d = b.counter - a.counter;
    const double dt = b.time - a.time;
    if (d < 1 || !(dt > 0 && dt <= maxPairSeconds)) {
      ++summary.counterGaps;
      continue;
    }
    if (!pairInSomeWindow(windows, a.time, b.time)) continue;
    if (a.time < from) {
      summary.excludedFirstSeconds += d;
      continue;
    }
    frames += d;
    seconds += dt;
    const double rate = static_cast<double>(d) / dt;
    lowest = lowest ? std::min(*lowest, rate) : rate;
  }
  summary.frames = summary.counterFrames = frames;
  summary.seconds = summary.counterSeconds = seconds;
  if (frames >= 1 && seconds > 0) {
    summary.avgFPS = summary.counterFPS = static_cast<double>(frames) / seconds;
    summary.minFPS1s = lowest;
  }
}

// median() on a scratch copy the caller no longer needs in order.
double medianInPlace(std::vector<double>& values) {
  const std::size_t n = values.size();
  if (n == 0) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (n % 2 == 1) return *middle;
  const double below = *std::max_element(values.begin(), middle);
  return (below + *middle) / 2;
}

// Whether a run's median lies within [lo, hi], told by counting: both middle ranks do when no
// more values than the lower rank lie below lo and no more than the ranks above the upper one
// lie above hi; the median, a middle value or the mean of the two, then lies there too.
struct Bracket {
  double lo = 0, hi = 0;
  // Of n values, `below` lie under lo and `above` over hi.
  static bool holds(std::size_t n, std::size_t below, std::size_t above) {
    return below <= (n - 1) / 2 && above <= n - 1 - n / 2;
  }
};

// A narrow bracket around `centre`, the median of the last run worked out in full; none for a
// centre that brackets nothing.
std::optional<Bracket> around(double centre) {
  if (!(centre > 0) || !std::isfinite(centre)) return std::nullopt;
  return Bracket{.lo = centre - centre / 32, .hi = centre + centre / 32};
}

}  // namespace

Windows windows(const std::vector<Mark>& marks) {
  Windows result;
  if (marks.empty()) {
    result.windows.push_back({-infinity, infinity});
    return result;
  }
  result.marked = true;
  std::vector<Mark> sorted = marks;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Mark& a, const Mark& b) { return a.time < b.time; });
  std::optional<double> open;
  for (const Mark& mark : sorted) {
    if (mark.start) {
      if (!open) open = mark.time;
    } else if (open) {
      result.windows.push_back({*open, mark.time});
      open.reset();
    }
  }
  if (open) result.windows.push_back({*open, infinity});
  return result;
}

CounterFigures counterFigures(const std::vector<const Batch*>& batches,
                              const std::vector<Window>& windows, bool all, double start,
                              double skip) {
  CounterFigures figures;
  for (std::size_t i = 1; i < batches.size(); ++i) {
    const Batch& a = *batches[i - 1];
    const Batch& b = *batches[i];
    const std::int64_t d = b.counter - a.counter;
    const double dt = b.time - a.time;
    if (d < 1 || !(dt > 0 && dt <= maxPairSeconds)) continue;
    if (!pairInSomeWindow(windows, a.time, b.time) || a.time < start + skip) continue;
    if (!all && b.frames && listsPause(b)) continue;
    figures.counted += d;
    figures.listed += b.frames ? static_cast<std::int64_t>(b.frames->size()) : 0;
    figures.seconds += dt;
  }
  return figures;
}

double lowFPS(std::vector<double> intervals, std::int64_t divisor) {
  const auto n = static_cast<std::int64_t>(intervals.size());
  if (n == 0 || divisor < 1) return 0;
  const std::int64_t k = std::max<std::int64_t>(1, (n + divisor - 1) / divisor);
  // Only the k largest matter: a partition finds them without sorting everything.
  const auto first = intervals.begin() + (n - k);
  std::nth_element(intervals.begin(), first, intervals.end());
  std::sort(first, intervals.end());
  double sum = 0;
  for (auto it = first; it != intervals.end(); ++it) sum += *it;
  return static_cast<double>(k) / (sum / 1000);
}

double median(std::vector<double> values) {
  const std::size_t n = values.size();
  if (n == 0) return 0;
  if (n > 4096) {
    const std::vector<double> at = rankValues(values, {n % 2 == 0 ? n / 2 - 1 : n / 2, n / 2});
    return n % 2 == 1 ? at[1] : (at[0] + at[1]) / 2;
  }
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (n % 2 == 1) return *middle;
  const double below = *std::max_element(values.begin(), middle);
  return (below + *middle) / 2;
}

double percentile(std::vector<double> values, double fraction) {
  const std::size_t n = values.size();
  if (n == 0) return 0;
  const double position = fraction * static_cast<double>(n - 1);
  const auto i = static_cast<std::size_t>(
      std::clamp(std::floor(position), 0.0, static_cast<double>(n - 1)));
  const std::size_t j = std::min(i + 1, n - 1);
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(i);
  std::nth_element(values.begin(), at, values.end());
  const double low = *at;
  const double high = j == i ? low : *std::min_element(at + 1, values.end());
  return low + (position - static_cast<double>(i)) * (high - low);
}

double gpuBoundFraction(const std::vector<double>& intervals, const std::vector<double>& gpu) {
  if (intervals.empty()) return 0;
  const std::size_t shorter = std::min(intervals.size(), gpu.size());
  std::size_t bound = 0;
  for (std::size_t k = 0; k < shorter; ++k)
    if (gpu[k] >= gpuBoundRatio * intervals[k]) ++bound;
  return static_cast<double>(bound) / static_cast<double>(intervals.size());
}

std::optional<double> cpuBoundFraction(const std::vector<double>& intervals,
                                       const std::vector<double>& gpu,
                                       const std::vector<std::int64_t>& batches) {
  const std::size_t n = std::min({intervals.size(), gpu.size(), batches.size()});
  constexpr double huge = std::numeric_limits<double>::max() / 4;
  double all = 0;
  double bound = 0;
  // The medians of the last run worked out in full: a second's frames are much like those of
  // the seconds before, so brackets around them usually settle the comparison by counting.
  double intervalCentre = 0, gpuCentre = 0;
  std::vector<double> runIntervals, runGPU;
  for (std::size_t start = 0; start < n;) {
    std::size_t end = start;
    while (end < n && batches[end] == batches[start]) ++end;
    double total = 0;
    std::optional<bool> below;
    const std::optional<Bracket> x = around(intervalCentre), g = around(gpuCentre);
    if (x && g) {
      // One pass sums the second's time, in the frames' order, and counts against both
      // brackets; the counters stay in registers.
      std::size_t plain = 0, xBelow = 0, xAbove = 0, gBelow = 0, gAbove = 0;
      for (std::size_t k = start; k < end; ++k) {
        const double a = intervals[k], b = gpu[k];
        total += a;
        plain += (std::fabs(a) < huge) & (std::fabs(b) < huge);
        xBelow += a < x->lo;
        xAbove += a > x->hi;
        gBelow += b < g->lo;
        gAbove += b > g->hi;
      }
      const std::size_t count = end - start;
      if (plain == count && x->holds(count, xBelow, xAbove) && g->holds(count, gBelow, gAbove)) {
        // The limit is cpuBoundRatio times a median within [x.lo, x.hi], and scaling keeps
        // the order, so it lies within the scaled bracket.
        if (g->hi <= cpuBoundRatio * x->lo)
          below = true;
        else if (g->lo > cpuBoundRatio * x->hi)
          below = false;
      }
    } else {
      for (std::size_t k = start; k < end; ++k) total += intervals[k];
    }
    all += total;
    if (!below) {
      runIntervals.assign(intervals.begin() + static_cast<std::ptrdiff_t>(start),
                          intervals.begin() + static_cast<std::ptrdiff_t>(end));
      runGPU.assign(gpu.begin() + static_cast<std::ptrdiff_t>(start),
                    gpu.begin() + static_cast<std::ptrdiff_t>(end));
      intervalCentre = medianInPlace(runIntervals);
      gpuCentre = medianInPlace(runGPU);
      below = gpuCentre <= cpuBoundRatio * intervalCentre;
    }
    if (*below) bound += total;
    start = end;
  }
  if (!(all > 0)) return std::nullopt;
  return bound / all;
}

Summary summary(const Input& input, const Options& options) {
  const Choice choice = choose(input, options);
  Summary summary;
  summary.processes = choice.processes;
  summary.marked = choice.marks.marked;
  summary.windows =
      choice.marks.marked ? static_cast<std::int64_t>(choice.marks.windows.size()) : 0;
  summary.skipSeconds = choice.skip;
  summary.malformedLines = input.malformed;
  if (!choice.chosen) return summary;

  const std::int64_t pid = choice.chosen->pid;
  summary.process = choice.chosen->process;
  summary.pid = pid;
  for (const Batch* batch : choice.batches) {
    // MangoHud's log tells no process memory.
    if (batch->pid != pid || batch->source == Source::mangohud) continue;
    summary.peakMemoryMB = summary.peakMemoryMB ? std::max(*summary.peakMemoryMB, batch->memoryMB)
                                                : batch->memoryMB;
  }

  if (const std::vector<const Batch*> listed = frameListed(choice.batches, pid); !listed.empty()) {
    summary.source = std::string(rawValue(listed.front()->source));
    summary.perFrame = true;
    perFrame(summary, listed, choice, options);
  } else if (const std::vector<const Batch*> logged = logBatches(choice.batches, pid);
             !logged.empty()) {
    summary.source = "log";
    counterOnly(summary, logged, choice);
  }
  return summary;
}

Timeline timeline(const Input& input, const Options& options) {
  const Summary made = summary(input, options);
  if (!made.pid || made.frames < 1) return {};
  const std::vector<const Batch*> own = withoutRepeats(pointers(input.batches, made.pid));
  const std::vector<Window> marked = windows(input.marks).windows;
  const double skip = made.skipSeconds;

  if (made.perFrame) {
    const std::vector<const Batch*> listed = frameListed(own, *made.pid);
    const double first = earliest(listed);
    Timeline::Frames points;
    eachTimedFrame(listed, [&](double time, const Frame& frame, std::int64_t) {
      if (!inSomeWindow(marked, time) || time < first + skip) return;
      if (frame.interval > pauseMS && !options.all) return;
      points.points.push_back({time - first, frame.interval});
    });
    if (points.points.empty()) return {};
    return {std::move(points)};
  }

  const std::vector<const Batch*> logged = logBatches(own, *made.pid);
  if (logged.empty()) return {};
  const double first = logged.front()->time;
  Timeline::Rates points;
  for (std::size_t i = 1; i < logged.size(); ++i) {
    const Batch& a = *logged[i - 1];
    const Batch& b = *logged[i];
    const std::int64_t d = b.counter - a.counter;
    const double dt = b.time - a.time;
    if (d < 1 || !(dt > 0 && dt <= maxPairSeconds)) continue;
    if (!pairInSomeWindow(marked, a.time, b.time) || a.time < first + skip) continue;
    points.points.push_back({a.time - first, static_cast<double>(d) / dt});
  }
  if (points.points.empty()) return {};
  return {std::move(points)};
}

Summary summary(const std::filesystem::path& folder, const Options& options) {
  return summary(input(folder), options);
}

Timeline timeline(const std::filesystem::path& folder, const Options& options) {
  return timeline(input(folder), options);
}

}  // namespace ombrel::PerformanceCapture
