// The values that pass between the clips controller and whatever records the game: what to
// record, how much and how well, what the recorder reports, and why a save failed; the
// recording interface and its demo stand-in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <variant>

#include "base/date.h"
#include "base/error.h"
#include "clips/clip_settings.h"

namespace ombrel {

struct ClipTarget {
  std::string gameID;
  std::string title;
  std::set<std::int32_t> pids;
  // Window classes whose windows count as the game's (Linux has no bundle identifiers).
  std::set<std::string> bundleIDs;
  Date since;

  // Names one play of one game: the id, a space and the start in seconds since 1970.
  std::string session() const;
  bool owns(std::int32_t pid, const std::optional<std::string>& bundleID) const;
  bool operator==(const ClipTarget&) const = default;
};

struct ClipCaptureSettings {
  int seconds = 30;
  ClipQuality quality = ClipQuality::standard;

  ClipCaptureSettings() = default;
  ClipCaptureSettings(int span, ClipQuality chosen) : seconds(span), quality(chosen) {}
  ClipCaptureSettings(ClipLength length, ClipQuality chosen)
      : seconds(ombrel::seconds(length)), quality(chosen) {}

  // The 30-second budget for a length that is none of the four.
  std::int64_t ringByteLimit() const;
  bool operator==(const ClipCaptureSettings&) const = default;
};

struct ClipStopReason {
  struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
  };
  struct AccessDenied {
    bool operator==(const AccessDenied&) const = default;
  };
  std::variant<Failed, AccessDenied> value;

  static ClipStopReason failed(std::string message) { return {Failed{std::move(message)}}; }
  static ClipStopReason accessDenied() { return {AccessDenied{}}; }
  bool operator==(const ClipStopReason&) const = default;
};

// How far a recording has stepped down from its quality's size and 60 frames a second
// because the machine dropped frames: first to 30 a second, then also to 720p.
enum class ClipStep { full, halfRate, smaller };

struct ClipPace {
  // Pictures a second at a step.
  static int frameRate(ClipStep step) {
    return step == ClipStep::full ? ClipQualities::frameRate : ClipQualities::frameRate / 2;
  }
  // The picture height at a step for the quality's own height.
  static int targetHeight(ClipStep step, int qualityHeight) {
    return step == ClipStep::smaller ? std::min(qualityHeight, 720) : qualityHeight;
  }
  // The step after a span in which `dropped` of `expected` pictures were lost. A recording
  // only steps down; `canShrink` is false when the pictures are already 720p or smaller.
  static ClipStep next(ClipStep step, std::int64_t dropped, std::int64_t expected, bool canShrink);
};

struct ClipCaptureEvent {
  struct Stopped {
    ClipStopReason reason;
    bool operator==(const Stopped&) const = default;
  };
  struct WaitingForWindow {
    bool operator==(const WaitingForWindow&) const = default;
  };
  struct Recording {
    ClipStep step = ClipStep::full;
    bool operator==(const Recording&) const = default;
  };
  // The game's window is up but smaller than the least size that is recorded.
  struct WindowTooSmall {
    bool operator==(const WindowTooSmall&) const = default;
  };
  std::variant<Stopped, WaitingForWindow, Recording, WindowTooSmall> value;

  static ClipCaptureEvent stopped(ClipStopReason reason) { return {Stopped{std::move(reason)}}; }
  static ClipCaptureEvent waitingForWindow() { return {WaitingForWindow{}}; }
  static ClipCaptureEvent windowTooSmall() { return {WindowTooSmall{}}; }
  static ClipCaptureEvent recording(ClipStep step = ClipStep::full) { return {Recording{step}}; }
  bool operator==(const ClipCaptureEvent&) const = default;
};

class ClipSaveError : public OmbrelError {
 public:
  enum class Kind { notWritable, writeFailed, nothingYet, notRecording, diskFull };

  static ClipSaveError notWritable(const std::filesystem::path& folder);
  // A not-writable folder that is a link: clips are never written through one.
  static ClipSaveError linkedFolder(const std::filesystem::path& folder);
  static ClipSaveError writeFailed(const std::filesystem::path& folder);
  // A finished clip that couldn't get its own name, kept as `file`; `hidden` when that is the
  // name it was written under, which the next start clears away.
  static ClipSaveError keptAs(const std::filesystem::path& file, bool hidden);
  static ClipSaveError nothingYet();
  static ClipSaveError notRecording();
  static ClipSaveError diskFull();

  // Any failure of a save, with the folder that holds the clip. A ClipSaveError stays as it
  // is; system errors map by errno, following nested exceptions to their end.
  static ClipSaveError from(std::exception_ptr error, const std::filesystem::path& folder);
  static ClipSaveError from(std::error_code error, const std::filesystem::path& folder);

  // Room for `needed` bytes and the headroom on a volume with `free` bytes.
  static bool fits(std::int64_t needed, std::int64_t free);
  static constexpr std::int64_t headroom = 50'000'000;

  Kind kind() const { return kind_; }
  // The display path for the folder errors and of a kept clip, empty otherwise.
  const std::string& path() const { return path_; }
  // "not-writable", "write-failed", "nothing-yet", "not-recording", "disk-full".
  std::string_view errorCode() const;
  bool operator==(const ClipSaveError& other) const {
    return kind_ == other.kind_ && message() == other.message();
  }

 private:
  ClipSaveError(Kind kind, std::string message, std::string path)
      : OmbrelError(std::move(message)), kind_(kind), path_(std::move(path)) {}
  Kind kind_;
  std::string path_;
};

// A finished save: the clip's length in seconds, or why it failed.
using ClipSaveResult = std::variant<double, ClipSaveError>;

// Records the game for clips. Every operation is called on the main thread.
class ClipCapturing {
 public:
  using Emit = std::function<void(const ClipCaptureEvent&)>;
  virtual ~ClipCapturing() = default;

  // Replaces a running capture with one of the target. Live captures deliver events on the
  // main thread.
  virtual void start(const ClipTarget& target, const ClipCaptureSettings& settings, Emit report) = 0;
  virtual void update(const ClipTarget& target) = 0;
  virtual void update(const ClipCaptureSettings& settings) = 0;
  virtual void stop() = 0;
  // Writes the last seconds to `clip`; `done` is called once, on the main thread.
  virtual void save(int lastSeconds, const std::filesystem::path& clip,
                    std::function<void(ClipSaveResult)> done) = 0;
};

// Reports recording at once and saves nothing, for demo scenes.
class DemoClipCapture final : public ClipCapturing {
 public:
  // Without a queue the save answers before it returns.
  explicit DemoClipCapture(std::function<void(std::function<void()>)> toMain = {})
      : toMain_(std::move(toMain)) {}
  void start(const ClipTarget&, const ClipCaptureSettings&, Emit report) override {
    if (report) report(ClipCaptureEvent::recording());
  }
  void update(const ClipTarget&) override {}
  void update(const ClipCaptureSettings&) override {}
  void stop() override {}
  void save(int, const std::filesystem::path&, std::function<void(ClipSaveResult)> done) override;

 private:
  std::function<void(std::function<void()>)> toMain_;
};

}  // namespace ombrel
