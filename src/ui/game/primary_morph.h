// The main button and the launch capsule turn into each other: when one takes the other's
// place, the newcomer starts at the width the other had and grows or shrinks to its own on the
// kit's morph timing, so the button seems to stretch into the capsule and back. Under Reduce
// Motion it is a plain swap.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace ombrel {

class MotionValue;

class PrimaryMorph : public QObject {
 public:
  PrimaryMorph(QWidget* button, QWidget* capsule, QObject* parent = nullptr);

  // Looks at which of the two shows now, after the page set their visibility; a swap since
  // the last look starts the morph.
  void follow(bool reduceMotion);

  MotionValue& progress() { return *progress_; }
  bool morphing() const { return incoming_ != nullptr; }
  // The width the newcomer is drawn at, `progress` (0 to 1) of the way from `from` to `to`.
  static int width(int from, int to, double progress);

 private:
  enum class Shown { none, button, capsule };
  Shown shown() const;
  void settle();

  QPointer<QWidget> button_;
  QPointer<QWidget> capsule_;
  Shown was_ = Shown::none;
  // Each one's width when it last showed, for the other to start from.
  int buttonWidth_ = 0;
  int capsuleWidth_ = 0;
  QPointer<QWidget> incoming_;
  int from_ = 0;
  int to_ = 0;
  int restoreMinimum_ = 0;
  int restoreMaximum_ = QWIDGETSIZE_MAX;
  MotionValue* progress_;
};

}  // namespace ombrel
