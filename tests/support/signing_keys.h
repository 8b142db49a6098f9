// Throwaway Ed25519 keys made at test time, and compact signed tokens signed with them.
// No key made here outlives the test process.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::testing {

class TestSigningKey {
 public:
  // A fresh random key.
  TestSigningKey();
  // The key of a 32-byte private seed (RFC 8032 test vectors give such seeds).
  explicit TestSigningKey(std::span<const std::uint8_t> seed);
  ~TestSigningKey();
  TestSigningKey(TestSigningKey&&) noexcept;
  TestSigningKey& operator=(TestSigningKey&&) noexcept;

  // The raw 32-byte public key.
  std::vector<std::uint8_t> publicKey() const;
  // The 64-byte signature of the message.
  std::vector<std::uint8_t> sign(std::span<const std::uint8_t> message) const;

  // "tag.<payload>.<signature>" with the signature over domain, a zero byte and payload.
  std::string token(std::string_view tag, std::string_view domain, std::string_view payload) const;

 private:
  struct Key;
  std::unique_ptr<Key> key_;
};

// Unpadded Base64URL, written apart from the code under test.
std::string base64URL(std::span<const std::uint8_t> bytes);
// Padded standard Base64.
std::string base64Standard(std::span<const std::uint8_t> bytes);
// Bytes of a hexadecimal text.
std::vector<std::uint8_t> fromHex(std::string_view hex);

}  // namespace ombrel::testing
