/*
 * Searches and replaces with ICU, which works in UTF-16. The UTF-8 methods convert their text,
 * search it and convert the results back, while replaceEach() takes UTF-16 directly and lets a
 * callback decide on each match. The constructor compiles the pattern once into pattern_; each
 * search then gets a fresh matcher from makeMatcher(), which holds its progress. The callback sees
 * that live matcher through a MatchView. Failing to compile or to start a matcher throws
 * RegexError, while an error during find() ends that search.
 */
#include "base/regex.h"

#include <unicode/regex.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace ombrel {

namespace {

icu::UnicodeString fromUTF8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// UTF-8 length of text[from, to), counting a lone surrogate as U+FFFD, as toUTF8 writes it.
std::size_t utf8Length(const icu::UnicodeString& text, int32_t from, int32_t to) {
  std::size_t bytes = 0;
  int32_t i = from;
  while (i < to) {
    char16_t unit = text.charAt(i);
    if (unit < 0x80) {
      bytes += 1;
    } else if (unit < 0x800) {
      bytes += 2;
    } else if (U16_IS_LEAD(unit) && i + 1 < to && U16_IS_TRAIL(text.charAt(i + 1))) {
      // A surrogate pair is two units but one four-byte character, so its trail unit is skipped
      // here. A pair cut by `to` counts as a lone lead, three bytes.
      bytes += 4;
      ++i;
    } else {
      bytes += 3;
    }
    ++i;
  }
  return bytes;
}

// The matcher refers to `pattern` and `text` without copying them, so both must outlive it. The
// UTF-8 methods therefore keep the converted text in a local declared before the matcher.
std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::RegexPattern& pattern,
                                               const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
  if (U_FAILURE(status)) {
    throw RegexError(std::string("A regular-expression search could not start: ") +
                     u_errorName(status) + ".");
  }
  return matcher;
}

std::shared_ptr<const icu::RegexPattern> compile(const icu::UnicodeString& pattern,
                                                 RegexCase letterCase, std::string* error) {
  UParseError parseError{};
  UErrorCode status = U_ZERO_ERROR;
  uint32_t flags = letterCase == RegexCase::insensitive ? UREGEX_CASE_INSENSITIVE : 0;
  std::shared_ptr<const icu::RegexPattern> compiled(
      icu::RegexPattern::compile(pattern, flags, parseError, status));
  if (U_FAILURE(status) || !compiled) {
    if (error) {
      *error = std::string("The regular expression does not compile (") + u_errorName(status) +
               " at offset " + std::to_string(parseError.offset) + ").";
    }
    return nullptr;
  }
  return compiled;
}

}  // namespace

// Leaves pattern_ non-null or throws. The searches dereference it unchecked, so a moved-from Regex
// must not be searched.
Regex::Regex(std::string_view pattern, RegexCase letterCase) {
  std::string error;
  pattern_ = compile(fromUTF8(pattern), letterCase, &error);
  if (!pattern_) throw RegexError(error);
}

std::optional<Regex> Regex::tryCompile(std::string_view pattern, RegexCase letterCase) {
  try {
    return Regex(pattern, letterCase);
  } catch (const RegexError&) {
    return std::nullopt;
  }
}

std::string Regex::escape(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    bool alphanumeric = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                        (byte >= '0' && byte <= '9');
    // Bytes from 0x80 up are parts of multi-byte characters; escaped one by one, each would become
    // a character of its own. A "." is byte 0x2E and comes out as \x{2E}.
    if (byte >= 0x80 || alphanumeric) {
      out += c;
    } else {
      // \x{..} is literal in every position, unlike a backslash before some letters.
      out += "\\x{";
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
      out += '}';
    }
  }
  return out;
}

bool Regex::contains(std::string_view text) const {
  icu::UnicodeString input = fromUTF8(text);
  auto matcher = makeMatcher(*pattern_, input);
  UErrorCode status = U_ZERO_ERROR;
  return matcher->find(status) && U_SUCCESS(status);
}

std::vector<Regex::Match> Regex::findAll(std::string_view text) const {
  icu::UnicodeString input = fromUTF8(text);
  auto matcher = makeMatcher(*pattern_, input);
  std::vector<Match> matches;
  // The UTF-8 offset is carried forward from match to match, so the walk is linear.
  int32_t counted16 = 0;
  std::size_t counted8 = 0;
  UErrorCode status = U_ZERO_ERROR;
  while (matcher->find(status) && U_SUCCESS(status)) {
    MatchView view(*matcher);
    Match match;
    // For \d in "é1é2" the first match starts at unit 1, so counted8 becomes 2 and the match is
    // bytes 2 to 3. The second starts at unit 3; units 1 to 3 ("1é") add 3 bytes, giving 5 to 6.
    counted8 += utf8Length(input, counted16, view.start());
    counted16 = view.start();
    match.start = counted8;
    match.end = counted8 + utf8Length(input, view.start(), view.end());
    // groupCount() leaves out group 0, hence the `<=`. For (a)|(b) on "b" the groups are "b",
    // nullopt, "b".
    for (int group = 0; group <= view.groupCount(); ++group) {
      if (view.participated(group)) {
        match.groups.emplace_back(toUTF8(view.group(group)));
      } else {
        match.groups.emplace_back(std::nullopt);
      }
    }
    matches.push_back(std::move(match));
  }
  return matches;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacementTemplate) const {
  icu::UnicodeString input = fromUTF8(text);
  auto matcher = makeMatcher(*pattern_, input);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString result = matcher->replaceAll(fromUTF8(replacementTemplate), status);
  if (U_FAILURE(status)) {
    throw RegexError(std::string("The replacement template is not valid (") + u_errorName(status) +
                     ").");
  }
  return toUTF8(result);
}

std::optional<icu::UnicodeString> Regex::replaceEach(const icu::UnicodeString& text,
                                                     const Replacer& replacer) const {
  const Range whole{0, text.length()};
  return replaceEach(text, replacer, std::span<const Range>(&whole, 1));
}

std::optional<icu::UnicodeString> Regex::replaceEach(const icu::UnicodeString& text,
                                                     const Replacer& replacer,
                                                     std::span<const Range> regions) const {
  auto matcher = makeMatcher(*pattern_, text);
  matcher->useTransparentBounds(true);
  // Makes ^ and $ go by the whole text, not by the edges of a region.
  matcher->useAnchoringBounds(false);
  std::optional<icu::UnicodeString> out;
  // Once `out` exists, it holds the finished result for text[0, copied).
  int32_t copied = 0;
  for (const Range& region : regions) {
    int32_t start = std::clamp(region.start, 0, text.length());
    // Using `start` as the lower bound turns a reversed range into an empty one. In a text of
    // length 10, {8, 20} becomes [8, 10) and {12, 15} becomes [10, 10), which is skipped.
    int32_t end = std::clamp(region.end, start, text.length());
    if (start >= end) continue;
    // ICU calls do nothing when handed a failed status, so each region starts with a fresh one.
    UErrorCode status = U_ZERO_ERROR;
    matcher->region(start, end, status);
    if (U_FAILURE(status)) continue;
    while (matcher->find(status) && U_SUCCESS(status)) {
      MatchView view(*matcher);
      int32_t matchStart = view.start();
      // find() goes on from the match's own end, not from the replaced span's end, so a match can
      // begin in text that is already replaced.
      if (matchStart < copied) continue;
      std::optional<Replacement> replacement = replacer(view);
      if (!replacement) continue;
      // A replacement can lengthen the span but not shorten it. For a match [4, 6) in a text of
      // length 10, an end of 9 stays 9, 5 becomes 6 and 50 becomes 10.
      int32_t spanEnd =
          std::clamp(replacement->end.value_or(view.end()), view.end(), text.length());
      if (!out) out.emplace();
      out->append(text, copied, matchStart - copied);
      out->append(replacement->text);
      copied = spanEnd;
    }
  }
  if (out) out->append(text, copied, text.length() - copied);
  return out;
}

// ICU itself answers -1 for a group that took no part; a group number the pattern doesn't have
// fails and gives -1 too, so participated() is false for both.
int32_t Regex::MatchView::start(int group) const {
  UErrorCode status = U_ZERO_ERROR;
  int32_t value = matcher_.start(group, status);
  return U_SUCCESS(status) ? value : -1;
}

int32_t Regex::MatchView::end(int group) const {
  UErrorCode status = U_ZERO_ERROR;
  int32_t value = matcher_.end(group, status);
  return U_SUCCESS(status) ? value : -1;
}

icu::UnicodeString Regex::MatchView::group(int group) const {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString value = matcher_.group(group, status);
  return U_SUCCESS(status) ? value : icu::UnicodeString();
}

int Regex::MatchView::groupCount() const { return matcher_.groupCount(); }

const icu::UnicodeString& Regex::MatchView::text() const { return matcher_.input(); }

}  // namespace ombrel
