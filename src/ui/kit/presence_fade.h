// A view that comes and goes with a fade, rising a few points into place as it comes and
// sinking away as it goes; under Reduce Motion only the fade, on the shorter timing. While it
// moves its host paints a picture of it (paint() from the host's paintEvent) in place of the
// live view, which keeps its room meanwhile: a widget takes one graphics effect at most, so
// the fade is painted rather than put on the widget.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <functional>

#include "ui/kit/tokens.h"

class QPainter;
class QWidget;

namespace ombrel {

class MotionValue;

class PresenceFade : public QObject {
  Q_OBJECT

 public:
  struct Timing {
    Motion::Animation motion;
    Motion::Animation reduced;
  };
  // `content` is a child of `host`, which lays it out; `rise` points below its place is where
  // it comes from and goes to. `shown`: the content starts in place rather than away.
  PresenceFade(QWidget* host, QWidget* content, double rise, Timing timing, bool shown);

  // Shows the host and fades the content in.
  void enter();
  // Fades the content out, then hides the host and calls `gone`.
  void leave(std::function<void()> gone = {});
  // Stops any move and puts the content in place, or away with its host hidden, at once.
  void settle(bool shown);
  bool moving() const;
  // 0 away, 1 in place.
  MotionValue& progress() { return *progress_; }

  struct Look {
    double opacity = 1;
    // Points below its place.
    double offset = 0;
    bool operator==(const Look&) const = default;
  };
  static Look look(double progress, double rise, bool reduceMotion);
  Look now() const;

  // The picture of the content as it moves; nothing once it has arrived or gone.
  void paint(QPainter& painter) const;

 private:
  void begin(double target);
  void arrived();

  QPointer<QWidget> host_;
  QPointer<QWidget> content_;
  double rise_;
  Timing timing_;
  bool reduceMotion_ = false;
  QPixmap picture_;
  std::function<void()> gone_;
  MotionValue* progress_;
};

}  // namespace ombrel
