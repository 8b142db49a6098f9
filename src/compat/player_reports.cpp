/*
 * Looks up reported game figures by app id and reduces processor names to families under which
 * figures can be grouped. The board in use sits behind one process-wide holder, which starts with
 * an empty board, so readers get an answer before a real one is set.
 */
#include "compat/player_reports.h"

#include <vector>

#include "base/regex.h"
#include "core/localizer.h"

namespace ombrel {

std::string RunVerdicts::title(RunVerdict verdict) {
  switch (verdict) {
    case RunVerdict::great:
      return localized("Great");
    case RunVerdict::playable:
      return localized("Playable");
    case RunVerdict::problems:
      return localized("Had problems");
  }
  return {};
}

std::shared_ptr<const PlayerReportBoard> PlayerReportBoard::shared() {
  return sharedHolder().get();
}

Shared<const PlayerReportBoard>& PlayerReportBoard::sharedHolder() {
  // The function-local static is built on first use, so the holder is ready whichever code asks
  // for it first.
  static Shared<const PlayerReportBoard> holder(
      [] { return std::make_shared<const EmptyPlayerReportBoard>(); });
  return holder;
}

std::optional<PlayerReportBoard::Game> FixedPlayerReportBoard::game(std::int64_t appID) const {
  // If an id appears twice, the first row wins.
  for (const auto& row : rows_) {
    if (row.appID == appID) return row.game;
  }
  return std::nullopt;
}

std::string PlayerReportRules::chipFamily(std::string_view chip) {
  // "Apple M3 Pro" gives the groups M3 and Pro, hence "M3 Pro"; a plain "Apple M2" leaves the
  // second group unset. The lookahead rejects a second digit, so M10 is not read as M1.
  static const Regex pattern("\\b(M[1-9])(?![0-9])(?: (Pro|Max|Ultra)\\b)?");
  const auto matches = pattern.findAll(chip);
  if (!matches.empty()) {
    const auto& groups = matches.front().groups;
    std::string family = groups[1].value_or("");
    if (groups.size() > 2 && groups[2]) family += " " + *groups[2];
    return family;
  }
  // This platform's processors by the series of their brand, so that machines of one kind
  // share figures: "AMD Ryzen 7 7840U" is Ryzen 7, "Intel(R) Core(TM) i5-8250U" Core i5.
  struct Series {
    Regex pattern;
    std::string_view prefix;
  };
  static const std::vector<Series> series = [] {
    std::vector<Series> table;
    table.push_back({Regex("\\bRyzen Threadripper\\b"), "Ryzen Threadripper"});
    table.push_back({Regex("\\bRyzen ([3579])\\b"), "Ryzen "});
    table.push_back({Regex("\\bCore(?:\\(TM\\))? Ultra ([579])\\b"), "Core Ultra "});
    table.push_back({Regex("\\bCore(?:\\(TM\\))? (i[3579])(?![0-9])"), "Core "});
    table.push_back({Regex("\\bCore(?:\\(TM\\))? ([357])\\b"), "Core "});
    return table;
  }();
  for (const Series& entry : series) {
    const auto found = entry.pattern.findAll(chip);
    if (found.empty()) continue;
    const auto& groups = found.front().groups;
    // The Threadripper pattern captures nothing, so its prefix is the whole family name; the other
    // rows append their captured group.
    return std::string(entry.prefix) + (groups.size() > 1 ? groups[1].value_or("") : "");
  }
  return "Other";
}

}  // namespace ombrel
