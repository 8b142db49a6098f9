// The words of a game's support level, shared by the game page and the game check: its
// title and explaining lines, and the line that says when its tuning was last tested.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_item.h"
#include "core/tuning_profile.h"

namespace ombrel::GamePageCopy {

struct Level {
  std::string title;
  std::vector<std::string> lines;
  // The support popover offers to report how the game runs.
  bool report = false;
  // A compatibility verdict rather than one of the catalog's levels.
  bool tag = false;

  bool operator==(const Level&) const = default;
};

// "Last tested " + the day in the locale's long style (the stored text when it is no day) +
// " with " + the product and app version when that is known; nothing without a date.
std::vector<std::string> testedLines(const std::optional<TuningProfile::Tested>& tested,
                                     std::string_view locale);
std::vector<std::string> testedLines(const std::optional<TuningProfile::Tested>& tested);

Level level(const GameItem::Support& support, const std::optional<TuningProfile::Tested>& tested,
            std::string_view locale);
Level level(const GameItem::Support& support, const std::optional<TuningProfile::Tested>& tested);

}  // namespace ombrel::GamePageCopy
