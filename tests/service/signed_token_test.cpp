/*
 * Tests the Ed25519 check against known vectors and SignedToken::verify against tokens signed on
 * the spot. A token is made from a tag, a domain string and a JSON payload; verify looks up the
 * payload's key id in a ring and gives back the claims and a hash of the text, or nothing. The
 * fixture signs with one key that its ring lists under id 7, so a test can alter the payload, the
 * domain, the ring or the finished text and see what that change does to the outcome.
 */
#include "service/signed_token.h"

#include <gtest/gtest.h>

#include <string>

#include "service/ed25519.h"
#include "support/signing_keys.h"

namespace ombrel {
namespace {

using testing::fromHex;
using testing::TestSigningKey;

// RFC 8032 section 7.1, tests 1 to 3 and "SHA(abc)".
struct Vector {
  const char* name;
  const char* secret;
  const char* publicKey;
  const char* message;
  const char* signature;
};

const Vector kVectors[] = {
    {"Test1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b"
     "46bd25bf5f0595bbe24655141438e7a100b"},
    {"Test2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11"
     "d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"Test3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc"
     "6594a7c15e9716ed28dc027beceea1ec40a"},
};

class Ed25519Vectors : public ::testing::TestWithParam<Vector> {};

TEST_P(Ed25519Vectors, KnownSignatureChecksAndAnyChangeFails) {
  std::vector<std::uint8_t> key = fromHex(GetParam().publicKey);
  std::vector<std::uint8_t> message = fromHex(GetParam().message);
  std::vector<std::uint8_t> signature = fromHex(GetParam().signature);
  EXPECT_TRUE(Ed25519::isPublicKey(key));
  EXPECT_TRUE(Ed25519::isValidSignature(key, message, signature));
  // The test signer derives the same key and signature from the secret seed.
  TestSigningKey signer(fromHex(GetParam().secret));
  EXPECT_EQ(signer.publicKey(), key);
  EXPECT_EQ(signer.sign(message), signature);

  // Steps of 7 over 64 bytes try indexes 0, 7, 14 and so on to 63, so both 32-byte halves of the
  // signature are changed, its first and last byte included.
  for (std::size_t i = 0; i < signature.size(); i += 7) {
    std::vector<std::uint8_t> changed = signature;
    changed[i] ^= 0x01;
    EXPECT_FALSE(Ed25519::isValidSignature(key, message, changed)) << i;
  }
  std::vector<std::uint8_t> longer = message;
  longer.push_back(0);
  EXPECT_FALSE(Ed25519::isValidSignature(key, longer, signature));
  std::vector<std::uint8_t> otherKey = key;
  otherKey[0] ^= 0x80;
  EXPECT_FALSE(Ed25519::isValidSignature(otherKey, message, signature));
  // One byte short of the 64 a signature has: a wrong length must be refused, not read past its
  // end.
  EXPECT_FALSE(Ed25519::isValidSignature(key, message, std::span(signature).first(63)));
}

INSTANTIATE_TEST_SUITE_P(RFC8032, Ed25519Vectors, ::testing::ValuesIn(kVectors),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SignedToken, HashIsTheLowerHexSHA256OfTheText) {
  EXPECT_EQ(SignedToken::hash("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

class SignedTokenTest : public ::testing::Test {
 protected:
  // Without a tokenTag the kind's own tag is used. The domain follows the kind in either case, so
  // a test that needs another pairing calls signer.token itself.
  std::string sign(SignedMessage kind, std::string_view payload, std::string_view tokenTag = {}) {
    return signer.token(tokenTag.empty() ? tag(kind) : tokenTag, domain(kind), payload);
  }
  KeyRing ring() const {
    return KeyRing{{{7, signer.publicKey()}}, std::nullopt, KeyRing::kidRange};
  }

  TestSigningKey signer;
};

TEST_F(SignedTokenTest, AGoodTokenOfEachKindGivesItsMembersKidAndHash) {
  struct Row {
    SignedMessage kind;
    std::string payload;
  };
  // The epoch row names its key under rk and the others under kid, yet all three come out as kid
  // 7, so a caller need not know which member a kind uses.
  for (const Row& row :
       {Row{SignedMessage::feed, R"({"typ":"feed","v":1,"kid":7,"x":"y"})"},
        Row{SignedMessage::epoch, R"({"typ":"epoch","v":1,"rk":7,"x":"y"})"},
        Row{SignedMessage::feedindex, R"({"typ":"feedindex","v":1,"kid":7,"x":"y"})"}}) {
    std::string text = sign(row.kind, row.payload);
    auto verified = SignedToken::verify(text, row.kind, ring());
    ASSERT_TRUE(verified) << rawValue(row.kind);
    EXPECT_EQ(verified->kid, 7);
    EXPECT_EQ(verified->claims.kid, 7);
    EXPECT_EQ(verified->hash, SignedToken::hash(text));
    ASSERT_TRUE(verified->claims.members.contains("x"));
    EXPECT_EQ(verified->claims.members.at("x"), StrictJSON::string("y"));
    // These are typ, v, the key id and x: the members the check reads itself stay in the map
    // beside the one it does not know.
    EXPECT_EQ(verified->claims.members.size(), 4u);
  }
}

TEST_F(SignedTokenTest, ASignatureOfOneKindNeverChecksAsAnother) {
  // The payload is right for every kind; only the domain string of the signature differs.
  std::string payload = R"({"typ":"feed","v":1,"kid":7,"rk":7})";
  std::string text = sign(SignedMessage::feedindex, payload);
  std::string asFeed = signer.token("feed1", domain(SignedMessage::feed), payload);
  EXPECT_TRUE(SignedToken::verify(asFeed, SignedMessage::feed, ring()));
  // This is the telling case: typ, v and kid are right for a feed and the tag is not compared, so
  // the domain string under the signature is all that can refuse it.
  EXPECT_FALSE(SignedToken::verify(text, SignedMessage::feed, ring()));
  EXPECT_FALSE(SignedToken::verify(asFeed, SignedMessage::feedindex, ring()));
  EXPECT_FALSE(SignedToken::verify(asFeed, SignedMessage::epoch, ring()));
}

// verify takes the domain from the kind it is asked for and accepts a feedindex token tagged
// feed1, so a caller that wants one tag only has to compare it itself.
TEST_F(SignedTokenTest, TheTagIsLeftToTheCaller) {
  std::string text =
      sign(SignedMessage::feedindex, R"({"typ":"feedindex","v":1,"kid":7})", "feed1");
  auto verified = SignedToken::verify(text, SignedMessage::feedindex, ring());
  ASSERT_TRUE(verified);
  EXPECT_EQ(CompactToken::parse(text, 262144)->tag, "feed1");
}

struct PayloadCase {
  const char* name;
  SignedMessage kind;
  std::string payload;
};

class SignedTokenRefusesPayload : public SignedTokenTest,
                                  public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(SignedTokenRefusesPayload, GivesNothing) {
  std::string text = sign(GetParam().kind, GetParam().payload);
  // Each payload is properly signed for the kind it is checked as, so the refusal has to come from
  // its content or its key id, and it comes as an empty result, not as an exception.
  EXPECT_EQ(SignedToken::verify(text, GetParam().kind, ring()), std::nullopt);
}

// Numbers are held to how they are written: 1.0 and 7.0 are refused although they equal 1 and 7. A
// repeated kid is refused even when both say 7, and id 8 fails because the ring has no such key.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignedTokenRefusesPayload,
    ::testing::Values(
        PayloadCase{"TypOfAnotherKind", SignedMessage::feedindex,
                    R"({"typ":"feed","v":1,"kid":7})"},
        PayloadCase{"TypMissing", SignedMessage::feed, R"({"v":1,"kid":7})"},
        PayloadCase{"TypNotAString", SignedMessage::feed, R"({"typ":1,"v":1,"kid":7})"},
        PayloadCase{"VersionTwo", SignedMessage::feed, R"({"typ":"feed","v":2,"kid":7})"},
        PayloadCase{"VersionAsString", SignedMessage::feed, R"({"typ":"feed","v":"1","kid":7})"},
        PayloadCase{"VersionAsFraction", SignedMessage::feed, R"({"typ":"feed","v":1.0,"kid":7})"},
        PayloadCase{"VersionMissing", SignedMessage::feed, R"({"typ":"feed","kid":7})"},
        PayloadCase{"KidAsFraction", SignedMessage::feed, R"({"typ":"feed","v":1,"kid":7.0})"},
        PayloadCase{"KidAsString", SignedMessage::feed, R"({"typ":"feed","v":1,"kid":"7"})"},
        PayloadCase{"KidMissing", SignedMessage::feed, R"({"typ":"feed","v":1})"},
        PayloadCase{"EpochKeyUnderKid", SignedMessage::epoch, R"({"typ":"epoch","v":1,"kid":7})"},
        PayloadCase{"UnknownKid", SignedMessage::feed, R"({"typ":"feed","v":1,"kid":8})"},
        PayloadCase{"NotAnObject", SignedMessage::feed, R"([{"typ":"feed","v":1,"kid":7}])"},
        PayloadCase{"RepeatedMember", SignedMessage::feed,
                    R"({"typ":"feed","v":1,"kid":7,"kid":7})"},
        PayloadCase{"TrailingComma", SignedMessage::feed, R"({"typ":"feed","v":1,"kid":7,})"},
        PayloadCase{"TooDeep", SignedMessage::feed,
                    R"({"typ":"feed","v":1,"kid":7,"d":[[[[[[[[[[[[1]]]]]]]]]]]]})"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SignedTokenTest, AKidOutsideTheRingsRangeIsRefusedEvenWithAKey) {
  std::string text = sign(SignedMessage::feed, R"({"typ":"feed","v":1,"kid":100})");
  // Key and signature are right, so the range alone decides: 100 lies outside kidRange, and the
  // ring widened to 1 to 100 takes it, so the upper end counts as inside.
  KeyRing wide{{{100, signer.publicKey()}}, std::nullopt, KeyRing::kidRange};
  EXPECT_FALSE(SignedToken::verify(text, SignedMessage::feed, wide));
  wide.kids = KidRange{1, 100};
  EXPECT_TRUE(SignedToken::verify(text, SignedMessage::feed, wide));
}

TEST_F(SignedTokenTest, StatusesAreNotConsultedByTheCheck) {
  std::string text = sign(SignedMessage::feed, R"({"typ":"feed","v":1,"kid":7})");
  KeyRing compromised = ring();
  compromised.statuses = KeyRing::Statuses{{7, KidStatus::compromised}};
  auto verified = SignedToken::verify(text, SignedMessage::feed, compromised);
  ASSERT_TRUE(verified);
  // verify answers only whether the signature and the claims hold; a caller has to pass the kid it
  // returns to accepts before relying on the token.
  EXPECT_FALSE(compromised.accepts(verified->kid));
}

TEST_F(SignedTokenTest, AnotherKeyUnderTheSameIdIsRefused) {
  std::string text = sign(SignedMessage::feed, R"({"typ":"feed","v":1,"kid":7})");
  // Id 7 is found here, so it is the signature that fails; with the empty ring further down there
  // is no key to check with at all.
  KeyRing other{{{7, TestSigningKey().publicKey()}}, std::nullopt, KeyRing::kidRange};
  EXPECT_FALSE(SignedToken::verify(text, SignedMessage::feed, other));
  EXPECT_FALSE(SignedToken::verify(text, SignedMessage::feed, KeyRing{}));
}

TEST_F(SignedTokenTest, AnyChangedCharacterOfPayloadOrSignatureIsRefused) {
  std::string text = sign(SignedMessage::feed, R"({"typ":"feed","v":1,"kid":7,"n":"abc"})");
  ASSERT_TRUE(SignedToken::verify(text, SignedMessage::feed, ring()));
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::size_t start = text.find('.') + 1;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] == '.') continue;
    // Another character of the alphabet, and the same byte with one bit flipped.
    std::string swapped = text;
    // The next letter matters most at the last character: a 64-byte signature takes 86 base64url
    // characters, and the last carries 2 bits of data and 4 spare ones. Going from A to B there
    // changes spare bits alone, so a decoder that ignored them would still accept the text.
    swapped[i] = alphabet[(alphabet.find(text[i]) + 1) % alphabet.size()];
    EXPECT_FALSE(SignedToken::verify(swapped, SignedMessage::feed, ring())) << "at " << i;
    std::string flipped = text;
    // This can leave the alphabet, as z becomes {, so characters that do not decode are tried too.
    flipped[i] = static_cast<char>(flipped[i] ^ 0x01);
    EXPECT_FALSE(SignedToken::verify(flipped, SignedMessage::feed, ring())) << "at " << i;
  }
  // The tag is not signed: another well-formed tag still checks, but the hash changes; an
  // ill-formed one does not take apart.
  std::string retagged = "feed2" + text.substr(text.find('.'));
  auto verified = SignedToken::verify(retagged, SignedMessage::feed, ring());
  ASSERT_TRUE(verified);
  EXPECT_NE(verified->hash, SignedToken::hash(text));
  EXPECT_FALSE(
      SignedToken::verify("feed=" + text.substr(text.find('.')), SignedMessage::feed, ring()));
}

TEST_F(SignedTokenTest, PayloadSizeFollowsTheKind) {
  // An epoch payload of exactly 8192 bytes checks; one byte more does not.
  std::string head = R"({"typ":"epoch","v":1,"rk":7,"pad":")";
  std::string tail = R"("})";
  // The head takes 35 bytes and the tail 2, so 8155 letters fill up to 8192 and the longer payload
  // below has 8156. The limit counts payload bytes, not the base64 text, which is about a third
  // longer.
  std::string atLimit = head + std::string(8192 - head.size() - tail.size(), 'a') + tail;
  ASSERT_EQ(atLimit.size(), 8192u);
  EXPECT_TRUE(
      SignedToken::verify(sign(SignedMessage::epoch, atLimit), SignedMessage::epoch, ring()));
  std::string over = head + std::string(8193 - head.size() - tail.size(), 'a') + tail;
  EXPECT_FALSE(SignedToken::verify(sign(SignedMessage::epoch, over), SignedMessage::epoch, ring()));
}

}  // namespace
}  // namespace ombrel
