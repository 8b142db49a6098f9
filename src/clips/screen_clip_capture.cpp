/*
 * Runs one replay engine and turns its snapshots into clip files. Events and save results pass
 * through wrappers that post them to the main queue when there is one. A save crosses three
 * threads: the caller asks the engine, the engine answers on its capture queue, and the file is
 * written on the write queue before the result goes back.
 */
#include "clips/screen_clip_capture.h"

namespace ombrel {

ScreenClipCapture::ScreenClipCapture(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), writes_(std::make_shared<SerialQueue>()) {
  if (!dependencies_.makeEngine) {
    dependencies_.makeEngine = [](const ClipTarget& target, const ClipCaptureSettings& settings,
                                  ReplayEngine::Emit report) {
      return std::make_unique<ReplayEngine>(target, settings, std::move(report));
    };
  }
  // On the write queue, so it can never meet a save of this run half-way.
  if (!dependencies_.leftovers.empty()) {
    writes_->async([folder = dependencies_.leftovers] { ClipFileWriter::removeLeftovers(folder); });
  }
}

// The engine goes first: its destructor waits for its queue, and snapshot answers running there
// can still reach the write queue.
ScreenClipCapture::~ScreenClipCapture() {
  engine_.reset();
  writes_.reset();
}

void ScreenClipCapture::start(const ClipTarget& target, const ClipCaptureSettings& settings,
                              Emit report) {
  // The old engine ends before the new one is made, so two never record at once.
  engine_.reset();
  auto main = dependencies_.main;
  auto onMain = [main, report = std::move(report)](const ClipCaptureEvent& event) {
    if (!report) return;
    if (main) {
      main->post([report, event] { report(event); });
    } else {
      // Without a main queue the report runs directly on the thread that raised the event.
      report(event);
    }
  };
  engine_ = dependencies_.makeEngine(target, settings, std::move(onMain));
  engine_->start();
}

void ScreenClipCapture::update(const ClipTarget& target) {
  if (engine_) engine_->update(target);
}

void ScreenClipCapture::update(const ClipCaptureSettings& settings) {
  if (engine_) engine_->update(settings);
}

// Destroying the engine discards its ring too, so a save after this answers notRecording.
void ScreenClipCapture::stop() { engine_.reset(); }

void ScreenClipCapture::save(int lastSeconds, const std::filesystem::path& clip,
                             std::function<void(ClipSaveResult)> done) {
  auto main = dependencies_.main;
  auto answer = [main, done = std::move(done)](ClipSaveResult result) {
    if (!done) return;
    if (main) {
      main->post([done, result = std::move(result)]() mutable { done(std::move(result)); });
    } else {
      done(std::move(result));
    }
  };
  if (!engine_) {
    answer(ClipSaveError::notRecording());
    return;
  }
  // Held weakly so a pending snapshot does not prolong the queue's life. The callback captures
  // copies and never `this`.
  std::weak_ptr<SerialQueue> writes = writes_;
  const ClipFileWriter::Options options = dependencies_.writer;
  engine_->snapshot(lastSeconds, [writes, clip, options, answer](ReplayEngine::Snapshot snapshot) {
    if (auto* error = std::get_if<ClipSaveError>(&snapshot)) {
      answer(*error);
      return;
    }
    const auto queue = writes.lock();
    if (!queue) return;
    // Writing here keeps file work off the capture queue, where it would hold up incoming
    // pictures.
    queue->async([payload = std::get<ClipPayload>(std::move(snapshot)), clip, options, answer] {
      try {
        answer(ClipFileWriter::write(payload, clip, options));
      } catch (const ClipSaveError& error) {
        answer(error);
      } catch (...) {
        // Other exceptions are turned into a ClipSaveError too, so none leaves the queued work and
        // the caller still gets an answer.
        answer(ClipSaveError::from(std::current_exception(), clip.parent_path()));
      }
    });
  });
}

}  // namespace ombrel
