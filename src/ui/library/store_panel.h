// The panel of one store that the store tags open: what state the store is in and exactly
// the actions that fit it (set up, follow and cancel the set-up, open, show, quit with a
// confirmation naming the games that close too, repair Steam, act on its issues), the
// sign-in note and the one-time sign-in hint. Every action is a model operation.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game_item.h"
#include "core/store.h"
#include "model/view/activity_item.h"
#include "model/view/issue.h"
#include "model/view/store_item.h"
#include "ui/kit/help_buttons.h"

namespace ombrel {

class AppModel;
class IssueCatalog;
class NotificationAskServices;
class UIPreferences;
class ViewStore;
struct ViewState;

// The model operations the panel calls, each with the panel's store unless it says otherwise.
struct StoreOperations {
  std::function<void(Store)> setUpStore;
  std::function<void(const std::string& taskKey)> cancelTask;
  std::function<void(Store)> openStore;
  std::function<void(Store)> bringStoreToFront;
  std::function<void(Store)> quitStore;
  // Absent: Steam cannot be repaired from here, and no repair is offered.
  std::function<void()> repairSteam;
  // Why Steam cannot be repaired now; none when it can.
  std::function<std::optional<std::string>()> steamRepairBlocker;
  std::function<void(const std::string& issueID)> resolveIssue;
  std::function<void(const std::string& issueID)> dismissIssue;
  std::function<void()> showLogs;
  ShowHelp showHelp;
  std::function<void(const Issue&)> exportDiagnostics;
};

// Each operation on the model.
StoreOperations storeOperationsThrough(AppModel& model);

// What every store panel of a window is made with.
struct StorePanelContext {
  // The panel follows its snapshots.
  ViewStore* views = nullptr;
  StoreOperations operations;
  // The dismissed tips; none: the sign-in hint shows and is remembered nowhere.
  std::shared_ptr<UIPreferences> preferences;
  // Builds the issue that keeps a store from being set up; none: no such issue is shown.
  std::shared_ptr<const IssueCatalog> issues;
  // The notification question's services; none: the question is not asked here.
  std::shared_ptr<NotificationAskServices> notifications;
  bool isDemo = false;
};

// The panel context of a window over its model.
StorePanelContext storePanelContext(ViewStore* views, AppModel& model);

class StoreMenuPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int panelWidth = 280;
  static constexpr double inset = 18;

  // What the panel works out of a view state for its store.
  struct Facts {
    std::optional<StoreItem> item;
    // The item's, or not set up without one.
    StoreItem::State state;
    // The set-up activity of a settingUp state, when it is listed.
    std::optional<ActivityItem> activity;
    // The store's games that start or play, in view-state order.
    std::vector<GameItem> runningGames;
    // An unfinished activity works on the store.
    bool hasStoreActivity = false;
    // The issue a needsAttention state names, when it is listed.
    std::optional<Issue> stateIssue;
    // The store's other issues, in order.
    std::vector<Issue> otherIssues;
    std::optional<Issue> blockingIssue;
    bool operator==(const Facts&) const = default;
  };
  static Facts facts(const ViewState& view, Store store, const IssueCatalog* issues);

  // The tip id under which the sign-in hint is remembered as dismissed.
  static std::string signInID(Store store);
  // "Quit Steam", with "…" when games run.
  static std::string quitTitle(Store store, std::size_t runningGames);
  // "Quit Steam and Doom?" or "Quit Steam and 3 games?".
  static std::string quitQuestion(Store store, const std::vector<GameItem>& runningGames);

  // `dismiss` closes the popover that holds the panel.
  StoreMenuPanel(Store store, StorePanelContext context, bool confirmingQuit = false,
                 bool confirmingRepair = false, std::function<void()> dismiss = {},
                 QWidget* parent = nullptr);
  ~StoreMenuPanel() override;

  Store store() const { return store_; }
  void apply(const ViewState& view);
  const Facts& currentFacts() const { return facts_; }
  bool confirmingQuit() const { return confirmingQuit_; }
  bool confirmingRepair() const { return confirmingRepair_; }

  // The texts of the panel's own labels and buttons, in order on screen, for tests and for
  // the accessibility of the panel as a whole.
  std::vector<std::string> texts() const;
  // The button with this title; null when none shows.
  QAbstractButton* button(const std::string& title) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 signals:
  // The panel's height may have changed.
  void resized();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuild();
  void setConfirmingQuit(bool on);
  void setConfirmingRepair(bool on);
  void close();
  bool repairOffered() const;

  Store store_;
  StorePanelContext context_;
  bool confirmingQuit_;
  bool confirmingRepair_;
  std::function<void()> dismiss_;
  Facts facts_;
  bool built_ = false;
  QWidget* body_ = nullptr;
};

}  // namespace ombrel
