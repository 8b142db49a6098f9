/*
 * Turns a game's support value into the title, lines and flags of a Level. A compatibility verdict
 * is settled first; otherwise the catalog level picks fixed wording, and the tuned and supported
 * levels add what testedLines returns. The overloads without a locale pass the current one on.
 */
#include "compat/game_page_copy.h"

#include "base/brand.h"
#include "base/day_formatters.h"
#include "compat/compat_labels.h"
#include "core/localizer.h"

namespace ombrel::GamePageCopy {

std::vector<std::string> testedLines(const std::optional<TuningProfile::Tested>& tested,
                                     std::string_view locale) {
  if (!tested || tested->date.empty()) return {};
  const auto day = DayFormatters::parseDay(tested->date);
  // A stored date that doesn't parse is printed as it stands, so the line still appears.
  const std::string date = day ? DayFormatters::longDate(*day, locale, "UTC") : tested->date;
  // The version piece brings its own leading space because the outer text joins its two
  // placeholders directly. Without a version the line ends after the day.
  const std::string version =
      tested->ombrelVersion.empty()
          ? std::string()
          : localized(" with %@ %@", "", {Brand::name, tested->ombrelVersion});
  return {localized("Last tested %@%@", "", {date, version})};
}

std::vector<std::string> testedLines(const std::optional<TuningProfile::Tested>& tested) {
  return testedLines(tested, DayFormatters::currentLocale());
}

Level level(const GameItem::Support& support, const std::optional<TuningProfile::Tested>& tested,
            std::string_view locale) {
  // Must come before the std::get below, which throws when the variant holds a verdict.
  if (const auto* compat = std::get_if<GameItem::Compat>(&support)) {
    return Level{CompatLabels::commaJoined(compat->tag),
                 {compat->line,
                  localized("%@ hasn’t tuned this game. Tell us how it runs.", "", {Brand::name})},
                 true,
                 true};
  }
  std::vector<std::string> lines;
  switch (std::get<Support>(support)) {
    case Support::tuned:
      lines.push_back(localized("Profiled frame by frame, with settings of its own."));
      for (auto& line : testedLines(tested, locale)) lines.push_back(std::move(line));
      return Level{localized("Tuned"), std::move(lines), false, false};
    case Support::supported:
      lines.push_back(
          localized("Tested on %@ and plays well with its standard settings.", "", {Brand::name}));
      for (auto& line : testedLines(tested, locale)) lines.push_back(std::move(line));
      return Level{localized("Supported"), std::move(lines), false, false};
    // The tested entry isn't read here, so a game being tuned shows no last-tested line even when
    // it has one.
    case Support::tuning:
      return Level{localized("Being tuned"),
                   {localized("We’re profiling this game frame by frame now. Its settings may "
                              "still change, and it isn’t signed off yet.")},
                   true,
                   false};
    // Leaves the switch for the return below, which also serves any value without a case.
    case Support::preview:
      break;
  }
  return Level{
      localized("Preview"),
      {localized("Expected to work, but we haven’t signed it off yet. Tell us how it runs.")},
      true,
      false};
}

Level level(const GameItem::Support& support, const std::optional<TuningProfile::Tested>& tested) {
  return level(support, tested, DayFormatters::currentLocale());
}

}  // namespace ombrel::GamePageCopy
