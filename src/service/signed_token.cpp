/*
 * Checks a signed token step by step and stops at the first failure. The payload is parsed before
 * its signature is checked, because the key id inside it picks the key from the ring. Nothing of
 * the payload leaves verify until signature, type and version all hold.
 */
#include "service/signed_token.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "base/enum_text.h"
#include "service/ed25519.h"

namespace ombrel {

std::string SignedToken::hash(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A failed digest throws, so verify can throw here too, even for a token that passed its checks.
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is unavailable.");
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

std::optional<Verified<Fields>> SignedToken::verify(std::string_view text, SignedMessage kind,
                                                    const KeyRing& ring) {
  std::optional<CompactToken> token = CompactToken::parse(text, maxPayload(kind));
  if (!token) return std::nullopt;
  std::optional<StrictJSON> payload = StrictJSON::parse(std::string_view(
      reinterpret_cast<const char*>(token->payload.data()), token->payload.size()));
  if (!payload || !payload->objectValue()) return std::nullopt;

  const StrictJSON* kidValue = payload->member(kidMember(kind));
  std::optional<std::int64_t> kid = kidValue ? kidValue->intValue() : std::nullopt;
  if (!kid) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> key = ring.publicKey(*kid);
  if (!key) return std::nullopt;
  if (!Ed25519::isValidSignature(*key, signedBytes(kind, *token), token->signature)) {
    return std::nullopt;
  }

  const StrictJSON* type = payload->member("typ");
  // Keeps a validly signed token of one kind from passing as another.
  if (!type || !type->stringValue() || *type->stringValue() != rawValue(kind)) {
    return std::nullopt;
  }
  const StrictJSON* version = payload->member("v");
  // A missing "v" or one that is no integer fails as well, since an empty optional never equals 1.
  if (!version || version->intValue() != std::optional<std::int64_t>(1)) return std::nullopt;

  // The hash covers the whole token text as passed in, signature included, not just the payload.
  return Verified<Fields>{Fields{*payload->objectValue(), *kid}, *kid, hash(text)};
}

}  // namespace ombrel
