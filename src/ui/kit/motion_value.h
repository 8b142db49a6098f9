// The one animation layer of the kit: a number that moves to a target on the app's curve,
// jumps at once under Reduce Motion, and, as a loop, never runs while a game plays.
#pragma once

#include <QObject>
#include <QPointer>
#include <optional>

#include "ui/kit/tokens.h"

class QVariantAnimation;

namespace ombrel {

class GamePlayWatch;

class MotionValue : public QObject {
  Q_OBJECT

 public:
  explicit MotionValue(double value = 0, QObject* parent = nullptr);
  ~MotionValue() override;

  double value() const { return value_; }
  // Where the value is going, or is, when it does not move.
  double target() const { return to_; }
  bool animating() const;
  bool looping() const { return loopWanted_; }

  // Moves to `target` with the animation after `delay` seconds; at once when there is no
  // animation or under Reduce Motion. A new target takes over from where the value is.
  void animateTo(double target, std::optional<Motion::Animation> animation, bool reduceMotion,
                 double delay = 0);
  void jumpTo(double target);

  // Swings between `from` and `to` and back for ever, each way taking the animation's
  // duration, but only while Motion::runs(reduceMotion, the watch's playing) holds: it rests
  // at `from` otherwise and starts again when play ends. Without a watch the shared one.
  void loop(double from, double to, Motion::Animation animation, bool reduceMotion,
            GamePlayWatch* watch = nullptr);
  // Ends a loop or a move; the value stays where it is unless `rest` is given.
  void stop(std::optional<double> rest = std::nullopt);

  // Shows the running move or loop as it is `seconds` after it began: pictures and tests
  // look at a moment without waiting for the clock.
  void seek(double seconds);

 signals:
  void valueChanged(double value);

 private:
  void set(double value);
  void startLoop();
  void onPlayingChanged(bool playing);
  void step(int milliseconds);

  double value_ = 0;
  double from_ = 0;
  double to_ = 0;
  double delay_ = 0;
  double duration_ = 0;
  bool loopWanted_ = false;
  bool reduceMotion_ = false;
  QVariantAnimation* animation_ = nullptr;
  QPointer<GamePlayWatch> watch_;
};

}  // namespace ombrel
