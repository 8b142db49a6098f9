/*
 * Turns a finished run report into two kinds of prefilled link, a mail draft and a new-issue form.
 * Both paths first scrub a copy of the report, then flatten and cut the short fields to one line
 * each, and encode the values last. The player's note comes at the end of each link and is
 * shortened until the whole encoded link stays under its limit. The text helpers word the fields
 * so that both links describe played time, settings and conditions alike.
 */
#include "play/run_report_links.h"

#include <algorithm>
#include <functional>
#include <set>

#include "base/blanks.h"
#include "base/brand.h"
#include "base/unicode.h"
#include "base/uri_component.h"
#include "model/view/facts_rows.h"

namespace ombrel::RunReportLinks {

namespace {

// Pieces between line breaks; CR LF is one break.
std::vector<std::string> lines(const std::string& text) {
  // Graphemes keep CR LF together, so the pair needs its own entry; without it the pair would
  // match nothing and stay in the text.
  static const std::set<std::string> breaks = {"\n",     "\v",       "\f",       "\r",
                                               "\r\n",   "\xC2\x85", "\u2028", "\u2029"};
  // Starts with one empty piece, so empty text gives one empty line and back() is valid from the
  // first character.
  std::vector<std::string> pieces(1);
  for (const std::string& character : Unicode::graphemes(text)) {
    if (breaks.contains(character))
      pieces.emplace_back();
    else
      pieces.back() += character;
  }
  return pieces;
}

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
  return out;
}

std::string firstCharacters(const std::vector<std::string>& characters, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < characters.size(); ++i) out += characters[i];
  return out;
}

// The longest prefix, in characters, whose link stays below the limit.
std::string fitted(const std::string& text, std::size_t limit,
                   const std::function<std::string(const std::string&)>& link) {
  // The limit applies to the encoded link in bytes, while the cut is made in whole characters, so
  // the link is rebuilt for each length tried.
  if (link(text).size() < limit) return text;
  const std::vector<std::string> characters = Unicode::graphemes(text);
  std::size_t low = 0;
  std::size_t high = characters.size();
  while (low < high) {
    // Rounding up keeps the search moving: with low 3 and high 4, rounding down would try 3 again
    // forever. With 5 characters of which 3 fit, it tries 3, then 4, and ends at 3. When not even
    // one character fits, the result is empty.
    const std::size_t mid = (low + high + 1) / 2;
    if (link(firstCharacters(characters, mid)).size() < limit)
      low = mid;
    else
      high = mid - 1;
  }
  return firstCharacters(characters, low);
}

// Works in two passes so that mixed breaks end up as CR LF without doubling: "a\r\nb\rc" becomes
// "a\nb\nc", then "a\r\nb\r\nc", and only then is it encoded.
std::string mailEncoded(const std::string& text) {
  std::string lf;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lf += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lf += text[i];
    }
  }
  std::string crlf;
  for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return uriComponent(crlf);
}

}  // namespace

// The limit counts bytes, but a character is kept whole or dropped. With limit 4, "abc" followed
// by a two-byte letter gives "abc".
std::string utf8Prefix(const std::string& text, std::size_t limit) {
  std::string out;
  for (const std::string& character : Unicode::graphemes(text)) {
    if (out.size() + character.size() > limit) break;
    out += character;
  }
  return out;
}

// The ellipsis comes on top of the limit, so a shortened result can be three bytes longer than it.
std::string oneLine(const std::string& text, std::size_t limit) {
  const std::string trimmed(trimmedOf(joined(lines(text), " ")));
  const std::string prefix = utf8Prefix(trimmed, limit);
  return prefix.size() < trimmed.size() ? prefix + "\u2026" : prefix;
}

// Accepts exactly one slash with a usable name on each side, so "a/b" passes and "a", "a/" and
// "a/b/c" do not. issueURL relies on this, as it puts the text into the path unencoded.
bool isRepository(const std::string& text) {
  constexpr std::string_view allowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._";
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos || text.find('/', slash + 1) != std::string::npos) return false;
  for (const std::string& part : {text.substr(0, slash), text.substr(slash + 1)}) {
    if (part.empty() || part == "." || part == "..") return false;
    if (part.find_first_not_of(allowed) != std::string::npos) return false;
  }
  return true;
}

std::string playedText(const RunReport& report) {
  // Tests for a missing value, not for zero: a recorded play of zero seconds still goes through
  // the duration wording.
  if (!report.played) return "Not recorded";
  std::string text = PlaytimeWords::localizedDurationText(*report.played);
  if (report.context.firstSession) text += ", first session";
  return text;
}

std::string settingsText(const RunContext& context) {
  return context.settings.empty() ? "Default settings" : joined(context.settings, "; ");
}

// Brings its own leading line break, so a report without conditions leaves no blank line in the
// mail.
std::string conditionsLine(const RunContext& context) {
  if (context.conditions.empty()) return {};
  return "\nBefore play: " + oneLine(joined(context.conditions, "; "), 160);
}

std::string supportStatusText(const GameItem::Support& support) {
  if (const auto* compat = std::get_if<GameItem::Compat>(&support)) {
    std::string tag = compat->tag;
    for (std::size_t at = tag.find(" \u00B7 "); at != std::string::npos;
         at = tag.find(" \u00B7 ", at + 2))
      tag.replace(at, std::string(" \u00B7 ").size(), ", ");
    return tag;
  }
  switch (std::get<Support>(support)) {
    case Support::tuned: return "Tuned";
    case Support::supported: return "Supported";
    case Support::tuning: return "Being tuned";
    case Support::preview: return "Preview";
  }
  return {};
}

// Runs before any cutting, because a text cut in the middle could no longer match what the
// redaction looks for.
RunReport scrubbed(const RunReport& report, const Redaction& redaction) {
  RunReport copy = report;
  RunContext& context = copy.context;
  for (std::string* text : {&context.title, &context.engine, &context.appVersion, &context.mac,
                            &context.macOS, &copy.note})
    *text = redaction.scrub(*text);
  for (std::string& line : context.settings) line = redaction.scrub(line);
  for (std::string& line : context.conditions) line = redaction.scrub(line);
  return copy;
}

std::optional<std::string> mailURL(const RunReport& given, const std::string& givenLabel,
                                   const Redaction& redaction) {
  const RunReport report = scrubbed(given, redaction);
  const std::string label = redaction.scrub(givenLabel);
  const RunContext& context = report.context;
  const std::string title = oneLine(context.title, 80);
  const std::string verdict = RunVerdicts::title(report.verdict);
  const std::string subject = "Game report: " + title + " (" + verdict + ")";
  const std::string name = Brand::name;
  auto link = [&](const std::string& settings, const std::string& note) {
    std::string body = "Game: " + title + "\n";
    body += "Label in " + name + ": " + oneLine(label, 60) + "\n";
    body += "How it ran: " + verdict + "\n";
    body += "Engine: " + oneLine(context.engine, 60) + "\n";
    body += "Linux: " + oneLine(context.macOS, 40) + "\n";
    body += "Computer: " + oneLine(context.mac, 80) + "\n";
    body += "Played: " + oneLine(playedText(report), 60) + "\n";
    body += name + ": " + oneLine(context.appVersion, 40) + "\n";
    body += "Settings: " + settings + conditionsLine(context);
    body += "\n\nWhat happened (does it start, how does it run, anything odd):\n" + note + "\n";
    return "mailto:" + std::string(Brand::supportAddress) + "?subject=" + mailEncoded(subject) +
           "&body=" + mailEncoded(body);
  };
  // Settings are fitted first, against an empty note; the note then gets whatever room is left.
  const std::string settings =
      fitted(oneLine(settingsText(context), 200), mailLimit,
             [&](const std::string& s) { return link(s, ""); });
  const std::string note = fitted(utf8Prefix(report.note, noteLimit), mailLimit,
                                  [&](const std::string& n) { return link(settings, n); });
  return link(settings, note);
}

std::optional<std::string> issueURL(const RunReport& given, const std::optional<std::string>& repo,
                                    const Redaction& redaction) {
  if (!repo || !isRepository(*repo)) return std::nullopt;
  const RunReport report = scrubbed(given, redaction);
  const RunContext& context = report.context;
  const std::string title = oneLine(context.title, 80);
  const std::string verdict = RunVerdicts::title(report.verdict);
  std::vector<std::pair<std::string, std::string>> items = {
      {"template", "run-report.yml"},
      {"title", title + " (" + verdict + ")"},
      {"game", title},
      {"verdict", verdict},
      {"mac", oneLine(context.mac, 80)},
      {"macos", oneLine(context.macOS, 40)},
      {"engine", oneLine(context.engine, 60)},
      {"app", oneLine(context.appVersion, 40)},
      {"played", oneLine(playedText(report), 60)},
      {"settings", oneLine(settingsText(context), 400)},
  };
  if (!context.conditions.empty())
    items.emplace_back("conditions", oneLine(joined(context.conditions, "; "), 160));
  std::string start = std::string(trackerBase) + "/" + *repo + "/issues/new?";
  for (std::size_t i = 0; i < items.size(); ++i)
    start += (i ? "&" : "") + items[i].first + "=" + uriComponent(items[i].second);
  // Only the note shrinks here; the other fields are held down by their own byte limits.
  auto link = [&](const std::string& note) { return start + "&notes=" + uriComponent(note); };
  return link(fitted(utf8Prefix(report.note, noteLimit), issueLimit, link));
}

}  // namespace ombrel::RunReportLinks
