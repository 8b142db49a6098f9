/*
 * Turns a finished run into localized phrases and into a block of plain lines. average(),
 * hitches() and details() word single figures, and numbers() gathers them into one sentence.
 * RunDetailsCopy::text() sets that sentence between the game and date lines and the engine and
 * machine lines. No state is kept between calls, and a missing figure drops its phrase instead of
 * leaving a blank.
 */
#include "ui/game/last_run_copy.h"

#include "base/brand.h"
#include "base/day_formatters.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/last_run_card.h"
#include "model/view/facts_rows.h"
#include "ui/game/game_page_copy.h"
#include "ui/game/stutters.h"

namespace ombrel {

namespace {

constexpr std::string_view note = "A finished run's details";

std::string words(std::string_view english, const std::vector<std::string>& values = {}) {
  return localized(english, note, values);
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The separator goes before each part but the first, so one part stands alone and no parts
    // give an empty text.
    if (i) text += words(", ");
    text += parts[i];
  }
  return text;
}

}  // namespace

std::optional<std::string> LastRunCopy::average(const FrameSummary& summary) {
  // This check has to come before averageFPS is dereferenced below.
  if (!summary.hasFrameRate()) return std::nullopt;
  return words("%@ FPS on average",
               {std::to_string(LastRunCard::wholeNumber(*summary.averageFPS))});
}

std::string LastRunCopy::hitches(std::int64_t count) {
  if (count == 0) return words("no hitches");
  // One has its own phrase because the general form is plural: 1 gives "1 hitch", 3 gives "3
  // hitches".
  if (count == 1) return words("1 hitch");
  return words("%@ hitches", {std::to_string(count)});
}

std::vector<std::string> LastRunCopy::details(const FrameSummary& summary) {
  if (!summary.hasFrameRate()) return {};
  std::vector<std::string> parts;
  if (summary.low1FPS)
    parts.push_back(
        words("1% low %@", {std::to_string(LastRunCard::wholeNumber(*summary.low1FPS))}));
  // A count that is absent adds nothing, while a count of 0 still adds "no hitches".
  if (const std::optional<std::int64_t> counted = Stutters::count(summary))
    parts.push_back(hitches(*counted));
  return parts;
}

std::string LastRunCopy::sentence(const std::vector<std::string>& texts) {
  return words("%@.", {joined(texts)});
}

std::optional<std::string> LastRunCopy::numbers(const FrameSummary& summary) {
  const auto averageText = average(summary);
  if (!averageText) return std::nullopt;
  std::vector<std::string> texts{*averageText};
  for (std::string& part : details(summary)) texts.push_back(std::move(part));
  return sentence(texts);
}

std::string LastRunCopy::played(const LastRun& run, Date now, std::string_view timeZone) {
  const std::string day = GamePageCopy::dayPhrase(FactsRows::dayWord(run.ended, now, timeZone));
  // From 60 up the length is spelled out; 59 reads as under a minute.
  if (run.duration() >= 60)
    return words("Played %@ for %@.", {day, PlaytimeWords::localizedDurationText(run.duration())});
  return words("Played %@ for under a minute.", {day});
}

std::string RunDetailsCopy::macLine(const Context& context) {
  std::string chip;
  if (!context.mac.chip.empty()) {
    chip = context.mac.chip;
    // Memory is told only as part of the chip's phrase, so without a chip name it is left out, as
    // is a size below 1.
    if (context.mac.memoryGB >= 1)
      chip = words("%@ with %@ GB of memory", {chip, std::to_string(context.mac.memoryGB)});
  }
  std::vector<std::string> parts;
  for (const std::string& part : {context.model.value_or(""), chip, context.mac.macOS})
    if (!part.empty()) parts.push_back(part);
  // With model, chip and system all empty, this fallback keeps the line from being blank.
  if (parts.empty()) return words("This computer");
  return joined(parts);
}

std::string RunDetailsCopy::text(const LastRun& run, const Context& context,
                                 std::string_view timeZone) {
  std::vector<std::string> lines;
  lines.push_back(words("%@ (%@)", {context.game, Brand::name}));
  const std::string zone = timeZone.empty() ? FactsRows::systemTimeZone() : std::string(timeZone);
  // An absolute date, unlike the day word in played(), stays right whenever the text is read.
  const std::string date = words(
      "on %@", {DayFormatters::format(
                   run.ended, {Phrase::formatLocale(), zone,
                               localized("d MMM yyyy", "The date of a finished run's details")})});
  if (run.duration() >= 60)
    lines.push_back(
        words("Played %@ for %@.", {date, PlaytimeWords::localizedDurationText(run.duration())}));
  else
    lines.push_back(words("Played %@ for under a minute.", {date}));
  if (run.frames)
    if (auto numbers = LastRunCopy::numbers(*run.frames)) lines.push_back(std::move(*numbers));
  // The engine recorded with the run wins over the context's; an empty name counts as none, and
  // with neither there is no line.
  if (run.engine && !run.engine->empty())
    lines.push_back(words("Engine %@", {*run.engine}));
  else if (context.engine && !context.engine->empty())
    lines.push_back(words("Engine %@", {*context.engine}));
  lines.push_back(macLine(context));
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\n";
    text += lines[i];
  }
  return text;
}

}  // namespace ombrel
