// What a cover says about its game: a pill or a progress badge on the art, the status line
// couch mode draws as text, the words other views build from them, and what assistive
// technology hears for a cover outside the grid. Plain rules; the painters are in
// cover_tile.h.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/brand.h"
#include "core/game_item.h"
#include "core/primary_action.h"
#include "ui/library/all_games_state.h"

namespace ombrel {

namespace CoverStatus {

enum class Tone { playing, quiet, attention };

struct Line {
  std::string text;
  Tone tone = Tone::quiet;
  bool operator==(const Line&) const = default;
};

inline constexpr std::string_view downloadSymbol = "arrow.down";
inline constexpr std::string_view copySymbol = "doc.on.doc";

// "Downloading" and "Copying", in that order.
std::array<std::string, 2> progressWords();

// "" without a fraction, else a space and the whole percentage.
std::string percentSuffix(std::optional<double> fraction);
// "In " and the CrossOver app's name, or "In CrossOver" without one.
std::string crossOverText(const GameItem& game);
std::string supportWord(const GameItem::Support& support);
// The line of a game; in pick mode a resting game also names its support level.
std::optional<Line> line(const GameItem& game, bool pick);
BrandColor color(Tone tone, bool highContrast);

}  // namespace CoverStatus

struct CoverBadge {
  struct Pill {
    CoverStatus::Line line;
    bool operator==(const Pill&) const = default;
  };
  struct Progress {
    std::string word;
    std::string symbol;
    double fraction = 0;
    bool operator==(const Progress&) const = default;
  };
  std::variant<Pill, Progress> value;

  static CoverBadge pill(std::string text, CoverStatus::Tone tone) {
    return {Pill{{std::move(text), tone}}};
  }

  // The badge of a cover tile.
  static std::optional<CoverBadge> badge(const GameItem& game, bool pick);
  // The badge of a grid cover: an attention status line becomes the pill.
  static std::optional<CoverBadge> grid(const GameItem& game,
                                        const std::optional<AllGamesState::StatusLine>& status);

  const Pill* asPill() const { return std::get_if<Pill>(&value); }
  const Progress* asProgress() const { return std::get_if<Progress>(&value); }
  bool isAttention() const;
  bool operator==(const CoverBadge&) const = default;
};

// The room a generated label cover leaves free for a badge.
struct LabelCoverBadgeRoom {
  double top = 0;
  double bottom = 0;
  bool operator==(const LabelCoverBadgeRoom&) const = default;
};

namespace CoverBadgeRoom {
inline constexpr double lineHeight = 14;
// None: nothing; progress: 34 at the bottom; a pill: 32 at the top and 14 more per line.
LabelCoverBadgeRoom room(const std::optional<CoverBadge>& badge, int lines);
}  // namespace CoverBadgeRoom

namespace CoverAccessibility {

struct MainAction {
  std::string name;
  PrimaryAction action;
  bool operator==(const MainAction&) const = default;
};

// The named action that does what the game's main button does; none for a disabled
// button or no action.
std::optional<MainAction> mainAction(const GameItem& game);
// The spoken status: the state word, ", " and the support word.
std::string statusText(const GameItem& game);

}  // namespace CoverAccessibility

}  // namespace ombrel
