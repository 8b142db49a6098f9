// The strip across the top of the library window: the wordmark, the search capsule, and a
// trailing row of the activity tag, the debug-logging badge, the update bell, the vote
// capsule, the store tags, the community button and the round add-game, couch-mode and
// settings buttons. As the window narrows the row steps down through four densities,
// folding labels away, and the search capsule gives up room before the row does.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "ui/kit/activity_popover.h"
#include "ui/library/library_context.h"
#include "ui/library/store_panel.h"

class QAbstractButton;

namespace ombrel {

class ActivityButton;
class BarIconButton;
class LoggingBadge;
class SearchField;
class StoreMenu;
class UpdateBadgeView;
class Wordmark;
struct ViewState;

class TopBar : public QWidget {
  Q_OBJECT

 public:
  enum class Density { full, storesFolded, compact, tight };
  static constexpr std::array densities{Density::full, Density::storesFolded, Density::compact,
                                        Density::tight};

  // Named apart from QWidget::height().
  static constexpr double barHeight = 52;
  // Every capsule, tag and field of the bar.
  static constexpr double itemHeight = 30;
  static constexpr double itemInset = Space::s;
  static constexpr double itemGap = Space::xs;
  // Before the wordmark: the page's margin. The window manager draws the window's buttons in
  // a title bar of its own, so none lie over the bar.
  static constexpr double leadingInset = Space::l;
  static constexpr double fullScreenLeadingInset = Space::l;
  static constexpr double trailingInset = Space::l;

  // Over the model's operations.
  TopBar(LibraryContext& context, QWidget* parent = nullptr);
  // With the operations given, for scenes and tests.
  TopBar(LibraryContext& context, StorePanelContext stores, ActivityOperations activity,
         QWidget* parent = nullptr);
  ~TopBar() override;

  void apply(const ViewState& view);

  bool fullScreen() const { return fullScreen_; }
  void setFullScreen(bool fullScreen);
  // Opens the app's settings window; the window root sets it.
  void setOpenSettings(std::function<void()> open) { openSettings_ = std::move(open); }
  // An item of the community's views, which are made outside the library's views: the bar
  // takes the widget and tells it whether to show its label at each density it tries.
  struct FoldingItem {
    QWidget* widget = nullptr;
    std::function<void(bool labeled)> setLabeled;
  };
  // An item folded through its own setLabeled(bool).
  template <class Item>
  static FoldingItem folding(Item* item) {
    return {item, [item](bool labeled) { item->setLabeled(labeled); }};
  }
  // The vote capsule, after the update bell, and the community button, after the store tags.
  void setCommunityItems(FoldingItem vote, FoldingItem community);

  Density density() const { return density_; }
  // The first density whose row fits the offered width, else the tightest.
  static Density chooseDensity(const std::array<double, 4>& rowWidths, double offered);

  Wordmark* wordmark() const { return wordmark_; }
  SearchField* searchField() const { return search_; }
  ActivityButton* activityButton() const { return activity_; }
  StoreMenu* storeMenu() const { return stores_; }
  // Shown only while a debug-logging plan is on.
  LoggingBadge* loggingBadge() const { return logging_; }
  UpdateBadgeView* updateBadge() const { return update_; }
  QAbstractButton* addGameButton() const;
  QAbstractButton* couchButton() const;
  QAbstractButton* settingsButton() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void build(StorePanelContext stores, ActivityOperations activity);
  void setDensity(Density density);
  double rowWidth(Density density);
  void place();
  // The row's items before the button group, from the leading edge.
  std::array<QWidget*, 6> labelledItems() const;
  // What the placement was made for: the bar's width and the items' sizes as they stand.
  std::vector<int> placedFor() const;

  LibraryContext context_;
  bool fullScreen_ = false;
  Density density_ = Density::full;
  std::function<void()> openSettings_;
  Wordmark* wordmark_ = nullptr;
  SearchField* search_ = nullptr;
  ActivityButton* activity_ = nullptr;
  LoggingBadge* logging_ = nullptr;
  UpdateBadgeView* update_ = nullptr;
  FoldingItem vote_;
  StoreMenu* stores_ = nullptr;
  FoldingItem community_;
  BarIconButton* addGame_ = nullptr;
  BarIconButton* couch_ = nullptr;
  BarIconButton* settings_ = nullptr;
  std::vector<int> placedFor_;
};

}  // namespace ombrel
