/*
 * Checks a JSON reader against nlohmann's parser and against tables of texts, values and exact
 * error messages. The parsing tests go through JSONRead::parse, which refuses a repeated key with
 * a DecodingError unless the caller passes a vector; it then keeps the last value and puts the
 * place of the repetition in that vector. Small helpers build deep input, turn a refusal into a
 * comparable string and compare documents more strictly than json's own ==. The later tests give
 * values to the typed readers, which answer an unsuitable value with null or nullopt, except
 * requireObject, which throws.
 */
#include "base/json_read.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/decoding_error.h"

namespace ombrel {
namespace {

using nlohmann::json;

// `levels` arrays, one inside the other, around `inner`.
std::string nested(int levels, std::string_view inner = "") {
  // Zero levels give just `inner`, and nested(2, "1") gives [[1]]. `levels` must not be negative,
  // since the cast would turn it into a huge length.
  return std::string(static_cast<std::size_t>(levels), '[') + std::string(inner) +
         std::string(static_cast<std::size_t>(levels), ']');
}

// The message of the refusal, or an empty string when the text is read. Only DecodingError is
// caught, so an exception of another type escapes and fails the calling test.
std::string parseError(std::string_view text, int maxDepth = JSONRead::maximumDepth) {
  try {
    JSONRead::parse(text, maxDepth);
  } catch (const DecodingError& error) {
    return error.what();
  }
  return "";
}

TEST(JSONReadParse, ReadsWhatAPlainParseReads) {
  for (const char* text :
       {"{}", "[]", "null", "true", " 1 ", "-0", "1.5e3", "18446744073709551615", "\"\\u00e9\"",
        R"({"b":[1,{"c":null}],"a":"x","n":-9223372036854775808})", "\xEF\xBB\xBF{}"}) {
    EXPECT_EQ(JSONRead::parse(text), json::parse(text)) << text;
    std::vector<std::string> repeated;
    // With no key repeated, the collecting overload must give the same document and leave the
    // vector empty.
    EXPECT_EQ(JSONRead::parse(text, repeated), json::parse(text)) << text;
    EXPECT_TRUE(repeated.empty()) << text;
  }
}

// Equal values of the same kinds all the way down: 1, 1u and 1.0 are three documents here.
bool sameDocument(const json& a, const json& b) {
  // json's == converts between number kinds, so 1 == 1.0 holds there; comparing the types first is
  // what tells them apart.
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // json keeps object members sorted by key, so equal objects pair up in step whatever order
    // they were written in. The size check above keeps `right` from running past its end.
    for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right)
      if (left.key() != right.key() || !sameDocument(*left, *right)) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!sameDocument(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

// Texts like those the app writes and their near misses: each reads as the plain parser reads
// it, to the kind of every number, or is refused with the plain parser's own words.
TEST(JSONReadParse, EveryTextReadsOrIsRefusedAsThePlainParserDoes) {
  // The number rows sit on the edges where the kind changes: 18446744073709551615 still fits an
  // unsigned integer while 18446744073709551616 becomes a double, and -9223372036854775809 is one
  // below the signed range. The explicit length of 4 keeps the NUL byte in its text.
  const std::vector<std::string> texts = {
      R"({"schema":1,"entries":[{"id":"user:a","n":[1,-2,0,-0],"t":true,"f":false,"z":null}]})",
      " \t\r\n{ \"a\" : [ ] , \"b\" : { } }\n",
      R"(["\"\\\/\b\f\n\r\t", "caf\u00e9", "\ud83d\ude00"])",
      "[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\"]",
      "[9999999999999999999, 18446744073709551615, 18446744073709551616]",
      "[-999999999999999999, -9223372036854775808, -9223372036854775809]",
      "[0.5, 720000000.0, 1e3, -2.5E-3, 1E+2, 4.9e-324, 1e-400]",
      R"({"a":1,"a":2})",
      "\xEF\xBB\xBF[1]",
      // Refused.
      "[01]", "[1.]", "[.5]", "[-]", "[+1]", "[1e]", "[1e+]", "[0x10]", "[1e999]", "[-1e999]",
      "[\"a\x01\"]", "[\"\\x\"]", "[\"\\u12\"]", "[\"\\ud800\"]", "[\"\xC0\x80\"]",
      "[\"\xED\xA0\x80\"]", "[\"\xF4\x90\x80\x80\"]", "[\"\xE2\x82\"]", "[\"\xF5\"]",
      "[\"open", "{\"a\" 1}", "{\"a\":}", "{1:2}", "[1 2]", "[1,,2]", "tru", "truex", "[null,]",
      std::string("[1]\0", 4), "[1] [2]", "\v[1]"};
  for (const std::string& text : texts) {
    std::optional<json> plain;
    std::string plainError;
    try {
      // `plain` stays empty when this throws, and so records whether the plain parser accepted the
      // text.
      plain = json::parse(text);
    } catch (const json::exception& error) {
      plainError = std::string("The text isn’t valid JSON: ") + error.what();
    }
    std::vector<std::string> repeated;
    std::string error;
    try {
      const json read = JSONRead::parse(text, repeated);
      // This has to be an ASSERT: it leaves the test before the next line dereferences an empty
      // `plain`.
      ASSERT_TRUE(plain) << text << " was read, but the plain parser refuses it: " << plainError;
      EXPECT_TRUE(sameDocument(read, *plain)) << text << ": " << read.dump();
    } catch (const DecodingError& refused) {
      EXPECT_FALSE(plain) << text << " was refused: " << refused.what();
      // Compares the whole message, so the position and wording reported by the plain parser must
      // match too.
      EXPECT_EQ(refused.what(), plainError) << text;
    }
  }
}

TEST(JSONReadParse, RefusesWhatIsNoOneJSONDocument) {
  for (const char* text : {"", " ", "{", "[1,]", "{\"a\":1,}", "{} x", "[] []", "'a'", "{a:1}",
                           "[1e999]", "\"\xFF\"", "[1] // note", "nul"}) {
    std::string error = parseError(text);
    EXPECT_TRUE(error.starts_with("The text isn’t valid JSON: ")) << text << ": " << error;
  }
}

TEST(JSONReadParse, NestingIsLimitedWhileParsing) {
  // The document lies at depth 0: a limit of 2 allows two containers around a value.
  EXPECT_EQ(JSONRead::parse(nested(2, "1"), 2), json::parse("[[1]]"));
  // The innermost array is at depth 2 and holds nothing at depth 3. Putting a 1 inside it, as
  // below, breaks the limit.
  EXPECT_EQ(JSONRead::parse(nested(3), 2), json::parse("[[[]]]"));  // empty at the limit
  EXPECT_EQ(JSONRead::parse(R"({"a":{"b":1}})", 2), json::parse(R"({"a":{"b":1}})"));
  EXPECT_EQ(parseError(nested(3, "1"), 2), "The JSON nests deeper than 2 levels.");
  // An empty container counts as a value at its own depth: the {} under "b" is at depth 2, past
  // the limit of 1.
  EXPECT_EQ(parseError(R"({"a":{"b":{}}})", 1), "The JSON nests deeper than 1 levels.");
  EXPECT_EQ(parseError(R"([0,[1,[2,{"x":3}]]])", 3), "The JSON nests deeper than 3 levels.");
  // A lone scalar is at depth 0, so even a limit of 0 lets it through.
  EXPECT_EQ(JSONRead::parse("7", 0), json(7));
  // A negative limit acts as 0, and the message shows the 0.
  EXPECT_EQ(parseError("[1]", -1), "The JSON nests deeper than 0 levels.");

  constexpr int limit = JSONRead::maximumDepth;
  EXPECT_EQ(limit, 256);
  EXPECT_NO_THROW(JSONRead::parse(nested(limit, "1")));
  EXPECT_EQ(parseError(nested(limit + 1, "1")), "The JSON nests deeper than 256 levels.");
  // Far deeper input is refused as quickly, however it is shaped; no stack is spent on it.
  for (const std::string& deep :
       {nested(100'000), std::string(100'000, '['), R"({"later":)" + nested(20'000) + "}",
        std::string(50'000, '[') + std::string(50'000, '{')}) {
    // Some of these texts never close their brackets, so getting the depth message shows that the
    // limit is applied before the end of the text is reached.
    EXPECT_EQ(parseError(deep), "The JSON nests deeper than 256 levels.");
    std::vector<std::string> repeated;
    EXPECT_THROW(JSONRead::parse(deep, repeated), DecodingError);
  }
}

TEST(JSONReadParse, RepeatedKeysKeepTheLastValueAndAreNamedByPlace) {
  // `places` lists one entry for each repetition, in the order met, so a key written three times
  // appears twice. Plain keys are joined with dots, array elements appear as [1], and keys such as
  // "steam:620", "x y", "é" or the empty one are quoted in brackets. A place inside a value that
  // is later dropped is still listed: ["x y"][""] comes before ["x y"].
  const struct {
    const char* text;
    const char* read;
    std::vector<std::string> places;
  } cases[] = {
      {R"({"a":1,"a":2})", R"({"a":2})", {"a"}},
      {R"({"a":1,"a":2,"a":3})", R"({"a":3})", {"a", "a"}},
      {R"({"entries":[1],"settings":{"steam:620":{"rawMouse":true},"steam:620":{"voice":true}},)"
       R"("entries":[2,3]})",
       R"({"entries":[2,3],"settings":{"steam:620":{"voice":true}}})",
       {R"(settings["steam:620"])", "entries"}},
      {R"({"entries":[{"id":"x"},{"id":"y","title":"A","title":"B"}]})",
       R"({"entries":[{"id":"x"},{"id":"y","title":"B"}]})",
       {"entries[1].title"}},
      {R"([{"k":1},{"k":1,"k":[[]]}])", R"([{"k":1},{"k":[[]]}])", {"[1].k"}},
      {R"({"x y":{"":1,"":2},"x y":0})", R"({"x y":0})", {R"(["x y"][""])", R"(["x y"])"}},
      // The earlier value may be a whole tree; it is dropped, not merged.
      {R"({"a":{"b":1,"c":2},"a":{"c":3}})", R"({"a":{"c":3}})", {"a"}},
      {R"({"A_1":{"é":0,"é":1}})", R"({"A_1":{"é":1}})", {R"(A_1["é"])"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> places;
    EXPECT_EQ(JSONRead::parse(c.text, places), json::parse(c.read)) << c.text;
    EXPECT_EQ(places, c.places) << c.text;
    // Without a vector the same text is refused, naming only the first place, so each case needs
    // at least one.
    EXPECT_EQ(parseError(c.text), "The JSON repeats a key in one object: " + c.places.front() + ".")
        << c.text;
  }
  // Equal keys in different objects are no repetition.
  EXPECT_NO_THROW(JSONRead::parse(R"({"a":{"a":1},"b":{"a":2},"c":[{"a":1},{"a":2}]})"));
}

TEST(JSONReadObject, AnObjectWithinTheLimitOrNothing) {
  EXPECT_EQ(JSONRead::object(R"({"a": 1, "b": [true]})"), json({{"a", 1}, {"b", {true}}}));
  // A repeated key keeps its last value, as a plain reader does.
  EXPECT_EQ(JSONRead::object(R"({"a": 1, "a": 2})"), json({{"a", 2}}));
  // The list mixes valid JSON that is no object, malformed text, and an object nested past the
  // limit; each gives nullopt instead of an exception.
  for (const std::string& text :
       {std::string("[1]"), std::string("\"text\""), std::string("{\"a\": }"), std::string(""),
        std::string("{} {}"), "{\"deep\": " + nested(100'000) + "}"}) {
    // The last text is over 200,000 characters long, so a failure prints only its start.
    EXPECT_EQ(JSONRead::object(text), std::nullopt) << text.substr(0, 40);
  }
}

TEST(JSONReadTest, MemberIsNullWhenMissingOrNoObject) {
  json object = {{"a", 1}};
  EXPECT_EQ(JSONRead::member(object, "a"), json(1));
  EXPECT_TRUE(JSONRead::member(object, "b").is_null());
  EXPECT_TRUE(JSONRead::member(json::array({1}), "a").is_null());
  // A string equal to the key is still not an object.
  EXPECT_TRUE(JSONRead::member(json("a"), "a").is_null());
}

TEST(JSONReadTest, IntegerTakesOnlyWholeNumbersThatFit) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(JSONRead::integer(json(42)), 42);
  EXPECT_EQ(JSONRead::integer(json(-7)), -7);
  EXPECT_EQ(JSONRead::integer(json(kMin)), kMin);
  // Stored as unsigned, yet within the signed range, so the value decides and not the signedness.
  EXPECT_EQ(JSONRead::integer(json(static_cast<std::uint64_t>(kMax))), kMax);
  // The parser keeps numbers past the signed range as unsigned ones.
  EXPECT_EQ(JSONRead::integer(json::parse("9223372036854775808")), std::nullopt);
  EXPECT_EQ(JSONRead::integer(json::parse("18446744073709551615")), std::nullopt);
  // 1.0 is refused although it is whole, because the stored kind is a double; lenientInteger is
  // the reader that takes it.
  for (const json& other : {json(1.0), json(1.5), json("1"), json(true), json(), json::array()}) {
    EXPECT_EQ(JSONRead::integer(other), std::nullopt) << other.dump();
  }
}

TEST(JSONReadTest, LenientIntegerTakesWholeNumbersWrittenWithAFraction) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // The 2^53 bound applies only to numbers stored as doubles, so 9223372036854775807 written
  // without a fraction is read exactly. 9007199254740993.0 rounds to the same double as
  // 9007199254740992.0, which is why both are refused.
  const struct {
    const char* text;
    std::optional<std::int64_t> read;
  } cases[] = {
      {"16", 16},
      {"16.0", 16},
      {"60.000", 60},
      {"620.0", 620},
      {"6.2e2", 620},
      {"1E3", 1000},
      {"-3.0", -3},
      {"-0.0", 0},
      {"0e5", 0},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      // Below 2^53 every whole number is exact; from there on a double may stand for the
      // neighbour that was written, so those are refused instead of read as another number.
      {"9007199254740991.0", 9007199254740991},
      {"-9007199254740991.0", -9007199254740991},
      {"9007199254740992.0", std::nullopt},
      {"9007199254740993.0", std::nullopt},
      {"9.3e18", std::nullopt},
      {"-1e19", std::nullopt},
      {"1e300", std::nullopt},
      {"16.5", std::nullopt},
      {"0.1", std::nullopt},
      {"-2.5e-1", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"\"16\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[16]", std::nullopt},
  };
  for (const auto& c : cases) {
    // Parsing from text matters here, since the spelling sets the kind: 16 arrives as an integer,
    // 16.0 and 1E3 as doubles.
    EXPECT_EQ(JSONRead::lenientInteger(JSONRead::parse(c.text)), c.read) << c.text;
  }
}

TEST(JSONReadTest, FlagAndTextCheckTheKind) {
  EXPECT_EQ(JSONRead::flag(json(true)), true);
  // An empty optional never equals a value, so this tells a stored false from a missing answer.
  EXPECT_EQ(JSONRead::flag(json(false)), false);
  EXPECT_EQ(JSONRead::flag(json(1)), std::nullopt);
  EXPECT_EQ(JSONRead::flag(json("true")), std::nullopt);
  EXPECT_EQ(JSONRead::flag(json()), std::nullopt);
  EXPECT_EQ(JSONRead::text(json("")), "");
  EXPECT_EQ(JSONRead::text(json("a")), "a");
  EXPECT_EQ(JSONRead::text(json(1)), std::nullopt);
  EXPECT_EQ(JSONRead::text(json()), std::nullopt);
}

TEST(JSONReadTest, TextsNeedEveryElementToBeAText) {
  // An empty array gives an empty vector, which is distinct from nullopt.
  EXPECT_EQ(JSONRead::texts(json::array()), std::vector<std::string>());
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(JSONRead::texts(json::array({"a", "b"})), (std::vector<std::string>{"a", "b"}));
  // One wrong element refuses the whole list; it is not skipped.
  EXPECT_EQ(JSONRead::texts(json::array({"a", 1})), std::nullopt);
  EXPECT_EQ(JSONRead::texts(json::array({"a", nullptr})), std::nullopt);
  EXPECT_EQ(JSONRead::texts(json("a")), std::nullopt);
  EXPECT_EQ(JSONRead::texts(json::object()), std::nullopt);
}

TEST(JSONReadTest, RequireObjectNamesWhatItRead) {
  EXPECT_NO_THROW(JSONRead::requireObject(json::object(), "A record"));
  // json("{}") is a string that merely looks like an object, and it is not parsed.
  for (const json& other : {json(), json::array(), json("{}")}) {
    try {
      JSONRead::requireObject(other, "A record");
      // Without this, a call that fails to throw would pass unnoticed.
      ADD_FAILURE() << other.dump();
    } catch (const DecodingError& error) {
      EXPECT_STREQ(error.what(), "A record must be a JSON object.");
    }
  }
}

}  // namespace
}  // namespace ombrel
