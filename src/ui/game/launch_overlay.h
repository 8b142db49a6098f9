// The panel that follows a game's launch while it happens: "Starting <title>" with its clock,
// the launch steps with their marks, the hints of a long wait, the battery tip, and "Show
// <store>" and "Skip". The library window lays it over the page; it keeps it a moment after
// the launch has landed, every step ticked.
#pragma once

#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "ui/game/battery_tip_line.h"
#include "ui/game/launch_overlay_model.h"
#include "ui/library/home_stage.h"

class QVariantAnimation;
class QVBoxLayout;

namespace ombrel {

class ElapsedTime;
class GlassPanel;
class ProgressLine;
class QuietButton;
class Spinner;
class TextBlock;

// The tick's three points in a rectangle: its left end, its low point and its right end.
namespace CheckPath {
std::vector<QPointF> points(const QRectF& rect);
}

// A step's round mark: an empty ring while it waits, a spinner while it runs, a tick that
// draws itself once it is done. Drawing only; each step row speaks its state itself.
class LaunchStepMark : public QWidget {
 public:
  LaunchStepMark(double scale, QWidget* parent = nullptr);

  void setPhase(LaunchOverlayModel::Mark phase, double delay);
  LaunchOverlayModel::Mark phase() const { return phase_; }
  // How much of the tick is drawn, 0 to 1.
  double drawn() const { return drawn_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeSpinner();

  double scale_;
  LaunchOverlayModel::Mark phase_ = LaunchOverlayModel::Mark::waiting;
  double drawn_ = 0;
  Spinner* spinner_;
  QVariantAnimation* draw_ = nullptr;
  QTimer delay_;
};

class LaunchOverlay : public LaunchOverlayContent {
 public:
  struct Calls {
    std::function<void(Store)> bringStoreToFront;
    std::function<void(const std::string& gameID)> skipWarmUp;
    BatteryTipLine::Calls battery;
  };

  explicit LaunchOverlay(Calls calls, bool onGlass = true, QWidget* parent = nullptr);

  void apply(const GameItem& game, const ViewState& state, bool compact,
             const LaunchProgress& progress, bool finished) override;

  const LaunchOverlayModel& shown() const { return model_; }
  GlassPanel* panel() const { return panel_; }
  TextBlock* header() const { return header_; }
  // Present only with a start time.
  ElapsedTime* clock() const;
  std::vector<TextBlock*> stepTitles() const;
  std::vector<LaunchStepMark*> marks() const;
  std::vector<TextBlock*> hintTexts() const;
  // Present only while offered.
  QuietButton* storeButton() const;
  QuietButton* skipButton() const;
  BatteryTipLine* batteryTip() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct StepRow {
    QWidget* row;
    LaunchStepMark* mark;
    TextBlock* title;
    TextBlock* detail;
    ProgressLine* progress;
  };

  void rebuild();
  void place();
  void scheduleTick();

  Calls calls_;
  bool onGlass_;
  GameItem game_;
  LaunchProgress progress_;
  LaunchOverlayModel::Inputs inputs_;
  std::optional<Date> demoNow_;
  LaunchOverlayModel model_;
  GlassPanel* panel_;
  QVBoxLayout* column_;
  TextBlock* header_;
  ElapsedTime* clock_;
  QWidget* steps_;
  QVBoxLayout* stepColumn_;
  std::vector<StepRow> rows_;
  QWidget* hints_;
  QVBoxLayout* hintColumn_;
  std::vector<TextBlock*> hintTexts_;
  BatteryTipLine* tip_;
  QWidget* actions_;
  QuietButton* store_;
  QuietButton* skip_;
  QTimer tick_;
};

}  // namespace ombrel
