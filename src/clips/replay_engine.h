// Records one running game for clips: finds its window, records that part of its display
// with the system's sound, encodes every picture, keeps the last seconds in the replay ring
// and hands them out as a payload for the file writer. Follows the window as it moves and
// resizes, restarts the stream and the encoder after failures, steps down to 30 pictures a
// second and then 720p when frames drop, and reports what happens.
// All its state lives on its capture queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <variant>

#include "base/serial_queue.h"
#include "clips/clip_capture_model.h"
#include "clips/clip_naming.h"
#include "clips/clip_payload.h"
#include "clips/clip_video_encoder.h"
#include "clips/clip_window_pick.h"
#include "clips/replay_ring.h"
#include "platform/screen_capture.h"

namespace ombrel {

class ReplayEngine {
 public:
  using Emit = std::function<void(const ClipCaptureEvent&)>;
  using EncoderFactory = std::function<std::unique_ptr<ClipEncoding>(
      int width, int height, ClipQuality quality, ClipVideoEncoder::Output output,
      ClipVideoEncoder::Failed failed)>;
  // Runs `work` once `seconds` have passed; the engine moves it onto its queue.
  using Scheduler = std::function<void(double seconds, std::function<void()> work)>;

  struct Dependencies {
    std::shared_ptr<ScreenCapture> capture;
    EncoderFactory makeEncoder;
    Scheduler after;
    std::function<double()> hostTime;
  };

  static constexpr double searchInterval = 3;
  static constexpr double watchInterval = 5;
  static constexpr double repeatGap = 0.5;
  static constexpr int failureLimit = 5;

  ReplayEngine(ClipTarget target, ClipCaptureSettings settings, Emit report,
               Dependencies dependencies = {});
  // Ends the engine and waits for its queue; never call it from the capture queue.
  ~ReplayEngine();
  ReplayEngine(const ReplayEngine&) = delete;
  ReplayEngine& operator=(const ReplayEngine&) = delete;

  void start();
  void update(const ClipTarget& target);
  void update(const ClipCaptureSettings& settings);
  void stop();
  using Snapshot = std::variant<ClipPayload, ClipSaveError>;
  // Answers on the capture queue.
  void snapshot(int lastSeconds, std::function<void(Snapshot)> answer);

  // What the ring holds, read on the queue.
  struct Figures {
    std::int64_t ringBytes = 0;
    std::int64_t ringFrames = 0;
    std::int64_t encoded = 0;
    std::optional<ClipSize> outputSize;
    ClipStep step = ClipStep::full;
  };
  Figures figures();
  // Waits for the work queued so far.
  void drain();

 private:
  struct Shown {
    std::uint32_t display = 0;
    std::optional<ClipRect> rect;
    std::set<std::int32_t> apps;
    std::uint32_t window = 0;
    bool operator==(const Shown&) const = default;
  };

  void schedule(double seconds, std::function<void()> work);
  void scheduleLook(double seconds);
  void armRepeat();
  void look();
  void apply(const ShareableContent& content);
  bool makeEncoder();
  void makeStream(const ScreenStreamConfig& config, const Shown& shown);
  ScreenStreamConfig configFor(const Shown& shown) const;
  void handlePicture(std::uint64_t stream, std::shared_ptr<const NV12Picture> picture, double time);
  void handleSound(std::uint64_t stream, CapturedSound sound);
  void handleFrame(std::uint64_t generation, EncodedFrame frame);
  void handleFailure(std::uint64_t generation, int status);
  void streamFailed(std::uint64_t stream, std::exception_ptr error);
  void repeat();
  bool checkPace();
  void say(const ClipCaptureEvent& event);
  void endNow();

  Dependencies dependencies_;
  Emit emit_;
  // Everything below is touched only on the queue.
  ClipTarget target_;
  ClipCaptureSettings settings_;
  ReplayRing<EncodedFrame> ring_;
  ReplayAudio<AudioChunk> audio_;
  std::unique_ptr<ScreenStream> stream_;
  std::uint64_t streamID_ = 0;
  std::unique_ptr<ClipEncoding> encoder_;
  std::optional<ClipSize> outputSize_;
  std::optional<ClipSize> pendingSize_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<const NV12Picture> lastPixels_;
  std::optional<double> lastFrame_;
  double clockOffset_ = 0;
  bool repeating_ = false;
  std::uint64_t repeatToken_ = 0;
  int failures_ = 0;
  std::optional<Shown> shown_;
  bool ended_ = false;
  std::optional<ClipCaptureEvent> said_;
  std::uint64_t follow_ = 0;
  std::int64_t encoded_ = 0;
  // Stepped down while frames dropped; the drops counted at the last look and since when.
  ClipStep step_ = ClipStep::full;
  std::optional<double> paceSince_;
  std::int64_t encoderDropsSeen_ = 0;
  std::int64_t streamMissesSeen_ = 0;
  // Last: it goes first, so no queued work outlives the fields.
  std::unique_ptr<SerialQueue> queue_;
};

}  // namespace ombrel
