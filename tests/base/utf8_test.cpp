#include "base/utf8.h"

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <string>
#include <vector>

namespace ombrel {
namespace {

// ICU's own lossy decoding, which the log tail used before and which follows the same
// recommended practice.
std::string icuLossy(const std::string& bytes) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
  std::string out;
  text.toUTF8String(out);
  return out;
}

TEST(UTF8Test, SequenceLengthGivesTheMaximalMalformedSubpart) {
  struct Case {
    std::string bytes;
    std::size_t length;
    std::size_t malformed;
  };
  const Case cases[] = {
      {"a", 1, 0},
      {"\xC3\xA9", 2, 0},
      {"\xE2\x82\xAC", 3, 0},
      {"\xF0\x9F\x98\x80", 4, 0},
      {"\x80", 0, 1},
      {"\xC1\xBF", 0, 1},
      {"\xE2\x82", 0, 2},
      {"\xE2\x82"
       "A",
       0, 2},
      {"\xE0\x9F\x80", 0, 1},
      {"\xED\xA0\x80", 0, 1},
      {"\xF4\x90\x80\x80", 0, 1},
      {"\xF0\x9F\x98", 0, 3},
      {"\xF5\x80", 0, 1},
  };
  for (const Case& c : cases) {
    std::size_t malformed = 0;
    EXPECT_EQ(utf8SequenceLength(c.bytes, malformed), c.length) << c.bytes;
    EXPECT_EQ(malformed, c.malformed) << c.bytes;
  }
}

// Every text of up to two bytes, and every text of three or four bytes drawn from the bytes
// where the rules change, decodes as ICU decodes it; valid exactly when nothing is replaced.
TEST(UTF8Test, LossyDecodingAgreesWithICU) {
  std::vector<std::string> inputs = {""};
  for (int a = 0; a < 256; ++a) {
    inputs.push_back(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) {
      inputs.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
  }
  const std::vector<unsigned char> edges = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                            0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                            0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  for (unsigned char a : edges) {
    for (unsigned char b : edges) {
      for (unsigned char c : edges) {
        std::string three = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        inputs.push_back(three);
        for (unsigned char d : {0x00, 0x80, 0xBF, 0xC0}) {
          inputs.push_back(three + static_cast<char>(d));
        }
      }
    }
  }
  for (const std::string& bytes : inputs) {
    std::string lossy = lossyUTF8(bytes);
    ASSERT_EQ(lossy, icuLossy(bytes)) << testing::PrintToString(bytes);
    ASSERT_EQ(isValidUTF8(bytes), lossy == bytes) << testing::PrintToString(bytes);
  }
}

TEST(UTF8Test, LineBreakLengthKnowsEveryBreakAndNoHalfOne) {
  struct Case {
    std::string text;
    std::size_t at;
    std::size_t length;
  };
  const Case cases[] = {
      {"a\nb", 1, 1},
      {"a\rb", 1, 1},
      {"\r\n", 0, 1},
      {"\v", 0, 1},
      {"\f", 0, 1},
      {"\xC2\x85", 0, 2},
      {"x\xE2\x80\xA8", 1, 3},
      {"\xE2\x80\xA9y", 0, 3},
      {"a\nb", 0, 0},
      {"\t", 0, 0},
      // A break cut off by the end of the text, and the other characters of the same lead bytes.
      {"\xC2", 0, 0},
      {"\xE2\x80", 0, 0},
      {"\xC2\xA0", 0, 0},
      {"\xE2\x80\xA6", 0, 0},
      {"\xE2\x81\xA8", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8LineBreakLength(c.text, c.at), c.length) << ::testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace ombrel
