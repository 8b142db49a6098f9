// How well a game is supported: its tag in the page's first row and the "What This Means"
// button, each opening the popover that explains the level, offers a report where the level
// asks for one and links to the page that tells how games are tested.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/game_item.h"
#include "ui/game/game_page_calls.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/popover_frame.h"
#include "ui/kit/status_tag.h"

namespace ombrel {

class QuietButton;

class SupportLevelPopover : public PopoverPanel {
 public:
  static constexpr int panelWidth = 300;

  // `close` runs before `report` and before the games page opens.
  SupportLevelPopover(const GameItem& game, std::function<void()> close,
                      std::function<void()> report, std::function<void(const std::string&)> openURL,
                      QWidget* parent = nullptr);

  // Present only for a level that asks for a report.
  QuietButton* reportButton() const { return report_; }
  TextActionButton* testingLink() const { return testing_; }

 private:
  QuietButton* report_ = nullptr;
  TextActionButton* testing_ = nullptr;
};

using SupportPopoverWindow = PopoverWindow<SupportLevelPopover>;

// What the tag and the button share: the popover they open and toggle.
class SupportPopoverOwner {
 public:
  explicit SupportPopoverOwner(QWidget* anchor) : anchor_(anchor) {}
  void setGame(const GameItem& game, GamePageCalls calls);
  void toggle();
  bool showing() const { return showing_; }
  SupportPopoverWindow* window() const { return popup_.window(); }

 private:
  void close();
  QWidget* anchor_;
  GameItem game_;
  GamePageCalls calls_;
  bool showing_ = false;
  PopoverHolder<SupportPopoverWindow> popup_;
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
