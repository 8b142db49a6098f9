/*
 * Turns run measurements into localized display text: a heading that depends on the number of
 * runs, one line per run, and one spoken line for a whole chart. A run's line starts from its
 * average frame rate, without which there is no text, then gains the 1% low and the hitch count
 * when each is present.
 */
#include "ui/game/run_history_copy.h"

#include "core/localizer.h"
#include "model/last_run_card.h"
#include "ui/game/last_run_copy.h"
#include "ui/game/stutters.h"

namespace ombrel {

std::string RunHistoryCopy::title(std::size_t count) {
  if (count == 1) return localized("Your last run");
  return localized("Your last %@ runs", "", {std::to_string(count)});
}

std::optional<std::string> RunHistoryCopy::row(const std::optional<FrameSummary>& frames) {
  // The dereference of averageFPS below relies on this check having passed.
  if (!frames || !frames->hasFrameRate()) return std::nullopt;
  std::string text =
      localized("%@ FPS", "", {std::to_string(LastRunCard::wholeNumber(*frames->averageFPS))});
  if (frames->low1FPS)
    text += localized(", ") +
            localized("1% low %@", "", {std::to_string(LastRunCard::wholeNumber(*frames->low1FPS))});
  if (const std::optional<std::int64_t> counted = Stutters::count(*frames))
    text += localized(", ") + LastRunCopy::hitches(*counted);
  return text;
}

std::string RunHistoryCopy::barsValue(const std::vector<std::optional<double>>& averages) {
  std::string value;
  for (std::size_t i = 0; i < averages.size(); ++i) {
    if (i) value += localized(", ");
    value += averages[i] ? std::to_string(LastRunCard::wholeNumber(*averages[i]))
                         : localized("not measured");
  }
  return value;
}

}  // namespace ombrel
