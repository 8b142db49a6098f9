/*
 * Puts a run changes report into localized sentences: what changed, what went wrong, since which
 * day, and the words on the buttons. The functions keep no state and work only from their
 * arguments, so the views can ask again whenever the day turns. sentence picks the wording by the
 * kind of change and leaves settings, conditions and power to helpers, since theirs depends on
 * which values were recorded. heading and summary share one day phrase. pick chooses which changes
 * fit under a limit.
 */
#include "ui/game/run_changes_copy.h"

#include <algorithm>
#include <set>
#include <variant>

#include "base/brand.h"
#include "compat/engine_words.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "core/store.h"
#include "model/last_run_card.h"
#include "model/ready_check.h"
#include "model/view/facts_rows.h"
#include "ui/game/game_page_copy.h"

namespace ombrel {
namespace {

// Counted from now, so the same report reads differently as days pass. RunChangesList::setNow
// relies on this to notice that the day turned.
std::string dayOf(const RunChangesReport& report, Date now, std::string_view timeZone) {
  return GamePageCopy::dayPhrase(FactsRows::dayWord(report.goodEnded, now, timeZone));
}

// The order of the checks matters, as each one relies on those above it. Both values give "changed
// from"; only an old one means the setting is back at its default; only a new one means it was
// set.
std::string settingSentence(const RunChange& change) {
  const std::string name = change.name.value_or("");
  if (change.before && change.after)
    return localized("%@ changed from %@ to %@.", "", {name, *change.before, *change.after});
  if (change.before)
    return localized("%@ went back to its default. It was %@.", "", {name, *change.before});
  // An empty optional never equals a text, so a missing value falls through to the check below.
  // The match is exact: "On" gives "You turned on", while "60" ends up as "You set %@ to 60."
  if (change.after == "On") return localized("You turned on %@.", "", {name});
  if (change.after == "Off") return localized("You turned off %@.", "", {name});
  // Neither value was logged: the setting changed, to what isn't known.
  if (!change.after) return localized("%@ changed.", "", {name});
  return localized("You set %@ to %@.", "", {name, *change.after});
}

// Splits the name at its first colon and drops empty parts. "Busy:A:B" gives the kind "Busy" and
// the program "A:B". ":Editor" leaves "Editor" as the kind, matches neither word and gets the
// general sentence, as a missing name does.
std::string conditionSentence(const std::optional<std::string>& name) {
  std::vector<std::string> pieces;
  if (name) {
    const std::size_t colon = name->find(':');
    std::string first = colon == std::string::npos ? *name : name->substr(0, colon);
    std::string second = colon == std::string::npos ? "" : name->substr(colon + 1);
    if (!first.empty()) pieces.push_back(std::move(first));
    if (!second.empty()) pieces.push_back(std::move(second));
  }
  const std::string kind = pieces.empty() ? "" : pieces[0];
  const std::string program = pieces.size() > 1 ? pieces[1] : "";
  // The keys are the ready check's own words ("Busy:Editor"). A busy or hungry program
  // without a name reads as the general sentence.
  if (kind == ReadyCheck::busyWord && !program.empty())
    return localized("%@ was busy when it started.", "", {program});
  if (kind == ReadyCheck::memoryWord && !program.empty())
    return localized("%@ used a lot of memory when it started.", "", {program});
  return localized("Memory was short when it started.");
}

// Only the exact value "on" counts as on, so a missing value reads as off. A name other than the
// two tested gets the heat sentence, whatever its value.
std::string powerSentence(const RunChange& change) {
  const std::string name = change.name.value_or("");
  const bool on = change.after == "on";
  if (name == "battery")
    return on ? localized("It ran on battery. The good session was plugged in.")
              : localized("It ran plugged in. The good session was on battery.");
  if (name == "lowPowerMode")
    return on ? localized("The power-saver profile was on.")
              : localized("The power-saver profile was off. It was on in the good session.");
  return localized("Your computer was hot when it started.");
}

}  // namespace

std::string RunChangesCopy::sentence(const RunChange& change, Date now) {
  const std::string name = change.name.value_or("");
  const std::string before = change.before.value_or("");
  const std::string after = change.after.value_or("");
  using Kind = RunChange::Kind;
  // Each case returns, and there is no default, so a compiler that checks switches can point out a
  // kind without a case. Such a kind would give an empty sentence.
  switch (change.kind) {
    case Kind::game:
      if (name == "build")
        return localized("Steam updated the game, build %@ to %@.", "", {before, after});
      return localized("The game’s program changed, after an update or a repair.");
    case Kind::engine:
      // The one kind whose sentence depends on the current time.
      return EngineWords::change(before, after, now);
    case Kind::app:
      return localized("%@ updated from %@ to %@.", "", {Brand::name, before, after});
    case Kind::macOS:
      return localized("The system changed from %@ to %@.", "", {before, after});
    case Kind::setting:
      return settingSentence(change);
    case Kind::components:
      return localized("%@ was installed for it.", "", {name});
    case Kind::store: {
      // A name that isn't a known store is shown as it was recorded.
      const std::optional<Store> store = store::fromRaw(name);
      return localized("%@ updated itself.", "", {store ? store::title(*store) : name});
    }
    case Kind::display:
      return localized("The display changed from %@ to %@.", "", {before, after});
    case Kind::power:
      return powerSentence(change);
    case Kind::conditions:
      return conditionSentence(change.name);
  }
  return {};
}

std::optional<std::string> RunChangesCopy::detail(const RunChange& change) {
  if (change.kind != RunChange::Kind::engine || !change.before || !change.after)
    return std::nullopt;
  // Both versions have to parse as builds. If either doesn't, the row gets no tooltip.
  if (!EngineWords::Build::fromVersion(*change.before) ||
      !EngineWords::Build::fromVersion(*change.after))
    return std::nullopt;
  return localized("%@ to %@", "", {*change.before, *change.after});
}

// The last sentence is for whatever the three checks above it leave over, so a new sort of trouble
// needs its own check or it will read as something the player said.
std::string RunChangesCopy::trouble(const RunTrouble& trouble) {
  // The new rate comes first in the sentence: 60 before and 41 after reads "at 41 FPS on average
  // this time, down from 60".
  if (const auto* slower = std::get_if<RunTrouble::Slower>(&trouble.value))
    return localized("It ran at %@ FPS on average this time, down from %@.", "",
                     {std::to_string(LastRunCard::wholeNumber(slower->after)),
                      std::to_string(LastRunCard::wholeNumber(slower->before))});
  if (std::holds_alternative<RunTrouble::DidntStart>(trouble.value))
    return localized("It didn’t start this time.");
  if (std::holds_alternative<RunTrouble::ClosedAtStart>(trouble.value))
    return localized("It closed at start this time.");
  return localized("You said it had problems this time.");
}

std::string RunChangesCopy::heading(const RunChangesReport& report, Date now, bool saysTrouble,
                                    std::string_view timeZone) {
  const std::string day = dayOf(report, now, timeZone);
  // The colon leads into the rows below the heading. Without changes there is nothing to lead
  // into, so the sentence ends in a full stop.
  std::string line = report.changes.empty()
                         ? localized("Your last good session was %@.", "", {day})
                         : localized("Since your good session %@:", "", {day});
  if (!saysTrouble) return line;
  return Phrase::joinSentences({trouble(report.trouble), line});
}

std::string RunChangesCopy::summary(const RunChangesReport& report, Date now,
                                    std::string_view timeZone) {
  const std::string day = dayOf(report, now, timeZone);
  const std::size_t count = report.changes.size();
  if (count == 0)
    return localized("Nothing %@ records has changed since your good session %@.", "",
                     {Brand::name, day});
  // One needs its own sentence, as the counted one below is worded for the plural.
  if (count == 1) return localized("One thing changed since your good session %@.", "", {day});
  return localized("%@ things changed since your good session %@.", "",
                   {std::to_string(count), day});
}

// Stands in the list in place of rows. "Since then" refers to the day named in the heading above
// it.
std::string RunChangesCopy::nothingRecorded() {
  return localized("Nothing %@ records has changed since then, so we don’t know what did.", "",
                   {Brand::name});
}

// Here and in the two functions below, a fix other than UsePreviousEngine reads as a setting
// reset. A new sort of fix has to be added to all three.
std::string RunChangesCopy::fixTitle(const RunFix& fix) {
  if (std::holds_alternative<RunFix::UsePreviousEngine>(fix.value))
    return localized("Use Previous Engine");
  return localized("Reset");
}

std::string RunChangesCopy::fixDone(const RunFix& fix) {
  if (std::holds_alternative<RunFix::UsePreviousEngine>(fix.value))
    return localized("Previous engine on for all games");
  return localized("Reset done");
}

std::string RunChangesCopy::fixHelp(const RunFix& fix) {
  if (std::holds_alternative<RunFix::UsePreviousEngine>(fix.value))
    return localized(
        "Runs the engine of your good session for all games, from the next time a store opens. "
        "You can switch back in Settings › Engine.");
  return localized("Puts this setting back to its default, as it was in your good session.");
}

std::string RunChangesCopy::showAll(std::size_t count) {
  return localized("Show All %@", "", {std::to_string(count)});
}

// The wording is plural only, which fits because the card asks for it from two changes on.
std::string RunChangesCopy::seeAll(std::size_t count) {
  return localized("See All %@ Changes…", "", {std::to_string(count)});
}

std::string RunChangesCopy::closeLabel() { return localized("Close %@", "", {localized(title)}); }

// Ranks the changes with an open fix first, takes the top ones, and returns them in the report's
// order. For A, B, C and D with fixes on B and D, the ranking is B, D, A, C: a limit of 1 gives B,
// and a limit of 3 gives A, B, D.
std::vector<RunChange> RunChangesCopy::pick(const std::vector<RunChange>& changes, int limit) {
  // Also keeps a negative limit away from the cast to size_t below, where it would turn into a
  // huge count.
  if (limit <= 0) return {};
  std::vector<const RunChange*> fixable;
  for (const RunChange& change : changes)
    if (change.fix && !change.settled) fixable.push_back(&change);
  // Has to end up with one entry for each change, because the loop over count indexes it without a
  // check.
  std::vector<const RunChange*> ranked = fixable;
  for (const RunChange& change : changes) {
    const bool isFixable = std::any_of(fixable.begin(), fixable.end(),
                                       [&](const RunChange* f) { return *f == change; });
    if (!isFixable) ranked.push_back(&change);
  }
  const std::size_t count = std::min(changes.size(), static_cast<std::size_t>(limit));
  // Choosing by id lets the last loop walk the report in its own order. It relies on ids being
  // distinct, since changes that share one are picked together.
  std::set<std::string> chosen;
  for (std::size_t i = 0; i < count; ++i) chosen.insert(ranked[i]->id());
  std::vector<RunChange> picked;
  for (const RunChange& change : changes)
    if (chosen.contains(change.id())) picked.push_back(change);
  return picked;
}

}  // namespace ombrel
