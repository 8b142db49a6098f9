/*
 * Makes Ed25519 keys through OpenSSL, at random or from a seed, and signs with them. A token is
 * signed over raw bytes first; payload and signature are then encoded apart and joined by dots.
 * The byte helpers at the end share one Base64 encoder. OpenSSL failures surface as
 * std::runtime_error, malformed hexadecimal as std::invalid_argument.
 */
#include "support/signing_keys.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace ombrel::testing {

// Owns the OpenSSL key and keeps its type out of the header. EVP_PKEY_free accepts null, so a Key
// whose making failed is destroyed like another.
struct TestSigningKey::Key {
  EVP_PKEY* key = nullptr;
  ~Key() { EVP_PKEY_free(key); }
};

TestSigningKey::TestSigningKey() : key_(std::make_unique<Key>()) {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  if (!context || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &key_->key) != 1) {
    // Nothing else owns the context, so it is freed before the throw; null is accepted here as
    // well.
    EVP_PKEY_CTX_free(context);
    throw std::runtime_error("Could not make an Ed25519 test key.");
  }
  EVP_PKEY_CTX_free(context);
}

TestSigningKey::TestSigningKey(std::span<const std::uint8_t> seed) : key_(std::make_unique<Key>()) {
  // For Ed25519 OpenSSL takes exactly 32 bytes; another seed length gives null and so the
  // exception.
  key_->key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size());
  if (!key_->key) throw std::runtime_error("Could not make an Ed25519 test key from a seed.");
}

// Defaulted here because unique_ptr needs the complete Key to delete it. A moved-from object holds
// no Key, so it may only be destroyed or assigned to.
TestSigningKey::~TestSigningKey() = default;
TestSigningKey::TestSigningKey(TestSigningKey&&) noexcept = default;
TestSigningKey& TestSigningKey::operator=(TestSigningKey&&) noexcept = default;

std::vector<std::uint8_t> TestSigningKey::publicKey() const {
  std::vector<std::uint8_t> bytes(32);
  std::size_t length = bytes.size();
  if (EVP_PKEY_get_raw_public_key(key_->key, bytes.data(), &length) != 1 || length != 32) {
    throw std::runtime_error("Could not read an Ed25519 test public key.");
  }
  return bytes;
}

std::vector<std::uint8_t> TestSigningKey::sign(std::span<const std::uint8_t> message) const {
  std::vector<std::uint8_t> signature(64);
  std::size_t length = signature.size();
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // The digest stays null because Ed25519 does its own hashing, and the message goes through in
  // one call since it can't be signed piecemeal.
  bool ok = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_->key) == 1 &&
            EVP_DigestSign(context, signature.data(), &length, message.data(), message.size()) == 1;
  EVP_MD_CTX_free(context);
  if (!ok || length != 64) throw std::runtime_error("Could not sign with an Ed25519 test key.");
  return signature;
}

std::string TestSigningKey::token(std::string_view tag, std::string_view domain,
                                  std::string_view payload) const {
  std::vector<std::uint8_t> message(domain.begin(), domain.end());
  // The zero byte marks where the domain ends: "ab" with "c" signs other bytes than "a" with "bc".
  message.push_back(0);
  message.insert(message.end(), payload.begin(), payload.end());
  std::vector<std::uint8_t> payloadBytes(payload.begin(), payload.end());
  return std::string(tag) + "." + base64URL(payloadBytes) + "." + base64URL(sign(message));
}

namespace {

std::string encode(std::span<const std::uint8_t> bytes, const char* alphabet, bool pad) {
  std::string text;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) text += alphabet[(v >> shift) & 63];
  }
  // One or two bytes left over give two or three characters. The single byte 0xFF becomes
  // 0xFF0000, whose top groups are 63 and 48: "_w" in the URL alphabet, "/w==" in the padded
  // standard one.
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    unsigned v = unsigned{bytes[i]} << 16;
    text += alphabet[(v >> 18) & 63];
    text += alphabet[(v >> 12) & 63];
    if (pad) text += "==";
  } else if (rest == 2) {
    unsigned v = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8);
    text += alphabet[(v >> 18) & 63];
    text += alphabet[(v >> 12) & 63];
    text += alphabet[(v >> 6) & 63];
    if (pad) text += "=";
  }
  return text;
}

}  // namespace

std::string base64URL(std::span<const std::uint8_t> bytes) {
  return encode(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", false);
}

std::string base64Standard(std::span<const std::uint8_t> bytes) {
  return encode(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", true);
}

std::vector<std::uint8_t> fromHex(std::string_view hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("not a hexadecimal digit");
  };
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd hexadecimal length");
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    // Two digits make one byte: "fF" gives 15 * 16 + 15 = 255. An empty text gives no bytes.
    bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  }
  return bytes;
}

}  // namespace ombrel::testing
