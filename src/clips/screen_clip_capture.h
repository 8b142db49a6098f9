// The live clip capture: at most one replay engine at a time, its events moved to the main
// thread, and saves taken from the engine and written by the clip file writer off the main
// thread.
#pragma once

#include <functional>
#include <memory>

#include "base/main_queue.h"
#include "base/serial_queue.h"
#include "clips/clip_capture_model.h"
#include "clips/clip_file_writer.h"
#include "clips/replay_engine.h"

namespace ombrel {

class ScreenClipCapture final : public ClipCapturing {
 public:
  using EngineFactory = std::function<std::unique_ptr<ReplayEngine>(
      const ClipTarget&, const ClipCaptureSettings&, ReplayEngine::Emit)>;

  struct Dependencies {
    std::shared_ptr<MainQueue> main;
    // The live engine over the shared screen capture by default.
    EngineFactory makeEngine;
    ClipFileWriter::Options writer;
    // The clips folder whose killed saves' partials go before the first save; none when empty.
    std::filesystem::path leftovers;
  };

  explicit ScreenClipCapture(Dependencies dependencies);
  ~ScreenClipCapture() override;

  void start(const ClipTarget& target, const ClipCaptureSettings& settings, Emit report) override;
  void update(const ClipTarget& target) override;
  void update(const ClipCaptureSettings& settings) override;
  void stop() override;
  void save(int lastSeconds, const std::filesystem::path& clip,
            std::function<void(ClipSaveResult)> done) override;

  // The running engine, for the app's figures; null when idle.
  ReplayEngine* engine() const { return engine_.get(); }

 private:
  Dependencies dependencies_;
  std::unique_ptr<ReplayEngine> engine_;
  // Clip files are written here, one after the other.
  std::shared_ptr<SerialQueue> writes_;
};

}  // namespace ombrel
