// What the vote sheet shows, without Qt: the sizes its parts share, how a vote bar and the
// days ring are measured, the ballot's line, the board's places and bars, each row's vote
// control, the player's own Steam games, and the Steam search's filters and texts.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "core/game.h"
#include "model/ports/vote_model.h"
#include "model/steam_store.h"

namespace ombrel {

namespace VoteLook {
struct Size {
  double width = 0;
  double height = 0;
};
inline constexpr Size rowArt{72, 34};
inline constexpr Size chipArt{28, 42};
inline constexpr Size pickArt{30, 45};
inline constexpr double slotHeight = 58;
// Of a medium corner inside an extra-small inset: 10 − 4.
inline constexpr double artRadius = 6;
inline constexpr double countWidth = 84;
inline constexpr double barHeight = 6;
inline constexpr double toggleWidth = 92;
inline constexpr double toggleHeight = 30;
}  // namespace VoteLook

namespace VoteBarPlacement {
// The width a bar row asks for: the proposal, else 252.
double fitWidth(std::optional<double> proposed);
// The row's height: the count's (none without a count) but never below the bar's.
double fitHeight(std::optional<double> countHeight);
struct Placed {
  // The capsule's length from the left edge.
  double length = 0;
  // Where the count starts.
  double countX = 0;
  bool operator==(const Placed&) const = default;
};
Placed place(double share, double minimum, double width);
}  // namespace VoteBarPlacement

namespace VoteDaysRingRules {
// The days of a "2026-05" month; 30 for anything that names no month.
int daysInMonth(std::string_view month);
// The share of the ring drawn: days left of the longer of those and the month.
double fraction(const VoteBoard& board, const Date& now);
}  // namespace VoteDaysRingRules

// The standing's toggle look: colours are the tint's at these opacities.
struct VoteToggleLook {
  bool sage = false;
  // The text in the tertiary grey, not the tint.
  bool greyText = false;
  double fillOpacity = 0;
  double borderOpacity = 0;
  double borderWidth = 1;
  bool operator==(const VoteToggleLook&) const = default;
  static VoteToggleLook of(bool voted, bool hot, bool enabled, bool highContrast);
};

namespace VoteSheetCopy {

inline constexpr double width = 640;
inline constexpr double scrollHeight = 476;
inline constexpr std::chrono::milliseconds searchPause{350};

std::string title();
// The header's line without a board.
std::string introduction();
// Without a vote service in the build, that is said rather than the connection blamed.
std::optional<std::string> offlineNotice(bool offline, bool hasBoard, bool inBuild);
std::string ballotLine(const std::optional<VoteBallot>& ballot, bool demo, bool loading);
std::string practiceLine();
// "440-true": a new one is a new line, shown and spoken anew.
std::string confirmationIdentity(const VoteConfirmation& confirmation);
// The band's art: the first game in board order with votes, while Steam art is shown.
std::optional<std::int64_t> artBandApp(const std::optional<VoteBoard>& board, bool showSteamArtwork);

struct BoardRow {
  std::int64_t appID = 0;
  std::string title{};
  std::int64_t votes = 0;
  std::optional<std::int64_t> place{};
  double share = 0;
  bool operator==(const BoardRow&) const = default;
};
// Every game of the board in its order; places follow that order for games with votes.
std::vector<BoardRow> boardRows(const std::optional<VoteBoard>& board);
// The board's text when it has no games.
std::string emptyBoardText(bool loading, bool hasBoard);

struct Control {
  // A vote button; else the row keeps its width with an empty place.
  bool button = false;
  bool voted = false;
  bool spinner = false;
  std::string title{};
  std::string symbol{};
  bool enabled = true;
  std::string tooltip{};
  std::string accessibleName{};
  bool operator==(const Control&) const = default;
};
Control control(const VoteStanding& standing, std::int64_t appID, const std::string& title,
                const VoteModel& vote, bool demo);
bool yours(const VoteStanding& standing);

// Steam app ids of the installed and updating games: their own, else their profile's first.
std::set<std::int64_t> libraryAppIDs(const std::vector<Game>& games);

// The term a search asks for: trimmed; none when nothing is left.
std::optional<std::string> searchTerm(std::string_view typed);
std::string noMatchText(const std::string& typed);
std::string unreachableText();

using GameIDs = std::function<std::optional<std::set<std::int64_t>>(
    const std::vector<std::int64_t>& appIDs, std::stop_token stop)>;
struct Found {
  std::vector<SteamStoreClient::SearchItem> items{};
  bool failed = false;
};
// Off the main thread: Steam's answer for the term, Windows items only, games only when
// Steam could say which are; none once stopped.
std::optional<Found> find(const std::string& term, SteamStoreClient* steam, const GameIDs& gameIDs,
                          std::stop_token stop);

}  // namespace VoteSheetCopy

}  // namespace ombrel
