// The game page's main button and the button beside it: which one the game's state and main
// action give, its title, the label read to assistive technology, whether it answers Return,
// and what a press asks of the model.
#pragma once

#include <optional>
#include <string>

#include "core/game_item.h"
#include "core/primary_action.h"
#include "model/view/view_state.h"

namespace ombrel::PrimaryControls {

struct Main {
  enum class Press { none, resolveIssue, perform, showGame };
  std::string title;
  // Empty when the title already names the game.
  std::string accessibleName;
  bool enabled = true;
  bool glow = false;
  // Return and Enter press it.
  bool defaultAction = false;
  // Drawn with the play symbol before the title.
  bool playSymbol = false;
  Press press = Press::none;
  // For resolveIssue.
  std::string issueID;
  bool operator==(const Main&) const = default;
};

// The issue a game that needs attention names, else the row's issue; none in every other
// state.
std::optional<Issue> attentionIssue(const GameItem& game, const ViewState& state,
                                    const std::optional<Issue>& rowIssue);

// None leaves the main place empty: `none`, or a store whose set-up an issue blocks.
std::optional<Main> mainButton(const GameItem& game, const ViewState& state,
                               const std::optional<Issue>& rowIssue, bool storeBlocked);

struct Secondary {
  enum class Press { cancelTask, bringStoreToFront };
  std::string title;
  Press press;
  // For cancelTask.
  std::string activityID;
  bool operator==(const Secondary&) const = default;
};

// "Cancel" for a cancellable import, "Show " + the store while the store downloads.
std::optional<Secondary> secondaryButton(const GameItem& game, const ViewState& state);

}  // namespace ombrel::PrimaryControls
