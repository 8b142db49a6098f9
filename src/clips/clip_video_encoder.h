// Compresses the captured pictures into H.264 or HEVC for the replay ring: live and low-delay
// (no frame reordering, a keyframe at least every second, speed before quality), at the bit
// rate of the clip quality. A hardware encoder is used where one opens; the two H.264
// qualities fall back to libx264, HEVC has no software fallback. Encoding runs on a
// low-priority thread of its own, so the handlers are called there.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "clips/clip_settings.h"
#include "clips/encoded_frame.h"

namespace ombrel {

struct NV12Picture;

// The encoder could not be started; `status` is FFmpeg's answer.
class ClipCaptureError : public OmbrelError {
 public:
  explicit ClipCaptureError(int status);
  int status() const { return status_; }

 private:
  int status_;
};

// What the replay engine encodes through: the encoder below, or a test's stand-in.
class ClipEncoding {
 public:
  virtual ~ClipEncoding() = default;
  virtual void encode(std::shared_ptr<const NV12Picture> picture, double time) = 0;
  virtual void finish() = 0;
  // Pictures refused because the encoder fell behind.
  virtual std::int64_t droppedPictures() const { return 0; }
};

class ClipVideoEncoder final : public ClipEncoding {
 public:
  using Output = std::function<void(EncodedFrame)>;
  using Failed = std::function<void(int status)>;

  struct Options {
    // FFmpeg encoder names in the order tried; empty means the machine's choice for the
    // quality (candidates()).
    std::vector<std::string> encoders;
    int threads = 4;
    // Pictures waiting for the encoder beyond this are dropped (neither output nor failure).
    int backlog = 6;
  };

  // Throws ClipCaptureError when no encoder for the quality opens.
  ClipVideoEncoder(int width, int height, ClipQuality quality, Output output, Failed failed,
                   Options options);
  ClipVideoEncoder(int width, int height, ClipQuality quality, Output output, Failed failed)
      : ClipVideoEncoder(width, height, quality, std::move(output), std::move(failed), Options()) {}
  ~ClipVideoEncoder() override;
  ClipVideoEncoder(const ClipVideoEncoder&) = delete;
  ClipVideoEncoder& operator=(const ClipVideoEncoder&) = delete;

  // Queues one picture with its presentation time in seconds; a picture of another size is
  // refused with a failure status.
  void encode(std::shared_ptr<const NV12Picture> picture, double time) override;
  // Completes every pending frame, then closes the encoder. Later encodes do nothing.
  void finish() override;

  const std::string& encoderName() const;
  bool isHardware() const;
  std::int64_t droppedPictures() const override { return dropped_.load(); }
  // Hardware encoders for the quality first (VAAPI where a render node exists, then NVENC),
  // then libx264 for the H.264 qualities.
  static std::vector<std::string> candidates(ClipQuality quality);

 private:
  struct Session;
  std::shared_ptr<Session> session_;
  std::atomic<std::int64_t> dropped_{0};
};

}  // namespace ombrel
