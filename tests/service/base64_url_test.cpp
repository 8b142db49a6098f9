/*
 * Checks the two base64 codecs against tables of accepted and refused texts, then by encoding byte
 * strings of many lengths and decoding them back. Both decoders are held to one spelling per
 * value: the URL form takes "-" and "_" and no padding, the standard form "+" and "/" with full
 * padding. Each table row becomes its own test, named after the row. A refusal is an empty
 * optional, which keeps it apart from the empty text, a valid encoding of no bytes.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace ombrel {
namespace {

// Turns a row's expected text into the byte vector that decode returns; the text's length counts,
// not a terminator.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct URLCase {
  const char* name;
  std::string text;
  // nullopt means the text must be refused, while an empty vector means it must decode to nothing.
  std::optional<std::vector<std::uint8_t>> decoded;
};
// Failures name the case, not its bytes.
void PrintTo(const URLCase& c, std::ostream* os) { *os << c.name; }

class Base64URLDecode : public ::testing::TestWithParam<URLCase> {};

TEST_P(Base64URLDecode, TakesOnlyTheCanonicalUnpaddedForm) {
  EXPECT_EQ(Base64URL::decode(GetParam().text), GetParam().decoded) << GetParam().text;
}

// Two characters carry 12 bits for one byte, so the last four must be zero: "QQ" ends in 0000 and
// gives "A", "QR" ends in 0001 and is refused. Three characters leave two spare bits, which
// refuses "QUJ". One character over a full group holds too few bits for a byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64URLDecode,
    ::testing::Values(URLCase{"Empty", "", std::vector<std::uint8_t>{}},
                      URLCase{"OneCharacter", "A", std::nullopt},
                      URLCase{"FiveCharacters", "QUJDR", std::nullopt},
                      URLCase{"TwoCharactersOneByte", "QQ", bytes("A")},
                      URLCase{"ThreeCharactersTwoBytes", "QUI", bytes("AB")},
                      URLCase{"FourCharactersThreeBytes", "QUJD", bytes("ABC")},
                      URLCase{"DashAndUnderscore", "-_8", std::vector<std::uint8_t>{0xfb, 0xff}},
                      URLCase{"PlusRefused", "+_8", std::nullopt},
                      URLCase{"SlashRefused", "-/8", std::nullopt},
                      URLCase{"PaddingRefused", "QQ==", std::nullopt},
                      URLCase{"OnePadRefused", "QUI=", std::nullopt},
                      URLCase{"SpaceRefused", "QU I", std::nullopt},
                      URLCase{"LineFeedRefused", "QUJD\n", std::nullopt},
                      URLCase{"TrailingBitsInLastOfTwo", "QR", std::nullopt},
                      URLCase{"TrailingBitsInLastOfThree", "QUJ", std::nullopt},
                      URLCase{"NonAsciiRefused", "QU\xC3\xA9", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Base64URL, EncodesWithoutPaddingInTheURLAlphabetAndDecodesBack) {
  // Runs through all three remainders of length by three, so whole groups and both kinds of short
  // ending are covered.
  for (std::size_t length = 0; length < 70; ++length) {
    std::vector<std::uint8_t> data(length);
    // Values wrap at 256 (250, 31, 68 and so on), so the data isn't uniform and bytes put in the
    // wrong place would show.
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 250);
    std::string text = base64URLEncoded(data);
    EXPECT_EQ(text.find_first_of("=+/"), std::string::npos) << text;
    EXPECT_EQ(Base64URL::decode(text), data) << text;
  }
  // These 16 bits split into 62, 63 and a padded 60, which are "-", "_" and "8": both characters
  // that differ from the standard alphabet in one text.
  EXPECT_EQ(base64URLEncoded(std::vector<std::uint8_t>{0xfb, 0xff}), "-_8");
}

struct StandardCase {
  const char* name;
  std::string text;
  std::optional<std::vector<std::uint8_t>> decoded;
};
// Failures name the case, not its bytes.
void PrintTo(const StandardCase& c, std::ostream* os) { *os << c.name; }

class Base64Decode : public ::testing::TestWithParam<StandardCase> {};

TEST_P(Base64Decode, TakesOnlyTheCanonicalPaddedForm) {
  EXPECT_EQ(Base64::decode(GetParam().text), GetParam().decoded) << GetParam().text;
}

// Padding must fill the last group of four exactly and stand at the very end. The spare-bit rule
// holds here as well, so "QR==" is refused though its length is right.
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decode,
    ::testing::Values(StandardCase{"Empty", "", std::vector<std::uint8_t>{}},
                      StandardCase{"TwoPads", "QQ==", bytes("A")},
                      StandardCase{"OnePad", "QUI=", bytes("AB")},
                      StandardCase{"NoPad", "QUJD", bytes("ABC")},
                      StandardCase{"PlusAndSlash", "+/8=", std::vector<std::uint8_t>{0xfb, 0xff}},
                      StandardCase{"URLAlphabetRefused", "-_8=", std::nullopt},
                      StandardCase{"UnpaddedRefused", "QQ", std::nullopt},
                      StandardCase{"ThreePadsRefused", "Q===", std::nullopt},
                      StandardCase{"PadInsideRefused", "QQ==QUJD", std::nullopt},
                      StandardCase{"PadAfterFullGroupRefused", "QUJD====", std::nullopt},
                      StandardCase{"TrailingBitsRefused", "QR==", std::nullopt},
                      StandardCase{"SpaceRefused", "QUJ D", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
  for (std::size_t length = 0; length < 40; ++length) {
    // The fill byte changes with the length, from 0xf0 to 0xff and round again.
    std::vector<std::uint8_t> data(length, static_cast<std::uint8_t>(0xf0 + length % 16));
    std::string text = Base64::encoded(data);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(Base64::decode(text), data) << text;
  }
  // Ten full groups take 30 bytes and the other two need a padded eleventh, so 32 bytes give 11
  // times 4 characters.
  EXPECT_EQ(Base64::encoded(std::vector<std::uint8_t>(32, 0)).size(), 44u);
}

}  // namespace
}  // namespace ombrel
