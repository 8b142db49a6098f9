// The texts of a game's page: its store hint, facts lines, source and status words, the lines
// while it plays, durations, day phrases, summary and announcements. Pure functions of the
// game row, the product name and the locale; the support level's words live with the game
// check (compat/game_page_copy.h), which shares them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compat/game_page_copy.h"
#include "core/game_item.h"
#include "core/game_state.h"
#include "model/frame_rate_sharing.h"
#include "model/view/activity_item.h"

namespace ombrel::GamePageCopy {

// Where a game stands, for announcements.
enum class Phase { idle, starting, playing };
Phase phase(const GameState& state);

struct Moment {
  std::string id;
  Phase phase = Phase::idle;
  bool operator==(const Moment&) const = default;
};

struct FactLines {
  std::optional<std::string> online;
  std::optional<std::string> played;
  bool operator==(const FactLines&) const = default;
};

// What the action row says under the game's button about how it starts; none while it
// starts or plays.
std::optional<std::string> storeHint(const GameItem& game,
                                     const std::vector<ActivityItem>& activities);
// The online line and the played line; `lastPlayed` appends the day it was last played.
FactLines factLines(const GameItem& game, bool lastPlayed);
std::string sourceLine(const GameItem& game);
std::string statusWord(const GameItem& game);
std::optional<std::string> storeStaysOpen(const GameItem& game);
// The store line, the run's engine note and the debug-logging line, the absent ones skipped.
std::vector<std::string> playingLines(const GameItem& game,
                                      const std::optional<std::string>& debugLoggingLine,
                                      const std::optional<std::string>& engineNote);
// "12 min", or "2 h 0 min" from an hour on; negative counts as 0.
std::string duration(double seconds);
std::string playingFor(double seconds);
std::string playedFor(double seconds);
// "today", "yesterday" or "on " + the view state's day word.
std::string dayPhrase(const std::string& dayWord);
// The same words as testedLines, under the page's name.
std::vector<std::string> lastTestedLines(const std::optional<TuningProfile::Tested>& tested);
std::optional<std::string> summary(const GameItem& game);
std::optional<std::string> announcement(Phase from, Phase to, const std::string& title);

// "On M2, 14 players shared a typical 58 frames a second.", with the 1% low when known.
std::string frameRatesText(const PlayerFrameRateLine& line);

}  // namespace ombrel::GamePageCopy
