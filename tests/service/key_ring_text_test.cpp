/*
 * Checks the text form of a key ring, entries of id=key joined by commas, with each key as padded
 * standard base64 of 32 bytes. Parsing is all or nothing: one bad entry gives an empty result,
 * even beside a good one. The cases vary one two-entry text, and the last test writes keys out and
 * reads them back.
 */
#include "service/key_ring_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/signing_keys.h"

namespace ombrel {
namespace {

using testing::base64Standard;

std::vector<std::uint8_t> keyBytes(std::uint8_t fill) {
  std::vector<std::uint8_t> key(32);
  // The cast wraps past 255: with a fill of 200, byte 11 is 255 and byte 12 is 4.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(fill + i * 5);
  return key;
}

const std::string kKey1 = base64Standard(keyBytes(1));
const std::string kKey2 = base64Standard(keyBytes(200));
// Built from the two keys above as the program starts, so it has to stay below them.
const std::string kTwo = "1=" + kKey1 + ",2=" + kKey2;

TEST(KeyRingText, TwoEntriesAre93CharactersAndParse) {
  // 32 bytes make 44 base64 characters, so 2 + 44 for each entry and 1 for the comma: 93.
  EXPECT_EQ(kTwo.size(), 93u);
  KeyRingKeys keys = parseKeyRing(kTwo);
  EXPECT_EQ(keys, (KeyRingKeys{{1, keyBytes(1)}, {2, keyBytes(200)}}));
}

struct TextCase {
  const char* name;
  std::string text;
  bool parses;
};

class ParseKeyRing : public ::testing::TestWithParam<TextCase> {};

TEST_P(ParseKeyRing, AllOrNothing) {
  KeyRingKeys keys = parseKeyRing(GetParam().text);
  if (GetParam().parses) {
    // The test above pins what kTwo parses to; without it, a parser that returned nothing would
    // pass these rows.
    EXPECT_EQ(keys, parseKeyRing(kTwo)) << GetParam().text;
  } else {
    EXPECT_TRUE(keys.empty()) << GetParam().text;
  }
}

// An empty piece is skipped, but one of blanks alone refuses the text. Spaces and tabs may
// surround an entry or precede its key, yet not stand before the equals sign, and a line break is
// refused even at the end. UnpaddedKey drops the 44th character, the padding; URLAlphabetKey has
// the right length and only the wrong alphabet. In NoEquals the first piece's one equals sign is
// the key's own padding.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseKeyRing,
    ::testing::Values(
        TextCase{"Plain", kTwo, true}, TextCase{"TrailingComma", kTwo + ",", true},
        TextCase{"LeadingComma", "," + kTwo, true},
        TextCase{"TwoCommasBetween", "1=" + kKey1 + ",,2=" + kKey2, true},
        TextCase{"BlanksAroundEntries", " \t1=" + kKey1 + " , 2=" + kKey2 + "\t", true},
        TextCase{"SpaceBetweenEqualsAndKey", "1= " + kKey1 + ",2=\t" + kKey2, true},
        TextCase{"LeadingEqualsSkipped", "=1=" + kKey1 + ",2=" + kKey2, true},
        TextCase{"PlusSignedId", "+1=" + kKey1 + ",2=" + kKey2, true},
        TextCase{"SpacesOnlyPiece", "1=" + kKey1 + ",  ,2=" + kKey2, false},
        TextCase{"IdZero", "0=" + kKey1 + ",2=" + kKey2, false},
        TextCase{"Id255", "255=" + kKey1 + ",2=" + kKey2, false},
        TextCase{"NegativeId", "-1=" + kKey1 + ",2=" + kKey2, false},
        TextCase{"SpaceBeforeEquals", "1 =" + kKey1 + ",2=" + kKey2, false},
        TextCase{"Key31Bytes",
                 "1=" + base64Standard(std::vector<std::uint8_t>(31, 1)) + ",2=" + kKey2, false},
        TextCase{"Key33Bytes",
                 "1=" + base64Standard(std::vector<std::uint8_t>(33, 1)) + ",2=" + kKey2, false},
        TextCase{"LineBreakInKey",
                 "1=" + kKey1.substr(0, 20) + "\n" + kKey1.substr(20) + ",2=" + kKey2, false},
        TextCase{"LineBreakAfterKey", kTwo + "\n", false},
        TextCase{"UnpaddedKey", "1=" + kKey1.substr(0, 43) + ",2=" + kKey2, false},
        TextCase{"URLAlphabetKey", "1=" + std::string(43, '_') + "=,2=" + kKey2, false},
        TextCase{"RepeatedId", kTwo + ",1=" + kKey1, false},
        TextCase{"NoEquals", "1" + kKey1 + ",2=" + kKey2, false},
        TextCase{"NoKey", "1=,2=" + kKey2, false}, TextCase{"NoId", "=" + kKey1, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(KeyRingText, EmptyTextIsNoKeys) {
  EXPECT_TRUE(parseKeyRing("").empty());
  EXPECT_TRUE(parseKeyRing(",,").empty());
}

TEST(KeyRingText, HighestIdsParse) {
  // 254 is the last id that parses, as 255 is refused above; a ring's own range ends lower, at 99.
  KeyRingKeys keys = parseKeyRing("254=" + kKey1);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys.begin()->first, 254);
}

TEST(KeyRingText, WritesInIdOrderAndReadsBack) {
  // Given as 2, 1, 254, so a text that starts with 1 shows the order comes from the ids.
  KeyRingKeys keys{{2, keyBytes(200)}, {1, keyBytes(1)}, {254, keyBytes(9)}};
  std::string text = keyRingText(keys);
  EXPECT_EQ(text, kTwo + ",254=" + base64Standard(keyBytes(9)));
  EXPECT_EQ(parseKeyRing(text), keys);
  EXPECT_EQ(keyRingText({}), "");
}

}  // namespace
}  // namespace ombrel
