/*
 * Supplies the content and rules of the run report form and of the request to share frame rates.
 * The form's facts come from the first available source and then feed the title and the rows that
 * list what is included. Note lengths are counted in characters as a reader sees them, through one
 * shared walker, so the counter, the limit check and the clipping agree. The sharing request keeps
 * its answer state in the preference store, while its texts share one explanation.
 */
#include "ui/game/run_report_copy.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

#include "base/brand.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/view/facts_rows.h"

namespace ombrel {
namespace {

std::string words(std::string_view english, const std::vector<std::string>& values = {}) {
  return localized(english, "", values);
}

// The separator depends on the text gathered so far, not on the position, so empty lines at the
// front add no separator.
std::string joined(const std::vector<std::string>& lines, const std::string& separator) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += separator;
    text += line;
  }
  return text;
}

// The character boundaries of the text, after the first one.
template <class Visit>
void eachCharacter(const icu::UnicodeString& text, Visit visit) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without a break iterator the walk falls back to code points. An accent stored separately then
  // counts on its own, but a surrogate pair is still not split.
  if (U_FAILURE(status)) {
    for (int32_t at = 0; at < text.length(); at = text.moveIndex32(at, 1))
      if (!visit(text.moveIndex32(at, 1))) return;
    return;
  }
  characters->setText(text);
  // first() rests on index 0 and is not reported. The first visit therefore gets the end of the
  // first character, and an empty text gets no visit.
  characters->first();
  for (int32_t next = characters->next(); next != icu::BreakIterator::DONE;
       next = characters->next())
    if (!visit(next)) return;
}

std::string grouped(std::size_t number) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(
      icu::Locale::createFromName(Phrase::formatLocale().c_str()), status));
  // Plain digits without group separators are good enough when the locale's format can't be made.
  if (U_FAILURE(status)) return std::to_string(number);
  icu::UnicodeString text;
  format->format(static_cast<int64_t>(number), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Cuts the host out of the brand's site in a fixed order: scheme, then path, then user part, then
// port. The path has to go before the searches for '@' and ':', since either may occur in it. A
// site without a scheme, or with nothing left, reads as "the website".
std::string siteHost() {
  std::string_view site = Brand::site;
  if (const auto scheme = site.find("://"); scheme != std::string_view::npos)
    site.remove_prefix(scheme + 3);
  else
    site = {};
  site = site.substr(0, site.find_first_of("/?#"));
  if (const auto at = site.rfind('@'); at != std::string_view::npos) site.remove_prefix(at + 1);
  // A bracketed IPv6 address contains colons of its own, so text with a ']' is left uncut.
  if (const auto port = site.rfind(':'); port != std::string_view::npos && site.find(']') == site.npos)
    site = site.substr(0, port);
  if (site.empty()) return words("the website");
  return std::string(site);
}

}  // namespace

namespace RunReportCopy {

// The first source present wins, from fixed facts down to a bare context. Only the shown question
// is compared with gameID; the others are taken as the caller gives them. A bare context has no
// play length, which later reads as "Not recorded".
std::optional<Facts> facts(const std::string& gameID, const FactSources& sources) {
  if (sources.fixed) return sources.fixed;
  if (sources.shown && sources.shown->gameID() == gameID)
    return Facts{sources.shown->context, sources.shown->played};
  if (sources.offered) return Facts{sources.offered->context, sources.offered->played};
  if (sources.recent) return Facts{sources.recent->context, sources.recent->played};
  if (sources.context) return Facts{*sources.context, std::nullopt};
  return std::nullopt;
}

// Prefers the title in the facts, then the row's title, then the word "it". Empty titles are
// passed over like absent ones.
std::string title(const std::optional<Facts>& facts, const std::optional<std::string>& rowTitle) {
  std::string name = words("it");
  if (facts && !facts->context.title.empty())
    name = facts->context.title;
  else if (rowTitle && !rowTitle->empty())
    name = *rowTitle;
  return words("How did %@ run?", {name});
}

// Absent and zero differ: no value gives "Not recorded", while 0 is worded as a duration. The
// first-session remark needs a recorded length.
std::string playedText(const std::optional<double>& played, bool firstSession) {
  if (!played) return words("Not recorded");
  const std::string length = PlaytimeWords::localizedDurationText(*played);
  return firstSession ? words("%@, first session", {length}) : length;
}

// The first seven rows are always present, and empty settings read as "Default settings" instead
// of a blank. Conditions and logs add rows only when there is something to tell.
std::vector<Row> includedRows(const Facts& facts, bool logsIncluded) {
  const RunContext& context = facts.context;
  std::vector<Row> rows{
      {words("Game"), context.title},
      {words("Played"), playedText(facts.played, context.firstSession)},
      {words("Computer"), context.mac},
      {words("System"), context.macOS},
      {words("Engine"), context.engine},
      {Brand::name, context.appVersion},
      {words("Settings"),
       context.settings.empty() ? words("Default settings") : joined(context.settings, "; ")},
  };
  if (!context.conditions.empty())
    rows.push_back({words("Before play"), joined(context.conditions, "; ")});
  if (logsIncluded)
    rows.push_back({words("Logs"), words("%@’s log and this game’s last session log, masked",
                                         {Brand::name})});
  return rows;
}

// A demo's value overrides the rest. Otherwise fixed facts are never listed, even when one-tap
// sending is possible.
bool isListed(std::optional<bool> demoListed, bool fixed, bool canSendOneTap) {
  if (demoListed) return *demoListed;
  return !fixed && canSendOneTap;
}

std::size_t noteLimit(bool listed) {
  return listed ? RunReport::maxNoteLength : RunReport::shortNoteLength;
}

// The overrides apply in order. demoLogs decides alone, without regard to canSendLogs, whereas
// demoListed still needs it: demoListed true with canSendLogs false offers no logs.
bool offersLogs(std::optional<bool> demoLogs, std::optional<bool> demoListed, bool fixed,
                bool canSendOneTap, bool canSendLogs) {
  if (demoLogs) return *demoLogs;
  if (demoListed) return *demoListed && canSendLogs;
  return !fixed && canSendOneTap && canSendLogs;
}

// An absent verdict equals neither value, so nothing is invited before a choice is made.
bool invitesNote(const std::optional<RunVerdict>& verdict) {
  return verdict == RunVerdict::playable || verdict == RunVerdict::problems;
}

// Counts whole visible characters, not bytes: an "e" followed by a combining accent is 1.
std::size_t characterCount(const std::string& text) {
  std::size_t count = 0;
  eachCharacter(icu::UnicodeString::fromUTF8(text), [&](int32_t) {
    ++count;
    return true;
  });
  return count;
}

// Keeps at most limit characters without splitting one. With limit 3, "abcd" moves end to 1, 2 and
// 3; the fourth visit finds count at the limit, sets longer and stops, giving "abc". "abc" itself
// has no fourth visit and is returned unchanged. A limit of 0 turns any text into an empty one.
std::string clipped(const std::string& text, std::size_t limit) {
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  std::size_t count = 0;
  int32_t end = 0;
  bool longer = false;
  eachCharacter(unicode, [&](int32_t next) {
    if (count == limit) {
      longer = true;
      return false;
    }
    ++count;
    end = next;
    return true;
  });
  if (!longer) return text;
  std::string out;
  unicode.tempSubString(0, end).toUTF8String(out);
  return out;
}

// Steps inward from both ends by whole code points and leaves inner white space alone. Comparing
// start with end in both loops stops them from crossing, so a text of white space only becomes
// empty.
std::string trimmed(const std::string& text) {
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  int32_t start = 0;
  int32_t end = unicode.length();
  while (start < end && u_isUWhiteSpace(unicode.char32At(start)))
    start = unicode.moveIndex32(start, 1);
  while (end > start && u_isUWhiteSpace(unicode.char32At(unicode.moveIndex32(end, -1))))
    end = unicode.moveIndex32(end, -1);
  std::string out;
  unicode.tempSubString(start, end - start).toUTF8String(out);
  return out;
}

std::string noteQuestion(const std::optional<RunVerdict>& verdict) {
  if (verdict == RunVerdict::playable) return words("What were the rough edges?");
  if (verdict == RunVerdict::problems) return words("What went wrong?");
  return words("Anything we should know?");
}

std::string noteHint() {
  return words("Optional: what happened, where in the game, what you changed, and how often.");
}

std::optional<std::string> noteCount(const std::string& note, std::size_t limit) {
  const std::size_t count = characterCount(note);
  // The count stays hidden until four fifths of the limit. Multiplying first keeps the integer
  // division close: with limit 100 the threshold is 80, so 79 characters show nothing and 80 show
  // "80 of 100".
  if (count < limit * 4 / 5) return std::nullopt;
  return words("%@ of %@", {grouped(count), grouped(limit)});
}

bool atLimit(const std::string& note, std::size_t limit) { return characterCount(note) >= limit; }

std::string listNote() {
  return Phrase::joinSentences(
      {words("Your answer and the details above go to %@. The counts appear on %@; your note is "
             "read only by us. Never your name.",
             {Brand::name, siteHost()}),
       words("Settings you changed may be shown to other players as a suggestion, as counts "
             "only, never with anything about you.")});
}

std::string savedNote() {
  return words(
      "Saved on this computer. Nothing is sent until you send it from your mail app or GitHub. "
      "Reports we receive can appear on %@/community without your name.",
      {siteHost()});
}

std::string logsTitle() { return words("Include logs from this game’s last session"); }

std::string logsDetail() {
  return words(
      "%@’s log, this game’s last session log and its newest play timelines, with paths, names, "
      "e-mail addresses, account and device ids and this computer’s serial number taken out. "
      "Read only by us, deleted after 30 days.",
      {Brand::name});
}

std::string verdictDetail(RunVerdict verdict) {
  switch (verdict) {
    case RunVerdict::great:
      return words("Smooth, nothing to fix.");
    case RunVerdict::playable:
      return words("Fine to play, with rough edges.");
    case RunVerdict::problems:
      return words("Crashes, stutter, input or graphics trouble.");
  }
  // Reached only by a value outside the three cases, for which there is no text.
  return {};
}

std::string includedHeading() { return words("What’s included"); }
std::string whatsSentTitle() { return words("Show What’s Sent"); }
std::string whatsSentHelp() {
  return words("Shows the files in the file manager, as they would be sent. Nothing is sent.");
}
std::string shareRatesTitle() { return words("Share Frame Rates"); }
std::string keepRatesTitle() { return words("No Thanks"); }
std::string mailTitle() { return words("Send by Email…"); }
std::string doneTitle() { return words("Done"); }
std::string gitHubTitle() { return words("Open on GitHub…"); }
std::string gitHubHelp() { return words("Opens a public issue under your GitHub account"); }
std::string cancelTitle() { return words("Cancel"); }
std::string sendTitle() { return words("Send"); }

}  // namespace RunReportCopy

namespace FrameRateAsk {

// Any stored sharing choice, on or off, counts as having been asked, even without the asked mark.
// The type is checked before get<bool>(), which throws on a JSON value that is not a boolean.
bool wasAsked(const PreferenceStore& store) {
  if (const auto asked = store.object(askedKey); asked && asked->is_boolean() && asked->get<bool>())
    return true;
  return store.object(shareKey).has_value();
}

// Records only that the question was put; the sharing choice itself is left as it was.
void markAsked(PreferenceStore& store) { store.set(nlohmann::json(true), askedKey); }

// One reason against is enough: an unlisted report, sharing already on, or an earlier request.
bool shouldAsk(bool listed, bool sharing, bool asked) { return listed && !sharing && !asked; }

std::string title() { return words("Also share frame rates from this computer?"); }

std::string settingsText() {
  return Phrase::joinSentences(
      {words("After a session of %@ minutes or more, %@ sends us the game, your computer’s "
             "processor and memory, the versions of your Linux system and the engine, the "
             "session’s length, its measured average frame rate, 1% low and hitches, and the few "
             "settings that change frame rate.",
             {"5", Brand::name}),
       words("Shared results never show anything about you."),
       words("Turning this off stops sending and removes what was sent.")});
}

// Builds on settingsText(), so a change to that wording shows up in both places.
std::string explanation() {
  return Phrase::joinSentences(
      {settingsText(), words("You can turn it off in Settings › General.")});
}

std::string sharedText() {
  return words(
      "Frame rates from this computer will be shared. You can turn it off in Settings › General.");
}

std::string keptText() {
  return words(
      "Frame rates stay on this computer. You can share them later in Settings › General.");
}

}  // namespace FrameRateAsk

}  // namespace ombrel
