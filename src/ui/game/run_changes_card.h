// What changed since a game last ran well, on its page: the card with the one change most
// worth acting on and its fix, the popover with every change, and the list both are made of.
// The views only read the report; applying a fix and hiding the card go to their calls.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/date.h"
#include "model/ports/run_reports.h"
#include "ui/kit/popover_frame.h"

class QVBoxLayout;

namespace ombrel {

class PageCard;
class PlainButton;
class QuietButton;
class TextBlock;

// The ids of the changes whose fix was applied, shared by a card and its popover.
using AppliedFixes = std::shared_ptr<std::set<std::string>>;

class RunChangesList : public QWidget {
 public:
  struct Inputs {
    RunChangesReport report;
    Date now;
    bool saysTrouble = true;
    // At most this many rows, the fixable first; none lists every row, five at first.
    std::optional<int> limit;
    // Without it no row offers a fix.
    std::function<void(const RunFix&)> onFix;
    // A parent's set; the list keeps its own without one.
    AppliedFixes applied;
  };
  static constexpr std::size_t shortLength = 5;

  explicit RunChangesList(Inputs inputs, QWidget* parent = nullptr);

  // The heading and the day words counted from `now`.
  void setNow(Date now);
  // Draws the rows again, after another view applied a fix.
  void rebuild();
  // Runs after a fix was applied from this list.
  void setOnApplied(std::function<void()> applied) { onApplied_ = std::move(applied); }

  TextBlock* heading() const { return heading_; }
  // The sentences of the rows shown, in order.
  std::vector<std::string> sentences() const;
  // Each row's trailing control: its fix button, else its note; null for none.
  std::vector<QWidget*> controls() const;
  // "Show All 6" / "Show Fewer"; null for a short list or under a limit.
  PlainButton* toggleButton() const { return toggle_; }
  bool showingAll() const { return showingAll_; }
  void setShowingAll(bool all);
  const AppliedFixes& applied() const { return inputs_.applied; }

 private:
  QWidget* makeRow(const RunChange& change, QWidget* parent);

  Inputs inputs_;
  bool built_ = false;
  bool showingAll_ = false;
  std::function<void()> onApplied_;
  TextBlock* heading_;
  QWidget* rows_;
  QVBoxLayout* rowColumn_;
  PlainButton* toggle_ = nullptr;
  std::vector<TextBlock*> sentences_;
  std::vector<QWidget*> controls_;
};

// The popover with every change and the footnote.
class RunChangesAll : public PopoverPanel {
 public:
  static constexpr int width = 440;
  RunChangesAll(RunChangesReport report, Date now, std::function<void(const RunFix&)> onFix,
                AppliedFixes applied, QWidget* parent = nullptr);
  RunChangesList* list() const { return list_; }
  TextBlock* footnoteText() const { return footnote_; }

 private:
  RunChangesList* list_;
  TextBlock* footnote_ = nullptr;
};

using RunChangesWindow = PopoverWindow<RunChangesAll>;

class RunChangesCard : public QWidget {
 public:
  struct Calls {
    std::function<void(const RunFix&, const std::string& gameID)> applyFix;
    std::function<void(const RunChangesReport&)> hide;
  };

  RunChangesCard(RunChangesReport report, bool compact, Calls calls, QWidget* parent = nullptr);

  const RunChangesReport& report() const { return report_; }
  PageCard* card() const { return card_; }
  RunChangesList* list() const { return list_; }
  // "See All N Changes…", from two changes on.
  PlainButton* seeAllButton() const { return seeAll_; }
  void toggleAll();
  bool showingAll() const { return showingAll_; }
  RunChangesWindow* allWindow() const { return popup_.window(); }
  const AppliedFixes& applied() const { return applied_; }

  void apply(const RunFix& fix);
  // Hides the card until something new goes wrong.
  void hideReport();
  // Works the day words out again, as the minute clock does each minute.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Date now() const;

  RunChangesReport report_;
  Calls calls_;
  AppliedFixes applied_ = std::make_shared<std::set<std::string>>();
  PageCard* card_ = nullptr;
  RunChangesList* list_ = nullptr;
  PlainButton* seeAll_ = nullptr;
  bool showingAll_ = false;
  PopoverHolder<RunChangesWindow> popup_;
};

// The line under an issue card that sums the report up and opens every change; the popover
// keeps its own applied fixes, forgotten when it closes.
class RunChangesSummaryLine : public QWidget {
 public:
  RunChangesSummaryLine(RunChangesReport report, std::function<void(const RunFix&)> onFix,
                        QWidget* parent = nullptr);

  TextBlock* summaryText() const { return summary_; }
  // "See What Changed…"; null without changes.
  PlainButton* seeButton() const { return see_; }
  void toggleAll();
  bool showing() const { return showing_; }
  RunChangesWindow* allWindow() const { return popup_.window(); }
  void refresh();

  bool hasHeightForWidth() const override { return true; }
  // The summary wraps beside the button.
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  RunChangesReport report_;
  std::function<void(const RunFix&)> onFix_;
  TextBlock* summary_;
  PlainButton* see_ = nullptr;
  bool showing_ = false;
  PopoverHolder<RunChangesWindow> popup_;
};

}  // namespace ombrel
