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
#include "ui/kit/button_styles.h"
#include "ui/kit/popover_frame.h"

namespace ombrel {

class GameOverflowPopover : public PopoverPanel {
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

 private:
  std::vector<TextActionButton*> rows_;
};

using GameOverflowWindow = PopoverWindow<GameOverflowPopover>;

class GameOverflow : public QuietButton {
 public:
  explicit GameOverflow(QWidget* parent = nullptr);

  void apply(const GameItem& game, const ViewState& state, const GamePageCalls& calls);

  bool showing() const { return showing_; }
  // Present while the popover is open.
  GameOverflowWindow* window() const { return showing_ ? popup_.window() : nullptr; }

 private:
  void toggle();
  void close(std::function<void()> action);
  void rebuild();
  // Asks the services again: the shortcut apps change without a new snapshot of the game.
  void refresh();

  GameItem game_;
  std::vector<StoreItem> stores_;
  std::vector<GameOverflowEntries::Entry> entries_;
  GamePageCalls calls_;
  bool showing_ = false;
  PopoverHolder<GameOverflowWindow> popup_;
};

}  // namespace ombrel
