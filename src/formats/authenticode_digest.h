// Digests for the signature check (the SHA family), the signature algorithms a signer
// may use, and hexadecimal text of bytes.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/authenticode_signature.h"

namespace ombrel {

// Each byte as two lower-case hexadecimal digits, in order.
std::vector<std::string> hexPairs(std::span<const std::uint8_t> bytes);
// The pairs joined without separator: a SHA-256 digest gives 64 characters.
std::string hexString(std::span<const std::uint8_t> bytes);

}  // namespace ombrel

namespace ombrel::Authenticode {

// SHA-1 can be computed (an old signing-certificate attribute names it) but is never
// accepted for an image or a signer's digest.
enum class DigestAlgorithm { sha1, sha256, sha384, sha512 };

namespace digest_algorithm {
// Exact match against the four OIDs.
std::optional<DigestAlgorithm> fromOID(std::string_view oid);
std::string_view oid(DigestAlgorithm algorithm);
// OpenSSL's digest for the algorithm.
const EVP_MD* evp(DigestAlgorithm algorithm);
}  // namespace digest_algorithm

// The digest of the pieces fed one after the other, equal to that of their concatenation.
std::vector<std::uint8_t> digest(const std::vector<std::span<const std::uint8_t>>& pieces,
                                 DigestAlgorithm algorithm);
inline std::vector<std::uint8_t> digest(std::span<const std::uint8_t> bytes,
                                        DigestAlgorithm algorithm) {
  return digest(std::vector<std::span<const std::uint8_t>>{bytes}, algorithm);
}

// The signature schemes a signer may use: RSA PKCS #1 v1.5 or ECDSA with an X9.62 (DER)
// signature, over the message with one digest.
enum class KeyAlgorithm {
  rsaPKCS1v15SHA256,
  rsaPKCS1v15SHA384,
  rsaPKCS1v15SHA512,
  ecdsaX962SHA256,
  ecdsaX962SHA384,
  ecdsaX962SHA512,
};

// The scheme for a signer's signature algorithm OID and digest; nullopt for any other
// combination (SHA-1 among them).
std::optional<KeyAlgorithm> keyAlgorithm(std::string_view signatureAlgorithm,
                                         DigestAlgorithm digest);

}  // namespace ombrel::Authenticode
