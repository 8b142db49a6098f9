// A clock of its own for every animation of the process. Once installed, motion no longer
// follows the wall clock: it moves only when the clock is advanced, in frames, so a picture or
// a test shows the very moment it asks for and never waits for it.
#pragma once

#include <QAnimationDriver>
#include <chrono>

namespace ombrel {

class MotionClock final : public QAnimationDriver {
 public:
  // 60 frames a second.
  static constexpr std::chrono::milliseconds frame{16};

  // The clock of the GUI thread, installed on first use, from the time 0; it stays until
  // taken out.
  static MotionClock& installed();
  static bool isInstalled();
  // Gives the wall clock back to the animations.
  static void takeOut();

  // Moves every running animation on by `by`, a frame at a time; animations started while it
  // moves start at the frame after.
  void advance(std::chrono::milliseconds by);
  // The time the clock has been advanced by since it was installed.
  std::chrono::milliseconds now() const { return now_; }

  qint64 elapsed() const override;

 protected:
  void start() override;
  void stop() override;

 private:
  MotionClock();

  std::chrono::milliseconds now_{0};
  std::chrono::milliseconds startedAt_{0};
};

}  // namespace ombrel
