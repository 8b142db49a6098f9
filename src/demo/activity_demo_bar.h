// The top bar of the activity and store-menu scenes, with one of its panels drawn open: the
// activity popover or the menu of one store tag, placed under its control with a small arrow
// pointing up at it. A real popover is a window of its own, which no picture of the library
// window holds, so the bar draws the panel inside itself. The controls stay live; every
// operation they call does nothing.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/store.h"
#include "ui/kit/activity_popover.h"
#include "ui/library/store_panel.h"

class QAbstractButton;

namespace ombrel {

class ActivityButton;
class StoreMenuButton;
class UIPreferences;
class ViewStore;
class Wordmark;
struct ViewState;

// Which panel stands open.
struct ActivityDemoOpened {
  struct Activity {
    bool operator==(const Activity&) const = default;
  };
  std::variant<Activity, Store> value{Activity{}};

  static ActivityDemoOpened activity() { return {Activity{}}; }
  static ActivityDemoOpened store(Store store) { return {store}; }
  bool isActivity() const { return std::holds_alternative<Activity>(value); }
  // The store whose menu is open; none for the activity popover.
  std::optional<Store> storeValue() const;

  bool operator==(const ActivityDemoOpened&) const = default;
};

// Where the panel and its arrow go under a control R of a bar W wide, for a panel P wide:
// centred under the control, kept 12 points from either edge (the right one winning), 9
// points below it, the arrow 18 by 8 with its tip 2 points under the control.
struct ActivityDemoPlacement {
  static constexpr double edgeMargin = 12;
  static constexpr double drop = 9;
  static constexpr double arrowWidth = 18;
  static constexpr double arrowHeight = 8;
  // The arrow's base reaches this far into the panel, so the two read as one shape.
  static constexpr double arrowOverlap = 1;

  QPointF panelOrigin;
  QRectF arrow;

  static ActivityDemoPlacement under(const QRectF& control, double barWidth, double panelWidth);
  bool operator==(const ActivityDemoPlacement&) const = default;
};

class ActivityDemoBar : public QWidget {
 public:
  // The row of controls.
  static constexpr int barHeight = 52;
  // The page's margin, as the library's top bar keeps it.
  static constexpr int leadingInset = 24;
  static constexpr int trailingInset = 24;
  static constexpr int rowSpacing = 20;
  static constexpr int gearSize = 28;
  // The caption's insets.
  static constexpr int captionLeading = 56;
  static constexpr int captionBottom = 24;
  static constexpr double panelRadius = 18;

  struct Inputs {
    // The scene's id, the caption.
    std::string id;
    ActivityDemoOpened opened;
    // What the store tags and the store menu read: dismissed tips, sign-in notes.
    std::shared_ptr<UIPreferences> preferences;
    bool quitQuestion = false;
    bool repairQuestion = false;
    // The state the bar shows, as the scene's model publishes it.
    std::shared_ptr<const ViewState> state;
  };

  explicit ActivityDemoBar(Inputs inputs, QWidget* parent = nullptr);
  ~ActivityDemoBar() override;

  // The id, then ", Increase Contrast" and ", Reduce Motion" for the looks that are on.
  static std::string caption(const std::string& id, bool highContrast, bool reduceMotion);
  QString captionText() const;

  const ActivityDemoOpened& opened() const { return inputs_.opened; }
  ViewStore* views() const { return views_; }
  Wordmark* wordmark() const { return wordmark_; }
  ActivityButton* activityButton() const { return activity_; }
  // The store tags, in the order of the state's store rows.
  const std::vector<StoreMenuButton*>& storeButtons() const { return stores_; }
  // The control the open panel belongs to; null when it isn't shown.
  QWidget* openedControl() const;
  // The open panel: an ActivityPopover or a StoreMenuPanel; null without its control.
  QWidget* panel() const { return panel_; }
  ActivityPopover* activityPanel() const;
  StoreMenuPanel* storePanel() const;
  // The arrow as placed, in the bar's coordinates; empty without a panel.
  QRectF arrowRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  class Backdrop;
  class Outline;
  class Gear;

  void place();
  void refreshCaption();

  Inputs inputs_;
  ViewStore* views_;
  StorePanelContext storeContext_;
  Wordmark* wordmark_;
  ActivityButton* activity_;
  std::vector<StoreMenuButton*> stores_;
  Gear* gear_;
  QWidget* caption_;
  Backdrop* backdrop_ = nullptr;
  QWidget* panel_ = nullptr;
  Outline* outline_ = nullptr;
  std::optional<ActivityDemoPlacement> placement_;
};

// Operations that do nothing, for scenes whose controls must stay inert.
StoreOperations inertStoreOperations();
ActivityOperations inertActivityOperations();

}  // namespace ombrel
