// The list under the toolbar's activity tag: every task as a row with its progress, Cancel
// and follow-up action, then every issue as a compact card. It keeps its rows and cards by
// id, so an update leaves the ones that stay in place; every button calls one model
// operation through the closures it was given.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/store.h"
#include "model/view/activity_item.h"
#include "model/view/issue.h"
#include "ui/kit/arrow_popup.h"
#include "ui/kit/help_buttons.h"

namespace ombrel {

class ActivityTaskRow;
class AppModel;
class IssueView;
class TextBlock;
struct ViewState;
class ViewStore;

// The model operations the popover's buttons call.
struct ActivityOperations {
  std::function<void(const std::string& taskKey)> cancelTask;
  std::function<void(const std::string& issueID)> resolveIssue;
  std::function<void(const std::string& issueID)> dismissIssue;
  std::function<void()> showLogs;
  ShowHelp showHelp;
  std::function<void(const Issue&)> exportDiagnostics;
  std::function<void(Store)> bringStoreToFront;
  std::function<void(Store)> openStore;
  std::function<void(const std::string& gameID)> play;
};

// Each operation on the model.
ActivityOperations activityOperationsThrough(AppModel& model);

class ActivityPopover : public QWidget {
 public:
  // Fixed; scenes that draw a copy of the popover place it by this. Named apart from
  // QWidget::width().
  static constexpr int popoverWidth = 320;
  static constexpr double padding = 18;

  // Follows the store's view state when given one; `dismiss` closes the presented popover.
  ActivityPopover(ViewStore* store, ActivityOperations operations, std::function<void()> dismiss,
                  QWidget* parent = nullptr);
  ~ActivityPopover() override;

  // "shaders-after-play" for a running post-play shader preparation; else none.
  static std::optional<std::string> helpTopic(const ActivityItem& activity);

  void apply(const std::vector<ActivityItem>& activities, const std::vector<Issue>& issues);
  void apply(const ViewState& view);

  // The parts, in their order on screen.
  std::vector<ActivityTaskRow*> rows() const;
  ActivityTaskRow* row(const std::string& taskKey) const;
  int dividerCount() const;
  // The widgets in the order of the column, dividers included.
  std::vector<QWidget*> column() const;
  bool isDivider(const QWidget* widget) const;
  // The "Nothing is running." text, when shown.
  TextBlock* emptyText() const;
  // The "Needs attention" heading, when shown.
  TextBlock* heading() const;
  std::vector<IssueView*> issueCards() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class Divider;
  std::function<void()> helpFor(const ActivityItem& activity);
  IssueView* makeCard(const Issue& issue);

  ActivityOperations operations_;
  std::function<void()> dismiss_;
  TextBlock* empty_ = nullptr;
  TextBlock* heading_ = nullptr;
  QWidget* cards_ = nullptr;
  std::map<std::string, ActivityTaskRow*> rows_;
  std::vector<ActivityTaskRow*> order_;
  std::vector<Divider*> dividers_;
  QWidget* issueDivider_ = nullptr;
  std::vector<std::pair<Issue, IssueView*>> cardList_;
};

// The popover as its own window: a popup under the activity tag that closes on a click
// outside and on Escape, with its arrow pointing up at the tag.
class ActivityPopoverWindow : public ArrowPopupWindow {
 public:
  ActivityPopoverWindow(ViewStore* store, ActivityOperations operations,
                        std::function<void()> dismiss, std::function<void()> closed,
                        QWidget* transientParent);

  ActivityPopover* content() const { return content_; }

 private:
  ActivityPopover* content_;
};

}  // namespace ombrel
