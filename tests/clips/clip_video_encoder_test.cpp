/*
 * Runs the video encoder for real and checks its output stream, its choice of encoder and its
 * count of pictures. Most of the tests name libx264 in the options, which takes the choice away
 * from the machine's hardware. Pictures go in through encode(), frames come back through a
 * callback, and finish() has to come before the results are counted.
 */
#include "clips/clip_video_encoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "clip_media.h"
#include "platform/nv12_picture.h"

namespace ombrel {
namespace {

// 150 frames are two and a half seconds, enough to see the keyframe interval repeat.
TEST(ClipVideoEncoder, LiveFramesComeInOrderWithAKeyframeEverySecond) {
  const auto frames = testing::encodedFrames(1280, 720, 150, 10.0);
  // These stop the test on failure, because front() on an empty list and a missing format can't be
  // read further down.
  ASSERT_EQ(frames.size(), 150u);
  ASSERT_TRUE(frames.front().isKeyframe);
  ASSERT_TRUE(frames.front().format);
  EXPECT_EQ(frames.front().format->codecID, AV_CODEC_ID_H264);
  EXPECT_FALSE(frames.front().format->extradata.empty()) << "a track needs the parameter sets";
  int sinceKey = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_GT(frames[i].byteCount, 0);
    EXPECT_EQ(frames[i].byteCount, frames[i].buffer->size);
    EXPECT_EQ(frames[i].buffer->pts, frames[i].buffer->dts) << "no frame reordering";
    EXPECT_NEAR(frames[i].time, 10.0 + static_cast<double>(i) / 60, 1e-6);
    if (i > 0) {
      EXPECT_GT(frames[i].time, frames[i - 1].time);
    }
    // Counts the frames since the last keyframe. With keyframes at 0 and 60 it reaches 59 and
    // starts again from 0; one frame later would fail the check.
    sinceKey = frames[i].isKeyframe ? 0 : sinceKey + 1;
    EXPECT_LT(sinceKey, 60) << "frame " << i;
  }
}

TEST(ClipVideoEncoder, HEVCHasNoSoftwareFallback) {
  for (const std::string& name : ClipVideoEncoder::candidates(ClipQuality::high)) {
    EXPECT_TRUE(name.ends_with("_vaapi") || name.ends_with("_nvenc")) << name;
  }
  EXPECT_EQ(ClipVideoEncoder::candidates(ClipQuality::standard).back(), "libx264");
  ClipVideoEncoder::Options options;
  // An unknown name and an encoder for another codec are both passed over, and the constructor
  // throws once the list is used up. The empty callbacks do no harm, as no picture is sent.
  options.encoders = {"no-such-encoder", "libx264"};
  try {
    ClipVideoEncoder encoder(1280, 720, ClipQuality::high, {}, {}, options);
    FAIL() << "libx264 can't make HEVC";
  } catch (const ClipCaptureError& error) {
    EXPECT_EQ(error.message(),
              "This computer’s video encoder couldn’t start. Try another quality.");
  }
}

TEST(ClipVideoEncoder, EncodersAreTriedHardwareFirstThenSoftware) {
  // The machine's own order: VAAPI where a render node is, then NVENC, then libx264.
  for (const ClipQuality quality : {ClipQuality::light, ClipQuality::standard}) {
    const std::vector<std::string> names = ClipVideoEncoder::candidates(quality);
    // Indexing from the end needs two names. The third is there just on machines that have a
    // render node.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names.back(), "libx264");
    EXPECT_EQ(names[names.size() - 2], "h264_nvenc");
    if (names.size() == 3) {
      EXPECT_EQ(names.front(), "h264_vaapi");
    }
    EXPECT_LE(names.size(), 3u);
  }
  // Given in that order, the first that opens is used: here, with no GPU, libx264; with
  // libx264 first it is taken before any hardware is tried.
  ClipVideoEncoder::Options options;
  options.encoders = {"h264_vaapi", "h264_nvenc", "libx264"};
  {
    ClipVideoEncoder encoder(640, 360, ClipQuality::light, {}, {}, options);
    // A working GPU is no failure. The skip leaves the test here, so the libx264-first half below
    // isn't run on such a machine.
    if (encoder.isHardware()) GTEST_SKIP() << "this machine encodes with " << encoder.encoderName();
    EXPECT_EQ(encoder.encoderName(), "libx264");
  }
  options.encoders = {"libx264", "h264_vaapi", "h264_nvenc"};
  ClipVideoEncoder first(640, 360, ClipQuality::light, {}, {}, options);
  EXPECT_EQ(first.encoderName(), "libx264");
  EXPECT_FALSE(first.isHardware());
}

// The picture of the wrong size counts as a failure and as neither an output nor a drop. That is
// why outputs and drops add up to 200 and not 201.
TEST(ClipVideoEncoder, APictureOfAnotherSizeIsAFailureAndABacklogDrops) {
  // Atomic because the encoder may call back from another thread, and declared before it because
  // its callbacks refer to them.
  std::atomic<int> failures{0};
  std::atomic<int> outputs{0};
  ClipVideoEncoder::Options options;
  options.encoders = {"libx264"};
  options.backlog = 2;
  ClipVideoEncoder encoder(
      640, 360, ClipQuality::light, [&](EncodedFrame) { ++outputs; },
      [&](int) { ++failures; }, options);
  encoder.encode(NV12Picture::make(320, 180), 0);
  const auto picture = NV12Picture::make(640, 360);
  for (int i = 0; i < 200; ++i) encoder.encode(picture, 1 + i / 60.0);
  encoder.finish();
  // Sent after finish(), this one is ignored: the failures stay at 1 and the sum stays at 200.
  encoder.encode(picture, 100);
  EXPECT_EQ(failures.load(), 1);
  EXPECT_GT(encoder.droppedPictures(), 0) << "a backlog of 2 can't take 200 at once";
  EXPECT_EQ(outputs.load() + encoder.droppedPictures(), 200);
}

}  // namespace
}  // namespace ombrel
