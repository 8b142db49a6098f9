// A game's overflow button, an ellipsis that opens the popover of its rarer actions: its
// settings, trying it anyway, its folder, its store, the logs, its performance summary, its
// shortcut app and its removal. A chosen entry closes the popover first and runs on a later
// turn of the main loop.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "core/game_item.h"
#include "model/view/view_state.h"
#include "ui/game/game_overflow_entries.h"
#include "ui/game/game_page_calls.h"
#include "ui/kit/arrow_popup.h"
#include "ui/kit/button_styles.h"

namespace ombrel {

class GameOverflowPopover : public QWidget {
 public:
  static constexpr int panelWidth = 270;

  // `close` closes the popover and then runs the action it is handed.
  GameOverflowPopover(const GameItem& game, const std::vector<GameOverflowEntries::Entry>& entries,
                      std::function<void(std::function<void()>)> close, const GamePageCalls& calls,
                      QWidget* parent = nullptr);

  const std::vector<TextActionButton*>& rows() const { return rows_; }

  // The services the calls give, with the shortcut apps as they stand now.
  static GameOverflowEntries::Services services(const GameItem& game, const GamePageCalls& calls);
  // What choosing the entry does.
  static std::function<void()> action(const GameOverflowEntries::Entry& entry,
                                      const GameItem& game, const GamePageCalls& calls);

 // The column's height at the popover's fixed width, so wrapped lines are never cut.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<TextActionButton*> rows_;
};

class GameOverflowWindow : public ArrowPopupWindow {
 public:
  GameOverflowWindow(GameOverflowPopover* content, std::function<void()> closed,
                     QWidget* transientParent);
  GameOverflowPopover* content() const { return content_; }

 private:
  GameOverflowPopover* content_;
};

class GameOverflow : public QuietButton {
 public:
  explicit GameOverflow(QWidget* parent = nullptr);
  ~GameOverflow() override;

  void apply(const GameItem& game, const ViewState& state, const GamePageCalls& calls);

  bool showing() const { return showing_; }
  // Present while the popover is open.
  GameOverflowWindow* window() const { return showing_ ? window_.data() : nullptr; }

 private:
  void toggle();
  void close(std::function<void()> action);
  void rebuild();

  GameItem game_;
  std::vector<GameOverflowEntries::Entry> entries_;
  GamePageCalls calls_;
  bool showing_ = false;
  QPointer<GameOverflowWindow> window_;
};

}  // namespace ombrel
