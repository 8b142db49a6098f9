// Regular expressions in ICU syntax (look-behind, Unicode properties, inline flags), which
// std::regex cannot run. A compiled `Regex` is immutable and may be shared between threads;
// every search makes its own matcher.
#pragma once

#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

U_NAMESPACE_BEGIN
class RegexMatcher;
class RegexPattern;
U_NAMESPACE_END

namespace ombrel {

// A pattern that does not compile; the message names ICU's error and its place.
class RegexError : public OmbrelError {
 public:
  explicit RegexError(const std::string& what) : OmbrelError(what) {}
};

enum class RegexCase { sensitive, insensitive };

class Regex {
 public:
  // Compiles a UTF-8 pattern; throws RegexError when it does not compile.
  explicit Regex(std::string_view pattern, RegexCase letterCase = RegexCase::sensitive);
  // The same, giving nullopt instead of throwing.
  static std::optional<Regex> tryCompile(std::string_view pattern,
                                         RegexCase letterCase = RegexCase::sensitive);

  // The pattern as a literal: every ASCII character other than a letter or a digit is
  // escaped, so the result matches exactly `text` (letter case aside under `insensitive`).
  static std::string escape(std::string_view text);

  // --- UTF-8 texts in and out. Invalid UTF-8 in the text reads as U+FFFD.

  struct Match {
    // Byte offsets of the whole match into the text (exact for valid UTF-8).
    std::size_t start = 0;
    std::size_t end = 0;
    // groups[0] is the whole match; a group that took no part is nullopt.
    std::vector<std::optional<std::string>> groups;
    bool operator==(const Match&) const = default;
  };

  bool contains(std::string_view text) const;
  // Every non-overlapping match, left to right.
  std::vector<Match> findAll(std::string_view text) const;
  // Replaces every match by the template, in which $n stands for group n and \$ for "$".
  std::string replaceAll(std::string_view text, std::string_view replacementTemplate) const;

  // --- UTF-16 texts, for callers that run many patterns over one long text without
  // converting it each time. Positions are UTF-16 code units.

  // The current match of a running search; valid only inside the callback it is given to.
  class MatchView {
   public:
    explicit MatchView(const icu::RegexMatcher& matcher) : matcher_(matcher) {}
    int32_t start() const { return start(0); }
    int32_t end() const { return end(0); }
    // -1 when the group took no part in the match.
    int32_t start(int group) const;
    int32_t end(int group) const;
    bool participated(int group) const { return start(group) >= 0; }
    // The group's text, empty when it took no part.
    icu::UnicodeString group(int group) const;
    int groupCount() const;
    // The whole text searched, for a replacer that reads on past the match itself.
    const icu::UnicodeString& text() const;

   private:
    const icu::RegexMatcher& matcher_;
  };

  struct Replacement {
    icu::UnicodeString text;
    // Where the replaced span ends; the match's end when absent. A later end takes in text
    // that the pattern only looked ahead at.
    std::optional<int32_t> end;
  };
  // Gives the replacement for a match, or nullopt to leave the match as it is.
  using Replacer = std::function<std::optional<Replacement>(const MatchView&)>;

  // Runs the search over `text` and puts each accepted replacement in place of its span.
  // A match that begins before the end of the span replaced last is skipped. Gives nullopt
  // when nothing was replaced, so callers can keep the text they have.
  std::optional<icu::UnicodeString> replaceEach(const icu::UnicodeString& text,
                                                const Replacer& replacer) const;

  // A span of UTF-16 positions, [start, end).
  struct Range {
    int32_t start = 0;
    int32_t end = 0;
    bool operator==(const Range&) const = default;
  };
  // The same, searching only inside `regions` (sorted, not overlapping). Look-around and \b
  // still see the text outside a region; a match cannot run past the region's end.
  std::optional<icu::UnicodeString> replaceEach(const icu::UnicodeString& text,
                                                const Replacer& replacer,
                                                std::span<const Range> regions) const;

 private:
  std::shared_ptr<const icu::RegexPattern> pattern_;
};

}  // namespace ombrel
