#include "compat/player_reports.h"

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
  static Shared<const PlayerReportBoard> holder(
      [] { return std::make_shared<const EmptyPlayerReportBoard>(); });
  return holder;
}

std::optional<PlayerReportBoard::Game> FixedPlayerReportBoard::game(std::int64_t appID) const {
  for (const auto& row : rows_) {
    if (row.appID == appID) return row.game;
  }
  return std::nullopt;
}

std::string PlayerReportRules::chipFamily(std::string_view chip) {
  static const Regex pattern("\\b(M[1-9])(?![0-9])(?: (Pro|Max|Ultra)\\b)?");
  const auto matches = pattern.findAll(chip);
  if (matches.empty()) return "Other";
  const auto& groups = matches.front().groups;
  std::string family = groups[1].value_or("");
  if (groups.size() > 2 && groups[2]) family += " " + *groups[2];
  return family;
}

}  // namespace ombrel
