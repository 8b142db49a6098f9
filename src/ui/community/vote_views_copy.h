// What the vote's views show, without Qt: the game page's vote line (when it shows, its
// texts and which controls it offers) and the top bar's vote button (word, days left,
// tooltip), and the guarded refresh both run when they come on screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/date.h"
#include "core/game_item.h"
#include "model/ports/vote_model.h"

namespace ombrel::VoteViews {

// Steam games that are supported, in preview, or whose compatibility verdict lets them play.
bool votable(const GameItem::Support& support);

struct Line {
  bool yours = false;
  std::string headline{};
  std::optional<std::string> detail{};
  // The problem of the last change, when it was about this game.
  std::optional<std::string> problem{};
  // The vote toggle and "See the Vote"; else one quiet button titled `quietTitle`.
  bool offersToggle = false;
  std::string toggleTitle{};
  std::string toggleSymbol{};
  bool toggleSpinner = false;
  bool toggleEnabled = true;
  std::string toggleTooltip{};
  std::string toggleAccessibleName{};
  std::string quietTitle{};
  bool operator==(const Line&) const = default;
};

// Whether anything invites the player to vote: in a demo, or where this copy has the service.
bool offered(const VoteModel& vote, bool demo);

// None when the game shows no vote line.
std::optional<Line> line(const GameItem& game, const VoteModel& vote, bool demo, const Date& now);

struct Button {
  // "Vote" beside the seal.
  bool word = false;
  std::optional<std::string> daysLeft{};
  std::string tooltip{};
  std::string accessibleName{};
  bool operator==(const Button&) const = default;
};
Button button(const VoteModel& vote, bool labeled, bool showsDaysLeft, const Date& now);

// Not in demo mode, not while a game runs or starts, not with OMBREL_OFFLINE "1".
bool mayRefresh(bool demo, bool gameActivity);
void refresh(VoteModel& vote, bool demo, bool gameActivity, const Date& now);

}  // namespace ombrel::VoteViews
