/*
 * Turns an index entry, a Steam store result or a bare app id into a finished answer. A catalog
 * game gets its verdict from its profile's own fields; the others get theirs by matching the words
 * of a compatibility tag, after which an anti-cheat that blocks Wine can still overrule it. The
 * players' lines are added next, and suggestions come last because they read the verdict, reason,
 * source and library id already stored in the answer. The wording functions only choose between
 * fixed texts and decide nothing about the game.
 */
#include "compat/game_check_answer.h"

#include <algorithm>

#include "base/brand.h"
#include "compat/compat_scanner.h"
#include "compat/game_page_copy.h"
#include "core/localizer.h"
#include "core/profile_facts.h"

namespace ombrel::GameCheck {

namespace {

// Used both to split tags and, in forSteam, to recognize a renderer line made of several parts.
// The blanks on both sides belong to it.
constexpr std::string_view separator = " · ";
// Matched exactly against the tags of a label's notes. fromLabel turns such a note into the
// hasMacVersion flag.
constexpr std::string_view macVersionTag = "Has a Mac version";

// Fills in one argument, so it suits texts with a single %@. A text that needs more, such as the
// dated one in listCheckedLine, calls localized itself.
std::string withName(std::string_view key) { return localized(key, "", {Brand::name}); }

// Returns views into the caller's tag, so they must not outlive it. The result has at least one
// part, even for an empty tag, which is what lets judge take front and back without a check.
// "Should run · experimental" gives "Should run" and "experimental"; a tag without a separator is
// both first and last.
std::vector<std::string_view> tagParts(std::string_view tag) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = tag.find(separator);
    if (at == std::string_view::npos) {
      parts.push_back(tag);
      return parts;
    }
    parts.push_back(tag.substr(0, at));
    // Skips the separator by its length in bytes, not characters; the dot takes two bytes in
    // UTF-8.
    tag.remove_prefix(at + separator.size());
  }
}

// Filters on harmless rather than on blocksWine, so a kind that is neither of the two is still
// shown by name.
std::vector<std::string> harmfulNames(const std::vector<AntiCheat>& antiCheats) {
  std::vector<std::string> names;
  for (const auto& antiCheat : antiCheats) {
    if (antiCheat.kind() != AntiCheatKind::harmless) names.push_back(antiCheat.rawValue);
  }
  return names;
}

// List order decides which one is named when several block Wine. forProfile puts the database's
// entries ahead of the profile's own, so a listed one is found first.
std::optional<AntiCheat> firstKernelAntiCheat(const std::vector<AntiCheat>& antiCheats) {
  for (const auto& antiCheat : antiCheats) {
    if (antiCheat.kind() == AntiCheatKind::blocksWine) return antiCheat;
  }
  return std::nullopt;
}

// Needs steamAppID to be set already. Without an id, a board or a game on that board, the players'
// fields stay empty.
void addPlayers(Answer& answer, const Context& context) {
  if (!answer.steamAppID || !context.board) return;
  const auto game = context.board->game(*answer.steamAppID);
  if (!game) return;
  answer.players = playersLine(*game);
  answer.playersMacs = playersMacsLine(*game);
  answer.playersLikeThisMac =
      playersLikeThisMacLine(*game, PlayerReportRules::chipFamily(context.mac.chip));
  // The note goes only with a line of counts, so its date and disclaimer never stand alone on the
  // card.
  if (answer.players) answer.playersNote = playersNote(*game, context.locale);
}

std::string steamAppTitle(std::int64_t appID) {
  return localized("Steam app %@", "", {std::to_string(appID)});
}

}  // namespace

// certain changes the wording of worksWithNotes and doesntWork only. notYet is looked at before
// certain, so a game judged {doesntWork, true, notYet} reads "Doesn’t work yet" and not "Doesn’t
// work".
std::string title(Verdict verdict, bool certain, Reason reason) {
  constexpr std::string_view note = "Will it run? answer";
  switch (verdict) {
    case Verdict::works:
      return localized("Works", note);
    case Verdict::worksWithNotes:
      return certain ? localized("Works, with notes", note)
                     : localized("Should work, with notes", note);
    case Verdict::doesntWork:
      if (reason == Reason::notYet) return localized("Doesn’t work yet", note);
      return certain ? localized("Doesn’t work", note) : localized("Probably doesn’t work", note);
    case Verdict::unknown:
      break;
  }
  return localized("Not known yet", note);
}

// directX12ByDefault matters for directX12Experimental alone; the other reasons ignore it.
// notOnSteam leaves the switch for the return at the end, so the function has a result on every
// path.
std::string sentence(Reason reason, bool directX12ByDefault) {
  switch (reason) {
    case Reason::tested:
      return withName("Tested on %@ and plays well with its standard settings.");
    case Reason::tuned:
      return localized("It has settings of its own, from frame-by-frame profiling.");
    // The name says Mac but the text speaks of a Linux version. The same holds for the macVersion
    // suggestion below.
    case Reason::macVersion:
      return localized("It has its own Linux version on Steam.");
    case Reason::notSignedOff:
      return withName("It’s in %@’s catalog. We haven’t signed it off yet.");
    case Reason::notTested:
      return withName("Its graphics are the kind %@ runs. Nobody here has played it yet.");
    case Reason::singlePlayerOnly:
      return localized("Single-player works. Online play doesn’t.");
    case Reason::onlineMayBreak:
      return localized("It runs today, but a game patch can stop its anti-cheat.");
    case Reason::antiCheat:
      return withName("Its anti-cheat blocks every Linux tool, %@ included.");
    case Reason::onlineAntiCheat:
      return localized("Its online play needs an anti-cheat that doesn’t work under Wine.");
    case Reason::unconfirmedAntiCheat:
      return localized("It uses an anti-cheat that isn’t known to work under Wine.");
    case Reason::publisherBlock:
      return localized("The publisher’s launcher refuses to start on Linux.");
    case Reason::notYet:
      return withName("It needs graphics %@ doesn’t run yet.");
    case Reason::directX12Experimental:
      return directX12ByDefault
                 ? withName(
                       "It needs DirectX 12, which is experimental in %@. Try DirectX 12 is "
                       "on by default for this game.")
                 : withName(
                       "It needs DirectX 12, which is experimental in %@: turn on Try "
                       "DirectX 12 in the game’s settings.");
    case Reason::mayRun:
      return localized("It may run. Nobody here has checked it.");
    case Reason::launcherNotSupported:
      return withName("It runs inside a launcher %@ doesn’t support yet.");
    case Reason::noData:
      return withName("%@ knows this game but not how it runs.");
    case Reason::notInList:
      return withName("%@ doesn’t know this game yet.");
    case Reason::notOnSteam:
      break;
  }
  return localized("Steam has no game with this app ID.");
}

// flag picks between two texts for tryIt and publisherDecides, with a different meaning in each;
// the other kinds ignore it.
std::string Suggestion::text() const {
  switch (kind) {
    case Kind::showGame:
      return localized("It’s in your library. Its page has Play and its settings.");
    case Kind::macVersion:
      return localized("Steam lists a Linux version. Play that one: it will usually run better.");
    case Kind::tryIt:
      return flag ? localized(
                        "Try it. Install it in Steam and press Play. If it doesn’t start, "
                        "send a report.")
                  : localized(
                        "Try it. Install it and press Play. If it doesn’t start, send a "
                        "report.");
    case Kind::vote:
      return localized("Vote for it. The top game each month is the next one we tune.");
    case Kind::lookUpOnSteam:
      return withName(
          "Look it up on Steam. %@ reads which DirectX it needs. Only the name or "
          "app ID goes to Steam.");
    case Kind::publisherDecides:
      break;
  }
  return flag ? withName("This is up to the game’s publisher. %@ never works around anti-cheat.")
              : localized("This is up to the game’s publisher.");
}

// The order of the rules is the logic: moving one changes the verdict of tags that fit several. It
// expects the tag's raw words with the dot between them, so it must run before commaJoined.
// "Should run · experimental" fits both the experimental rule and the "Should run" rule; the
// experimental one stands first, so the result is unknown with directX12Experimental.
Judgement judge(std::string_view tag, bool blocksPlay, bool hasMacVersion) {
  const auto parts = tagParts(tag);
  const std::string_view first = parts.front();
  const std::string_view last = parts.back();
  // Stands before blocksPlay so that a label that also blocks play keeps the publisher as its
  // reason, which leads to a different suggestion.
  if (tag == "Not on Mac · publisher block")
    return {Verdict::doesntWork, true, Reason::publisherBlock};
  if (blocksPlay) return {Verdict::doesntWork, true, Reason::antiCheat};
  if (last == "won't run") return {Verdict::doesntWork, true, Reason::antiCheat};
  if (tag == "Anti-cheat · online may not work") {
    return {Verdict::doesntWork, false, Reason::onlineAntiCheat};
  }
  if (tag == "Anti-cheat · may not run") {
    return {Verdict::doesntWork, false, Reason::unconfirmedAntiCheat};
  }
  if (tag == "Anti-cheat · online may break") {
    return {Verdict::worksWithNotes, false, Reason::onlineMayBreak};
  }
  if (first == "Single-player only") {
    return {Verdict::worksWithNotes, false, Reason::singlePlayerOnly};
  }
  // Blocks, anti-cheat tags and "not yet" all come before the game's own version. Such a game
  // keeps its poorer verdict, and makeSuggestions can still point to the other version because
  // fromLabel stores that flag separately.
  if (last == "not yet") return {Verdict::doesntWork, true, Reason::notYet};
  if (hasMacVersion) return {Verdict::works, true, Reason::macVersion};
  if (last == "experimental") return {Verdict::unknown, false, Reason::directX12Experimental};
  if (first == "Should run" || first == "Likely to run" || first == "Runs") {
    return {Verdict::worksWithNotes, false, Reason::notTested};
  }
  if (first == "May run") return {Verdict::unknown, false, Reason::mayRun};
  // Parts are compared whole, so this tag is not caught by the "not yet" rule above.
  if (first == "Not supported yet") return {Verdict::unknown, false, Reason::launcherNotSupported};
  // A tag that fits no rule, an empty one included, ends here.
  return {Verdict::unknown, false, Reason::noData};
}

// Starts from a certain "works" and lowers it step by step: blocking anti-cheat, the list's
// verdict, sign-off, online play, then memory. It leaves the players' lines, suggestions and
// library fields to forEntry.
Answer Answer::forProfile(const TuningProfile& profile, const Context& context) {
  std::optional<CompatDB::Entry> listed;
  // The first of the profile's app ids that the database knows supplies the entry. No title is
  // passed, so the lookup has only the id to go by.
  for (const auto id : profile.match.steamAppIDs) {
    listed = context.db.entry(id, std::nullopt);
    if (listed) break;
  }
  std::vector<AntiCheat> antiCheats = listed ? listed->antiCheats : std::vector<AntiCheat>();
  // The profile's anti-cheat is added only if the list doesn't hold the same raw name, or the card
  // would show it twice.
  if (profile.antiCheat &&
      std::none_of(antiCheats.begin(), antiCheats.end(),
                   [&](const AntiCheat& each) { return each.rawValue == *profile.antiCheat; })) {
    antiCheats.push_back(AntiCheat{*profile.antiCheat});
  }

  Answer answer;
  answer.title = profile.title;
  // This is the profile's first id, even if the database entry was found under a later one. Player
  // reports are looked up by this id.
  if (!profile.match.steamAppIDs.empty()) answer.steamAppID = profile.match.steamAppIDs.front();
  answer.source = Source::catalog;
  answer.verdict = Verdict::works;
  answer.certain = true;
  // tested is only a starting value for profiles still in tuning or preview; the sign-off step
  // below replaces it.
  answer.reason = profile.support == Support::tuned ? Reason::tuned : Reason::tested;
  const auto level = GamePageCopy::level(profile.support, profile.lastTested, context.locale);
  answer.label = level.title;
  if (!level.lines.empty()) answer.line = level.lines.front();
  answer.antiCheats = harmfulNames(antiCheats);
  if (profile.caveat) answer.notes.push_back(*profile.caveat);
  answer.graphics = localized("%@ → Wine’s OpenGL renderer", "Renderer", {"DirectX 11"});
  if (profile.lastTested && !profile.lastTested->engine.empty()) {
    answer.engine = profile.lastTested->engine;
  }

  const auto tested = GamePageCopy::testedLines(profile.lastTested, context.locale);
  // Recorded test lines win over the general texts. A tuned profile without such lines gets no
  // text here.
  if (!tested.empty()) {
    answer.checked = tested.front();
  } else if (profile.support == Support::supported) {
    answer.checked = withName("Tested on %@. The date isn’t recorded yet.");
  } else if (profile.support == Support::tuning || profile.support == Support::preview) {
    answer.checked = localized("Not signed off yet.");
  }

  // Must come before the sign-off and online steps, which would set the verdict back to
  // worksWithNotes. certain stays true from above.
  if (const auto kernel = firstKernelAntiCheat(antiCheats)) {
    const CompatLabel blocked = CompatLabels::kernelAntiCheatLabel(*kernel);
    answer.verdict = Verdict::doesntWork;
    answer.reason = Reason::antiCheat;
    answer.label = CompatLabels::commaJoined(blocked.tag);
    // The list's reason for this game is preferred to the general line for the anti-cheat.
    answer.line = listed && listed->reason ? *listed->reason : blocked.line;
    return answer;
  }
  // Reached when no anti-cheat known here blocks Wine, yet the list rules the game out. wontRun is
  // reported as anti-cheat, and that reason later selects the advice in makeSuggestions.
  if (listed && (listed->verdict == CompatDB::Verdict::wontRun ||
                 listed->verdict == CompatDB::Verdict::publisherBlock)) {
    answer.verdict = Verdict::doesntWork;
    answer.reason = listed->verdict == CompatDB::Verdict::publisherBlock ? Reason::publisherBlock
                                                                         : Reason::antiCheat;
    if (listed->reason) answer.line = *listed->reason;
    return answer;
  }

  // Records that the verdict is already worksWithNotes, so that the memory step needs to add only
  // its line.
  bool noted = false;
  if (profile.support == Support::tuning || profile.support == Support::preview) {
    answer.verdict = Verdict::worksWithNotes;
    answer.certain = false;
    answer.reason = Reason::notSignedOff;
    noted = true;
  }
  // Replaces the reason from the sign-off step but leaves certain alone. A single-player-only game
  // in preview therefore reads "Should work, with notes", while a supported one reads "Works, with
  // notes".
  if (const auto online = ProfileFacts::online(profile)) {
    answer.verdict = Verdict::worksWithNotes;
    answer.reason = profile.online == OnlinePlay::singlePlayerOnly ? Reason::singlePlayerOnly
                                                                   : Reason::onlineMayBreak;
    // Goes in front of the caveat, so the online limit is the first note shown.
    answer.notes.insert(answer.notes.begin(), online->line);
    // Unchecked online play adds a note but doesn't lower the verdict.
    noted = true;
  } else if (profile.online == OnlinePlay::unknown) {
    answer.notes.push_back(localized("Online play isn’t checked yet."));
  }
  const std::int64_t memory = context.mac.memoryGB;
  // A memory of 0 means it could not be read, so it must not count as too little. With a minimum
  // of 16, 8 GB adds the note, while 16 or 0 adds nothing.
  if (memory >= 1 && memory < profile.minimumMemoryGB) {
    answer.notes.push_back(
        localized("It needs %@ GB of memory. This computer has %@ GB.", "",
                  {std::to_string(profile.minimumMemoryGB), std::to_string(memory)}));
    // Only the verdict changes; the reason remains tested or tuned.
    if (!noted) answer.verdict = Verdict::worksWithNotes;
  }
  return answer;
}

// Judges the label first and then lets the anti-cheat list overrule the result. The checked text,
// players' lines and suggestions are left to the callers.
Answer Answer::fromLabel(const CompatLabel& label, const std::string& title,
                         std::optional<std::int64_t> steamAppID,
                         const std::vector<AntiCheat>& antiCheats, bool hasMacVersion,
                         Source source) {
  const bool macVersion =
      hasMacVersion || std::any_of(label.notes.begin(), label.notes.end(),
                                   [](const auto& note) { return note.tag == macVersionTag; });
  Judgement judged = judge(label.tag, label.blocksPlay, macVersion);
  std::string tag = label.tag;
  std::string line = label.line;
  // Skipped when the label already blames anti-cheat or the publisher, whose own wording is then
  // kept. Otherwise tag, line and judgement change together: "Should run" with an anti-cheat that
  // blocks Wine becomes a certain doesntWork, and label and line say the same.
  if (const auto kernel = firstKernelAntiCheat(antiCheats);
      kernel && judged.reason != Reason::antiCheat && judged.reason != Reason::publisherBlock) {
    const CompatLabel blocked = CompatLabels::kernelAntiCheatLabel(*kernel);
    tag = blocked.tag;
    line = blocked.line;
    judged = {Verdict::doesntWork, true, Reason::antiCheat};
  }

  Answer answer;
  answer.title = title;
  answer.steamAppID = steamAppID;
  answer.source = source;
  answer.verdict = judged.verdict;
  answer.certain = judged.certain;
  answer.reason = judged.reason;
  answer.label = CompatLabels::commaJoined(tag);
  answer.line = line;
  answer.antiCheats = harmfulNames(antiCheats);
  for (const auto& note : label.notes) {
    // Dropped from the notes because the flag already carries it to the reason or the suggestions.
    if (note.tag != macVersionTag) answer.notes.push_back(note.line);
  }
  answer.hasMacVersion = macVersion;
  return answer;
}

// Both branches meet at the end, where library fields, players' lines and suggestions are added in
// that order.
Answer Answer::forEntry(const Entry& entry, const Context& context) {
  Answer answer;
  if (entry.source.kind == Entry::Source::Kind::catalog) {
    const auto profile =
        std::find_if(context.catalog.begin(), context.catalog.end(),
                     [&](const TuningProfile& each) { return each.id == entry.source.profileID; });
    // The index can name a profile that this context's catalog lacks. unknown adds its own
    // players' lines and suggestions, so returning early skips only the library fields.
    if (profile == context.catalog.end()) return unknown(entry.title, entry.steamAppID, context);
    answer = forProfile(*profile, context);
  } else {
    const auto listed = context.db.entry(entry.steamAppID, entry.title);
    CompatLabel label = CompatLabels::label(std::nullopt, listed, context.features, false);
    if (entry.scanned) {
      // get_if takes a pointer and gives null for another alternative, in which case the list's
      // label stands. A scan result replaces tag, line and blocksPlay, while the label's notes
      // stay.
      if (const auto* compat = std::get_if<GameItem::Compat>(&*entry.scanned)) {
        label.tag = compat->tag;
        label.line = compat->line;
        label.blocksPlay = compat->blocksPlay;
      }
    }
    answer = fromLabel(
        label, entry.title, entry.steamAppID,
        listed ? listed->antiCheats : std::vector<AntiCheat>(),
        // The catalogue's own-version verdict is of another system's version.
        false,
        entry.source.kind == Entry::Source::Kind::library ? Source::library : Source::list);
    answer.checked = listCheckedLine(listed, entry.scanned.has_value(), context.locale);
  }
  // Has to be set before makeSuggestions, which offers "It’s in your library" and holds back "Try
  // it" by this id.
  answer.gameID = entry.gameID;
  answer.inLibrary = entry.inLibrary;
  addPlayers(answer, context);
  answer.suggestions = answer.makeSuggestions();
  return answer;
}

Answer Answer::unknown(const std::optional<std::string>& title,
                       std::optional<std::int64_t> steamAppID, const Context& context) {
  Answer answer;
  // Falls back from the given title to a text such as "Steam app 1234", and to an empty title if
  // there is no id either.
  answer.title = title ? *title : steamAppID ? steamAppTitle(*steamAppID) : std::string();
  answer.steamAppID = steamAppID;
  answer.source = Source::notFound;
  answer.verdict = Verdict::unknown;
  answer.certain = false;
  answer.reason = Reason::notInList;
  addPlayers(answer, context);
  answer.suggestions = answer.makeSuggestions();
  return answer;
}

// An index entry comes first, then an id Steam doesn't have, and only then are the store's facts
// judged.
Answer Answer::forSteam(const SteamStoreAPI::AppDetails& steam, const Index& index,
                        const Context& context) {
  if (const auto entry = index.entry(steam.appID)) return forEntry(*entry, context);
  if (!steam.found) {
    Answer answer = unknown(std::nullopt, steam.appID, context);
    answer.reason = Reason::notOnSteam;
    // unknown made its suggestions for notInList, before the reason was changed here. They would
    // invite the player to try or vote for an app that doesn't exist.
    answer.suggestions.clear();
    return answer;
  }
  const std::string name = steam.name.value_or(std::string());
  // A missing name and an empty one are treated alike.
  const std::string shownTitle = name.empty() ? steamAppTitle(steam.appID) : name;
  const auto listed = context.db.entry(steam.appID, steam.name);
  // Putting the store's facts through the scanner yields a report, so the tag passes through the
  // same label and judge steps as other games.
  const CompatReport report =
      CompatScanner::scan(std::nullopt, {}, listed,
                          CompatScanner::SteamFacts{steam.directX, steam.linuxVersion, steam.drmNotice},
                          false, context.db.scannerVersion(), steam.fetchedAt, std::nullopt);
  const CompatLabel label = CompatLabels::label(report, listed, context.features, false);
  Answer answer = fromLabel(label, shownTitle, steam.appID, report.antiCheats, report.hasMacVersion,
                            Source::steam);
  if (auto renderer = CompatLabels::rendererLine(report, context.features);
      renderer && renderer->find(separator) == std::string::npos) {
    answer.graphics = std::move(renderer);
  }
  answer.checked = localized("From the game’s Steam page, read %@. We haven’t tested it.", "",
                             {dayText(steam.fetchedAt, context.locale)});
  addPlayers(answer, context);
  answer.suggestions = answer.makeSuggestions();
  return answer;
}

// The order of the pushes is the order in the list. A Steam answer that works with notes, has no
// library id and no version of its own gives tryIt(true), then vote; with a library id it gives
// showGame, then vote.
std::vector<Suggestion> Answer::makeSuggestions() const {
  std::vector<Suggestion> out;
  if (gameID) out.push_back(Suggestion::showGame(*gameID));
  if (hasMacVersion) out.push_back(Suggestion::macVersion());
  const bool onSteam = steamAppID.has_value();
  switch (verdict) {
    case Verdict::works:
    case Verdict::worksWithNotes:
      if (!gameID && source != Source::catalog && !hasMacVersion) {
        out.push_back(Suggestion::tryIt(onSteam));
      }
      if (source != Source::catalog && !hasMacVersion) out.push_back(Suggestion::vote());
      break;
    // notYet adds nothing here, so such a game gets at most the library and own-version entries.
    case Verdict::doesntWork:
      if (reason == Reason::antiCheat || reason == Reason::onlineAntiCheat ||
          reason == Reason::unconfirmedAntiCheat) {
        out.push_back(Suggestion::publisherDecides(true));
      } else if (reason == Reason::publisherBlock) {
        out.push_back(Suggestion::publisherDecides(false));
      }
      break;
    case Verdict::unknown:
      if (reason == Reason::notOnSteam) break;
      // hasMacVersion needs no check here: with that flag set, judge returns before it reaches any
      // rule that gives unknown.
      if (!gameID) out.push_back(Suggestion::tryIt(onSteam));
      if (reason != Reason::directX12Experimental) out.push_back(Suggestion::vote());
      // An answer that came from Steam has already been looked up there.
      if (source != Source::steam) out.push_back(Suggestion::lookUpOnSteam());
      break;
  }
  return out;
}

// The qualifier is needed because the title field hides the free function of that name.
std::string Answer::verdictTitle() const { return GameCheck::title(verdict, certain, reason); }

std::string Answer::reasonSentence() const {
  // No field tells that the DirectX 12 setting is on by default; it is recognized by comparing the
  // whole line with the label's text. Rewording the line on its way here would select the other
  // sentence.
  return sentence(reason, line == CompatLabels::dx12OnByDefaultLine());
}

// The game's own files outrank the list. A list entry needs both a date and a verdict for the
// dated text; with only one of them it can still get the anti-cheat text, or none.
std::optional<std::string> listCheckedLine(const std::optional<CompatDB::Entry>& entry,
                                           bool scanned, std::string_view locale) {
  if (scanned)
    return localized("From the game’s own files on this computer. We haven’t tested it.");
  if (!entry) return std::nullopt;
  if (entry->checked && entry->verdict) {
    return localized("From %@’s list, checked %@. Read from public sources, not tested with %@.",
                     "", {Brand::name, checkedDayText(*entry->checked, locale), Brand::name});
  }
  if (!entry->antiCheats.empty()) {
    return withName("Its anti-cheat comes from the AreWeAntiCheatYet list. Not tested with %@.");
  }
  return std::nullopt;
}

}  // namespace ombrel::GameCheck
