/*
 * Checks the regex wrapper through its two interfaces: calls that take UTF-8 strings and report
 * byte offsets, and replaceEach, which works on ICU's UTF-16 text and hands a view of each match
 * to a callback. A callback steers the result by returning a replacement or an empty optional.
 * Failures surface as RegexError, or as an empty optional from tryCompile.
 */
#include "base/regex.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using Match = Regex::Match;

// An absent result becomes an empty string, so a failed comparison prints as text.
std::string utf8(const std::optional<icu::UnicodeString>& text) {
  std::string out;
  if (text) text->toUTF8String(out);
  return out;
}

TEST(Regex, PatternThatDoesNotCompile) {
  EXPECT_THROW(Regex("(unclosed"), RegexError);
  // The upper bound is below the lower one, so the repeat is invalid.
  EXPECT_EQ(Regex::tryCompile("a{2,1}"), std::nullopt);
  EXPECT_TRUE(Regex::tryCompile("(?<=ab)c").has_value());
}

TEST(Regex, FindAllGivesGroupsAndByteOffsets) {
  Regex regex(R"((\p{L}+)(?:=(\d+))?)");
  // "é" is two bytes and "🎮" four: offsets count bytes of the UTF-8 text.
  auto matches = regex.findAll("é=12 🎮 ab");
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0], (Match{0, 5, {"é=12", "é", "12"}}));
  // The two-byte "é", "=12", a space, the four-byte emoji and a space put "ab" at 2+3+1+4+1 = 11.
  // An optional group that took no part is nullopt, not an empty string.
  EXPECT_EQ(matches[1], (Match{11, 13, {"ab", "ab", std::nullopt}}));
  EXPECT_TRUE(regex.findAll("123 !").empty());
}

TEST(Regex, LookBehindAndLetterCase) {
  Regex sensitive(R"((?<![A-Za-z])juniper(?![A-Za-z]))");
  EXPECT_TRUE(sensitive.contains("x juniper."));
  EXPECT_FALSE(sensitive.contains("JUNIPER"));
  EXPECT_FALSE(sensitive.contains("xjuniper"));
  Regex insensitive("juniper", RegexCase::insensitive);
  EXPECT_TRUE(insensitive.contains("JuNiPeR"));
}

TEST(Regex, ReplaceAllWithATemplate) {
  Regex regex(R"((\w+)@(\w+))");
  EXPECT_EQ(regex.replaceAll("mail a@b and c@d", "$2 at $1"), "mail b at a and d at c");
  // A backslash makes the dollar sign literal instead of starting a group reference.
  EXPECT_EQ(regex.replaceAll("a@b", R"(\$1)"), "$1");
  EXPECT_EQ(regex.replaceAll("nothing here", "x"), "nothing here");
  // The pattern has two groups, so a reference to the ninth throws.
  EXPECT_THROW(regex.replaceAll("a@b", "$9"), RegexError);
}

TEST(Regex, EscapedTextMatchesOnlyItself) {
  std::string literal = R"(a.b*(c)[d]\e$^|+?{1} /é)";
  Regex regex("^" + Regex::escape(literal) + "$");
  EXPECT_TRUE(regex.contains(literal));
  // Differs from the literal in one place: X stands where an unescaped dot would have matched.
  EXPECT_FALSE(regex.contains(R"(aXb*(c)[d]\e$^|+?{1} /é)"));
  EXPECT_EQ(Regex::escape("Ombrel9"), "Ombrel9");
}

TEST(Regex, ReplaceEachSkipsMatchesInsideAReplacedSpan) {
  // The replaced span runs to the end of a group the pattern only looked ahead at.
  Regex regex(R"(([a-z]+)=(?=([^ ]+)))");
  icu::UnicodeString text(u"a=b=c d=e");
  // At "a=", group 2 looks ahead over "b=c" and ends at 5, so the replacement covers offsets 0 to
  // 5 although the match itself ends at 2.
  auto replaced = regex.replaceEach(text, [](const Regex::MatchView& match) {
    return Regex::Replacement{match.group(1) + u"=*", match.end(2)};
  });
  // "b=" lies inside the first span and is skipped; "d=" is replaced.
  EXPECT_EQ(utf8(replaced), "a=* d=*");
}

TEST(Regex, ReplaceEachLeavesRejectedMatches) {
  Regex regex("[0-9]+");
  icu::UnicodeString text(u"1 22 333");
  auto onlyLong = regex.replaceEach(text, [](const Regex::MatchView& match) {
    if (match.end() - match.start() < 2) return std::optional<Regex::Replacement>();
    // With no end given, the replacement covers just the match: "22" and "333" each become one
    // "#".
    return std::optional<Regex::Replacement>(Regex::Replacement{u"#", std::nullopt});
  });
  EXPECT_EQ(utf8(onlyLong), "1 # #");

  auto none = regex.replaceEach(
      text, [](const Regex::MatchView&) { return std::optional<Regex::Replacement>(); });
  // Rejecting every match gives nullopt rather than an unchanged copy.
  EXPECT_EQ(none, std::nullopt);
}

TEST(Regex, MatchViewReportsGroupsThatTookNoPart) {
  Regex regex("(a)|(b)");
  icu::UnicodeString text(u"b");
  bool seen = false;
  regex.replaceEach(text, [&](const Regex::MatchView& match) {
    seen = true;
    EXPECT_EQ(match.groupCount(), 2);
    EXPECT_FALSE(match.participated(1));
    EXPECT_EQ(match.start(1), -1);
    EXPECT_TRUE(match.group(1).isEmpty());
    EXPECT_TRUE(match.participated(2));
    EXPECT_EQ(match.group(2), icu::UnicodeString(u"b"));
    return std::optional<Regex::Replacement>();
  });
  // The expectations above run inside the callback, so without a match they would pass unseen.
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace ombrel
