/*
 * Compares two recorded plays and turns their differences into a list, adding a fix where the
 * present state still allows one. The walk in report() judges each finished play with trouble()
 * and isGood(), using the frame summaries that framesBySession() pairs with the plays, and
 * remembers the good ones. changes() then sets the last play beside the good one chosen for it and
 * compares category by category, skipping what either side did not record. Settings and conditions
 * arrive as lines of text, so they are parsed back into names and keys first. Nothing is kept
 * between calls.
 */
#include "play/run_changes.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/blanks.h"
#include "core/localizer.h"
#include "model/ready_check.h"
#include "model/run_settings_summary.h"

namespace ombrel {

namespace RunChangesText {

// A modified value of 1.5 gives 1500. Rounding instead of cutting off keeps a product such as
// 1499.9999 from losing a millisecond.
std::string stamp(const ProgramStamps::Stamp& stamp) {
  return std::to_string(stamp.size) + " " + std::to_string(std::llround(stamp.modified * 1000));
}

// Blanks go first so that the suffix is found at the very end: "1.2 (previous) " becomes "1.2".
// One version therefore compares equal whether it ran as the current or the previous engine, and
// an empty result makes changes() skip the engine.
std::string engine(const std::string& text) {
  std::string trimmed(trimmedOf(text));
  constexpr std::string_view previous = " (previous)";
  if (trimmed.ends_with(previous)) trimmed.resize(trimmed.size() - previous.size());
  return trimmed == "Not installed" ? std::string() : trimmed;
}

std::string appVersion(const std::string& text) {
  std::string trimmed(trimmedOf(text));
  // What reports held before the app named its version and build: no version at all.
  return trimmed == "dev" ? std::string() : trimmed;
}

std::string display(bool builtIn, std::int64_t width, std::int64_t height, std::int64_t refresh) {
  const std::string size = std::to_string(width) + " \u00D7 " + std::to_string(height);
  const std::string pattern =
      builtIn ? localized("built-in display, %@ at %@ Hz", "A display in the run changes")
              : localized("external display, %@ at %@ Hz", "A display in the run changes");
  std::string text = pattern;
  // Each pass fills the first placeholder still left, so the order of the list matters: the size,
  // then the refresh rate. The inserted size holds no "%@", so the second search cannot land
  // inside it. A pattern with fewer placeholders drops the remaining arguments.
  for (const std::string& argument : {size, std::to_string(refresh)}) {
    const std::size_t at = text.find("%@");
    if (at == std::string::npos) break;
    text.replace(at, 2, argument);
  }
  return text;
}

// The ready check reads its own lines back, so the keys follow whatever it writes.
std::optional<std::string> conditionKey(const std::string& line) {
  return ReadyCheck::conditionKey(line);
}

std::optional<GameSettingKey> settingKey(const std::string& name) {
  // A key without a shown name gives an empty optional, which never equals a string, so such a key
  // is passed over.
  for (const GameSettingKey key : allCases<GameSettingKey>())
    if (RunSettingsSummary::name(key) == name) return key;
  return std::nullopt;
}

}  // namespace RunChangesText

namespace RunChanges {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Splits at the first ": " only, so a value may contain the separator itself: "A: b: c" gives the
// name "A" and the value "b: c". Lines without a separator are dropped, as is the line that counts
// settings left out; callers must ask complete() about that one.
Pairs pairsOf(const std::vector<std::string>& lines) {
  Pairs pairs;
  for (const std::string& line : lines) {
    if (RunSettingsSummary::moreCount(line)) continue;
    const std::size_t at = line.find(": ");
    if (at == std::string::npos) continue;
    std::string name = line.substr(0, at);
    // Runs recorded before the voice line named the built-in microphone.
    if (name == "Mac microphone with Bluetooth headphones")
      name = *RunSettingsSummary::name(GameSettingKey::voice);
    pairs.emplace_back(std::move(name), line.substr(at + 2));
  }
  return pairs;
}

// False when a line says that more settings exist than are listed. A name missing from such a list
// proves nothing. An empty list counts as complete.
bool complete(const std::vector<std::string>& lines) {
  return std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
    return RunSettingsSummary::moreCount(line).has_value();
  });
}

// With a repeated name the first line wins. The result is empty when the name is not there, which
// callers keep apart from an empty value.
std::optional<std::string> firstValue(const Pairs& pairs, const std::string& name) {
  for (const auto& [key, value] : pairs)
    if (key == name) return value;
  return std::nullopt;
}

// The position of a name in the summary's order; names outside it come after.
std::size_t namePosition(const std::string& name) {
  std::size_t at = 0;
  for (const GameSettingKey key : allCases<GameSettingKey>()) {
    const auto shown = RunSettingsSummary::name(key);
    if (!shown) continue;
    if (*shown == name) return at;
    ++at;
  }
  // With three shown names, those take 0 to 2 and every other name gets 4. Unknown names thus tie,
  // and settingChanges() puts them in alphabetical order.
  return at + 1;
}

const char* onOff(bool on) { return on ? "on" : "off"; }

}  // namespace

// Tells whether the present settings already agree with the good play. A setting listed now must
// have the good value; a setting not listed now agrees only if the good play lacked it too and the
// present list is complete. Without present settings the answer is false.
bool isSettled(const std::string& name, const std::optional<std::string>& goodValue,
               const std::optional<Pairs>& now, bool nowTruncated) {
  if (!now) return false;
  if (const auto current = firstValue(*now, name)) return goodValue && *goodValue == *current;
  return !goodValue && !nowTruncated;
}

std::vector<RunChange> settingChanges(const std::vector<std::string>& good,
                                      const std::vector<std::string>& bad,
                                      const std::optional<std::vector<std::string>>& now) {
  const Pairs goodPairs = pairsOf(good);
  const Pairs badPairs = pairsOf(bad);
  const bool goodComplete = complete(good);
  const bool badComplete = complete(bad);
  std::optional<Pairs> nowPairs;
  bool nowTruncated = false;
  if (now) {
    nowPairs = pairsOf(*now);
    nowTruncated = !complete(*now);
  }
  // Gathers each name once from both lists. The linear search suffices for lists of this kind, and
  // the sort below decides the final order, so it doesn't matter which list is read first.
  std::vector<std::string> names;
  for (const Pairs* list : {&badPairs, &goodPairs})
    for (const auto& [name, value] : *list)
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::size_t pa = namePosition(a);
    const std::size_t pb = namePosition(b);
    if (pa != pb) return pa < pb;
    return a < b;
  });

  std::vector<RunChange> result;
  for (const std::string& name : names) {
    const auto before = firstValue(goodPairs, name);
    const auto after = firstValue(badPairs, name);
    if (before && after) {
      if (*before == *after) continue;
      result.push_back(RunChange{.kind = RunChange::Kind::setting,
                                 .name = name,
                                 .before = before,
                                 .after = after,
                                 .settled = isSettled(name, before, nowPairs, nowTruncated)});
    } else if (after) {
      // A good list that was cut short may have left this setting out, so its absence there is no
      // sign of a change.
      if (!goodComplete) continue;
      RunChange change{.kind = RunChange::Kind::setting, .name = name, .after = after};
      change.settled = isSettled(name, std::nullopt, nowPairs, nowTruncated);
      // The good play did not list this setting, so going back means resetting it. The reset is
      // offered when the name maps to a key, also when the present settings are unknown, since
      // isSettled() then answers false.
      if (!change.settled) {
        if (const auto key = RunChangesText::settingKey(name))
          change.fix = RunFix::resetSetting(*key);
      }
      result.push_back(std::move(change));
    } else if (before) {
      // The same caution the other way round: only a complete bad list shows that the setting is
      // gone. This branch attaches no fix.
      if (!badComplete) continue;
      result.push_back(RunChange{.kind = RunChange::Kind::setting,
                                 .name = name,
                                 .before = before,
                                 .settled = isSettled(name, before, nowPairs, nowTruncated)});
    }
  }
  return result;
}

// Lists only conditions that are new in the bad play; those that went away are ignored. Keys leave
// out the measurement, so an app that was busy both times is no change even if its load differed.
std::vector<RunChange> conditionChanges(const std::vector<std::string>& good,
                                        const std::vector<std::string>& bad) {
  std::set<std::string> known;
  for (const std::string& line : good)
    if (const auto key = RunChangesText::conditionKey(line)) known.insert(*key);
  std::vector<RunChange> result;
  std::set<std::string> listed;
  for (const std::string& line : bad) {
    const auto key = RunChangesText::conditionKey(line);
    // The insert comes last because it also marks the key as listed. If the good play had
    // "Busy:Editor" and the bad one has that and two lines with the key "Busy:Browser", one change
    // results.
    if (!key || known.contains(*key) || !listed.insert(*key).second) continue;
    result.push_back(RunChange{.kind = RunChange::Kind::conditions, .name = *key});
  }
  return result;
}

std::vector<RunChange> changes(const RunSession& good, const RunSession& bad,
                               const RunChangesNow& now) {
  std::vector<RunChange> result;
  const RunExtras& g = good.extras;
  const RunExtras& b = bad.extras;
  // A difference in build is preferred, and at most one game change is added. The program's stamp
  // is consulted when a build is missing or empty, and also when both builds are equal, so a
  // program that changed within one build still shows.
  if (g.gameBuild && b.gameBuild && !g.gameBuild->empty() && !b.gameBuild->empty() &&
      *g.gameBuild != *b.gameBuild) {
    result.push_back(RunChange{.kind = RunChange::Kind::game,
                               .name = "build",
                               .before = g.gameBuild,
                               .after = b.gameBuild});
  } else if (g.program && b.program && !(*g.program == *b.program)) {
    result.push_back(RunChange{.kind = RunChange::Kind::game,
                               .name = "program",
                               .before = RunChangesText::stamp(*g.program),
                               .after = RunChangesText::stamp(*b.program)});
  }

  const std::string goodEngine = RunChangesText::engine(good.context.engine);
  const std::string badEngine = RunChangesText::engine(bad.context.engine);
  if (!goodEngine.empty() && !badEngine.empty() && goodEngine != badEngine) {
    RunChange change{.kind = RunChange::Kind::engine, .before = goodEngine, .after = badEngine};
    // Being back on the good engine settles the change and needs no fix. Otherwise the previous
    // engine is offered only if it is the good one and not already in use: good "1.1", bad "1.2",
    // in use "1.2" and previous "1.1" gives the fix.
    if (now.engineInUse() && RunChangesText::engine(*now.engineInUse()) == goodEngine)
      change.settled = true;
    else if (!now.usingPrevious && now.previousEngine &&
             RunChangesText::engine(*now.previousEngine) == goodEngine)
      change.fix = RunFix::usePreviousEngine();
    result.push_back(std::move(change));
  }

  const std::string goodApp = RunChangesText::appVersion(good.context.appVersion);
  const std::string badApp = RunChangesText::appVersion(bad.context.appVersion);
  if (!goodApp.empty() && !badApp.empty() && goodApp != badApp)
    result.push_back(RunChange{.kind = RunChange::Kind::app, .before = goodApp, .after = badApp});

  // Builds are used only when both plays have one. Setting a build beside a version would show a
  // difference even on an unchanged system, so a single missing build sends both sides back to
  // context.macOS.
  const bool builds = g.macOSBuild && b.macOSBuild;
  const std::string goodSystem = builds ? *g.macOSBuild : good.context.macOS;
  const std::string badSystem = builds ? *b.macOSBuild : bad.context.macOS;
  if (!goodSystem.empty() && !badSystem.empty() && goodSystem != badSystem)
    result.push_back(
        RunChange{.kind = RunChange::Kind::macOS, .before = goodSystem, .after = badSystem});

  for (RunChange& change :
       settingChanges(good.context.settings, bad.context.settings, now.settings))
    result.push_back(std::move(change));

  // Only additions are reported, not components that disappeared. An unset list means not recorded
  // and skips the comparison, while an empty list means none, so each component of the bad play is
  // then new.
  if (g.components && b.components) {
    for (const std::string& component : *b.components)
      if (std::find(g.components->begin(), g.components->end(), component) ==
          g.components->end())
        result.push_back(RunChange{.kind = RunChange::Kind::components, .name = component});
  }

  // The stores must match, as the stamps would otherwise belong to two different clients.
  if (g.store && b.store && *g.store == *b.store && g.storeClient && b.storeClient &&
      !(*g.storeClient == *b.storeClient))
    result.push_back(RunChange{.kind = RunChange::Kind::store,
                               .name = *g.store,
                               .before = RunChangesText::stamp(*g.storeClient),
                               .after = RunChangesText::stamp(*b.storeClient)});

  if (g.display && b.display && !(*g.display == *b.display)) {
    auto text = [](const RunDisplay& d) {
      return RunChangesText::display(d.builtIn, d.width, d.height, d.refresh);
    };
    result.push_back(RunChange{
        .kind = RunChange::Kind::display, .before = text(*g.display), .after = text(*b.display)});
  }

  if (g.power && b.power) {
    if (g.power->onBattery != b.power->onBattery)
      result.push_back(RunChange{.kind = RunChange::Kind::power,
                                 .name = "battery",
                                 .before = onOff(g.power->onBattery),
                                 .after = onOff(b.power->onBattery)});
    if (g.power->lowPowerMode != b.power->lowPowerMode)
      result.push_back(RunChange{.kind = RunChange::Kind::power,
                                 .name = "lowPowerMode",
                                 .before = onOff(g.power->lowPowerMode),
                                 .after = onOff(b.power->lowPowerMode)});
    // Unlike the two switches above, heat counts in one direction only: a bad play that ran cooler
    // than the good one adds nothing.
    if (!g.power->hot && b.power->hot)
      result.push_back(RunChange{
          .kind = RunChange::Kind::power, .name = "heat", .before = "off", .after = "on"});
  }

  for (RunChange& change : conditionChanges(good.context.conditions, bad.context.conditions))
    result.push_back(std::move(change));

  // The numeric order of the Kind enumerators sets the order of the list, so moving one reorders
  // the result. The sort must be stable to keep the settings in the summary's order within their
  // kind.
  std::stable_sort(result.begin(), result.end(), [](const RunChange& left, const RunChange& right) {
    return static_cast<int>(left.kind) < static_cast<int>(right.kind);
  });
  return result;
}

// Each recent run goes to the session whose end is nearest, and each session keeps the nearest of
// its runs. With a session that ended at second 1000 and runs at 1030 and 990, the second run wins
// by 10 against 30.
std::map<std::size_t, FrameSummary> framesBySession(const std::vector<RunSession>& sessions,
                                                    const std::vector<LastRun>& history) {
  std::map<std::size_t, std::pair<double, std::optional<FrameSummary>>> stored;
  for (const LastRun& run : history) {
    std::optional<std::size_t> match;
    double nearest = 0;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      if (!sessions[i].ended) continue;
      const double difference = std::fabs(sessions[i].ended->secondsSince(run.ended));
      // A difference of exactly matchSeconds still matches. On a tie between sessions the lower
      // position stays.
      if (difference > matchSeconds) continue;
      if (!match || difference < nearest) {
        match = i;
        nearest = difference;
      }
    }
    if (!match) continue;
    const auto there = stored.find(*match);
    // On a tie the run met first in the history stays. The run that loses is not tried on another
    // session.
    if (there != stored.end() && there->second.first <= nearest) continue;
    // The entry is stored even if its summary is empty, so the nearest run holds its place against
    // a farther one that has frames. Empty entries are left out only at the end.
    stored[*match] = {nearest, run.frames};
  }
  std::map<std::size_t, FrameSummary> result;
  for (const auto& [position, entry] : stored)
    if (entry.second) result.emplace(position, *entry.second);
  return result;
}

// Matches against this session alone. report() passes the whole list instead, so that neighbouring
// plays compete for a run.
std::optional<FrameSummary> frames(const RunSession& session, const std::vector<LastRun>& history) {
  const auto matched = framesBySession({session}, history);
  if (matched.empty()) return std::nullopt;
  return matched.begin()->second;
}

// Returns a rate only if it is fit for comparison: at least minimumSeconds long, finite and above
// zero. Fewer than one frame per second is refused too, so 400 seconds with 300 frames gives
// nothing.
std::optional<double> averageFPS(const std::optional<FrameSummary>& summary) {
  if (!summary || !summary->hasFrameRate() || summary->seconds < minimumSeconds ||
      summary->seconds > static_cast<double>(summary->frames) || !summary->averageFPS ||
      !std::isfinite(*summary->averageFPS) || *summary->averageFPS <= 0)
    return std::nullopt;
  return summary->averageFPS;
}

// The order sets the priority: a failed start outranks the player's verdict, and any verdict other
// than problems rules out slowness, whatever the frame rate says.
std::optional<RunTrouble> trouble(const RunSession& session,
                                  const std::optional<FrameSummary>& summary,
                                  const std::optional<double>& best) {
  if (session.outcome == RunSession::Outcome::closedAtStart) return RunTrouble::closedAtStart();
  if (session.outcome == RunSession::Outcome::didntStart) return RunTrouble::didntStart();
  if (session.verdict == RunVerdict::problems) return RunTrouble::problems();
  if (session.verdict) return std::nullopt;
  const auto after = averageFPS(summary);
  // Both limits must be met. From a best of 60, 45 is slower (45 <= 45, a drop of 15); from 32, 24
  // meets the ratio but drops only 8; from 100, 80 drops 20 but stays above 75.
  if (after && best && *after <= *best * slowerRatio && *best - *after >= slowerDrop)
    return RunTrouble::slower(*best, *after);
  return std::nullopt;
}

// A good verdict suffices at any length; otherwise the play must have ended and lasted
// goodSeconds. A verdict of problems is not refused here, so callers must consult trouble() first,
// as report() does.
bool isGood(const RunSession& session) {
  if (session.outcome != RunSession::Outcome::played) return false;
  if (session.verdict == RunVerdict::great || session.verdict == RunVerdict::playable) return true;
  return session.ended && session.playedSeconds() >= goodSeconds;
}

std::optional<RunChangesReport> report(const std::vector<RunSession>& sessions,
                                       const std::vector<LastRun>& history,
                                       const std::optional<RunSession>& failing,
                                       const RunChangesNow& now,
                                       const std::optional<Date>& dismissed) {
  const std::map<std::size_t, FrameSummary> matched = framesBySession(sessions, history);
  std::optional<std::pair<RunSession, double>> best;
  std::optional<RunSession> lastGood;
  std::vector<Step> steps;
  // Walks from the back, so sessions must be ordered newest first: each play is judged only
  // against older ones, and position 0 becomes the last logged step.
  for (std::size_t i = sessions.size(); i-- > 0;) {
    const RunSession& session = sessions[i];
    if (session.outcome == RunSession::Outcome::open || !session.ended) continue;
    const auto found = matched.find(i);
    const std::optional<FrameSummary> summary =
        found == matched.end() ? std::nullopt : std::optional(found->second);
    const auto bad = trouble(session, summary, best ? std::optional(best->second) : std::nullopt);
    const bool slower = bad && std::holds_alternative<RunTrouble::Slower>(bad->value);
    // A slower play is set beside the fastest good play it was measured against, other plays
    // beside the latest good one. Slower can only come from trouble() when best is set, so the
    // dereference holds.
    steps.push_back(
        Step{.session = session, .trouble = bad, .good = slower ? std::optional(best->first) : lastGood});
    // Updated after the step is stored, so a play is never its own reference. An equal rate does
    // not replace best, which keeps the older play.
    if (!bad && isGood(session)) {
      lastGood = session;
      if (const auto rate = averageFPS(summary); rate && (!best || *rate > best->second))
        best = std::pair(session, *rate);
    }
  }
  // The failed start counts as the newest step, whatever the log holds.
  if (failing)
    steps.push_back(Step{.session = *failing, .trouble = RunTrouble::didntStart(), .good = lastGood});
  if (steps.empty()) return std::nullopt;
  // Only the newest step can give a report: a later play without trouble ends it, and so does
  // having no earlier good play.
  const Step& last = steps.back();
  if (!last.trouble || !last.good) return std::nullopt;
  std::vector<RunChange> list = changes(*last.good, last.session, now);

  if (!failing && dismissed) {
    // Looks for the newest play that ended less than a second from the dismissed date. The report
    // stays hidden only if the kind of trouble and the good play are the same and no change has a
    // key absent from that play's own list; an empty list therefore stays hidden too.
    for (std::size_t i = steps.size(); i-- > 0;) {
      const Step& step = steps[i];
      if (!step.session.ended || std::fabs(step.session.ended->secondsSince(*dismissed)) >= 1)
        continue;
      if (step.trouble && step.good && step.trouble->sameKind(*last.trouble) &&
          step.good->context.started == last.good->context.started) {
        std::set<std::string> earlier;
        for (const RunChange& change : changes(*step.good, step.session, RunChangesNow{}))
          earlier.insert(change.matchKey());
        const bool nothingNew = std::all_of(list.begin(), list.end(), [&](const RunChange& c) {
          return earlier.contains(c.matchKey());
        });
        if (nothingNew) return std::nullopt;
      }
      break;
    }
  }
  // The start time stands in for a missing end, which a failing play may have. The good play comes
  // from the walk, which skips plays without an end.
  return RunChangesReport{
      .gameID = last.session.context.gameID,
      .trouble = *last.trouble,
      .goodEnded = last.good->ended.value_or(last.good->context.started),
      .badEnded = last.session.ended.value_or(last.session.context.started),
      .changes = std::move(list),
  };
}

}  // namespace RunChanges

}  // namespace ombrel
