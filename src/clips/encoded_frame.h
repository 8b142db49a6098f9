// One compressed video frame as the encoder made it, and the stream format the frames of one
// encoder share (what a file's video track is made from).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct AVPacket;

namespace ombrel {

struct ClipVideoFormat {
  // FFmpeg's codec id.
  int codecID = 0;
  int width = 0;
  int height = 0;
  // The codec's parameter sets (SPS/PPS, or VPS/SPS/PPS), as an MP4 track needs them.
  std::vector<std::uint8_t> extradata;
  int profile = -1;
  int level = -1;
};

struct EncodedFrame {
  // The packet, its times in microseconds of the capture clock.
  std::shared_ptr<const AVPacket> buffer;
  double time = 0;
  bool isKeyframe = true;
  std::int64_t byteCount = 0;
  // None only for a frame that did not come from an encoder.
  std::shared_ptr<const ClipVideoFormat> format;
};

}  // namespace ombrel
