/*
 * Keeps the last seconds of a game's picture and sound in memory and hands them out as a clip on
 * request. Timed looks find the window and start or adjust a stream; its pictures pass through the
 * encoder into a ring, while its sound goes straight to a buffer. Public calls, callbacks and
 * timers all hop onto queue_, which is what guards the state. Work that can arrive late carries a
 * number (follow_, repeatToken_, streamID_ or generation_) and is dropped once that number has
 * moved on.
 */
#include "clips/replay_engine.h"

#include <algorithm>
#include <cmath>
#include <future>

#include "core/localizer.h"

namespace ombrel {

namespace {

std::string windowMessage() {
  return localized("The game’s window couldn’t be recorded.", "Clips stopped recording");
}

// The message a failure shows: the encoder's own, or that the window couldn't be recorded.
std::string failureMessage(std::exception_ptr error) {
  // An exception_ptr shows its type only when rethrown. A null pointer or another type falls
  // through to the window message.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const ClipCaptureError& encoder) {
    return encoder.message();
  } catch (...) {
  }
  return windowMessage();
}

// Nothing to wait for: without a display no look will ever find the window.
std::string noDisplayMessage() {
  return localized("Clips need an X11 display, and none can be reached.",
                   "Clips stopped recording");
}

bool isDisplayMissing(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const ScreenCaptureError& capture) {
    return capture.displayMissing();
  } catch (...) {
  }
  return false;
}

bool isAccessDenied(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const ScreenCaptureError& capture) {
    return capture.accessDenied();
  } catch (...) {
  }
  return false;
}

ClipRect clipRect(const ScreenRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

}  // namespace

// Sound is kept for longer than the clip setting, by a keyframe interval and a second, since a
// clip that starts on a keyframe can begin earlier than the seconds asked for. Dependencies left
// unset get the real capture, clock and encoder.
ReplayEngine::ReplayEngine(ClipTarget target, ClipCaptureSettings settings, Emit report,
                           Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      emit_(std::move(report)),
      target_(std::move(target)),
      settings_(settings),
      ring_(settings.seconds, settings.ringByteLimit()),
      audio_(ClipMemory::keyframeInterval + settings.seconds + 1),
      queue_(std::make_unique<SerialQueue>()) {
  if (!dependencies_.capture) dependencies_.capture = ScreenCapture::shared();
  if (!dependencies_.hostTime) dependencies_.hostTime = &ScreenCapture::hostTime;
  if (!dependencies_.makeEncoder) {
    dependencies_.makeEncoder = [](int width, int height, ClipQuality quality,
                                   ClipVideoEncoder::Output output, ClipVideoEncoder::Failed failed) {
      return std::make_unique<ClipVideoEncoder>(width, height, quality, std::move(output),
                                                std::move(failed));
    };
  }
}

// Waits for the queue, because the closures posted there hold a plain this.
ReplayEngine::~ReplayEngine() {
  queue_->sync([this] { endNow(); });
}

void ReplayEngine::schedule(double seconds, std::function<void()> work) {
  if (dependencies_.after) {
    dependencies_.after(seconds, [this, work = std::move(work)] { queue_->async(work); });
  } else {
    queue_->asyncAfter(std::chrono::milliseconds(std::llround(seconds * 1000)), std::move(work));
  }
}

void ReplayEngine::start() {
  queue_->async([this] {
    // An engine that was stopped can't be started again.
    if (ended_) return;
    repeating_ = true;
    armRepeat();
    scheduleLook(0);
  });
}

// The new token disarms any earlier timer, so a second start leaves one chain running. The chain
// re-arms itself after each turn until endNow moves the token on.
void ReplayEngine::armRepeat() {
  const std::uint64_t token = ++repeatToken_;
  schedule(repeatGap, [this, token] {
    if (token != repeatToken_ || !repeating_) return;
    repeat();
    armRepeat();
  });
}

// Timers can't be withdrawn here, so a newer look outdates the pending one through the token. At
// most one scheduled look takes effect.
void ReplayEngine::scheduleLook(double seconds) {
  const std::uint64_t token = ++follow_;
  schedule(seconds, [this, token] {
    if (token == follow_) look();
  });
}

void ReplayEngine::update(const ClipTarget& target) {
  queue_->async([this, target] { target_ = target; });
}

// The length and byte limit apply at once; a new quality waits for the next look, where the output
// size is worked out from it.
void ReplayEngine::update(const ClipCaptureSettings& settings) {
  queue_->async([this, settings] {
    settings_ = settings;
    ring_.update(settings.seconds, settings.ringByteLimit());
    audio_.setKeep(ClipMemory::keyframeInterval + settings.seconds + 1);
  });
}

void ReplayEngine::stop() {
  queue_->async([this] { endNow(); });
}

// Reached from both stop and the destructor, so a second call must do nothing. The flag is set
// before the stream and encoder shut down, so that whatever they still post is ignored by the
// handlers.
void ReplayEngine::endNow() {
  if (ended_) return;
  ended_ = true;
  ++follow_;
  repeating_ = false;
  ++repeatToken_;
  lastPixels_.reset();
  if (stream_) stream_->stop();
  stream_.reset();
  if (encoder_) encoder_->finish();
  encoder_.reset();
  ring_.removeAll();
  audio_.removeAll();
}

void ReplayEngine::snapshot(int lastSeconds, std::function<void(Snapshot)> answer) {
  queue_->async([this, lastSeconds, answer = std::move(answer)] {
    const auto clip = ring_.clip(static_cast<double>(lastSeconds));
    // Fewer than two frames don't make a clip. This is also the answer after a stop, when the ring
    // is empty.
    if (!clip || clip->samples.size() < 2) {
      answer(ClipSaveError::nothingYet());
      return;
    }
    ClipPayload payload;
    payload.start = clip->samples.front().time;
    // The last frame is given its own display time: at 30 frames a second, a last frame at 12.0
    // ends the clip at about 12.033. Sound is taken for the same span.
    payload.end = clip->samples.back().time + 1.0 / ClipPace::frameRate(step_);
    payload.audio = audio_.chunks(payload.start, payload.end);
    payload.video = clip->samples;
    // Runs on queue_, so a slow answer holds up incoming frames.
    answer(std::move(payload));
  });
}

ReplayEngine::Figures ReplayEngine::figures() {
  Figures result;
  queue_->sync([&] {
    result.ringBytes = ring_.bytes();
    for (const auto& segment : ring_.segments()) {
      result.ringFrames += static_cast<std::int64_t>(segment.samples.size());
    }
    result.encoded = encoded_;
    result.outputSize = outputSize_;
    result.step = step_;
  });
  return result;
}

// Returns once the work queued before it has run; timers that haven't fired aren't waited for.
void ReplayEngine::drain() {
  queue_->sync([] {});
}

void ReplayEngine::look() {
  if (ended_) return;
  ShareableContent content;
  try {
    content = dependencies_.capture->content();
  } catch (const ScreenCaptureError& error) {
    // Refused access and a missing display end the search, as no look is scheduled after them.
    // Other capture errors are taken as passing and tried again after searchInterval.
    if (error.accessDenied()) {
      say(ClipCaptureEvent::stopped(ClipStopReason::accessDenied()));
      return;
    }
    if (error.displayMissing()) {
      say(ClipCaptureEvent::stopped(ClipStopReason::failed(noDisplayMessage())));
      return;
    }
    scheduleLook(searchInterval);
    return;
  }
  apply(content);
}

void ReplayEngine::apply(const ShareableContent& content) {
  if (ended_) return;
  std::vector<ClipWindowPick::Window> windows;
  windows.reserve(content.windows.size());
  for (const ScreenWindow& w : content.windows) {
    windows.push_back({w.id, w.pid, w.windowClass, clipRect(w.frame), w.layer, w.onScreen, w.active});
  }
  std::vector<ClipWindowPick::Display> displays;
  for (const ScreenDisplay& d : content.displays) displays.push_back({d.id, clipRect(d.frame)});

  const auto window = ClipWindowPick::window(windows, target_);
  const auto display = window ? ClipWindowPick::display(window->frame, displays) : std::nullopt;
  if (!window || !display) {
    // While a stream runs or the ring still holds frames, a vanished window isn't reported, and
    // the seconds already kept can still be saved. A window that was found but lies on no display
    // counts as waiting, not as too small.
    if (!stream_ && ring_.isEmpty()) {
      say(window || !ClipWindowPick::onlyTooSmall(windows, target_)
              ? ClipCaptureEvent::waitingForWindow()
              : ClipCaptureEvent::windowTooSmall());
    }
    scheduleLook(searchInterval);
    return;
  }
  Shown shown;
  shown.display = display->id;
  // X11 has no list of applications: the game's processes and the owners of its windows.
  shown.apps = target_.pids;
  for (const auto& w : windows) {
    if (target_.owns(w.pid, w.bundleID) && w.pid > 0) shown.apps.insert(w.pid);
  }
  shown.rect = ClipWindowPick::crop(window->frame, display->frame);
  shown.window = window->id;
  // Must come before the size is worked out, because it may change step_, which sets both the
  // target height and the frame rate.
  const bool stepped = checkPace();
  const double scale = dependencies_.capture->scale(display->id);
  // No crop means the whole display. The scale turns its units into pixels: a width of 1280 at
  // scale 2 gives 2560.
  const ClipRect source = shown.rect ? *shown.rect : ClipRect{0, 0, display->frame.width, display->frame.height};
  const ClipSize size = ClipGeometry::outputSize(
      ClipPace::targetHeight(step_, ClipQualities::targetHeight(settings_.quality)), source.width * scale,
      source.height * scale);

  bool newEncoder = false;
  if (!outputSize_) {
    outputSize_ = size;
  } else if (ClipGeometry::changed(size, *outputSize_)) {
    // A step down takes its size at once; a window's new size must hold for two looks.
    if (pendingSize_ == size || stepped) {
      // Frames of two sizes can't share one clip, so the ring starts over. The last picture goes
      // too, or repeat would hand the new encoder one of the old size.
      outputSize_ = size;
      pendingSize_.reset();
      lastPixels_.reset();
      lastFrame_.reset();
      ring_.removeAll();
      if (!makeEncoder()) return;
      newEncoder = true;
    } else {
      // A window still being resized keeps replacing this value, so the encoder is rebuilt only
      // when two looks in a row agree.
      pendingSize_ = size;
    }
  } else {
    pendingSize_.reset();
  }

  if (stream_) {
    // A step down may change nothing but the frame rate, which shown doesn't hold, so it has to be
    // tested separately.
    if (newEncoder || stepped || !shown_ || !(*shown_ == shown)) {
      shown_ = shown;
      stream_->update(configFor(shown));
    }
    if (stepped) say(ClipCaptureEvent::recording(step_));
    scheduleLook(watchInterval);
    return;
  }
  // An encoder that outlived a failed stream is used again.
  if (outputSize_ && (encoder_ || makeEncoder())) makeStream(configFor(shown), shown);
}

// Asks for the encoder's size, not the window's, because handlePicture drops pictures of any other
// size.
ScreenStreamConfig ReplayEngine::configFor(const Shown& shown) const {
  ScreenStreamConfig config;
  config.display = shown.display;
  if (shown.rect) {
    config.source = ScreenRect{shown.rect->x, shown.rect->y, shown.rect->width, shown.rect->height};
  }
  config.width = outputSize_ ? outputSize_->width : 0;
  config.height = outputSize_ ? outputSize_->height : 0;
  config.frameRate = ClipPace::frameRate(step_);
  config.audio = true;
  config.apps = shown.apps;
  config.window = shown.window;
  return config;
}

// The generation moves on after the old encoder has finished, so frames it flushes late are
// dropped. Callbacks are posted to queue_, which also lets handleFailure replace the encoder
// without doing so inside the encoder's own callback. The drop count restarts with the new
// encoder.
bool ReplayEngine::makeEncoder() {
  if (encoder_) encoder_->finish();
  encoder_.reset();
  encoderDropsSeen_ = 0;
  if (!outputSize_) return false;
  const std::uint64_t generation = ++generation_;
  try {
    encoder_ = dependencies_.makeEncoder(
        outputSize_->width, outputSize_->height, settings_.quality,
        [this, generation](EncodedFrame frame) {
          queue_->async([this, generation, frame = std::move(frame)]() mutable {
            handleFrame(generation, std::move(frame));
          });
        },
        [this, generation](int status) {
          queue_->async([this, generation, status] { handleFailure(generation, status); });
        });
  } catch (...) {
    say(ClipCaptureEvent::stopped(ClipStopReason::failed(failureMessage(std::current_exception()))));
    return false;
  }
  return encoder_ != nullptr;
}

void ReplayEngine::makeStream(const ScreenStreamConfig& config, const Shown& shown) {
  // Taken before the capture starts, so pictures sent during the start already carry the right
  // number; they wait on queue_ until stream_ is set.
  const std::uint64_t id = ++streamID_;
  ScreenStream::Handlers handlers;
  handlers.picture = [this, id](std::shared_ptr<const NV12Picture> picture, double time) {
    queue_->async([this, id, picture = std::move(picture), time]() mutable {
      handlePicture(id, std::move(picture), time);
    });
  };
  handlers.sound = [this, id](CapturedSound sound) {
    queue_->async([this, id, sound = std::move(sound)]() mutable { handleSound(id, std::move(sound)); });
  };
  handlers.stopped = [this, id](std::exception_ptr error) {
    queue_->async([this, id, error] { streamFailed(id, error); });
  };
  try {
    stream_ = dependencies_.capture->start(config, std::move(handlers));
  } catch (...) {
    // A start that throws goes the same way as a later failure, including the retry.
    streamFailed(id, std::current_exception());
    return;
  }
  shown_ = shown;
  streamMissesSeen_ = 0;
  say(ClipCaptureEvent::recording(step_));
  scheduleLook(watchInterval);
}

void ReplayEngine::handlePicture(std::uint64_t stream, std::shared_ptr<const NV12Picture> picture,
                                 double time) {
  if (ended_ || stream != streamID_ || !stream_ || !picture || !outputSize_) return;
  // After an update, pictures of the former size can still be on their way; the encoder must not
  // get them.
  if (picture->width != outputSize_->width || picture->height != outputSize_->height) return;
  lastPixels_ = picture;
  // Ties the capture clock to the host clock: a picture stamped 105.0 at host time 100.0 gives
  // 5.0, so a repeat at host time 100.5 is stamped 105.5.
  clockOffset_ = time - dependencies_.hostTime();
  // Keeps the encoder's times rising. A repeat may already have used a later time; such a picture
  // is then remembered but not encoded.
  if (!lastFrame_ || time > *lastFrame_) {
    lastFrame_ = time;
    if (encoder_) encoder_->encode(std::move(picture), time);
  }
}

void ReplayEngine::handleSound(std::uint64_t stream, CapturedSound sound) {
  if (ended_ || stream != streamID_ || !sound.samples || sound.samples->empty()) return;
  double duration = sound.duration;
  if (!(duration > 0)) {
    duration = static_cast<double>(sound.samples->size()) / std::max(1, sound.channels) / 48'000.0;
  }
  audio_.append(AudioChunk{std::move(sound.samples), sound.sampleRate, sound.channels, sound.time, duration});
  // A clip takes sound from its first frame on, so sound from before the ring's start has no use.
  audio_.trim(ring_.start());
}

void ReplayEngine::handleFrame(std::uint64_t generation, EncodedFrame frame) {
  if (ended_ || generation != generation_) return;
  // A frame that got through ends the run of failures, so failureLimit counts encoder and stream
  // failures in a row.
  failures_ = 0;
  ++encoded_;
  ring_.append(std::move(frame));
}

void ReplayEngine::handleFailure(std::uint64_t generation, int status) {
  if (ended_ || generation != generation_) return;
  ++failures_;
  if (failures_ >= failureLimit) {
    say(ClipCaptureEvent::stopped(ClipStopReason::failed(ClipCaptureError(status).message())));
    return;
  }
  // Frames of the failed encoder aren't mixed with those of its successor, and clearing lastFrame_
  // lets the next picture in whatever its time.
  ring_.removeAll();
  lastFrame_.reset();
  makeEncoder();
}

void ReplayEngine::streamFailed(std::uint64_t stream, std::exception_ptr error) {
  // A late error from a replaced stream must not take down the current one.
  if (stream != streamID_) return;
  if (stream_) stream_->stop();
  stream_.reset();
  shown_.reset();
  if (ended_) return;
  if (isAccessDenied(error) || !dependencies_.capture->preflight()) {
    say(ClipCaptureEvent::stopped(ClipStopReason::accessDenied()));
    return;
  }
  if (isDisplayMissing(error)) {
    say(ClipCaptureEvent::stopped(ClipStopReason::failed(noDisplayMessage())));
    return;
  }
  ++failures_;
  if (failures_ >= failureLimit) {
    say(ClipCaptureEvent::stopped(ClipStopReason::failed(failureMessage(error))));
    return;
  }
  // Forgotten so that the next recording event is sent even if it equals the last one.
  said_.reset();
  // The wait doubles: 1 second after the first failure, 2 after the second. The ring isn't
  // emptied, so earlier seconds can still be saved meanwhile.
  scheduleLook(std::pow(2.0, failures_ - 1));
}

void ReplayEngine::repeat() {
  if (ended_ || !stream_ || !said_ || !std::holds_alternative<ClipCaptureEvent::Recording>(said_->value) ||
      !lastPixels_ || !encoder_ || !lastFrame_) {
    return;
  }
  const double now = dependencies_.hostTime() + clockOffset_;
  // When no picture has come for repeatGap, the last one is encoded again with the current time,
  // so the video goes on across a still image. The next gap is counted from this repeat.
  if (now - *lastFrame_ >= repeatGap) {
    lastFrame_ = now;
    encoder_->encode(lastPixels_, now);
  }
}

// Steps down when the pictures dropped since the last look were too many; true when it did.
bool ReplayEngine::checkPace() {
  // Forgetting the start of the measurement keeps time without capture from counting as missed
  // pictures. The first check afterwards just records the counters.
  if (!stream_ || !encoder_) {
    paceSince_.reset();
    return false;
  }
  const double now = dependencies_.hostTime();
  const std::int64_t encoderDrops = encoder_->droppedPictures();
  const std::int64_t streamMisses = stream_->missedPictures();
  const ClipStep was = step_;
  if (paceSince_ && now > *paceSince_) {
    // Each difference is held at zero, so a counter that began again can't cancel out the other's
    // drops.
    const std::int64_t dropped =
        std::max<std::int64_t>(0, encoderDrops - encoderDropsSeen_) +
        std::max<std::int64_t>(0, streamMisses - streamMissesSeen_);
    // The pictures due since the last look: 2 seconds at 30 frames a second make 60.
    const auto expected = static_cast<std::int64_t>(std::llround((now - *paceSince_) * ClipPace::frameRate(step_)));
    // A picture of 720 lines or fewer has nothing to gain from the smaller step.
    const bool canShrink = outputSize_ && outputSize_->height > 720;
    step_ = ClipPace::next(step_, dropped, expected, canShrink);
  }
  encoderDropsSeen_ = encoderDrops;
  streamMissesSeen_ = streamMisses;
  paceSince_ = now;
  return step_ != was;
}

void ReplayEngine::say(const ClipCaptureEvent& event) {
  // Looks that find the same thing again are reported once, however long the wait for a window
  // lasts.
  if (said_ == event) return;
  said_ = event;
  if (emit_) emit_(event);
}

}  // namespace ombrel
