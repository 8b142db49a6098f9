// What a clip file is written from: the compressed video of the last seconds and the sound
// that overlaps it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "clips/encoded_frame.h"

namespace ombrel {

// One buffer of captured sound: interleaved 32-bit float samples.
struct AudioChunk {
  std::shared_ptr<const std::vector<float>> samples;
  int sampleRate = 48'000;
  int channels = 2;
  // Start and length in seconds on the capture clock.
  double time = 0;
  double duration = 0;
};

struct ClipPayload {
  // In presentation order; the first is a keyframe.
  std::vector<EncodedFrame> video;
  std::vector<AudioChunk> audio;
  // The first frame's time, and the last frame's time plus one frame at 60 a second.
  double start = 0;
  double end = 0;

  // The sum of the frames, 20,000 bytes of sound a second and a megabyte for the rest.
  std::int64_t estimatedBytes() const;
};

}  // namespace ombrel
