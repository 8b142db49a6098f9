// The players' report board as the service sends it: per Steam app id the three answers,
// their split by chip family, the settings players suggest and the frame rates they shared.
// Read leniently (a game or chip that doesn't read is left out), merged one game at a time,
// and worded as the players line and its summary.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compat/player_reports.h"
#include "model/frame_rate_sharing.h"

namespace ombrel {

// The settings players suggest for one game, as lines such as "Frame rate limit: 60".
struct BoardSuggestions {
  struct Line {
    std::string line{};
    std::int64_t good = 0;
    std::int64_t problems = 0;
    bool operator==(const Line&) const = default;
  };
  std::vector<Line> settings{};
  std::int64_t reports = 0;
  bool operator==(const BoardSuggestions&) const = default;

  // Throws DecodingError when "settings" is no list.
  static BoardSuggestions fromJSON(const nlohmann::json& value);
  nlohmann::ordered_json toJSON() const;
};

// The frame rates players of each chip family shared for one game; only families with at
// least three players and a rate of 1 to 1000 are kept.
struct BoardFrameRates {
  std::vector<PlayerFrameRateLine> chips{};
  bool operator==(const BoardFrameRates&) const = default;

  static BoardFrameRates fromJSON(const nlohmann::json& value);
  nlohmann::ordered_json toJSON() const;
  // The line of the first entry of exactly this family, none for "Other".
  std::optional<PlayerFrameRateLine> line(std::string_view family) const;
};

namespace PlayerFrameRateLines {
std::string text(const PlayerFrameRateLine& line);
std::string footnote();
}  // namespace PlayerFrameRateLines

struct ReportBoard {
  struct Chip {
    std::string chip{};
    std::int64_t great = 0;
    std::int64_t playable = 0;
    std::int64_t problems = 0;
    bool operator==(const Chip&) const = default;
  };
  struct Game {
    std::int64_t appID = 0;
    std::string title{};
    std::int64_t great = 0;
    std::int64_t playable = 0;
    std::int64_t problems = 0;
    std::int64_t reports = 0;
    std::int64_t last = 0;
    std::vector<Chip> chips{};
    std::optional<BoardSuggestions> suggested{};
    std::optional<BoardFrameRates> frames{};
    bool operator==(const Game&) const = default;

    // `reports` none: the three answers added up.
    static Game make(std::int64_t appID, std::string title, std::int64_t great,
                     std::int64_t playable, std::int64_t problems,
                     std::optional<std::int64_t> reports, std::int64_t last,
                     std::vector<Chip> chips, std::optional<BoardSuggestions> suggested = {},
                     std::optional<BoardFrameRates> frames = {});
    // Throws DecodingError when "appID" is missing or no integer.
    static Game fromJSON(const nlohmann::json& value);
    nlohmann::ordered_json toJSON() const;

    // The compat board's view of the entry.
    PlayerReportBoard::Game counts() const;
  };

  std::vector<Game> games{};
  std::int64_t reports = 0;
  std::int64_t reporters = 0;
  std::int64_t now = 0;
  bool operator==(const ReportBoard&) const = default;

  static ReportBoard make(std::vector<Game> games, std::optional<std::int64_t> reports,
                          std::int64_t reporters, std::int64_t now);
  // None when the bytes are no board document.
  static std::optional<ReportBoard> decoded(std::span<const std::uint8_t> bytes);
  static std::optional<ReportBoard> decoded(std::string_view text);
  std::string encoded() const;
  nlohmann::ordered_json toJSON() const;

  const Game* game(std::int64_t appID) const;
  ReportBoard merging(const Game& game) const;

  // "Players: Great 12 · Playable 3 · Had problems 1"; none without a game or reports.
  static std::optional<std::string> playersText(const Game* game);
};

}  // namespace ombrel
