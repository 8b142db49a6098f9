// The short line under a game's cover in the all-games grid, which the command palette shows
// beside its game rows too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/game_item.h"

namespace ombrel::AllGamesCaption {

struct StatusLine {
  enum class Tone { plain, playing, attention };
  std::string text;
  Tone tone = Tone::plain;
  static Tone toneOf(bool attention) { return attention ? Tone::attention : Tone::plain; }
  bool operator==(const StatusLine&) const = default;
};

// Where the line is shown: the player's library, a search over the catalogue, or the
// catalogue tab whose group heading already names the support.
enum class Section { library, search, catalog };

// What the caption tells of a game outside the library: its state or its support.
enum class Mode { status, support };

// The line of a game as the player's library shows it; none for a store not set up or a
// game not installed.
std::optional<StatusLine> statusLine(const GameItem& item);
// The line of a game in a section: a library game always shows its library line.
std::optional<StatusLine> statusLine(const GameItem& item, Section section);
// The reason a "Not yet" game cannot run, from its compatibility tag.
std::string compatReason(std::string_view tag);
// "Tuned", "Supported", "Being tuned" or "Preview".
std::string supportWords(Support support);
// True when the support puts the game among the "Not yet" games.
bool isNotYet(const GameItem::Support& support);
// The caption: the status line for a library game or in status mode, else its support words.
std::optional<StatusLine> caption(const GameItem& item, Mode mode);

}  // namespace ombrel::AllGamesCaption
