/*
 * Checks what StrictJSON accepts, what it refuses and how it hands values on. Refused texts run as
 * one parameterized test that expects no value at all, while accepted ones are read back through
 * the accessors, which give null or nullopt for another kind. Numbers are held as their texts, and
 * the tests of equality, intValue and anyValue follow from that. Depth limits and random edits
 * then test the parser on hostile shapes of input.
 */
#include "base/strict_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace ombrel {
namespace {

// Wraps `inner` in that many arrays, so `inner` itself sits at depth `levels`, counting the
// outermost value as depth 0.
std::string nested(int levels, std::string_view inner) {
  return std::string(static_cast<std::size_t>(levels), '[') + std::string(inner) +
         std::string(static_cast<std::size_t>(levels), ']');
}

struct RefusedCase {
  const char* name;
  std::string input;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class StrictJSONRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(StrictJSONRefuses, GivesNoValue) {
  EXPECT_EQ(StrictJSON::parse(GetParam().input), std::nullopt) << GetParam().input;
}

// The lambda at the end turns each case's name into part of the test's name, so names must be
// unique and made of letters, digits or underscores. In the three depth cases at the end, the
// number, the innermost array or the member lies at depth 13, one past the default limit.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, StrictJSONRefuses,
    ::testing::Values(
        RefusedCase{"Empty", ""}, RefusedCase{"WhitespaceOnly", " \t\r\n"},
        RefusedCase{"TrailingGarbage", "42 x"}, RefusedCase{"ByteOrderMark", "\xEF\xBB\xBF{}"},
        RefusedCase{"DuplicateKey", R"({"a":1,"a":2})"},
        RefusedCase{"DuplicateKeyDeepInside", R"({"b":[{"a":1,"a":1}]})"},
        RefusedCase{"TrailingCommaInArray", "[1,]"},
        RefusedCase{"TrailingCommaInObject", R"({"a":1,})"}, RefusedCase{"LeadingZero", "01"},
        RefusedCase{"LeadingZeroInArray", "[01]"}, RefusedCase{"BareMinus", "-"},
        RefusedCase{"NoFractionDigits", "1."}, RefusedCase{"NoIntegerPart", ".5"},
        RefusedCase{"NoExponentDigits", "1e"}, RefusedCase{"ExponentSignOnly", "1e+"},
        RefusedCase{"PlusSign", "+1"}, RefusedCase{"LoneHighSurrogate", R"("\ud83d")"},
        RefusedCase{"LoneLowSurrogate", R"("\ude00")"},
        RefusedCase{"HighSurrogateThenLetter", R"("\ud83d\u0041")"},
        RefusedCase{"ShortUnicodeEscape", R"("\u00e")"}, RefusedCase{"BadHexDigit", R"("\u00g0")"},
        RefusedCase{"RawTab", "\"a\tb\""}, RefusedCase{"RawLineFeed", "\"a\nb\""},
        RefusedCase{"UnknownEscape", R"("\x41")"}, RefusedCase{"UnclosedString", R"("abc)"},
        RefusedCase{"BackslashAtEnd", "\"abc\\"},
        RefusedCase{"InvalidUTF8InString", "\"\xC3\x28\""},
        RefusedCase{"OverlongUTF8InString", "\"\xC0\xAF\""},
        RefusedCase{"EncodedSurrogateInString", "\"\xED\xA0\x80\""},
        RefusedCase{"HighByteOutsideString", "\xC3\xA9"}, RefusedCase{"TrueThenLetter", "truex"},
        RefusedCase{"ShortLiteral", "tru"}, RefusedCase{"CapitalLiteral", "True"},
        RefusedCase{"MissingCommaBetweenElements", "[true false]"},
        RefusedCase{"MissingColon", R"({"a" 1})"}, RefusedCase{"UnquotedKey", "{a:1}"},
        RefusedCase{"UnclosedArray", "[1,2"}, RefusedCase{"UnclosedObject", R"({"a":1)"},
        RefusedCase{"TwoValues", "1 2"},
        RefusedCase{"NonBreakingSpaceIsNoWhitespace",
                    "\xC2\xA0"
                    "1"},
        RefusedCase{"ThirteenArraysAroundANumber", nested(13, "1")},
        RefusedCase{"FourteenArrays", nested(14, "")},
        RefusedCase{"ObjectAtTheLimitWithAMember", nested(12, R"({"a":1})")}),
    [](const ::testing::TestParamInfo<RefusedCase>& test) { return test.param.name; });

TEST(StrictJSON, ReadsNumbersAsTheirTexts) {
  std::optional<StrictJSON> value = StrictJSON::parse(" \r\n42 \n");
  ASSERT_TRUE(value);
  ASSERT_NE(value->numberText(), nullptr);
  EXPECT_EQ(*value->numberText(), "42");
  EXPECT_EQ(*StrictJSON::parse("-0.50e+3")->numberText(), "-0.50e+3");
  EXPECT_EQ(StrictJSON::parse("-0.50e+3")->intValue(), std::nullopt);
  // Equality compares the number's text, not its value, so two spellings of one number are
  // different values.
  EXPECT_NE(StrictJSON::parse("1.0"), StrictJSON::parse("1"));
  EXPECT_NE(StrictJSON::parse("1e0"), StrictJSON::parse("1"));
  EXPECT_EQ(StrictJSON::parse("1E+2")->kind(), StrictJSON::Kind::number);
}

TEST(StrictJSON, IntValueTakesPlainIntegersWithinSixtyFourBits) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> expected;
  };
  // The pairs around both ends of the 64-bit range differ by one, so an overflow has to give
  // nullopt and not a wrapped or clamped number. A fraction or exponent is refused even where the
  // value is whole, as in 1e2.
  const std::vector<Case> cases = {
      {"0", 0},
      {"-0", 0},
      {"42", 42},
      {"-17", -17},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"-9223372036854775809", std::nullopt},
      {"1.0", std::nullopt},
      {"1E+2", std::nullopt},
      {"1e2", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<StrictJSON> value = StrictJSON::parse(c.text);
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(value->intValue(), c.expected) << c.text;
  }
  // "007" never parses as one number; a hand-made number with that text still refuses it.
  EXPECT_EQ(StrictJSON::parse("007"), std::nullopt);
  // The factory takes the text as it is, without the parser's grammar check, so intValue has to
  // refuse the leading zeros itself.
  EXPECT_EQ(StrictJSON::number("007").intValue(), std::nullopt);
  EXPECT_EQ(StrictJSON::string("5").intValue(), std::nullopt);
  EXPECT_EQ(StrictJSON::boolean(true).intValue(), std::nullopt);
}

TEST(StrictJSON, ResolvesEscapes) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // The surrogate pair is one character: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, four bytes in
  // UTF-8. The expected zero byte is built by length because a plain literal would end at it and
  // compare as empty.
  const std::vector<Case> cases = {
      {R"("\u00e9")", "\xC3\xA9"},           {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\u0000")", std::string(1, '\0')}, {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u20AC")", "\xE2\x82\xAC"},       {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    std::optional<StrictJSON> value = StrictJSON::parse(c.input);
    ASSERT_TRUE(value) << c.input;
    ASSERT_NE(value->stringValue(), nullptr) << c.input;
    EXPECT_EQ(*value->stringValue(), c.expected) << c.input;
  }
}

TEST(StrictJSON, LiteralsAndContainers) {
  EXPECT_EQ(StrictJSON::parse("true")->boolValue(), true);
  EXPECT_EQ(StrictJSON::parse("false")->boolValue(), false);
  EXPECT_TRUE(StrictJSON::parse("null")->isNull());
  EXPECT_EQ(StrictJSON::parse("[true,false]"),
            StrictJSON::array({StrictJSON::boolean(true), StrictJSON::boolean(false)}));
  std::optional<StrictJSON> object = StrictJSON::parse(R"({"a":1,"b":"x"})");
  ASSERT_TRUE(object);
  ASSERT_NE(object->objectValue(), nullptr);
  EXPECT_EQ(object->objectValue()->size(), 2u);
  EXPECT_EQ(object->member("b")->stringValue() != nullptr, true);
  // A missing member gives a null pointer, so callers must test the result before they use it.
  EXPECT_EQ(object->member("c"), nullptr);
  EXPECT_EQ(StrictJSON::parse("[]")->arrayValue()->size(), 0u);
  EXPECT_EQ(StrictJSON::parse("{}")->objectValue()->size(), 0u);
  // The accessors of other kinds give nothing.
  EXPECT_EQ(StrictJSON::parse("5")->stringValue(), nullptr);
  EXPECT_EQ(StrictJSON::parse("\"5\"")->numberText(), nullptr);
  EXPECT_EQ(StrictJSON::parse("[1]")->objectValue(), nullptr);
  EXPECT_EQ(StrictJSON::parse("{}")->arrayValue(), nullptr);
  EXPECT_EQ(StrictJSON::parse("1")->boolValue(), std::nullopt);
  EXPECT_FALSE(StrictJSON::parse("false")->isNull());
}

TEST(StrictJSON, ObjectsCompareByMembersNotByOrder) {
  EXPECT_EQ(StrictJSON::parse(R"({"a":1,"b":[2]})"), StrictJSON::parse(R"({"b":[2],"a":1})"));
  EXPECT_NE(StrictJSON::parse(R"({"a":1})"), StrictJSON::parse(R"({"a":1,"b":2})"));
  EXPECT_NE(StrictJSON::parse(R"([1,2])"), StrictJSON::parse(R"([2,1])"));
  EXPECT_NE(StrictJSON::parse(R"("1")"), StrictJSON::parse("1"));
}

TEST(StrictJSON, DepthLimit) {
  // The innermost of thirteen nested arrays sits at depth 12, the default limit.
  EXPECT_TRUE(StrictJSON::parse(nested(13, "")));
  // The number has twelve arrays around it and so sits at depth 12, still allowed. A thirteenth
  // would push it over, though thirteen empty arrays pass because nothing lies inside the last.
  EXPECT_TRUE(StrictJSON::parse(nested(12, "1")));
  EXPECT_TRUE(StrictJSON::parse(nested(12, "{}")));
  // The outer object is at depth 0, the inner one at 1 and the empty array at 2, the limit given.
  // The 1 in the next line's array would be at depth 3.
  EXPECT_TRUE(StrictJSON::parse(R"({"a":{"b":[]}})", 2));
  EXPECT_FALSE(StrictJSON::parse(R"({"a":{"b":[1]}})", 2));
  EXPECT_TRUE(StrictJSON::parse("1", 0));
  EXPECT_TRUE(StrictJSON::parse("[]", 0));
  EXPECT_FALSE(StrictJSON::parse("[1]", 0));
  // Deep input is refused without running out of stack.
  EXPECT_FALSE(StrictJSON::parse(std::string(100000, '[')));
  // Unlike the unclosed brackets above, this text is well formed, so depth is the only ground for
  // refusing it.
  EXPECT_FALSE(StrictJSON::parse(nested(5000, "")));
}

TEST(StrictJSON, AnyValueKeepsIntegersApartFromOtherNumbers) {
  // The value of "big" is one above the largest signed 64-bit integer and becomes a float, not an
  // unsigned integer. The same goes for 1e2, whose text has an exponent. No double can hold 1e400,
  // so it turns into null.
  std::optional<StrictJSON> value = StrictJSON::parse(
      R"({"i":-12,"big":9223372036854775808,"f":1.5,"e":1e2,"huge":1e400,"s":"t","b":true,)"
      R"("n":null,"a":[0,{"x":2}]})");
  ASSERT_TRUE(value);
  nlohmann::json converted = value->anyValue();
  EXPECT_TRUE(converted["i"].is_number_integer());
  EXPECT_EQ(converted["i"], -12);
  EXPECT_TRUE(converted["big"].is_number_float());
  EXPECT_TRUE(converted["f"].is_number_float());
  EXPECT_EQ(converted["f"], 1.5);
  EXPECT_TRUE(converted["e"].is_number_float());
  EXPECT_TRUE(converted["huge"].is_null());
  EXPECT_EQ(converted["s"], "t");
  EXPECT_EQ(converted["b"], true);
  EXPECT_TRUE(converted["n"].is_null());
  EXPECT_EQ(converted["a"], nlohmann::json::parse(R"([0,{"x":2}])"));
  // The parser refuses a leading plus, but a number made by hand can have one, and anyValue still
  // converts it.
  EXPECT_EQ(StrictJSON::number("+7").anyValue(), nlohmann::json(7));
}

// Random mutations of valid documents: the reader must never crash or read past the end
// (the sanitizers in CI catch that). The fuzz target goes further.
TEST(StrictJSON, SurvivesMutatedInput) {
  const std::vector<std::string> seeds = {
      R"({"games":[{"id":"a","n":1.5e3,"t":"\u00e9\ud83d\ude00"}],"x":[true,false,null]})",
      R"([[[[{"a":[-0,0.1,"\\\"\/"]}]]]])", R"("plain")", "-12.5E-7"};
  // The fixed seed gives the same edits on every run, so a failing input can be reproduced.
  std::mt19937 random(20260101);
  const std::string alphabet =
      "{}[]\",:\\u0123456789abcdefEe.-+ \t\r\ntrufalsn\xC3\xA9\xED\xF0\x80";
  for (int round = 0; round < 20000; ++round) {
    // The four seeds take turns, which gives each 5,000 of the 20,000 rounds, with one to four
    // edits a round.
    std::string input = seeds[static_cast<std::size_t>(round) % seeds.size()];
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !input.empty(); ++e) {
      // The position may equal the size, which lets an insertion append. Erasing and replacing
      // skip that position, as no character of the text stands there.
      std::size_t at = random() % (input.size() + 1);
      switch (random() % 3) {
        case 0:
          input.insert(at, 1, alphabet[random() % alphabet.size()]);
          break;
        case 1:
          if (at < input.size()) input.erase(at, 1);
          break;
        default:
          if (at < input.size()) input[at] = alphabet[random() % alphabet.size()];
          break;
      }
    }
    std::optional<StrictJSON> value = StrictJSON::parse(input);
    // Most edits may well break the text, so a refusal is no failure. A value that does come out
    // is also sent through the conversions, which read number texts of their own accord.
    if (value) {
      (void)value->anyValue();
      (void)value->intValue();
    }
  }
  SUCCEED();
}

}  // namespace
}  // namespace ombrel
