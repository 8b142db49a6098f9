/*
 * Feeds byte strings with known answers to the TextDecoding decoders and compares the UTF-8 that
 * comes back. Lenient decoders put U+FFFD where the input is malformed, while the strict ones and
 * windows1252 answer std::nullopt for the whole input. The UTF-16, UTF-32, ASCII and validUTF8
 * decoders take their input through asBytes. The tests share no changing state and can run in any
 * order.
 */
#include "formats/text_decoding.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrel {
namespace {

using namespace std::string_literals;
const std::string kFFFD = "\xEF\xBF\xBD";

TEST(TextDecoding, UTF8ReplacesEachMaximalMalformedSubpart) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Some literals are split in two because a hex escape swallows all hex digits that follow it:
  // "\x80b" would be read as one escape, not as the byte 80 and a "b".
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\x80"
       "b",
       "a" + kFFFD + "b"},
      // A truncated three-byte sequence is one malformed subpart.
      {"\xE2\x82"
       "A",
       kFFFD + "A"},
      {"\xE2\x82", kFFFD},
      // Overlong forms, surrogates and values past U+10FFFF: each byte on its own.
      {"\xC0\xAF", kFFFD + kFFFD},
      {"\xE0\x80\xAF", kFFFD + kFFFD + kFFFD},
      {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
      {"\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},
      {"\xFF\xFE", kFFFD + kFFFD},
      {"\xF0\x9F\x98", kFFFD},
      {"\0x"s, "\0x"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextDecoding::utf8(c.bytes), c.text) << c.bytes;
    // Input counts as valid exactly when decoding leaves it unchanged, so the expected flag is
    // worked out from the two columns.
    EXPECT_EQ(TextDecoding::isValidUTF8(c.bytes), c.bytes == c.text) << c.bytes;
  }
}

TEST(TextDecoding, UTF16LEReplacesUnpairedSurrogates) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // The s suffix keeps the NUL bytes, which a plain literal converted to std::string would cut
  // off. The pair 3D D8 00 DE is D83D DE00, which gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
  // A single byte left at the end becomes one U+FFFD.
  const Case cases[] = {
      {"A\0B\0"s, "AB"},
      {"\xE9\x00"s, "\xC3\xA9"},
      {"\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
      {"\x3D\xD8"
       "A\0"s,
       kFFFD + "A"},
      {"\x00\xDE\x3D\xD8"s, kFFFD + kFFFD},
      {"A\0B"s, "A" + kFFFD},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextDecoding::utf16LE(TextDecoding::asBytes(c.bytes)), c.text);
  }
}

TEST(TextDecoding, StrictDecodersRefuseWhatDoesNotDecode) {
  auto bytes = [](const std::string& s) { return TextDecoding::asBytes(s); };
  EXPECT_EQ(TextDecoding::utf16BEStrict(bytes("\0A\0B"s)), "AB");
  EXPECT_EQ(TextDecoding::utf16BEStrict(bytes("\xD8\x3D\xDE\x00"s)), "\xF0\x9F\x98\x80");
  // A high surrogate followed by "A" fails the whole input here, where utf16LE would replace the
  // surrogate and keep the "A".
  EXPECT_EQ(TextDecoding::utf16BEStrict(bytes("\xD8\x3D\0A"s)), std::nullopt);
  EXPECT_EQ(TextDecoding::utf16BEStrict(bytes("\0A\0"s)), std::nullopt);
  EXPECT_EQ(TextDecoding::utf32BEStrict(bytes("\0\0\0A\0\x01\xF6\x00"s)), "A\xF0\x9F\x98\x80");
  // D800 is a surrogate, 0x110000 lies just past the last code point, and three bytes don't fill a
  // unit, so all three inputs are refused.
  EXPECT_EQ(TextDecoding::utf32BEStrict(bytes("\0\0\xD8\0"s)), std::nullopt);
  EXPECT_EQ(TextDecoding::utf32BEStrict(bytes("\0\x11\0\0"s)), std::nullopt);
  EXPECT_EQ(TextDecoding::utf32BEStrict(bytes("\0\0\0"s)), std::nullopt);
  EXPECT_EQ(TextDecoding::ascii(bytes("Hi 1")), "Hi 1");
  EXPECT_EQ(TextDecoding::ascii(bytes("\xE9")), std::nullopt);
  EXPECT_EQ(TextDecoding::validUTF8(bytes("\xC3\xA9")), "\xC3\xA9");
  EXPECT_EQ(TextDecoding::validUTF8(bytes("\xE9")), std::nullopt);
}

TEST(TextDecoding, SingleByteCodePages) {
  // Latin-1 maps a byte to the code point of the same number, so 80 becomes U+0080. Windows-1252
  // has the euro sign there, which is why the two results for 80 differ.
  EXPECT_EQ(TextDecoding::latin1("\xE9\x80\xFF"), "\xC3\xA9\xC2\x80\xC3\xBF");
  EXPECT_EQ(TextDecoding::windows1252("Jeux \xE9t\xE9"), "Jeux \xC3\xA9t\xC3\xA9");
  EXPECT_EQ(TextDecoding::windows1252("\x80\x99\x9F"), "\xE2\x82\xAC\xE2\x84\xA2\xC5\xB8");
  for (char unassigned : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'}) {
    // The cast through unsigned char prints 129 for 81 on a failure, where a signed char would
    // print -127.
    EXPECT_EQ(TextDecoding::windows1252(std::string("a") + unassigned), std::nullopt)
        << static_cast<int>(static_cast<unsigned char>(unassigned));
  }
}

}  // namespace
}  // namespace ombrel
