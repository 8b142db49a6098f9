/*
 * Checks the compact form of tag, payload and signature joined by dots: what parse() takes apart,
 * which texts it refuses and where its limits lie. parse() gets the payload limit from its caller,
 * and the numbers used here are the ones maxPayload() gives for the kinds. A parsed token then
 * feeds signedBytes(), which rebuilds the bytes a signature covers, and hash(), which covers the
 * text as received.
 */
#include "service/compact_token.h"

#include <gtest/gtest.h>

#include <string>

#include "support/signing_keys.h"

namespace ombrel {
namespace {

using testing::base64URL;

std::string part(std::size_t bytes) { return base64URL(std::vector<std::uint8_t>(bytes, 'x')); }

// Sixty-four bytes make 86 characters without padding.
const std::string kSignature = part(64);

// The domain is part of the signed bytes, so signatures made under one domain stop checking when
// it is changed.
TEST(SignedMessage, KindsCarryTheirConstants) {
  struct Row {
    SignedMessage kind;
    const char* raw;
    const char* tag;
    const char* domain;
    std::size_t maxPayload;
    KeyFamily family;
    const char* kidMember;
  };
  for (const Row& row : {
           Row{SignedMessage::feed, "feed", "feed1", "ombrel-feed-v1", 262144, KeyFamily::server,
               "kid"},
           Row{SignedMessage::epoch, "epoch", "ep1", "ombrel-epoch-v1", 8192, KeyFamily::recovery,
               "rk"},
           Row{SignedMessage::feedindex, "feedindex", "fix1", "ombrel-feed-index-v1", 262144,
               KeyFamily::release, "kid"},
       }) {
    EXPECT_EQ(rawValue(row.kind), row.raw);
    EXPECT_EQ(enumFromRaw<SignedMessage>(row.raw), row.kind);
    EXPECT_EQ(tag(row.kind), row.tag);
    EXPECT_EQ(domain(row.kind), row.domain);
    EXPECT_EQ(maxPayload(row.kind), row.maxPayload);
    EXPECT_EQ(family(row.kind), row.family);
    EXPECT_EQ(kidMember(row.kind), row.kidMember);
  }
}

TEST(SignedMessage, SignedBytesAreDomainZeroAndDecodedPayload) {
  auto token = CompactToken::parse(
      "fix1." + base64URL(std::vector<std::uint8_t>{'{', '}'}) + "." + kSignature, 262144);
  ASSERT_TRUE(token);
  std::vector<std::uint8_t> bytes = signedBytes(SignedMessage::feedindex, *token);
  // The zero byte is joined as a character, since inside the literal it would end the string.
  // Twenty bytes of domain, one zero and two of payload make the 23 below.
  std::string expected = std::string("ombrel-feed-index-v1") + '\0' + "{}";
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(expected.begin(), expected.end()));
  EXPECT_EQ(bytes.size(), 23u);
}

TEST(CompactToken, TakesTheThreePartsApart) {
  std::string text = "feed1." + base64URL(std::vector<std::uint8_t>{'{', '}'}) + "." + kSignature;
  auto token = CompactToken::parse(text, 262144);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->text, text);
  EXPECT_EQ(token->tag, "feed1");
  EXPECT_EQ(token->payload, (std::vector<std::uint8_t>{'{', '}'}));
  EXPECT_EQ(token->signature, std::vector<std::uint8_t>(64, 'x'));
}

struct Refused {
  const char* name;
  std::string text;
};

class CompactTokenRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(CompactTokenRefuses, Form) {
  EXPECT_EQ(CompactToken::parse(GetParam().text, 8192), std::nullopt) << GetParam().text;
}

// NonCanonicalPayload is e31, which decodes to the same {} as e30 but leaves a stray bit set in
// its last character; refusing it keeps one text per payload. The payload of 8193 bytes encodes to
// 10,924 characters, and its whole text of 11,015 stays below the length bound, so the payload
// limit is what refuses it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompactTokenRefuses,
    ::testing::Values(Refused{"TwoParts", "ep1." + part(2)},
                      Refused{"FourParts", "ep1." + part(2) + "." + kSignature + "." + part(2)},
                      Refused{"TrailingDot", "ep1." + part(2) + "." + kSignature + "."},
                      Refused{"EmptyTag", "." + part(2) + "." + kSignature},
                      Refused{"TagWithSpace", "ep 1." + part(2) + "." + kSignature},
                      Refused{"TagWithEquals", "ep=." + part(2) + "." + kSignature},
                      Refused{"PaddedPayload", "ep1." + part(2) + "=." + kSignature},
                      Refused{"PaddedSignature", "ep1." + part(2) + "." + kSignature + "=="},
                      Refused{"PlusInPayload", "ep1.+" + part(2).substr(1) + "." + kSignature},
                      Refused{"SlashInSignature", "ep1." + part(2) + "./" + kSignature.substr(1)},
                      Refused{"LeadingSpace", " ep1." + part(2) + "." + kSignature},
                      Refused{"TrailingLineFeed", "ep1." + part(2) + "." + kSignature + "\n"},
                      Refused{"NonCanonicalPayload", "ep1.e31." + kSignature},
                      Refused{"Signature63Bytes", "ep1." + part(2) + "." + part(63)},
                      Refused{"Signature65Bytes", "ep1." + part(2) + "." + part(65)},
                      Refused{"PayloadOneOverTheLimit", "ep1." + part(8193) + "." + kSignature}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CompactToken, PayloadAtTheLimitIsTaken) {
  auto token = CompactToken::parse("ep1." + part(8192) + "." + kSignature, 8192);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->payload.size(), 8192u);
}

TEST(CompactToken, TextLengthIsBoundedBeforeDecoding) {
  // 8192 * 4 / 3 + 200 = 11122 bytes: the tag makes up the rest.
  std::string body = "." + part(2) + "." + kSignature;
  // The body is 91 characters: two dots, three of payload and 86 of signature. That leaves 11,031
  // for the tag, and one more t goes over while the payload stays at two bytes.
  std::string atLimit = std::string(11122 - body.size(), 't') + body;
  EXPECT_TRUE(CompactToken::parse(atLimit, 8192));
  EXPECT_FALSE(CompactToken::parse("t" + atLimit, 8192));
  // The larger kinds allow 349,725 bytes.
  std::string large = std::string(349725 - body.size(), 't') + body;
  EXPECT_TRUE(CompactToken::parse(large, 262144));
  EXPECT_FALSE(CompactToken::parse("t" + large, 262144));
}

TEST(CompactToken, HashIsLowerHexOfTheWholeTextAndFollowsEveryCharacter) {
  std::string text = "feed1." + part(2) + "." + kSignature;
  auto token = CompactToken::parse(text, 262144);
  ASSERT_TRUE(token);
  std::string hash = token->hash();
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The tag alone changes, so equal hashes would mean it had been left out.
  auto other = CompactToken::parse("feed2" + text.substr(5), 262144);
  ASSERT_TRUE(other);
  EXPECT_NE(other->hash(), hash);
}

}  // namespace
}  // namespace ombrel
