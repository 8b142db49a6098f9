/*
 * Lists running tasks and open issues in a panel and passes what the user does there on to
 * ActivityOperations. Each change of the store ends in apply(), which empties the layout, reuses
 * the rows and cards that still fit, retires the others and lays everything out again: tasks with
 * dividers between them, then the heading and the issue cards. The maps and lists of widgets
 * describe the last apply(). The window class at the end only wraps the panel in a popup.
 */
#include "ui/kit/activity_popover.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/brand.h"
#include "core/localizer.h"
#include "core/primary_action.h"
#include "model/app_model.h"
#include "model/view/activity_summary.h"
#include "model/view/view_state.h"
#include "ui/kit/activity_task_row.h"
#include "ui/kit/decorative.h"
#include "ui/kit/environment.h"
#include "ui/kit/issue_card.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/view_store.h"

namespace ombrel {

// The functions hold a reference to the model, so it must outlive the returned object and every
// copy of it.
ActivityOperations activityOperationsThrough(AppModel& model) {
  ActivityOperations operations;
  operations.cancelTask = [&model](const std::string& key) { model.cancelTask(key); };
  operations.resolveIssue = [&model](const std::string& id) { model.resolveIssue(id); };
  operations.dismissIssue = [&model](const std::string& id) { model.dismissIssue(id); };
  operations.showLogs = [&model] { model.showLogs(); };
  operations.showHelp = showHelpThrough(model);
  // The export gathers every recent log whatever the issue; it asks where to save first.
  operations.exportDiagnostics = [&model](const Issue& issue) { model.emailSupport(issue); };
  operations.bringStoreToFront = [&model](Store store) { model.bringStoreToFront(store); };
  operations.openStore = [&model](Store store) { model.openStore(store); };
  operations.play = [&model](const std::string& gameID) {
    model.perform(PrimaryAction::play(), gameID);
  };
  return operations;
}

// A hairline between rows, with room above and below.
class ActivityPopover::Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) {
    // The height is the room above, a 1-pixel line and the room below. If Space::m were 12, the
    // widget would be 25 tall with its line at 12.
    setFixedHeight(static_cast<int>(2 * Space::m + 1));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    markDecorative(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRectF(0, Space::m, width(), 1),
                     qColor(Color::hairline(false, Environment::of(this).highContrast())));
  }
};

namespace {

void call(const std::function<void()>& action) {
  if (action) action();
}

}  // namespace

// Creates the fixed pieces once but puts none of them in the column; apply() adds the ones that
// are needed and hides the rest.
ActivityPopover::ActivityPopover(ViewStore* store, ActivityOperations operations,
                                 std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), operations_(std::move(operations)), dismiss_(std::move(dismiss)) {
  setFixedWidth(popoverWidth);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(padding);
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(0);

  empty_ = new TextBlock(
      localized("Nothing is running."),
      TextStyle{FontToken::from(Brand::smallFont), TextLevel::secondary, Brand::stoneColor}, this);
  TextStyle headingStyle{FontToken::from(Brand::bodyMediumFont), TextLevel::primary,
                         Brand::creamColor};
  headingStyle.heading = true;
  heading_ = new TextBlock(localized("Needs attention"), headingStyle, this);
  issueDivider_ = new Divider(this);
  cards_ = new QWidget(this);
  auto* cards = new QVBoxLayout(cards_);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(static_cast<int>(Space::l));

  if (store) {
    // The signal reports later changes only, so the current view is applied by hand right after
    // connecting. Without that the panel would stay unfilled until the next change.
    connect(store, &ViewStore::changed, this,
            [this](const std::shared_ptr<const ViewState>& view) { apply(*view); });
    apply(store->view());
  } else {
    apply({}, {});
  }
}

ActivityPopover::~ActivityPopover() = default;

std::optional<std::string> ActivityPopover::helpTopic(const ActivityItem& activity) {
  return activityHelpTopic(activity);
}

// Returns an empty function when the activity has no help topic, so the row can tell that there is
// no help to offer. Otherwise help opens first and the popover is dismissed after it.
std::function<void()> ActivityPopover::helpFor(const ActivityItem& activity) {
  std::optional<std::string> topic = helpTopic(activity);
  if (!topic) return {};
  return [this, topic] {
    if (operations_.showHelp) operations_.showHelp(*topic, std::nullopt);
    call(dismiss_);
  };
}

// The callbacks take copies of the ID, topic or whole issue, because the reference belongs to a
// view that a later change replaces. Unlike a task's help or action, none of them dismisses the
// popover here, so the user can go on working with the card.
IssueView* ActivityPopover::makeCard(const Issue& issue) {
  IssueView::Inputs in;
  in.issue = issue;
  in.compact = true;
  const std::string id = issue.id;
  in.onRecover = [this, id] {
    if (operations_.resolveIssue) operations_.resolveIssue(id);
  };
  in.onDismiss = [this, id] {
    if (operations_.dismissIssue) operations_.dismissIssue(id);
  };
  in.onShowLog = [this] { call(operations_.showLogs); };
  const std::string topic(rawValue(issue.code));
  in.onHelp = [this, topic] {
    if (operations_.showHelp) operations_.showHelp(topic, std::nullopt);
  };
  in.onSendDiagnostics = [this, issue] {
    if (operations_.exportDiagnostics) operations_.exportDiagnostics(issue);
  };
  return new IssueView(std::move(in), cards_);
}

void ActivityPopover::apply(const ViewState& view) { apply(view.activities, view.issues); }

void ActivityPopover::apply(const std::vector<ActivityItem>& activities,
                            const std::vector<Issue>& issues) {
  // The cast relies on the constructor having installed a QVBoxLayout. Deleting a layout item
  // leaves its widget alive, so the rows and cards can be added again below; spacing from the last
  // pass goes away with its item.
  auto* column = static_cast<QVBoxLayout*>(layout());
  while (QLayoutItem* item = column->takeAt(0)) delete item;

  // Rows: kept by task key, made for new tasks, dropped for gone ones.
  std::map<std::string, ActivityTaskRow*> kept;
  order_.clear();
  for (const ActivityItem& activity : activities) {
    // A second activity with the same ID is skipped, so a key has one row and order_ holds no
    // widget twice.
    if (kept.count(activity.id)) continue;
    ActivityTaskRow* row = nullptr;
    if (auto found = rows_.find(activity.id); found != rows_.end()) {
      row = found->second;
      // Taking the reused row out of rows_ leaves there only the rows whose tasks are gone, which
      // the loop below retires.
      rows_.erase(found);
      // Replaces the help function along with the task, since the topic may have changed with the
      // activity.
      row->setTask(activity, helpFor(activity));
    } else {
      const std::string key = activity.id;
      row = new ActivityTaskRow(
          activity,
          [this, key] {
            if (operations_.cancelTask) operations_.cancelTask(key);
          },
          [this](const ActivityAction& action) {
            // Picks the operation by the action's type: Play passes a game ID, Open passes a
            // store, and the last branch takes what remains and needs a store member too. A new
            // kind of action without one won't compile here.
            std::visit(
                [this](const auto& value) {
                  using T = std::decay_t<decltype(value)>;
                  if constexpr (std::is_same_v<T, ActivityAction::Play>) {
                    if (operations_.play) operations_.play(value.gameID);
                  } else if constexpr (std::is_same_v<T, ActivityAction::Open>) {
                    if (operations_.openStore) operations_.openStore(value.store);
                  } else {
                    if (operations_.bringStoreToFront) operations_.bringStoreToFront(value.store);
                  }
                },
                action.value);
            // Runs after the operation, whether or not a function was set for it. Cancelling a
            // task, in contrast, leaves the popover open.
            call(dismiss_);
          },
          helpFor(activity), this);
    }
    kept[activity.id] = row;
    order_.push_back(row);
  }
  for (auto& [key, row] : rows_) {
    // Hidden at once but deleted later, from the event loop: the update may have been set off by a
    // click in this very row, and deleting it now would destroy the widget while its signal is
    // still being handled.
    row->hide();
    row->deleteLater();
  }
  // Also drops the pointers to the retired rows, so row() can't return one that is about to be
  // deleted.
  rows_ = std::move(kept);

  // Three rows need two dividers. No rows is a case of its own, because 0 - 1 would wrap around to
  // a huge unsigned number.
  const std::size_t dividersNeeded = order_.empty() ? 0 : order_.size() - 1;
  while (dividers_.size() < dividersNeeded) dividers_.push_back(new Divider(this));
  while (dividers_.size() > dividersNeeded) {
    delete dividers_.back();
    dividers_.pop_back();
  }

  // Cards: an unchanged issue keeps its card, and with it an open details section.
  auto* cards = static_cast<QVBoxLayout*>(cards_->layout());
  while (QLayoutItem* item = cards->takeAt(0)) delete item;
  std::vector<std::pair<Issue, IssueView*>> keptCards;
  for (const Issue& issue : issues) {
    // Compares whole issues and not just IDs, so an issue whose contents changed gets a new card
    // and loses the state of its old one.
    auto found = std::find_if(cardList_.begin(), cardList_.end(),
                              [&](const auto& entry) { return entry.first == issue; });
    IssueView* card = nullptr;
    if (found != cardList_.end()) {
      card = found->second;
      // A matched entry is taken out, so two equal issues can't share a card, and what is left
      // over is what to retire.
      cardList_.erase(found);
    } else {
      card = makeCard(issue);
    }
    keptCards.emplace_back(issue, card);
    cards->addWidget(card);
  }
  for (auto& [issue, card] : cardList_) {
    // Hidden now and deleted later for the same reason as the rows: the card's own button may have
    // started this update.
    card->hide();
    card->deleteLater();
  }
  cardList_ = std::move(keptCards);

  const bool nothing = activities.empty() && issues.empty();
  empty_->setVisible(nothing);
  if (nothing) column->addWidget(empty_);
  for (std::size_t i = 0; i < order_.size(); ++i) {
    if (i > 0) {
      column->addWidget(dividers_[i - 1]);
      // A child created while its parent is already on screen stays hidden until it is shown, so
      // new dividers and rows need an explicit show().
      dividers_[i - 1]->show();
    }
    column->addWidget(order_[i]);
    order_[i]->show();
  }
  const bool hasIssues = !issues.empty();
  // This divider separates tasks from issues and appears only when there are both.
  issueDivider_->setVisible(hasIssues && !order_.empty());
  heading_->setVisible(hasIssues);
  cards_->setVisible(hasIssues);
  if (hasIssues) {
    if (!order_.empty()) column->addWidget(issueDivider_);
    column->addWidget(heading_);
    column->addSpacing(static_cast<int>(Space::s));
    column->addWidget(cards_);
  }
  // Drops the layout's cached sizes, and updateGeometry() then announces that the size hint may
  // have changed.
  column->invalidate();
  updateGeometry();
  update();
}

std::vector<ActivityTaskRow*> ActivityPopover::rows() const { return order_; }

ActivityTaskRow* ActivityPopover::row(const std::string& taskKey) const {
  auto found = rows_.find(taskKey);
  return found == rows_.end() ? nullptr : found->second;
}

int ActivityPopover::dividerCount() const {
  // With three tasks and an issue this is 2 + 1 = 3. The dividers between rows are all in use
  // after apply(), so only the issue divider has to be checked.
  return static_cast<int>(dividers_.size()) + (issueDivider_->isHidden() ? 0 : 1);
}

std::vector<QWidget*> ActivityPopover::column() const {
  std::vector<QWidget*> widgets;
  for (int i = 0; i < layout()->count(); ++i) {
    // Spacing items have no widget and are left out, so the result is the widgets from top to
    // bottom.
    if (QWidget* widget = layout()->itemAt(i)->widget()) widgets.push_back(widget);
  }
  return widgets;
}

bool ActivityPopover::isDivider(const QWidget* widget) const {
  // Divider has no meta-object of its own, so the check goes through C++ type information and not
  // qobject_cast.
  return dynamic_cast<const Divider*>(widget) != nullptr;
}

// Goes by the widget's own hidden flag, so the answer is right even before the popover has been
// shown.
TextBlock* ActivityPopover::emptyText() const { return empty_->isHidden() ? nullptr : empty_; }

TextBlock* ActivityPopover::heading() const { return heading_->isHidden() ? nullptr : heading_; }

std::vector<IssueView*> ActivityPopover::issueCards() const {
  std::vector<IssueView*> cards;
  for (const auto& [issue, card] : cardList_) cards.push_back(card);
  return cards;
}

// Uses the total height, which includes the layout's margins, as the wrapped text at this width
// needs it.
int ActivityPopover::heightForWidth(int w) const { return layout()->totalHeightForWidth(w); }

QSize ActivityPopover::sizeHint() const { return {popoverWidth, heightForWidth(popoverWidth)}; }

void ActivityPopover::paintEvent(QPaintEvent*) {
  // The sheet background, rounded like the popover it sits in.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const KitShape shape = KitShape::rounded(QRectF(rect()), Radius::l);
  painter.fillPath(shape.path(), qColor(Brand::raisedColor));
  painter.setPen(QPen(qColor(Color::hairline(true, Environment::of(this).highContrast())), 1));
  // The 0.5 inset keeps the 1-wide outline inside the widget's edge.
  painter.drawPath(shape.inset(0.5).path());
}

// The two callbacks go different ways: closed to the popup base class, dismiss to the panel, which
// calls it after a task's action or help.
ActivityPopoverWindow::ActivityPopoverWindow(ViewStore* store, ActivityOperations operations,
                                             std::function<void()> dismiss,
                                             std::function<void()> closed, QWidget* transientParent)
    : ArrowPopupWindow(ActivityPopover::popoverWidth, std::move(closed), transientParent) {
  content_ = new ActivityPopover(store, std::move(operations), std::move(dismiss), this);
  setPanel(content_);
}

}  // namespace ombrel
