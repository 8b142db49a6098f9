// The top bar's activity tag: one short capsule that says what the app is doing and whether
// something needs attention, with a progress line under its words while a single task runs.
// Pressing it opens the activity popover below it. It draws nothing while there is neither
// work nor an issue.
#pragma once

#include <QPointer>
#include <optional>
#include <set>
#include <string>

#include "model/view/activity_summary.h"
#include "ui/kit/activity_popover.h"
#include "ui/kit/kit_button.h"

namespace ombrel {

class FloatingPopoverTracker;
class ProgressLine;
class RollingText;
class ViewStore;

class ActivityButton : public KitButton {
  Q_OBJECT

 public:
  // The symbol's frame: the small icon size and 2.
  static constexpr double symbolWidth = 12;
  // Where the progress line starts after the label's leading edge: past the symbol or the
  // tag's mark, and the spacing.
  static constexpr double lineInsetWithSymbol = symbolWidth + Space::xs;
  static constexpr double lineInsetWithMark = 6 + Space::xs;
  // How far below the label the line is moved.
  static constexpr double lineDrop = 4;

  // `compact`: the narrow form, with the short words and the symbol of a single task.
  ActivityButton(ViewStore* store, ActivityOperations operations, bool forceHover = false,
                 bool compact = false, QWidget* parent = nullptr);
  ~ActivityButton() override;

  bool compact() const { return compact_; }
  void setCompact(bool compact);

  // Drawn on a solid dark capsule instead of glass: the top bar asks it while the summary
  // carries the alert tint, so the red words stay readable over any art.
  bool solid() const { return solid_; }
  void setSolid(bool solid);

  const std::optional<ActivitySummary>& summary() const { return summary_; }
  // The symbol drawn now: the summary's in the compact form only.
  std::optional<std::string> drawnSymbol() const;
  // The words drawn now.
  QString labelText() const;
  // Where the label's words and mark sit, in the button's coordinates.
  QRectF labelRect() const;
  // The line under the words; null while none is drawn.
  ProgressLine* progressLine() const;

  // Whether the popover is open.
  bool showing() const { return showing_; }
  void setShowing(bool showing);
  // The open popover; null while closed.
  ActivityPopover* popover() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  // Something of the window lies over the tag where it shows (a sheet's dimming).
  bool covered() const;
  void placeLine();
  double labelWidth() const;

  QPointer<ViewStore> store_;
  ActivityOperations operations_;
  bool compact_;
  bool showing_ = false;
  bool solid_ = false;
  // Hidden by the button itself for want of anything to show.
  bool hiddenWhileEmpty_ = false;
  std::optional<ActivitySummary> summary_;
  // The issues of the last refresh, so a card raised since is known as new.
  std::set<std::string> issueIDs_;
  RollingText* rolling_;
  ProgressLine* line_;
  FloatingPopoverTracker* tracker_;
  QPointer<ActivityPopoverWindow> window_;
};

}  // namespace ombrel
