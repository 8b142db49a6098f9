// Grabbing a game's window only when it changed: a source of "the window was drawn to" and
// the pacing of the grab loop over it, so an unchanged window costs the X server nothing and
// a game is never grabbed faster than it presents or than the recording's frame rate.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct _XDisplay;

namespace ombrel {

class DamageSource {
 public:
  virtual ~DamageSource() = default;
  // Waits at most `seconds` for the watched window to change. True when it changed since
  // the last call (at once when a change is already pending); the change is then taken.
  virtual bool wait(double seconds) = 0;
};

// Every wait finds a change: the clock alone paces the grabs (no window to watch, or no
// Damage extension on the server).
class EveryFrameDamage final : public DamageSource {
 public:
  bool wait(double) override { return true; }
};

// The X Damage extension on one window, over the grab loop's own connection; the first
// wait finds a change so the first picture comes at once.
class X11WindowDamage final : public DamageSource {
 public:
  // None when the server has no Damage extension.
  static std::unique_ptr<X11WindowDamage> watch(_XDisplay* display, std::uint32_t window);
  ~X11WindowDamage() override;
  X11WindowDamage(const X11WindowDamage&) = delete;
  X11WindowDamage& operator=(const X11WindowDamage&) = delete;
  bool wait(double seconds) override;

 private:
  X11WindowDamage(_XDisplay* display, std::uint32_t window, int eventBase);
  // Reads the events that came; true when one says the window changed.
  bool drainEvents();
  _XDisplay* display_;
  std::uint32_t window_;
  int eventBase_;
  unsigned long damage_ = 0;
  bool pending_ = true;
};

// When the grab loop grabs. `now` and `sleepUntil` are seconds on one monotonic clock.
class GrabPacing {
 public:
  struct Clock {
    std::function<double()> now;
    std::function<void(double)> sleepUntil;
  };
  explicit GrabPacing(Clock clock);

  // Sleeps until the next beat of the frame clock (a frame interval after the last grab's
  // beat), then waits at most `patience` seconds for a change. True when a picture is to be grabbed now; false when nothing
  // changed in time.
  bool next(DamageSource& damage, int frameRate, double patience);
  // The next call grabs without waiting for a change (the area or size changed).
  void force() { forced_ = true; }
  // Pictures the game presented that came too late to be grabbed, counted when the loop
  // comes back behind its frame clock and finds the window already changed.
  std::int64_t missed() const { return static_cast<std::int64_t>(late_ + 1e-6); }

 private:
  Clock clock_;
  // When the next grab may come.
  std::optional<double> due_;
  double late_ = 0;
  bool forced_ = true;
  bool grabbedLast_ = false;
};

}  // namespace ombrel
