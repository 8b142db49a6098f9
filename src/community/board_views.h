// The report board as the rest of the app reads it: the answer counts per Steam app id for
// the players line and the game check, and the settings players suggest as the offer rows
// the model works out against each game's settings. Both read whatever board the player
// reports hold now.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "community/report_board.h"
#include "compat/player_reports.h"
#include "model/ports/player_settings.h"

namespace ombrel {

namespace PlayerSettingRules {
inline constexpr std::int64_t minimumPlayers = 3;
// "Frame rate limit: 60" to its key and value; none for any line the nine settings don't
// accept.
std::optional<std::pair<GameSettingKey, GameSettingValue>> parse(std::string_view line);
std::optional<GameSettingValue> value(GameSettingKey key, std::string_view text);
// The acceptable lines as rows, the first line of each key winning, in the board's order.
PlayerSettingSuggestions rows(const BoardSuggestions& suggestions);
}  // namespace PlayerSettingRules

using BoardSource = std::function<std::shared_ptr<const ReportBoard>()>;

class BoardCounts final : public PlayerReportBoard {
 public:
  explicit BoardCounts(BoardSource board) : board_(std::move(board)) {}
  std::optional<Game> game(std::int64_t appID) const override;

 private:
  BoardSource board_{};
};

class BoardSuggestionsView final : public PlayerSettingsBoard {
 public:
  explicit BoardSuggestionsView(BoardSource board) : board_(std::move(board)) {}
  std::optional<std::vector<Game>> games() const override;

 private:
  BoardSource board_{};
};

}  // namespace ombrel
