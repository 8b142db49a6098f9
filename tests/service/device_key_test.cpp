// The software device key: made, reopened from its stored blob, and signing so that OpenSSL
// accepts the signature on its own.
#include "service/device_key.h"

#include <gtest/gtest.h>

#include "support/p256_check.h"

namespace ombrel {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(DeviceKeyMaker, MakesASoftwareKeyThatSignsVerifiably) {
  const DeviceKeyMaker maker{.enclave = false, .openEnclave = {}};
  DeviceKeyMaker::Made made = maker.make();
  EXPECT_EQ(made.kind, "software");
  EXPECT_EQ(made.key.kind, "software");
  // The blob of a software key is the bare 32-byte P-256 private scalar, which is why the refusal
  // cases in the next test can be built from plain byte vectors.
  EXPECT_EQ(made.blob.size(), 32u);
  // An uncompressed P-256 point is one marker byte, 0x04, then X and Y of 32 bytes each: 1 + 32 +
  // 32 = 65. The size is asserted fatally because the next check reads element 0.
  ASSERT_EQ(made.key.publicKey.size(), 65u);
  EXPECT_EQ(made.key.publicKey[0], 0x04);

  const std::vector<std::uint8_t> message = bytes("ombrel-proof-v1\nPOST\n/v1/vote\n0\nabc");
  const std::vector<std::uint8_t> signature = made.key.sign(message);
  // Two 32-byte numbers, r and s, side by side. A DER signature would carry a header and vary in
  // length.
  EXPECT_EQ(signature.size(), 64u);
  EXPECT_TRUE(testing::verifiesP256(made.key.publicKey, message, signature));
  // Shows that the check above can fail, so a verifier that accepted everything would be noticed.
  EXPECT_FALSE(testing::verifiesP256(made.key.publicKey, bytes("another message"), signature));
  // Two keys are never the same key.
  EXPECT_NE(maker.make().key.publicKey, made.key.publicKey);
}

TEST(DeviceKeyMaker, ReopensOnlyWhatItMadeUnderItsExactKind) {
  const DeviceKeyMaker maker = DeviceKeyMaker::system();
  EXPECT_FALSE(maker.enclave);
  DeviceKeyMaker::Made made = maker.make();

  std::optional<DeviceKey> reopened = maker.open("software", made.blob);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->publicKey, made.key.publicKey);
  const std::vector<std::uint8_t> message = bytes("signed by the reopened key");
  // Verified against the first key's public half, so the reopened signer must hold the same
  // private scalar.
  EXPECT_TRUE(testing::verifiesP256(made.key.publicKey, message, reopened->sign(message)));

  // A private scalar must lie from 1 to the group order minus 1, so zero and the order are the
  // nearest values outside on either side.
  std::vector<std::uint8_t> zero(32, 0);
  // The group order of P-256: one past the largest scalar.
  std::vector<std::uint8_t> order = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17, 0x9E, 0x84,
                                     0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};
  struct Case {
    const char* name;
    std::optional<std::string> kind;
    std::optional<std::vector<std::uint8_t>> blob;
  };
  const std::vector<Case> refused = {
      {"capitalised kind", "Software", made.blob},
      {"unknown kind", "hardware", made.blob},
      {"no kind", std::nullopt, made.blob},
      {"no blob", "software", std::nullopt},
      {"short blob", "software", std::vector<std::uint8_t>(31, 1)},
      {"long blob", "software", std::vector<std::uint8_t>(33, 1)},
      {"zero scalar", "software", zero},
      {"scalar of the group order", "software", order},
      {"enclave blob without an enclave", "enclave", made.blob},
  };
  for (const Case& c : refused) EXPECT_FALSE(maker.open(c.kind, c.blob)) << c.name;
  EXPECT_FALSE(DeviceKeyMaker::openEnclaveKey(made.blob));
}

TEST(DeviceKeyMaker, EnclaveKindsGoToTheEnclaveOpener) {
  int asked = 0;
  // The stored kind alone picks the opener: the flag is false here, yet the callback still runs.
  DeviceKeyMaker maker{.enclave = false, .openEnclave = [&](std::span<const std::uint8_t> blob) {
                         ++asked;
                         EXPECT_EQ(blob.size(), 3u);
                         // The third member, the signer, is left empty for the last check.
                         return std::optional<DeviceKey>(DeviceKey{{0x04}, "enclave", {}});
                       }};
  std::optional<DeviceKey> key = maker.open("enclave", std::vector<std::uint8_t>{1, 2, 3});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->kind, "enclave");
  EXPECT_EQ(asked, 1);
  // A key without a signer refuses to sign rather than crash.
  EXPECT_THROW(key->sign(bytes("x")), DeviceKeyError);
}

}  // namespace
}  // namespace ombrel
