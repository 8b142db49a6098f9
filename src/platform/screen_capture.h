// Recording a part of the screen for clips: the windows and displays that can be recorded,
// and a stream of one display's area scaled to a picture size, as NV12 pictures with the
// system's sound beside them. The X11 implementation grabs through shared memory when the
// game's window changed, at a low priority; sound comes from the default output's monitor.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/nv12_picture.h"
#include "platform/shared.h"

namespace ombrel {

struct ScreenRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const ScreenRect&) const = default;
};

struct ScreenWindow {
  std::uint32_t id = 0;
  std::int32_t pid = 0;
  // The instance part of the window's class (a Windows program's file name under Wine).
  std::optional<std::string> windowClass;
  ScreenRect frame;
  // 0 for ordinary application windows.
  int layer = 0;
  bool onScreen = false;
  bool active = false;
};

struct ScreenDisplay {
  std::uint32_t id = 0;
  ScreenRect frame;
};

struct ShareableContent {
  std::vector<ScreenWindow> windows;
  std::vector<ScreenDisplay> displays;
};

// A capture failure; `accessDenied` when the desktop refused recording, `displayMissing`
// when no X display could be reached at all (trying again won't help).
class ScreenCaptureError : public std::runtime_error {
 public:
  explicit ScreenCaptureError(const std::string& what, bool accessDenied = false)
      : std::runtime_error(what), accessDenied_(accessDenied) {}
  static ScreenCaptureError noDisplay(const std::string& what) {
    ScreenCaptureError error(what);
    error.displayMissing_ = true;
    return error;
  }
  bool accessDenied() const { return accessDenied_; }
  bool displayMissing() const { return displayMissing_; }

 private:
  bool accessDenied_;
  bool displayMissing_ = false;
};

struct ScreenStreamConfig {
  std::uint32_t display = 0;
  // Relative to the display; none for the whole display.
  std::optional<ScreenRect> source;
  int width = 0;
  int height = 0;
  int frameRate = 60;
  bool audio = true;
  // The processes whose windows are shown (X11 grabs what is on screen in the area).
  std::set<std::int32_t> apps;
  // The game's window: the area is grabbed only after it was drawn to. 0 grabs every frame.
  std::uint32_t window = 0;
  bool operator==(const ScreenStreamConfig&) const = default;
};

// Interleaved 32-bit float sound.
struct CapturedSound {
  std::shared_ptr<const std::vector<float>> samples;
  int sampleRate = 48'000;
  int channels = 2;
  // Seconds on the monotonic clock.
  double time = 0;
  double duration = 0;
};

class ScreenStream {
 public:
  struct Handlers {
    // Each complete picture with its time in seconds on the monotonic clock; called on the
    // stream's own thread.
    std::function<void(std::shared_ptr<const NV12Picture>, double)> picture;
    std::function<void(CapturedSound)> sound;
    // The stream ended by itself.
    std::function<void(std::exception_ptr)> stopped;
  };
  virtual ~ScreenStream() = default;
  virtual void update(const ScreenStreamConfig& config) = 0;
  // Ends the stream; no handler is called once it returns.
  virtual void stop() = 0;
  // Pictures the game presented that the stream fell too far behind to grab.
  virtual std::int64_t missedPictures() const { return 0; }
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // Throws ScreenCaptureError.
  virtual ShareableContent content() = 0;
  // Starts a stream; throws ScreenCaptureError.
  virtual std::unique_ptr<ScreenStream> start(const ScreenStreamConfig& config,
                                              ScreenStream::Handlers handlers) = 0;
  // Pixels per point of the display.
  virtual double scale(std::uint32_t) const { return 1.0; }
  // Whether recording is allowed now (X11 never refuses).
  virtual bool preflight() const { return true; }
  // Seconds on the clock picture times are given in.
  static double hostTime();

  static std::shared_ptr<ScreenCapture> shared();
  static Shared<ScreenCapture>& sharedHolder();
};

// The X11 display named by DISPLAY.
class X11ScreenCapture final : public ScreenCapture {
 public:
  ShareableContent content() override;
  std::unique_ptr<ScreenStream> start(const ScreenStreamConfig& config,
                                      ScreenStream::Handlers handlers) override;
};

}  // namespace ombrel
