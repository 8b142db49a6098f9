// How well a game is supported: its tag in the page's first row and the "What This Means"
// button, each opening the popover that explains the level, offers a report where the level
// asks for one and links to the page that tells how games are tested.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/game_item.h"
#include "ui/game/game_page_calls.h"
#include "ui/kit/arrow_popup.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/status_tag.h"

namespace ombrel {

class QuietButton;

class SupportLevelPopover : public QWidget {
 public:
  static constexpr int panelWidth = 300;

  // `close` runs before `report` and before the games page opens.
  SupportLevelPopover(const GameItem& game, std::function<void()> close,
                      std::function<void()> report, std::function<void(const std::string&)> openURL,
                      QWidget* parent = nullptr);

  // Present only for a level that asks for a report.
  QuietButton* reportButton() const { return report_; }
  TextActionButton* testingLink() const { return testing_; }

 // The column's height at the popover's fixed width, so wrapped lines are never cut.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QuietButton* report_ = nullptr;
  TextActionButton* testing_ = nullptr;
};

class SupportPopoverWindow : public ArrowPopupWindow {
 public:
  SupportPopoverWindow(SupportLevelPopover* content, std::function<void()> closed,
                       QWidget* transientParent);
  SupportLevelPopover* content() const { return content_; }

 private:
  SupportLevelPopover* content_;
};

// What the tag and the button share: the popover they open and toggle.
class SupportPopoverOwner {
 public:
  explicit SupportPopoverOwner(QWidget* anchor) : anchor_(anchor) {}
  ~SupportPopoverOwner();
  void setGame(const GameItem& game, GamePageCalls calls);
  void toggle();
  bool showing() const { return showing_; }
  SupportPopoverWindow* window() const { return window_; }

 private:
  void close();
  QWidget* anchor_;
  GameItem game_;
  GamePageCalls calls_;
  bool showing_ = false;
  QPointer<SupportPopoverWindow> window_;
};

class SupportTag : public KitButton {
 public:
  explicit SupportTag(QWidget* parent = nullptr);
  void apply(const GameItem& game, const GamePageCalls& calls);
  StatusTag* tag() const { return tag_; }
  SupportPopoverOwner& popover() { return popover_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  StatusTag* tag_ = nullptr;
  GameItem::Support support_;
  SupportPopoverOwner popover_;
};

class SupportLevelButton : public QuietButton {
 public:
  explicit SupportLevelButton(QWidget* parent = nullptr);
  void apply(const GameItem& game, const GamePageCalls& calls);
  SupportPopoverOwner& popover() { return popover_; }

 private:
  SupportPopoverOwner popover_;
};

}  // namespace ombrel
