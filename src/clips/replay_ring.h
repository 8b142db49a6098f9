// The last seconds of encoded video, grouped by keyframe and bounded by time and bytes, and
// the sound kept beside it. Plain values over any sample type; the engine owns them on its
// capture queue.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace ombrel {

template <class T>
concept ReplaySample = requires(const T& sample) {
  { sample.time } -> std::convertible_to<double>;
  { sample.isKeyframe } -> std::convertible_to<bool>;
  { sample.byteCount } -> std::convertible_to<std::int64_t>;
};

template <class T>
concept ReplayAudioChunk = requires(const T& chunk) {
  { chunk.time } -> std::convertible_to<double>;
  { chunk.duration } -> std::convertible_to<double>;
};

// A keyframe and the samples up to the next one. append() opens a segment only around a keyframe,
// so samples is never empty and front() can be read without a check. Whole segments are kept or
// dropped, because later pictures need their keyframe to decode.
template <class T>
struct ReplaySegment {
  std::vector<T> samples;
  std::int64_t bytes = 0;
};

template <class T>
struct ReplayClip {
  std::vector<T> samples;
  double start = 0;
  double last = 0;
  std::int64_t bytes = 0;
};

template <ReplaySample T>
class ReplayRing {
 public:
  ReplayRing(double keep, std::int64_t byteLimit, double lead = 2)
      : keep_(keep), byteLimit_(byteLimit), lead_(lead) {}

  bool isEmpty() const { return segments_.empty(); }
  std::optional<double> start() const {
    if (segments_.empty()) return std::nullopt;
    return static_cast<double>(segments_.front().samples.front().time);
  }
  std::optional<double> lastTime() const {
    if (segments_.empty()) return std::nullopt;
    return static_cast<double>(segments_.back().samples.back().time);
  }
  std::int64_t bytes() const { return bytes_; }
  std::int64_t dropped() const { return dropped_; }
  double keep() const { return keep_; }
  std::int64_t byteLimit() const { return byteLimit_; }
  const std::deque<ReplaySegment<T>>& segments() const { return segments_; }

  // False, counted in dropped(), for a sample older than the newest or a non-keyframe with
  // no segment to join.
  bool append(T sample) {
    // An equal time is accepted. startIndex() relies on segment starts never going backwards.
    if (const auto last = lastTime(); last && static_cast<double>(sample.time) < *last) {
      ++dropped_;
      return false;
    }
    // Read before the sample is moved away below.
    const auto size = static_cast<std::int64_t>(sample.byteCount);
    if (sample.isKeyframe) {
      segments_.push_back(ReplaySegment<T>{{std::move(sample)}, size});
    } else if (segments_.empty()) {
      ++dropped_;
      return false;
    } else {
      segments_.back().samples.push_back(std::move(sample));
      segments_.back().bytes += size;
    }
    bytes_ += size;
    trim();
    return true;
  }

  // The segments from a keyframe at most `lead` seconds before the wanted start (or the
  // first after it) to the newest; none when empty.
  std::optional<ReplayClip<T>> clip(double lastSeconds) const {
    if (segments_.empty()) return std::nullopt;
    ReplayClip<T> result;
    // The span counts back from the newest sample, not from the present moment: with the newest at
    // 40, asking for 15 seconds looks for a start near 25.
    for (std::size_t i = startIndex(*lastTime() - lastSeconds); i < segments_.size(); ++i) {
      const auto& segment = segments_[i];
      result.samples.insert(result.samples.end(), segment.samples.begin(), segment.samples.end());
      result.bytes += segment.bytes;
    }
    result.start = static_cast<double>(result.samples.front().time);
    result.last = *lastTime();
    return result;
  }

  // A smaller limit trims at once; a larger one cannot bring back what is already gone.
  void update(double keep, std::int64_t byteLimit) {
    keep_ = keep;
    byteLimit_ = byteLimit;
    trim();
  }

  // Afterwards append() refuses samples until a keyframe comes. The dropped count stays.
  void removeAll() {
    segments_.clear();
    bytes_ = 0;
  }

  // Picks the last segment starting at or before `wanted`, or the one after it if that start lies
  // more than lead_ earlier. With starts 0, 4, 8 and a lead of 2, wanted 5 gives the segment at 4,
  // but wanted 7 gives the one at 8, since 4 is below 7 - 2.
  std::size_t startIndex(double wanted) const {
    std::optional<std::size_t> found;
    for (std::size_t i = segments_.size(); i-- > 0;) {
      if (static_cast<double>(segments_[i].samples.front().time) <= wanted) {
        found = i;
        break;
      }
    }
    // Everything held starts after `wanted`, so the oldest segment is the nearest.
    if (!found) return 0;
    const double begins = static_cast<double>(segments_[*found].samples.front().time);
    if (begins < wanted - lead_ && *found + 1 < segments_.size()) return *found + 1;
    return *found;
  }

 private:
  // Uses the same start rule as clip(), so the time limit alone never removes a segment that a
  // clip of keep_ seconds would include.
  void trim() {
    if (segments_.empty()) return;
    std::size_t i = startIndex(*lastTime() - keep_);
    std::int64_t remaining = bytes_;
    for (std::size_t j = 0; j < i; ++j) remaining -= segments_[j].bytes;
    // The newest segment stays even when it exceeds the limit alone, so later non-keyframes still
    // have one to join. Sizes 50, 40, 30 with a limit of 60 go from 120 to 70 to 30.
    while (segments_.size() - i >= 2 && remaining > byteLimit_) {
      remaining -= segments_[i].bytes;
      ++i;
    }
    if (i > 0) {
      segments_.erase(segments_.begin(), segments_.begin() + static_cast<std::ptrdiff_t>(i));
      bytes_ = remaining;
    }
  }

  double keep_;
  std::int64_t byteLimit_;
  double lead_;
  std::deque<ReplaySegment<T>> segments_;
  std::int64_t bytes_ = 0;
  // Counts samples refused by append(), not those trimmed away.
  std::int64_t dropped_ = 0;
};

template <ReplayAudioChunk T>
class ReplayAudio {
 public:
  explicit ReplayAudio(double keep) : keep_(keep) {}

  double keep() const { return keep_; }
  // Takes effect at the next trim().
  void setKeep(double keep) { keep_ = keep; }
  const std::deque<T>& chunks() const { return chunks_; }

  // A chunk older than the newest is ignored.
  void append(T chunk) {
    if (!chunks_.empty() &&
        static_cast<double>(chunk.time) < static_cast<double>(chunks_.back().time)) {
      return;
    }
    // Nothing is removed here; chunks pile up until trim() is called.
    chunks_.push_back(std::move(chunk));
  }

  void trim(std::optional<double> notBefore) {
    if (chunks_.empty()) return;
    const T& newest = chunks_.back();
    // Measured from the end of the newest chunk: one at 9 lasting 1 second with keep_ 6 gives a
    // cutoff of 4, which a later notBefore raises.
    double cutoff = static_cast<double>(newest.time) + static_cast<double>(newest.duration) - keep_;
    if (notBefore) cutoff = std::max(cutoff, *notBefore);
    // A chunk that straddles the cutoff stays whole; one ending exactly on it goes.
    const auto firstKept = std::find_if(chunks_.begin(), chunks_.end(), [&](const T& chunk) {
      return static_cast<double>(chunk.time) + static_cast<double>(chunk.duration) > cutoff;
    });
    chunks_.erase(chunks_.begin(), firstKept);
  }

  std::vector<T> chunks(double from, double to) const {
    std::vector<T> result;
    for (const T& chunk : chunks_) {
      const double time = static_cast<double>(chunk.time);
      // Takes chunks that overlap the span, so the first may begin before `from` and the last may
      // run past `to`.
      if (time + static_cast<double>(chunk.duration) > from && time <= to) result.push_back(chunk);
    }
    return result;
  }

  void removeAll() { chunks_.clear(); }

 private:
  double keep_;
  std::deque<T> chunks_;
};

}  // namespace ombrel
