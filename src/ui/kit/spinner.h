// Small indicators of work of unknown length: a faint ring with an arc turning once a second.
// The arc only turns while looping motion may run (no Reduce Motion, no game playing); then it
// shows the whole ring, still and dim. A demo render with motion allowed shows a fixed arc so
// its pictures never differ.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

class QPainter;
class QRectF;
class QVariantAnimation;

namespace ombrel {

class GamePlayWatch;

class TurningArc : public QWidget {
 public:
  enum class Look { turning, frozen, still };

  static constexpr double defaultStillOpacity = 0.35;
  static constexpr double defaultLineWidth = 1.5;
  // The part of the circle the moving and the frozen arc cover.
  static constexpr double arcLength = 0.32;

  explicit TurningArc(double stillOpacity = defaultStillOpacity,
                      double lineWidth = defaultLineWidth, QWidget* parent = nullptr);
  ~TurningArc() override;

  static Look look(bool reduceMotion, bool playing, std::optional<bool> demoReduceMotion);

  // The look now, from the environment and the play watch.
  Look currentLook() const;
  // The arc's turn in degrees clockwise from twelve o'clock.
  double angle() const;
  bool isTurning() const;
  double stillOpacity() const { return stillOpacity_; }
  double lineWidth() const { return lineWidth_; }

  // Strokes `length` (0 to 1) of the circle inside `bounds`, inset by half the line so the arc
  // lies on a track of the same width, from twelve o'clock clockwise, turned by `degrees`.
  static void paintArc(QPainter& painter, const QRectF& bounds, double length, double lineWidth,
                       double degrees, double opacity);

  // Where the play watch comes from; the shared one by default.
  void setPlayWatch(std::shared_ptr<GamePlayWatch> watch);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void follow();

  double stillOpacity_;
  double lineWidth_;
  std::shared_ptr<GamePlayWatch> watch_;
  QMetaObject::Connection watchConnection_;
  // Only while turning; a new turn starts again from twelve o'clock.
  std::unique_ptr<QVariantAnimation> turn_;
};

class Spinner : public QWidget {
 public:
  struct Options {
    // Absent: the spinner fills the space its container gives it.
    std::optional<double> size = 14;
    // The faint full ring under the arc.
    bool track = true;
    // The spoken label: a key of the string table, looked up by the spinner.
    std::string label = "In progress";
    double stillOpacity = TurningArc::defaultStillOpacity;
    double strokeWidth = TurningArc::defaultLineWidth;
  };

  explicit Spinner(Options options, QWidget* parent = nullptr);
  // Every default: 14 points, with track, "In progress".
  static Spinner* small(QWidget* parent = nullptr);

  const Options& options() const { return options_; }
  TurningArc* arc() const { return arc_; }
  // The track's opacity, 0.18 or 0.4 in high contrast.
  double trackOpacity() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  Options options_;
  TurningArc* arc_;
};

}  // namespace ombrel
