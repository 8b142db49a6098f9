/*
 * Builds a store's popover panel and keeps it in step with the view state. apply() boils each view
 * down to the facts about one store, and rebuild() makes all sections anew only when those facts
 * differ or a confirmation is opened or closed. Buttons reach the model through the functions in
 * the context, so the panel needs no model of its own. The two confirmation flags belong to the
 * panel rather than the view, and rebuild() and the key handling must read them together with the
 * store's state. Hiding the panel marks the sign-in hint as seen.
 */
#include "ui/library/store_panel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "base/brand.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "model/ports/issue_catalog.h"
#include "model/ports/ui_preferences.h"
#include "model/view/view_state.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/issue_card.h"
#include "ui/kit/notice.h"
#include "ui/kit/notification_ask.h"
#include "ui/kit/popover_frame.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/text_block.h"
#include "ui/library/notification_ask_services.h"
#include "ui/library/store_notes.h"
#include "ui/library/store_tags.h"
#include "ui/view_store.h"

namespace ombrel {

namespace {

using State = StoreItem::State;

constexpr QuietButtonStyle panelButton{false, 32};

bool isReadyOrOpen(const State& state) {
  return state.is<State::Ready>() || state.is<State::Open>();
}

TextStyle textStyle(double size, FontWeight weight, BrandColor color) {
  TextStyle style;
  style.font = FontToken{size, weight, FontDesign::standard};
  style.color = color;
  return style;
}

// The widget is returned without its layout type. Callers that need the box layout cast
// widget->layout() to QVBoxLayout, which relies on the one installed here.
QWidget* column(QWidget* parent, double spacing) {
  auto* widget = new QWidget(parent);
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(static_cast<int>(spacing));
  return widget;
}

// The row is left open at its end: callers add a stretch after their buttons to keep them together
// at the start.
QHBoxLayout* buttonRow(QVBoxLayout* into, double above) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, static_cast<int>(above), 0, 0);
  row->setSpacing(10);
  into->addLayout(row);
  return row;
}

}  // namespace

StoreOperations storeOperationsThrough(AppModel& model) {
  // The closures hold a plain pointer, so the model must outlive the operations and every copy of
  // them, including the copies that the panel's button handlers capture.
  AppModel* m = &model;
  StoreOperations operations;
  operations.setUpStore = [m](Store store) { m->setUpStore(store); };
  operations.cancelTask = [m](const std::string& key) { m->cancelTask(key); };
  operations.openStore = [m](Store store) { m->openStore(store); };
  operations.bringStoreToFront = [m](Store store) { m->bringStoreToFront(store); };
  operations.quitStore = [m](Store store) { m->quitStore(store); };
  operations.repairSteam = [m] { m->repairSteam(); };
  operations.steamRepairBlocker = [m] { return m->steamRepairBlocker(); };
  operations.resolveIssue = [m](const std::string& id) { m->resolveIssue(id); };
  operations.dismissIssue = [m](const std::string& id) { m->dismissIssue(id); };
  operations.showLogs = [m] { m->showLogs(); };
  operations.showHelp = showHelpThrough(model);
  operations.exportDiagnostics = [m](const Issue& issue) { m->emailSupport(issue); };
  return operations;
}

StorePanelContext storePanelContext(ViewStore* views, AppModel& model) {
  StorePanelContext context;
  context.views = views;
  context.operations = storeOperationsThrough(model);
  context.preferences = model.ports().uiPreferences;
  context.issues = model.ports().issues;
  context.isDemo = model.isDemo;
  context.notifications = notificationAskServices(model);
  return context;
}

// Gathers what the panel shows into one value that can be compared, so apply() can tell whether a
// new view matters to this store. Anything a section takes from the view has to come through here,
// or a change in it would not redraw the panel.
StoreMenuPanel::Facts StoreMenuPanel::facts(const ViewState& view, Store store,
                                            const IssueCatalog* issues) {
  Facts facts;
  for (const StoreItem& item : view.stores) {
    if (item.store == store) {
      facts.item = item;
      break;
    }
  }
  // A store without a row in the view counts as not set up.
  facts.state = facts.item ? facts.item->state : State::notSetUp();
  // The pointer refers into facts.state, the copy, and not into the view. An activity that is
  // missing from the view leaves facts.activity empty, and the sections below allow for that.
  if (const auto* setting = std::get_if<State::SettingUp>(&facts.state.value)) {
    for (const ActivityItem& activity : view.activities) {
      if (activity.id == setting->activityID) {
        facts.activity = activity;
        break;
      }
    }
  }
  for (const GameItem& game : view.games) {
    // A game that is still starting counts as running, since quitting the store would close it
    // too.
    if (game.store == store &&
        (game.state.is<GameState::Starting>() || game.state.is<GameState::Playing>()))
      facts.runningGames.push_back(game);
  }
  for (const ActivityItem& activity : view.activities) {
    const Store* scoped = activity.scope.storeValue();
    // Finished activities do not count. One that is under way keeps the repair from being offered.
    if (scoped != nullptr && *scoped == store && !activity.finished) facts.hasStoreActivity = true;
  }
  const auto* attention = std::get_if<State::NeedsAttention>(&facts.state.value);
  for (const Issue& issue : view.issues) {
    // The issue behind the state is matched by id alone, whatever its scope. The first match is
    // kept, and the continue keeps it and any repeat of the id out of the other issues, so it is
    // not shown twice.
    if (attention != nullptr && issue.id == attention->issueID) {
      if (!facts.stateIssue) facts.stateIssue = issue;
      continue;
    }
    const Store* scoped = issue.scope.storeValue();
    if (scoped != nullptr && *scoped == store) facts.otherIssues.push_back(issue);
  }
  if (facts.item && issues != nullptr) facts.blockingIssue = blockingIssue(*facts.item, *issues);
  return facts;
}

// Names the hint per store, so dismissing it for one store leaves it in place for the others.
// rebuild() and hideEvent() must use the same id.
std::string StoreMenuPanel::signInID(Store store) {
  return "store-sign-in-" + std::string(rawValue(store));
}

std::string StoreMenuPanel::quitTitle(Store store, std::size_t runningGames) {
  std::string title = localized("Quit %@", "A store panel's action", {store::title(store)});
  // The ellipsis says that a question follows. It has to match the button's handler, which asks
  // first when the count is above 0 and quits at once when it is 0.
  if (runningGames > 0) title += "…";
  return title;
}

// One running game is named by its title; with three, the question ends in "3 games".
std::string StoreMenuPanel::quitQuestion(Store store, const std::vector<GameItem>& runningGames) {
  const std::string name =
      runningGames.size() == 1
          ? runningGames.front().title
          : localized("%@ games", "How many games close", {std::to_string(runningGames.size())});
  return localized("Quit %@ and %@?", "Asks before quitting a store whose games run",
                   {store::title(store), name});
}

StoreMenuPanel::StoreMenuPanel(Store store, StorePanelContext context, bool confirmingQuit,
                               bool confirmingRepair, std::function<void()> dismiss,
                               QWidget* parent)
    : QWidget(parent),
      store_(store),
      context_(std::move(context)),
      confirmingQuit_(confirmingQuit),
      confirmingRepair_(confirmingRepair),
      dismiss_(std::move(dismiss)) {
  setFixedWidth(panelWidth);
  auto* layout = new QVBoxLayout(this);
  // The side margin is smaller than the inset by the rows' outset. addSection() in rebuild() adds
  // that outset back around ordinary sections, so they end up at the full inset while popover rows
  // reach further out.
  const int side = static_cast<int>(inset - popoverRowsOutset);
  layout->setContentsMargins(side, static_cast<int>(inset), side, static_cast<int>(inset));
  layout->setSpacing(0);
  // Lets the panel itself hold the focus, which the confirmations need to receive Return.
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QString::fromStdString(store::title(store_)));
  if (context_.views != nullptr) {
    connect(context_.views, &ViewStore::changed, this,
            [this](const std::shared_ptr<const ViewState>& view) { apply(*view); });
    // Builds the first sections from the current view. Without a view store the panel has no body
    // until apply() is called, which is why texts() and button() test for one.
    apply(context_.views->view());
  }
}

StoreMenuPanel::~StoreMenuPanel() = default;

void StoreMenuPanel::apply(const ViewState& view) {
  Facts next = facts(view, store_, context_.issues.get());
  // built_ lets the first call through even if its facts equal the initial ones; otherwise the
  // panel could stay empty. Later views with equal facts return here, so they do not replace
  // buttons under the pointer.
  if (built_ && next == facts_) return;
  facts_ = std::move(next);
  rebuild();
}

// Repair is for Steam only, in a ready or troubled state, and not while an activity of the store
// is under way.
bool StoreMenuPanel::repairOffered() const {
  if (store_ != Store::steam || facts_.hasStoreActivity) return false;
  if (!facts_.state.is<State::NeedsAttention>() && !facts_.state.is<State::Ready>()) return false;
  // A demo offers the repair without asking for a blocker; the confirming button still checks that
  // there is an operation to call.
  if (context_.isDemo) return true;
  if (!context_.operations.repairSteam) return false;
  // A missing blocker function counts as no blocker.
  return !context_.operations.steamRepairBlocker || !context_.operations.steamRepairBlocker();
}

// Button handlers call this last, because dismiss_ is outside code that may take the panel away.
void StoreMenuPanel::close() {
  if (dismiss_) dismiss_();
}

void StoreMenuPanel::setConfirmingQuit(bool on) {
  // The flag is set before the rebuild, which reads it to choose between the question and the
  // ordinary rows.
  confirmingQuit_ = on;
  rebuild();
  // The panel takes the keys, so Return reaches it and cancels.
  if (on) setFocus(Qt::OtherFocusReason);
}

void StoreMenuPanel::setConfirmingRepair(bool on) {
  confirmingRepair_ = on;
  rebuild();
  // As with quitting, the focus moves to the panel after the rebuild, so Return answers the repair
  // question with Cancel.
  if (on) setFocus(Qt::OtherFocusReason);
}

void StoreMenuPanel::rebuild() {
  built_ = true;
  // A button may be rebuilding the panel from its own click, so the old sections go later.
  if (body_ != nullptr) {
    // The old body leaves the layout and is hidden at once, so it takes no space beside its
    // successor while it waits to be deleted.
    layout()->removeWidget(body_);
    body_->hide();
    body_->deleteLater();
  }
  body_ = column(this, Space::m);
  layout()->addWidget(body_);
  auto* sections = static_cast<QVBoxLayout*>(body_->layout());
  // Rows of a popover list reach further out than the rest, by as much as they pad their
  // text back in, so all text lines up.
  auto addSection = [this, sections](QWidget* section, bool rows = false) {
    if (rows) {
      sections->addWidget(section);
      return;
    }
    auto* holder = new QWidget(body_);
    auto* padding = new QVBoxLayout(holder);
    const int outset = static_cast<int>(popoverRowsOutset);
    padding->setContentsMargins(outset, 0, outset, 0);
    padding->addWidget(section);
    section->setParent(holder);
    sections->addWidget(holder);
  };
  // A reference for use during this call. Handlers that list ops in their capture get a full copy,
  // so they do not depend on this local name later.
  const StoreOperations& ops = context_.operations;
  const Store store = store_;
  const std::string title = store::title(store);
  const State& state = facts_.state;

  // The header.
  QWidget* header = column(body_, Space::xxs);
  TextStyle titleStyle =
      textStyle(TextStep::callout.size(), FontWeight::semibold, Brand::creamColor);
  titleStyle.heading = true;
  header->layout()->addWidget(new TextBlock(title, titleStyle, header));
  const bool attention = state.is<State::NeedsAttention>();
  // The status word also gets the activity, when there is one. Only a store that needs attention
  // has its status in the danger colour.
  header->layout()->addWidget(new TextBlock(
      storeStatusWord(state, facts_.activity ? &*facts_.activity : nullptr),
      textStyle(12, FontWeight::regular, attention ? Color::danger : Brand::stoneColor), header));
  addSection(header);

  // The sign-in browser note.
  if (!confirmingQuit_) {
    // The note is created with body_ as its parent, so release() leaves it to Qt and keeps the
    // unique_ptr from deleting it at the end of the if.
    if (auto note = SignInBrowserNote::make(facts_.item ? &*facts_.item : nullptr, body_))
      addSection(note.release());
  }

  // The one-time sign-in hint.
  const bool readyOrOpen = isReadyOrOpen(state);
  // Without preferences nothing can record a dismissal, so the hint shows each time.
  if (readyOrOpen && !confirmingQuit_ &&
      !(context_.preferences && context_.preferences->isTipDismissed(signInID(store)))) {
    Notice::Options hint;
    hint.message = localized("Sign in to %@ in its own window. %@ never sees your password.",
                             "The store panel's hint about signing in", {title, Brand::name});
    addSection(new Notice(hint, body_));
  }

  // With a row the button joins it and `into` goes unused; without one it is placed in `into`, at
  // its own width on the left.
  auto quiet = [this](QVBoxLayout* into, QHBoxLayout* row, const std::string& label,
                      std::function<void()> action) {
    auto* button = new QuietButton(QString::fromStdString(label), panelButton, body_);
    QObject::connect(button, &QAbstractButton::clicked, this, std::move(action));
    if (row != nullptr)
      row->addWidget(button);
    else
      into->addWidget(button, 0, Qt::AlignLeft);
    return button;
  };
  // Each handler is set only when its operation exists. The captures are copies because the card
  // outlives this call and the issue passed in.
  auto issueCard = [&](const Issue& issue, bool dismissable) {
    IssueView::Inputs inputs;
    inputs.issue = issue;
    inputs.compact = true;
    const std::string id = issue.id;
    if (ops.resolveIssue) inputs.onRecover = [ops, id] { ops.resolveIssue(id); };
    // Only the store's other issues can be dismissed. The one behind the current state is passed
    // with false, as it explains why the store needs attention.
    if (dismissable && ops.dismissIssue) inputs.onDismiss = [ops, id] { ops.dismissIssue(id); };
    if (ops.showLogs) inputs.onShowLog = ops.showLogs;
    const std::string topic(rawValue(issue.code));
    if (ops.showHelp) inputs.onHelp = [ops, topic] { ops.showHelp(topic, std::nullopt); };
    if (ops.exportDiagnostics)
      inputs.onSendDiagnostics = [ops, issue] { ops.exportDiagnostics(issue); };
    return new IssueView(inputs, body_);
  };
  auto repairConfirmation = [&] {
    QWidget* box = column(body_, Space::xs);
    auto* boxLayout = static_cast<QVBoxLayout*>(box->layout());
    boxLayout->addWidget(
        new TextBlock(localized("Repair %@?", "Asks before repairing a store", {title}),
                      textStyle(13, FontWeight::medium, Brand::creamColor), box));
    boxLayout->addWidget(new TextBlock(
        localized("Repair Steam puts back the Windows files in its environment. Games and "
                  "sign-ins stay.",
                  "What repairing Steam does"),
        textStyle(12, FontWeight::regular, Brand::stoneColor), box));
    QHBoxLayout* row = buttonRow(boxLayout, Space::xxs);
    quiet(boxLayout, row, localized("Repair", "Confirms a repair"), [this, ops, store] {
      // The question closes first, so a rebuild that the repair causes no longer shows it. This
      // button is then on its way out, but its deletion is deferred, so the captured ops and store
      // are still there for the next line.
      setConfirmingRepair(false);
      if (store == Store::steam && ops.repairSteam) ops.repairSteam();
    });
    quiet(boxLayout, row, localized("Cancel", "Cancels a step"),
          [this] { setConfirmingRepair(false); });
    row->addStretch(1);
    addSection(box);
  };
  auto repairRow = [&] {
    if (!repairOffered()) return;
    QWidget* rows = column(body_, 2);
    popoverRows(rows);
    rows->layout()->addWidget(new TextActionButton(
        QString::fromStdString(localized("Repair %@…", "A store panel's action", {title})), false,
        false, false, [this] { setConfirmingRepair(true); }, rows));
    addSection(rows, true);
  };

  // The state section.
  if (const auto* setting = std::get_if<State::SettingUp>(&state.value)) {
    QWidget* box = column(body_, Space::s);
    auto* boxLayout = static_cast<QVBoxLayout*>(box->layout());
    // Without an activity the line gets no fraction, the same as for an activity that reports
    // none.
    auto* line = new ProgressLine(facts_.activity ? facts_.activity->fraction : std::nullopt, box);
    boxLayout->addWidget(line);
    QHBoxLayout* row = buttonRow(boxLayout, 0);
    // Battle.net always gets the button while it is being set up; another store gets it only while
    // its activity asks for the installer to be shown.
    const bool installer =
        store::isBattlenet(store) ||
        (facts_.activity && facts_.activity->action == ActivityAction::showInstaller(store));
    if (installer) {
      quiet(boxLayout, row, localized("Show Installer", "Brings a store's installer forward"),
            [this, ops, store] {
              if (ops.bringStoreToFront) ops.bringStoreToFront(store);
              close();
            });
    }
    // Cancel is offered unless a known activity says it cannot be cancelled. The key comes from
    // the state, so it works even when the activity is not in the view.
    if (!facts_.activity || facts_.activity->cancellable) {
      const std::string key = setting->activityID;
      quiet(boxLayout, row, localized("Cancel", "Cancels a step"), [ops, key] {
        if (ops.cancelTask) ops.cancelTask(key);
      });
    }
    row->addStretch(1);
    addSection(box);
  } else if (attention) {
    if (confirmingRepair_) {
      repairConfirmation();
    } else {
      // The state's issue may be missing from the view; the repair row can then stand alone.
      if (facts_.stateIssue) addSection(issueCard(*facts_.stateIssue, false));
      repairRow();
    }
  } else if (state.is<State::NotSetUp>()) {
    // A blocker takes the place of the Set Up button, so setting up cannot be started from here
    // while it lasts.
    if (facts_.blockingIssue) {
      IssueView::Inputs inputs;
      inputs.issue = *facts_.blockingIssue;
      inputs.compact = true;
      // Recovery does nothing on this card, and dismissing, the log and diagnostics are left
      // unset; help is the one operation it passes on.
      inputs.onRecover = [] {};
      const std::string topic(rawValue(facts_.blockingIssue->code));
      if (ops.showHelp) inputs.onHelp = [ops, topic] { ops.showHelp(topic, std::nullopt); };
      addSection(new IssueView(inputs, body_));
    } else {
      QWidget* box = column(body_, Space::xs);
      auto* boxLayout = static_cast<QVBoxLayout*>(box->layout());
      quiet(boxLayout, nullptr, localized("Set Up %@", "Sets a store up", {title}), [ops, store] {
        if (ops.setUpStore) ops.setUpStore(store);
      });
      boxLayout->addWidget(new TextBlock(localized("Installs %@ in its own Windows space.",
                                                   "What setting a store up does", {title}),
                                         textStyle(12, FontWeight::regular, Brand::stoneColor),
                                         box));
      addSection(box);
    }
  } else if (state.is<State::Ready>()) {
    if (confirmingRepair_) {
      repairConfirmation();
    } else {
      QWidget* box = column(body_, 0);
      quiet(static_cast<QVBoxLayout*>(box->layout()), nullptr,
            localized("Open %@", "Opens a store", {title}), [this, ops, store] {
              if (ops.openStore) ops.openStore(store);
              close();
            });
      addSection(box);
      repairRow();
    }
  } else if (state.is<State::Open>()) {
    const std::vector<GameItem> running = facts_.runningGames;
    if (confirmingQuit_) {
      QWidget* box = column(body_, Space::xs);
      auto* boxLayout = static_cast<QVBoxLayout*>(box->layout());
      // One game gives "Quit Both" and "Your game closes too"; two or more give "Quit All" and the
      // plural.
      const bool one = running.size() == 1;
      boxLayout->addWidget(new TextBlock(
          quitQuestion(store, running), textStyle(13, FontWeight::medium, Brand::creamColor), box));
      boxLayout->addWidget(
          new TextBlock(one ? localized("Your game closes too. Anything you haven’t saved is lost.",
                                        "What quitting a store with one running game does")
                            : localized("Your games close too. Anything you haven’t saved is lost.",
                                        "What quitting a store with running games does"),
                        textStyle(12, FontWeight::regular, Brand::stoneColor), box));
      QHBoxLayout* row = buttonRow(boxLayout, Space::xxs);
      quiet(boxLayout, row,
            one ? localized("Quit Both", "Quits a store and its game")
                : localized("Quit All", "Quits a store and its games"),
            [this, ops, store] {
              if (ops.quitStore) ops.quitStore(store);
              // Cleared without a rebuild, since the panel closes next. A panel shown again then
              // starts with its ordinary rows.
              confirmingQuit_ = false;
              close();
            });
      quiet(boxLayout, row, localized("Cancel", "Cancels a step"),
            [this] { setConfirmingQuit(false); });
      row->addStretch(1);
      addSection(box);
    } else {
      QWidget* rows = column(body_, 2);
      popoverRows(rows);
      rows->layout()->addWidget(new TextActionButton(
          QString::fromStdString(localized("Show %@", "Brings a store forward", {title})), false,
          false, false,
          [this, ops, store] {
            if (ops.bringStoreToFront) ops.bringStoreToFront(store);
            close();
          },
          rows));
      rows->layout()->addWidget(new TextActionButton(
          QString::fromStdString(quitTitle(store, running.size())), false, false, false,
          [this, ops, store, count = running.size()] {
            // The count was captured when the row was built. A change in the running games changes
            // the facts and rebuilds the row, so it matches the last view applied.
            if (count > 0) {
              setConfirmingQuit(true);
              return;
            }
            if (ops.quitStore) ops.quitStore(store);
            close();
          },
          rows));
      addSection(rows, true);
    }
  }

  // The notification question.
  if (readyOrOpen && !confirmingQuit_ && context_.notifications != nullptr &&
      NotificationAsk::isShown(*context_.notifications, context_.isDemo)) {
    addSection(new PopoverHairline(body_));
    auto* ask = new NotificationAsk(NotificationAsk::Layout::stacked, *context_.notifications,
                                    context_.isDemo, body_);
    // Rebuilding puts the question to isShown() again and drops the hairline with it. The ask is
    // still emitting at this point, which the deferred deletion of the old body allows.
    connect(ask, &NotificationAsk::dismissed, this, [this] { rebuild(); });
    addSection(ask);
  }

  // The store's other issues.
  for (const Issue& issue : facts_.otherIssues) addSection(issueCard(issue, true));

  // A panel on screen shows its new sections now, not after the next event round.
  if (isVisible()) body_->show();
  // The layout has to measure the new sections before anyone asks for the size, so this comes
  // ahead of resized().
  updateGeometry();
  emit resized();
}

// Collects the texts of the current body only; a body that waits for deletion is not searched.
std::vector<std::string> StoreMenuPanel::texts() const {
  std::vector<std::string> out;
  if (body_ == nullptr) return out;
  for (QWidget* child : body_->findChildren<QWidget*>()) {
    if (auto* block = dynamic_cast<TextBlock*>(child)) {
      // Visibility is judged relative to body_, so a block counts even while the panel itself is
      // not on screen, and one hidden within the body does not.
      if (block->isVisibleTo(body_) && !block->text().empty()) out.push_back(block->text());
    } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
      if (!button->text().isEmpty()) out.push_back(button->text().toStdString());
    }
  }
  return out;
}

// The title must match in full, ellipsis included: a quit button that asks first is not found
// under its title without one. The pointer is good only until the next rebuild, which replaces the
// buttons.
QAbstractButton* StoreMenuPanel::button(const std::string& title) const {
  if (body_ == nullptr) return nullptr;
  for (auto* button : body_->findChildren<QAbstractButton*>()) {
    if (button->text().toStdString() == title) return button;
  }
  return nullptr;
}

// Ignores the argument, as the panel's width is fixed.
int StoreMenuPanel::heightForWidth(int) const { return layout()->totalHeightForWidth(panelWidth); }

QSize StoreMenuPanel::sizeHint() const { return {panelWidth, heightForWidth(panelWidth)}; }

void StoreMenuPanel::keyPressEvent(QKeyEvent* event) {
  // A flag alone does not mean a question is on screen: the store's state can change while it is
  // set. Each flag therefore counts only in the states where rebuild() shows its question;
  // otherwise Return goes to the base class.
  const bool confirming = (confirmingQuit_ && facts_.state.is<State::Open>()) ||
                          (confirmingRepair_ && (facts_.state.is<State::Ready>() ||
                                                 facts_.state.is<State::NeedsAttention>()));
  if (confirming && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // Return means Cancel in a confirmation.
    if (confirmingQuit_)
      setConfirmingQuit(false);
    else
      setConfirmingRepair(false);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Dismissing here rather than when the hint is built keeps it in place through every rebuild while
// the panel is open.
void StoreMenuPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The sign-in hint has served once a panel that showed a ready or open store goes away.
  if (isReadyOrOpen(facts_.state) && context_.preferences)
    context_.preferences->dismissTip(signInID(store_));
}

}  // namespace ombrel
