/*
 * Wraps the raw key in an OpenSSL key object and verifies the whole message in one call. A wrong
 * size, a refused key and an OpenSSL failure all return false, just like a mismatch.
 */
#include "service/ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace ombrel::Ed25519 {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

Key rawKey(std::span<const std::uint8_t> key) {
  if (key.size() != publicKeyBytes) return nullptr;
  return Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
}

}  // namespace

bool isPublicKey(std::span<const std::uint8_t> key) { return rawKey(key) != nullptr; }

bool isValidSignature(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message,
                      std::span<const std::uint8_t> signature) {
  if (signature.size() != signatureBytes) return false;
  Key publicKey = rawKey(key);
  if (!publicKey) return false;
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  // The digest stays null because Ed25519 does its own hashing.
  if (!context ||
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) {
    return false;
  }
  // Errors can be negative, which would convert to true, so only 1 counts.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                          message.size()) == 1;
}

}  // namespace ombrel::Ed25519
