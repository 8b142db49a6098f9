// The capsule that stands in the main button's place while a game starts: "Starting" over a
// cream fill that grows from the leading edge as the launch steps pass, the text dark where
// the fill lies under it. It first shows full, like the button it replaces, and drains to the
// real progress.
#pragma once

#include <QWidget>

class QPainter;

#include "core/launch_progress.h"

namespace ombrel {

class MotionValue;

class LaunchCapsule : public QWidget {
 public:
  explicit LaunchCapsule(QWidget* parent = nullptr);
  ~LaunchCapsule() override;

  void apply(const LaunchProgress& progress, bool compact);

  const LaunchProgress& progress() const { return progress_; }
  bool compact() const { return compact_; }
  bool arrived() const { return arrived_; }
  // The fill being drawn, on its way to the target while it moves.
  double shownFill() const;
  double targetFill() const;
  MotionValue& fillMotion() { return *fill_; }
  // "Starting", and " 3 of 4" when compact.
  QString labelText() const;
  // The step count rolls when it changes: the one on its way out, and the roll's progress.
  const QString& leavingCount() const { return leavingCount_; }
  MotionValue& countRoll() { return *roll_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void settle();

  LaunchProgress progress_;
  bool compact_ = false;
  bool arrived_ = false;
  bool applied_ = false;
  MotionValue* fill_;
  QString leavingCount_;
  bool crossFade_ = false;
  MotionValue* roll_;
  void drawLabel(QPainter& painter, const QRectF& box) const;
};

}  // namespace ombrel
