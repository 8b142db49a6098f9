// The issue topic's view: the card of one issue code shown twice from one fixed sample
// context, in the full form a game page uses and in the compact form with its details open,
// under a caption naming the scene, the issue's scope and the code's help address.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "base/issue_code.h"
#include "model/ports/issue_catalog.h"
#include "model/view/issue.h"

namespace ombrel {

class IssueView;

class IssueSample : public QWidget {
 public:
  explicit IssueSample(IssueCode code, QWidget* parent = nullptr);

  static IssueContext context(IssueCode code);
  // The log a scope's issue offers, as the sample names it; none for most of the app's own.
  static std::optional<std::string> logName(IssueCode code, const ActivityItem::Scope& scope);
  // The issue both cards show, worded by the running app's catalogue.
  static Issue issue(IssueCode code);
  // "issue-<code> · <scope key> · <help address>".
  static std::string caption(IssueCode code);

  IssueCode code() const { return code_; }
  IssueView* fullCard() const { return full_; }
  IssueView* compactCard() const { return compact_; }

 private:
  IssueCode code_;
  IssueView* full_ = nullptr;
  IssueView* compact_ = nullptr;
};

}  // namespace ombrel
