// Stand-ins for the screen, the encoder and the timers, so the replay engine's rules run
// without a display or a codec.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "clips/replay_engine.h"
#include "platform/screen_capture.h"

namespace ombrel::testing {

// Records what the engine asks of a stream. It holds references to the counter and the pointer of
// the FakeCapture that made it, so that capture must outlive it.
class FakeStream final : public ScreenStream {
 public:
  FakeStream(Handlers given, int& stops, FakeStream*& current)
      : handlers(std::move(given)), stops_(stops), current_(current) {}
  ~FakeStream() override {
    // Clears the pointer only if it still means this stream. When a replacement starts before the
    // old stream is destroyed, current already points to the new one and must stay.
    if (current_ == this) current_ = nullptr;
  }
  void update(const ScreenStreamConfig& config) override { updates.push_back(config); }
  void stop() override { ++stops_; }
  std::int64_t missedPictures() const override { return missed.load(); }
  // Public so that a test can play the screen and deliver pictures or errors through them.
  Handlers handlers;
  std::atomic<std::int64_t> missed{0};
  std::vector<ScreenStreamConfig> updates;

 private:
  int& stops_;
  FakeStream*& current_;
};

class FakeCapture final : public ScreenCapture {
 public:
  ShareableContent content() override {
    std::scoped_lock guard(lock);
    // Counted before a possible throw, so failed looks are included.
    ++looks;
    if (contentError) std::rethrow_exception(contentError);
    return shown;
  }
  std::unique_ptr<ScreenStream> start(const ScreenStreamConfig& config,
                                      ScreenStream::Handlers handlers) override {
    std::scoped_lock guard(lock);
    // Recorded before the failure check, so starts holds attempts and not only streams that came
    // to life.
    starts.push_back(config);
    if (startFailures > 0) {
      --startFailures;
      throw ScreenCaptureError("no stream");
    }
    auto stream = std::make_unique<FakeStream>(std::move(handlers), stops, current);
    current = stream.get();
    return stream;
  }
  bool preflight() const override { return allowed; }

  std::mutex lock;
  ShareableContent shown;
  // Null means that content() succeeds.
  std::exception_ptr contentError;
  // How many of the next starts throw: with 2, two fail and the third gives a stream.
  int startFailures = 0;
  bool allowed = true;
  int looks = 0;
  // Total over all streams made here.
  int stops = 0;
  std::vector<ScreenStreamConfig> starts;
  // The newest stream, owned by the caller of start; null once that stream is destroyed.
  FakeStream* current = nullptr;
};

// Encodes at once: a keyframe every `keyEvery` pictures, `bytes` each, or a failure status.
struct FakeEncoders {
  // Used as a divisor, so it must not be zero.
  int keyEvery = 60;
  std::int64_t bytes = 1000;
  bool failing = false;
  // What every encoder made says it dropped so far.
  std::atomic<std::int64_t> dropped{0};
  int made = 0;
  std::vector<std::pair<int, int>> sizes;
  // Includes pictures whose encoding then failed.
  std::vector<double> encodedTimes;
  // Each encoder's way to the engine, kept after the engine replaced it.
  std::vector<ClipVideoEncoder::Output> outputs;
  std::shared_ptr<const ClipVideoFormat> format = std::make_shared<ClipVideoFormat>();

  // The returned function keeps a pointer to this object, which therefore must outlive the factory
  // and its encoders.
  ReplayEngine::EncoderFactory factory() {
    return [this](int width, int height, ClipQuality, ClipVideoEncoder::Output output,
                  ClipVideoEncoder::Failed failed) -> std::unique_ptr<ClipEncoding> {
      ++made;
      sizes.emplace_back(width, height);
      // Copied before the next line moves output away.
      outputs.push_back(output);
      return std::make_unique<Encoder>(*this, std::move(output), std::move(failed));
    };
  }

  struct Encoder final : ClipEncoding {
    Encoder(FakeEncoders& made, ClipVideoEncoder::Output out, ClipVideoEncoder::Failed fail)
        : owner(made), output(std::move(out)), failed(std::move(fail)) {}
    // Calls back before it returns, on the caller's thread, so a test sees the result without
    // waiting.
    void encode(std::shared_ptr<const NV12Picture>, double time) override {
      owner.encodedTimes.push_back(time);
      if (owner.failing) {
        // Returns without raising count, so a failed picture does not shift the keyframe rhythm.
        failed(-5);
        return;
      }
      EncodedFrame frame;
      frame.time = time;
      // The count belongs to one encoder, so each new one starts with a keyframe: with 60,
      // pictures 0, 60 and 120.
      frame.isKeyframe = count++ % owner.keyEvery == 0;
      frame.byteCount = owner.bytes;
      frame.format = owner.format;
      output(std::move(frame));
    }
    void finish() override {}
    std::int64_t droppedPictures() const override { return owner.dropped.load(); }
    FakeEncoders& owner;
    ClipVideoEncoder::Output output;
    ClipVideoEncoder::Failed failed;
    int count = 0;
  };
};

// Timed work waits here until the test runs it.
class ManualScheduler {
 public:
  ReplayEngine::Scheduler scheduler() {
    return [this](double seconds, std::function<void()> work) {
      std::scoped_lock guard(lock_);
      pending_.emplace_back(seconds, std::move(work));
    };
  }
  // Runs the waiting work of that delay; how many ran.
  int run(double seconds) {
    // Due work is first moved out under the lock and run after its release. Work that schedules
    // more work takes the same lock again and would otherwise deadlock; what it adds waits for a
    // later run.
    std::vector<std::function<void()>> due;
    {
      std::scoped_lock guard(lock_);
      for (auto it = pending_.begin(); it != pending_.end();) {
        // Compared exactly, so the test must pass the same value the engine scheduled with.
        if (it->first == seconds) {
          due.push_back(std::move(it->second));
          it = pending_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& work : due) work();
    return static_cast<int>(due.size());
  }
  // In the order of scheduling, with one entry per waiting piece of work, so equal delays repeat.
  std::vector<double> delays() {
    std::scoped_lock guard(lock_);
    std::vector<double> result;
    for (const auto& [delay, work] : pending_) result.push_back(delay);
    return result;
  }

 private:
  std::mutex lock_;
  std::deque<std::pair<double, std::function<void()>>> pending_;
};

}  // namespace ombrel::testing
