/*
 * Reads an update's description, HTML or Markdown, into titled sections of one-line items. Both
 * readers send headings and items, in text order, through a ParseState, which files each item
 * under the latest heading. They finish in normalised, which drops empty sections and sets the
 * order that headline relies on. Cleaning and trimming go through ICU code points, so a multi-byte
 * character is never cut in half. Nothing is kept between calls except the compiled patterns.
 */
#include "services/release_notes.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <utility>

#include "base/regex.h"
#include "base/unicode.h"

namespace ombrel::ReleaseNotesText {

namespace {

using Section = ReleaseNotes::Section;

// What the readers carry from one heading or item to the next. While skipping is set, items are
// dropped until a heading with a section of its own arrives. lastWasItem is true only right after
// an item was stored, so sections.back().items.back() then exists for a continuation line.
struct ParseState {
  std::vector<Section> sections;
  bool skipping = false;
  bool lastWasItem = false;

  void heading(std::string_view text) {
    lastWasItem = false;
    std::optional<Section> section = sectionFor(text);
    skipping = !section;
    if (section) sections.push_back(std::move(*section));
  }

  void appendItem(std::string item) {
    lastWasItem = false;
    if (skipping || item.empty()) return;
    // An item before the first heading gets an untitled section. sectionFor gives a value for "",
    // so the dereference holds.
    if (sections.empty()) sections.push_back(*sectionFor(""));
    sections.back().items.push_back(std::move(item));
    lastWasItem = true;
  }
};

// Walks the code points of UTF-8 text; invalid bytes read as U+FFFD.
template <typename Each>
void eachCodePoint(std::string_view text, Each each) {
  // U8_NEXT moves i past the character it reads, so start to i spans exactly that character's
  // bytes.
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    // U8_NEXT gives a negative value for ill-formed bytes. Only the code point is replaced: the
    // callback still gets the original bytes.
    if (c < 0) c = 0xFFFD;
    each(c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
}

// The space separator category takes in the no-break space, but no line ends.
bool isHorizontalSpace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

bool isLineBreak(UChar32 c) {
  return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

// Trims horizontal white space, and ":" too when asked.
std::string trimmed(std::string_view text, bool colons) {
  // The views point into text, which has to outlive them. With colons set, " Fixed: " loses its
  // space, colon and space and leaves "Fixed"; a colon inside the text stays.
  std::vector<std::pair<UChar32, std::string_view>> points;
  eachCodePoint(text, [&](UChar32 c, std::string_view bytes) { points.emplace_back(c, bytes); });
  auto trims = [&](UChar32 c) { return isHorizontalSpace(c) || (colons && c == ':'); };
  std::size_t first = 0;
  std::size_t last = points.size();
  while (first < last && trims(points[first].first)) ++first;
  while (last > first && trims(points[last - 1].first)) --last;
  std::string out;
  for (std::size_t i = first; i < last; ++i) out += points[i].second;
  return out;
}

// The search goes on after the inserted text, so a replacement is never itself replaced. An empty
// from would match at every position and the loop wouldn't end, so callers must pass at least one
// character.
std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// Group 2 holds a heading's content and group 3 an item's; a match fills one or the other. The \1
// makes an h2 close only at an h2 end tag, and \b keeps "<li" from matching "<link". The flags
// ignore case and let content run over several lines.
const Regex& htmlPattern() {
  static const Regex pattern(
      "(?si)<h([1-6])\\b[^>]*>(.*?)</h\\1\\s*>|<li\\b[^>]*>(.*?)</li\\s*>");
  return pattern;
}

}  // namespace

std::optional<Section> sectionFor(std::string_view heading) {
  const std::string title = trimmed(heading, true);
  // Only the comparison uses the lowered text with a straight apostrophe: "What’s New:" is trimmed
  // to "What’s New", compared as "what's new" and titled "New". An unknown heading keeps its own
  // letters.
  const std::string lowered = replacedAll(Unicode::lowercased(title), "\u2019", "'");
  using Kind = Section::Kind;
  auto make = [](Kind kind, std::string text) { return Section{kind, std::move(text), {}}; };
  if (lowered.empty()) return make(Kind::other, "");
  if (lowered == "what's new" || lowered == "new") return make(Kind::fresh, "New");
  if (lowered == "better" || lowered == "improved" || lowered == "improvements")
    return make(Kind::other, "Better");
  if (lowered == "changed" || lowered == "changes") return make(Kind::other, "Changed");
  if (lowered == "fixed" || lowered == "fixes") return make(Kind::other, "Fixed");
  if (lowered == "what to test") return make(Kind::whatToTest, "What to test");
  if (lowered == "known issues" || lowered == "known issue") return std::nullopt;
  return make(Kind::other, title);
}

ReleaseNotes normalised(std::vector<Section> sections) {
  ReleaseNotes notes;
  // Two passes over the same list, what to test first and then the rest, keep the order within
  // each group. Each section passes the kind test in just one of them.
  for (const bool testing : {true, false}) {
    for (Section& section : sections) {
      if (section.items.empty()) continue;
      if ((section.kind == Section::Kind::whatToTest) == testing) notes.sections.push_back(section);
    }
  }
  return notes;
}

std::string collapseWhitespace(std::string_view text) {
  std::string out;
  bool gap = false;
  eachCodePoint(text, [&](UChar32 c, std::string_view bytes) {
    if (u_isUWhiteSpace(c) || isLineBreak(c)) {
      gap = true;
      return;
    }
    // A gap is written only once another character follows, so white space at the end is lost, as
    // it is at the start while out is empty. " a \n b " gives "a b".
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += bytes;
  });
  return out;
}

std::string cleanHTML(std::string_view text) {
  static const Regex tag("<[^>]+>");
  // Tags go before entities are decoded; the other way round, "&lt;b&gt;" would turn into a tag
  // and vanish instead of staying as the text "<b>".
  std::string out = tag.replaceAll(text, "");
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> entities{{
      {"&nbsp;", " "},
      {"&quot;", "\""},
      {"&#39;", "'"},
      {"&#x27;", "'"},
      {"&apos;", "'"},
      {"&rsquo;", "\u2019"},
      {"&lsquo;", "\u2018"},
      {"&ldquo;", "\u201C"},
      {"&rdquo;", "\u201D"},
      {"&ndash;", "\u2013"},
      {"&mdash;", "\u2014"},
      {"&hellip;", "\u2026"},
      {"&lt;", "<"},
      {"&gt;", ">"},
  }};
  for (const auto& [entity, character] : entities) out = replacedAll(std::move(out), entity, character);
  // Last, so that "&amp;lt;" stays the text "&lt;".
  out = replacedAll(std::move(out), "&amp;", "&");
  return collapseWhitespace(out);
}

std::string cleanMarkdown(std::string_view text) {
  static const Regex link("\\[([^\\]]*)\\]\\([^)]*\\)");
  // A link keeps its text and loses its target. Links go first, so emphasis marks around or inside
  // them are still removed below.
  std::string out = link.replaceAll(text, "$1");
  out = replacedAll(std::move(out), "**", "");
  out = replacedAll(std::move(out), "__", "");
  out = replacedAll(std::move(out), "`", "");
  return collapseWhitespace(out);
}

ReleaseNotes fromHTML(std::string_view text) {
  ParseState state;
  for (const Regex::Match& match : htmlPattern().findAll(text)) {
    if (match.groups.size() > 2 && match.groups[2]) {
      state.heading(cleanHTML(*match.groups[2]));
    } else if (match.groups.size() > 3 && match.groups[3]) {
      state.appendItem(cleanHTML(*match.groups[3]));
    }
  }
  return normalised(std::move(state.sections));
}

ReleaseNotes fromMarkdown(std::string_view text) {
  // Every line-break character splits on its own, so "\r\n" leaves an empty line between.
  std::vector<std::string> lines(1);
  // The list starts with one empty line, so back() is valid from the first character.
  eachCodePoint(text, [&](UChar32 c, std::string_view bytes) {
    if (isLineBreak(c)) {
      lines.emplace_back();
    } else {
      lines.back() += bytes;
    }
  });
  ParseState state;
  for (const std::string& line : lines) {
    const std::string t = trimmed(line, false);
    if (t.starts_with("#")) {
      const std::size_t marks = t.find_first_not_of('#') == std::string::npos
                                    ? t.size()
                                    : t.find_first_not_of('#');
      // A single "#" is taken as the document's title: it ends the item before it but opens no
      // section and leaves skipping as it was. "## Fixed" has two marks and becomes the heading
      // "Fixed".
      if (marks == 1) {
        state.lastWasItem = false;
      } else {
        state.heading(cleanMarkdown(t.substr(marks)));
      }
    } else if (t.starts_with("- ") || t.starts_with("* ")) {
      // The marker is looked for in the trimmed line, so an indented bullet is an item too, not a
      // continuation.
      state.appendItem(cleanMarkdown(t.substr(2)));
    } else if (!t.empty() && (line.front() == ' ' || line.front() == '\t')) {
      // An indented line without a marker continues the item above. lastWasItem stays set, so
      // several such lines join on, until a blank or unindented line ends it.
      const std::string more = cleanMarkdown(t);
      if (state.lastWasItem && !state.skipping && !more.empty()) {
        state.sections.back().items.back() += " " + more;
      }
    } else {
      state.lastWasItem = false;
    }
  }
  return normalised(std::move(state.sections));
}

ReleaseNotes parse(const std::optional<std::string>& description,
                   const std::optional<std::string>& format) {
  if (!description || description->empty()) return {};
  if (!format) {
    ReleaseNotes html = fromHTML(*description);
    // The test is on normalised sections, so HTML whose items were all dropped falls through to
    // Markdown as well.
    if (!html.sections.empty()) return html;
    return fromMarkdown(*description);
  }
  if (*format == "html") return fromHTML(*description);
  return fromMarkdown(*description);
}

std::string firstSentence(std::string_view text) {
  // The lookahead takes no characters, so the match ends right after the mark. "Starts in 2.5 s.
  // New icons." gives "Starts in 2.5 s.", since no white space follows the point in 2.5.
  static const Regex end("[.!?](?=\\s+\\p{Lu})");
  const std::vector<Regex::Match> found = end.findAll(text);
  if (found.empty()) return std::string(text);
  return std::string(text.substr(0, found.front().end));
}

std::optional<std::string> headline(const ReleaseNotes& notes) {
  const Section* chosen = nullptr;
  for (const Section& section : notes.sections) {
    if (section.kind == Section::Kind::fresh) {
      chosen = &section;
      break;
    }
  }
  // Without a "New" section the first one counts, which after normalised is what to test when the
  // notes have it.
  if (!chosen && !notes.sections.empty()) chosen = &notes.sections.front();
  if (!chosen || chosen->items.empty()) return std::nullopt;
  return firstSentence(chosen->items.front());
}

}  // namespace ombrel::ReleaseNotesText
