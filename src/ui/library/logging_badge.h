// The top bar's debug-logging badge: while a logging plan for support is on, a capsule says so
// ("Crash logging · 2 left", or "Logging" folded), and pressing it opens a panel that says
// what is logged and for how long, with Turn Off, the Support settings and the help topic.
// Every choice goes through the calls it is given. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "model/debug_logging_plan.h"
#include "ui/kit/kit_button.h"

namespace ombrel {

class FloatingPopoverTracker;
class LoggingBadgePopup;

class LoggingBadge : public KitButton {
  Q_OBJECT

 public:
  struct Calls {
    std::function<void()> turnOff;
    std::function<void()> settings;
    std::function<void()> help;
  };

  explicit LoggingBadge(Calls calls, QWidget* parent = nullptr);
  ~LoggingBadge() override;

  // Shown only while a plan is on.
  void apply(const std::optional<DebugLoggingPlan>& plan);
  const std::optional<DebugLoggingPlan>& plan() const { return plan_; }

  // The folded form: the symbol and "Logging".
  bool compact() const { return compact_; }
  void setCompact(bool compact);

  // The words drawn now, and the sentence the panel and screen readers give.
  static std::string label(const DebugLoggingPlan& plan, bool compact);
  static std::string sentence(const DebugLoggingPlan& plan);

  bool showing() const;
  // The open panel; null while closed.
  QWidget* panel() const;
  void setShowing(bool showing);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void choose(const std::function<void()>& call);

  Calls calls_;
  std::optional<DebugLoggingPlan> plan_;
  bool compact_ = false;
  QPointer<LoggingBadgePopup> popup_;
  // The open panel counts as a floating popover, so what floats over the page steps aside.
  FloatingPopoverTracker* tracker_;
};

}  // namespace ombrel
