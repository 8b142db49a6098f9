/*
 * Checks the two stores a replay is cut from: encoded frames, grouped in segments that each begin
 * with a keyframe, and sound chunks. Frames are appended in time order and leave a whole segment
 * at a time, by age or by bytes, so what remains can be decoded from its first frame. Sound has no
 * keyframes and is trimmed chunk by chunk. Both are templates, so small structs with just the
 * needed fields take the place of real frames and sound.
 */
#include "clips/replay_ring.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

struct Sample {
  double time = 0;
  bool isKeyframe = false;
  std::int64_t byteCount = 1;
};

struct Chunk {
  double time = 0;
  double duration = 0.02;
};

// Samples every 0.1 s from `from` to `to`, with keyframes at the given times.
void fill(ReplayRing<Sample>& ring, double from, double to, const std::vector<double>& keys,
          std::int64_t bytes = 1) {
  // Times are computed from the step number and rounded to a tenth, so rounding errors don't add
  // up and tests can compare a start with 70 or 100 exactly. The small margin keeps the last step
  // from being lost.
  for (int step = 0; from + step * 0.1 <= to + 1e-9; ++step) {
    const double time = std::round((from + step * 0.1) * 10) / 10;
    bool key = false;
    for (double k : keys) key = key || std::abs(k - time) < 1e-9;
    ring.append({time, key, bytes});
  }
}

std::vector<double> everySecond(int from, int to) {
  std::vector<double> keys;
  for (int t = from; t <= to; ++t) keys.push_back(t);
  return keys;
}

TEST(ReplayRing, AnEmptyRingWaitsForAKeyframe) {
  ReplayRing<Sample> ring(30, 1'000'000);
  EXPECT_FALSE(ring.append({1.0, false, 10}));
  EXPECT_TRUE(ring.isEmpty());
  EXPECT_EQ(ring.dropped(), 1);
  EXPECT_TRUE(ring.append({1.1, true, 10}));
  EXPECT_EQ(ring.start(), 1.1);
  EXPECT_TRUE(ring.append({1.1, false, 5})) << "the same time as the newest is taken";
  EXPECT_FALSE(ring.append({1.0, false, 5}));
  EXPECT_EQ(ring.dropped(), 2);
  // 10 + 5: the refused samples add to the dropped count but not to the bytes.
  EXPECT_EQ(ring.bytes(), 15);
  ring.removeAll();
  EXPECT_TRUE(ring.isEmpty());
  EXPECT_EQ(ring.bytes(), 0);
  EXPECT_EQ(ring.dropped(), 2);
  // Emptied, the ring waits for a keyframe again, just as when new.
  EXPECT_FALSE(ring.append({2.0, false, 5}));
}

TEST(ReplayRing, TrimsByTimeAtKeyframes) {
  struct Case {
    const char* name;
    std::vector<double> keys;
    double expectedStart;
  };
  // With the newest sample at 100 and 30 seconds to keep, the cut belongs at 70. In the second
  // case 70 lies inside the segment from 65, which goes as a whole and leaves 25 seconds. In the
  // third the only segment is also the newest, so all 50 seconds stay.
  const Case table[] = {
      {"a keyframe every second", everySecond(0, 100), 70},
      {"keyframes at 60, 65 and 75 start late rather than far too early", {60, 65, 75}, 75},
      {"one long segment is kept whole", {50}, 50},
  };
  for (const Case& c : table) {
    ReplayRing<Sample> ring(30, 1'000'000'000);
    fill(ring, c.keys.front(), 100, c.keys);
    EXPECT_EQ(ring.start(), c.expectedStart) << c.name;
    EXPECT_EQ(ring.lastTime(), 100) << c.name;
    std::int64_t sum = 0;
    for (const auto& segment : ring.segments()) {
      EXPECT_TRUE(segment.samples.front().isKeyframe);
      sum += segment.bytes;
    }
    EXPECT_EQ(sum, ring.bytes()) << c.name;
  }
}

TEST(ReplayRing, TrimsByBytesButKeepsTheNewestSegment) {
  ReplayRing<Sample> ring(1000, 25);
  fill(ring, 0, 5.9, everySecond(0, 5));  // six segments of ten samples of one byte
  // Six segments hold 60 bytes. Dropping the oldest until at most 25 remain leaves two, those from
  // 4 and 5, with 20 bytes.
  EXPECT_EQ(ring.start(), 4);
  EXPECT_EQ(ring.bytes(), 20);
  ring.update(1000, 5);
  EXPECT_EQ(ring.start(), 5) << "the newest segment stays even above the limit";
  EXPECT_EQ(ring.bytes(), 10);
  ring.update(1000, 1'000);
  fill(ring, 6, 6.9, {6});
  EXPECT_EQ(ring.start(), 5) << "a looser limit brings nothing back";
}

TEST(ReplayRing, ARingExactlyAtItsByteLimitKeepsEverything) {
  ReplayRing<Sample> ring(1000, 30);
  fill(ring, 0, 2.9, everySecond(0, 2));  // three segments of ten bytes: the limit itself
  EXPECT_EQ(ring.start(), 0);
  EXPECT_EQ(ring.bytes(), 30);
  // Not a keyframe, so it joins the segment from 2. 31 bytes are over the limit of 30, and losing
  // the oldest ten leaves 21.
  ring.append({3.0, false, 1});  // one byte over: the oldest segment goes
  EXPECT_EQ(ring.start(), 1);
  EXPECT_EQ(ring.bytes(), 21);
  ring.update(1000, 21);
  EXPECT_EQ(ring.start(), 1) << "a limit lowered to the bytes held trims nothing";
}

TEST(ReplayRing, ClipsCountBackFromTheNewestSample) {
  ReplayRing<Sample> ring(30, 1'000'000'000);
  fill(ring, 70, 100, everySecond(70, 100));
  const auto ten = ring.clip(10);
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->start, 90);
  EXPECT_EQ(ten->last, 100);
  EXPECT_TRUE(ten->samples.front().isKeyframe);
  EXPECT_EQ(ten->bytes, static_cast<std::int64_t>(ten->samples.size()));
  // Asking for more than the ring holds gives all of it, not a failure. Only an empty ring gives
  // no clip.
  const auto all = ring.clip(500);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->start, 70);
  EXPECT_EQ(ring.clip(10)->samples.size(), ten->samples.size()) << "a clip changes nothing";
  EXPECT_FALSE(ReplayRing<Sample>(30, 10).clip(10));
}

TEST(ReplayAudio, KeepsTheSoundBehindTheNewestChunkAndTheOldestFrame) {
  // The 5000 chunks end at 100, so keeping 32 seconds cuts at 68. A frame time of 80 is later than
  // that and moves the cut there, since older sound has no picture to go with. The chunk across
  // the cut stays, hence the margin of one chunk length.
  for (const auto& [notBefore, firstEndsAfter] :
       std::vector<std::pair<std::optional<double>, double>>{{std::nullopt, 68}, {80, 80}}) {
    ReplayAudio<Chunk> audio(32);
    for (int i = 0; i < 5000; ++i) {
      audio.append({i * 0.02, 0.02});
      audio.trim(notBefore);
    }
    ASSERT_FALSE(audio.chunks().empty());
    const Chunk& first = audio.chunks().front();
    EXPECT_GT(first.time + first.duration, firstEndsAfter);
    EXPECT_LE(first.time + first.duration, firstEndsAfter + 0.02 + 1e-9);
  }
  ReplayAudio<Chunk> audio(10);
  audio.append({5, 1});
  audio.append({4, 1});
  EXPECT_EQ(audio.chunks().size(), 1u) << "an older chunk is ignored";
}

TEST(ReplayAudio, ASpanTakesTheChunksThatOverlapIt) {
  ReplayAudio<Chunk> audio(100);
  audio.append({9.5, 0.5});  // ends exactly at 10
  audio.append({9.75, 0.5});
  audio.append({11, 0.5});
  audio.append({12, 0.25});  // starts exactly at 12
  audio.append({12.25, 0.25});
  // A chunk is taken if it ends after 10 and starts no later than 12. The one ending at 10 is out
  // and the one starting at 12 is in. These times are exact in binary, so the edges are tested
  // without a margin.
  const auto span = audio.chunks(10, 12);
  ASSERT_EQ(span.size(), 3u);
  EXPECT_EQ(span[0].time, 9.75);
  EXPECT_EQ(span[2].time, 12);
}

}  // namespace
}  // namespace ombrel
