// The store tags of the top bar: one capsule with a status mark per store and a word, whose
// popover stacks a panel for every store; the single-store tag of demo renderings; the
// status words and sentences of a store row; and the in-window popover both open.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/view/activity_item.h"
#include "model/view/store_item.h"
#include "ui/kit/arrow_popup.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/status_tag.h"
#include "ui/library/store_panel.h"

namespace ombrel {

class FloatingPopoverTracker;
struct ViewState;

// The short status of a store row. The tags pass no activity; the panel passes the set-up
// activity, whose detail or title then stands in for "Setting up".
std::string storeStatusWord(const StoreItem::State& state, const ActivityItem* activity = nullptr);
// The tooltip sentence of a store row, around the store's title.
std::string storeStatusSentence(const StoreItem& item);

// The tint and mark of a store's status mark.
struct StoreStateLook {
  BrandColor tint;
  StatusMark::Mark mark;
  bool operator==(const StoreStateLook&) const = default;
};
StoreStateLook storeStateLook(const StoreItem::State& state);

// What the all-stores tag says.
namespace StoreTagText {
// The store's title for one named store, else "Stores".
std::string word(const std::vector<StoreItem>& stores, bool named);
std::string tooltip(const std::vector<StoreItem>& stores);
// Every row as "Title: word", joined by ", ".
std::string accessibleValue(const std::vector<StoreItem>& stores);
}  // namespace StoreTagText

// A popover drawn inside the window, below the control it belongs to, over everything else
// of the window. A click outside it or Escape closes it.
class StorePopover : public QWidget {
  Q_OBJECT

 public:
  static constexpr double arrowHeight = ArrowPopupWindow::arrowHeight;
  static constexpr double arrowWidth = ArrowPopupWindow::arrowWidth;

  // Lives in `anchor`'s window; `content` becomes its child.
  StorePopover(QWidget* anchor, QWidget* content);

  QWidget* content() const { return content_; }
  // Places it under the anchor, kept inside the window, and shows it on top.
  void open();
  // Fits the height to the content and follows the anchor.
  void place();

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> anchor_;
  QWidget* content_;
  double arrowX_ = 0;
};

// The look of the top bar's tags around a painted label: the hover fill, glass or the solid
// capsule, the high-contrast outline, focus ring and press.
class BarTag : public KitButton {
  Q_OBJECT

 public:
  explicit BarTag(QWidget* parent = nullptr);
  // Drawn on a solid dark capsule instead of glass.
  void setSolid(bool solid);
  bool solid() const { return solid_; }

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;
  // Draws the label in `content`, the tag less its inset.
  virtual void paintLabel(QPainter& painter, const QRectF& content) = 0;

 private:
  bool solid_ = false;
};

// The one tag for all stores of the view state, with the list of their panels.
class StoreMenuAllButton : public BarTag {
  Q_OBJECT

 public:
  StoreMenuAllButton(StorePanelContext context, QWidget* parent = nullptr);
  ~StoreMenuAllButton() override;

  void apply(const std::vector<StoreItem>& stores, bool named);
  const std::vector<StoreItem>& stores() const { return stores_; }
  QString word() const;
  // The marks drawn, in order.
  std::vector<StoreStateLook> marks() const;

  bool showing() const { return popover_ != nullptr && popover_->isVisible(); }
  void setShowing(bool showing);
  StorePopover* popover() const { return popover_; }
  // The panels of the open list, in order; empty while closed.
  std::vector<StoreMenuPanel*> panels() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintLabel(QPainter& painter, const QRectF& content) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuildList();

  StorePanelContext context_;
  std::vector<StoreItem> stores_;
  bool named_ = true;
  FloatingPopoverTracker* tracker_;
  QPointer<StorePopover> popover_;
  std::vector<QPointer<StoreMenuPanel>> panels_;
};

// The tag of a single store with its own panel.
class StoreMenuButton : public BarTag {
  Q_OBJECT

 public:
  StoreMenuButton(StoreItem item, StorePanelContext context, bool forceHover = false,
                  QWidget* parent = nullptr);
  ~StoreMenuButton() override;

  void apply(const StoreItem& item);
  const StoreItem& item() const { return item_; }

  bool showing() const { return popover_ != nullptr && popover_->isVisible(); }
  void setShowing(bool showing);
  StoreMenuPanel* panel() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintLabel(QPainter& painter, const QRectF& content) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void restateTexts();

  StoreItem item_;
  StorePanelContext context_;
  QPointer<StorePopover> popover_;
};

// What the top bar places: the all-stores tag, or nothing without stores.
class StoreMenu : public QWidget {
  Q_OBJECT

 public:
  // Demo scenes lay single-store tags this far apart.
  static constexpr double tagSpacing = 4;

  StoreMenu(StorePanelContext context, bool folded = false, QWidget* parent = nullptr);

  void apply(const ViewState& view);
  bool folded() const { return folded_; }
  void setFolded(bool folded);
  // Hidden while the view state has no stores.
  StoreMenuAllButton* tag() const { return tag_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool folded_;
  StoreMenuAllButton* tag_;
  std::vector<StoreItem> stores_;
};

}  // namespace ombrel
