#include "base/unicode.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace ombrel {
namespace {

TEST(Unicode, CapitalizesOnlyTheFirstLetterInAnyScript) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"needs a newer engine", "Needs a newer engine"},
      {"Already upper", "Already upper"},
      {"éditeur inconnu", "Éditeur inconnu"},
      {"ǆungla", "ǅungla"},  // a digraph takes its title-case form, not its upper-case one
      {"σοφία λέξη", "Σοφία λέξη"},
      {"2 GB free", "2 GB free"},
      {"日本語", "日本語"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(Unicode::firstLetterCapitalized(text), expected) << text;
}

TEST(Unicode, LowerCasingIsFullAndLocaleFree) {
  EXPECT_EQ(Unicode::lowercased("ÉTÉ À ΣΟΦΙΑ"), "été à σοφια");
  // The root locale: a dotted capital I lower-cases with its combining dot, and a plain I
  // to a plain i (no Turkish rules).
  EXPECT_EQ(Unicode::lowercased("I"), "i");
  EXPECT_EQ(Unicode::lowercased("İ"), "i̇");
  EXPECT_EQ(Unicode::lowercased(""), "");
}

TEST(Unicode, MalformedUTF8ReadsAsReplacementCharacters) {
  EXPECT_EQ(Unicode::lowercased("A\xFF"
                                "B"),
            "a\uFFFDb");
  EXPECT_EQ(Unicode::scalars("a\xC3"), (std::u32string{U'a', U'\uFFFD'}));
}

TEST(Unicode, Transliteration) {
  EXPECT_EQ(Unicode::transliterated("Ωμέγα Straße", "Any-Latin; Latin-ASCII; Lower"),
            "omega strasse");
  EXPECT_EQ(Unicode::transliterated("x", "No-Such-Transform"), std::nullopt);
  // Asked again on the same thread, still refused rather than cached as something else.
  EXPECT_EQ(Unicode::transliterated("x", "No-Such-Transform"), std::nullopt);
}

TEST(Unicode, FoldingDropsCaseAndDiacritics) {
  EXPECT_EQ(Unicode::foldedCaseAndDiacritics("Éléphant Ünïcödé"), "elephant unicode");
  EXPECT_EQ(Unicode::foldedCaseAndDiacritics("Straße"), "strasse");
  EXPECT_EQ(Unicode::foldedCaseAndDiacritics("日本"), "日本");
}

TEST(Unicode, NormalFormsAndCaseInsensitiveComparison) {
  const std::string composed = "\u00E9";     // é
  const std::string decomposed = "e\u0301";  // e + combining acute
  EXPECT_EQ(Unicode::normalized(decomposed, Unicode::NormalForm::nfc), composed);
  EXPECT_EQ(Unicode::normalized(composed, Unicode::NormalForm::nfd), decomposed);
  EXPECT_TRUE(Unicode::equalIgnoringCase("SteamApps", "steamapps"));
  EXPECT_TRUE(Unicode::equalIgnoringCase("STRASSE", "straße"));
  EXPECT_FALSE(Unicode::equalIgnoringCase("steam", "steam2"));
  EXPECT_LT(Unicode::caseInsensitiveCompare("apple", "Banana"), 0);
  EXPECT_GT(Unicode::caseInsensitiveCompare("b", "A"), 0);
}

TEST(Unicode, TrimsWhiteSpaceOfAnyKind) {
  EXPECT_EQ(Unicode::trimmedWhitespace(" \t\n\u00A0\u3000 winhttp.dll \r\n"), "winhttp.dll");
  EXPECT_EQ(Unicode::trimmedWhitespace("a b"), "a b");
  EXPECT_EQ(Unicode::trimmedWhitespace("   "), "");
}

TEST(Unicode, Scalars) {
  EXPECT_EQ(Unicode::scalars("aé😀"), (std::u32string{U'a', U'é', U'😀'}));
  EXPECT_EQ(Unicode::scalarCount("aé😀"), 3u);
}

TEST(Unicode, ControlCharactersAreCategoryCcOnly) {
  struct Case {
    std::string_view text;
    bool control;
  };
  const std::vector<Case> cases = {
      {"", false},
      {"plain text", false},
      {std::string_view("a\0b", 3), true},
      {"tab\there", true},
      {"line\nfeed", true},
      {"\x1f", true},
      {" ", false},
      {"\x7f", true},
      {"\u0080", true},
      {"\u009f", true},
      {"\u00a0", false},
      // Separators and format characters are not control characters.
      {"\u2028\u200b", false},
      // Malformed UTF-8 reads as U+FFFD, and a lone C1 byte is no U+0080.
      {"\x80\x9f", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Unicode::hasControlCharacters(c.text), c.control) << c.text;
  }
  static_assert(Unicode::isControl(U'\0') && Unicode::isControl(U'\u009f'));
  static_assert(!Unicode::isControl(U' ') && !Unicode::isControl(U'\u00a0'));
}

}  // namespace
}  // namespace ombrel
