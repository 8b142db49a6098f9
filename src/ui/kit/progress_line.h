// A 2-point line for work in progress: it fills from the leading edge for work of known length
// and, for work of unknown length, sweeps a short bar back and forth while looping motion may
// run, else stands still a little brighter than its track.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

namespace ombrel {

class GamePlayWatch;
class MotionValue;

class ProgressLine : public QWidget {
 public:
  static constexpr double lineHeight = 2;
  // The sweeping bar's width as a part of the line's, and where it waits before a sweep.
  static constexpr double sweepWidth = 0.35;
  static constexpr double sweepStart = -0.35;

  // Absent: the amount of work is unknown.
  explicit ProgressLine(std::optional<double> fraction = std::nullopt, QWidget* parent = nullptr);
  ~ProgressLine() override;

  // "n percent": the fraction capped at 1, times 100, rounded half away from zero; 0 for a
  // negative fraction.
  static std::string spokenPercent(double fraction);
  // The part of the line a known fraction fills: never less than a 2 % sliver, never more than
  // the whole line.
  static double fillFraction(double fraction);

  std::optional<double> fraction() const { return fraction_; }
  void setFraction(std::optional<double> fraction);

  enum class Fill { known, sweeping, still };
  Fill fill() const;
  // The sweep's offset as a part of the line's width, while it sweeps.
  std::optional<double> sweepPhase() const;
  // The known fill's drawn width as a part of the line's width.
  double drawnFillFraction() const;

  void setPlayWatch(std::shared_ptr<GamePlayWatch> watch);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void follow();
  void updateAccessibility();

  std::optional<double> fraction_;
  std::shared_ptr<GamePlayWatch> watch_;
  QMetaObject::Connection watchConnection_;
  std::unique_ptr<MotionValue> fillMotion_;
  // Only while sweeping; a new sweep starts again outside the leading edge.
  std::unique_ptr<MotionValue> sweep_;
};

}  // namespace ombrel
