// One task of the activity popover: its title with a Done tag or its percentage, its detail
// and progress line while it runs, and a line of its follow-up action, Cancel and Help.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "model/view/activity_item.h"

class QAbstractButton;
class QHBoxLayout;

namespace ombrel {

class ProgressLine;
class RollingText;
class StatusTag;
class TextBlock;

class ActivityTaskRow : public QWidget {
 public:
  using Action = std::function<void()>;
  using OnAction = std::function<void(const ActivityAction&)>;

  // `onHelp` present: the row shows a help mark that runs it.
  ActivityTaskRow(ActivityItem task, Action onCancel, OnAction onAction, Action onHelp = {},
                  QWidget* parent = nullptr);

  const ActivityItem& task() const { return task_; }
  // Takes the task's newer state; the parts that did not change stay as they are, so
  // animations and focus survive.
  void setTask(ActivityItem task, Action onHelp);

  // The parts, for tests and for the popover; hidden or absent parts are null.
  TextBlock* titleText() const { return title_; }
  StatusTag* doneTag() const;
  // The percentage beside the title; empty when none is shown.
  QString percentText() const;
  TextBlock* detailText() const;
  ProgressLine* progressLine() const;
  QWidget* actionLine() const;
  QAbstractButton* actionButton() const { return action_; }
  QAbstractButton* cancelButton() const { return cancel_; }
  QAbstractButton* helpButton() const { return help_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 private:
  class Percentage;
  struct ActionShape {
    std::optional<ActivityAction> action;
    bool cancels = false;
    bool helps = false;
    std::string title;
    bool operator==(const ActionShape&) const = default;
  };
  ActionShape actionShape() const;
  void refresh();
  void rebuildActionLine();

  ActivityItem task_;
  Action onCancel_;
  OnAction onAction_;
  Action onHelp_;
  std::optional<ActionShape> builtShape_;

  TextBlock* title_ = nullptr;
  QWidget* trailing_ = nullptr;
  StatusTag* done_ = nullptr;
  Percentage* percent_ = nullptr;
  TextBlock* detail_ = nullptr;
  QWidget* lineBox_ = nullptr;
  ProgressLine* line_ = nullptr;
  QWidget* actionLine_ = nullptr;
  QAbstractButton* action_ = nullptr;
  QAbstractButton* cancel_ = nullptr;
  QAbstractButton* help_ = nullptr;
};

}  // namespace ombrel
