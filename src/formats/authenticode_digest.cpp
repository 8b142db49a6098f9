/*
 * Computes digests and checks one signer's signature through OpenSSL. An image is hashed as
 * separate ranges of the file, without joining them in memory. A signer is checked in two linked
 * steps: the content's digest must equal the one in the signed attributes, and the signature must
 * verify over those attributes. Between them, small mappings turn OIDs and digests into a
 * signature scheme, and a scheme into OpenSSL's digest, key type and padding; a combination that
 * is not accepted comes out as nullopt.
 */
#include "formats/authenticode_digest.h"

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace ombrel {

std::vector<std::string> hexPairs(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> pairs;
  pairs.reserve(bytes.size());
  for (std::uint8_t byte : bytes) pairs.push_back(fmt::format("{:02x}", byte));
  return pairs;
}

std::string hexString(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    // The high half comes first: 0xA5 gives index 10, "a", then index 5, "5".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

}  // namespace ombrel

namespace ombrel::Authenticode {

namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Chooses both key type and padding in verifyWithKey. An RSA scheme added to the enumeration must
// be added here as well, or it would be run as an elliptic-curve one.
bool isRSA(KeyAlgorithm algorithm) {
  return algorithm == KeyAlgorithm::rsaPKCS1v15SHA256 ||
         algorithm == KeyAlgorithm::rsaPKCS1v15SHA384 ||
         algorithm == KeyAlgorithm::rsaPKCS1v15SHA512;
}

DigestAlgorithm digestOf(KeyAlgorithm algorithm) {
  switch (algorithm) {
    case KeyAlgorithm::rsaPKCS1v15SHA256:
    case KeyAlgorithm::ecdsaX962SHA256:
      return DigestAlgorithm::sha256;
    case KeyAlgorithm::rsaPKCS1v15SHA384:
    case KeyAlgorithm::ecdsaX962SHA384:
      return DigestAlgorithm::sha384;
    case KeyAlgorithm::rsaPKCS1v15SHA512:
    case KeyAlgorithm::ecdsaX962SHA512:
      return DigestAlgorithm::sha512;
  }
  // Reached only by a value outside the enumeration, since the switch names all six schemes.
  return DigestAlgorithm::sha256;
}

std::optional<KeyAlgorithm> rsaWith(DigestAlgorithm digest) {
  switch (digest) {
    case DigestAlgorithm::sha256:
      return KeyAlgorithm::rsaPKCS1v15SHA256;
    case DigestAlgorithm::sha384:
      return KeyAlgorithm::rsaPKCS1v15SHA384;
    case DigestAlgorithm::sha512:
      return KeyAlgorithm::rsaPKCS1v15SHA512;
    // SHA-1 has no scheme, so it leaves the switch and gives nullopt; ecdsaWith does the same.
    case DigestAlgorithm::sha1:
      break;
  }
  return std::nullopt;
}

std::optional<KeyAlgorithm> ecdsaWith(DigestAlgorithm digest) {
  switch (digest) {
    case DigestAlgorithm::sha256:
      return KeyAlgorithm::ecdsaX962SHA256;
    case DigestAlgorithm::sha384:
      return KeyAlgorithm::ecdsaX962SHA384;
    case DigestAlgorithm::sha512:
      return KeyAlgorithm::ecdsaX962SHA512;
    case DigestAlgorithm::sha1:
      break;
  }
  return std::nullopt;
}

// Signature OIDs that name their digest themselves.
struct CombinedOID {
  std::string_view oid;
  DigestAlgorithm digest;
};
constexpr CombinedOID kRSAWithDigest[] = {
    {"1.2.840.113549.1.1.11", DigestAlgorithm::sha256},
    {"1.2.840.113549.1.1.12", DigestAlgorithm::sha384},
    {"1.2.840.113549.1.1.13", DigestAlgorithm::sha512},
};
constexpr CombinedOID kECDSAWithDigest[] = {
    {"1.2.840.10045.4.3.2", DigestAlgorithm::sha256},
    {"1.2.840.10045.4.3.3", DigestAlgorithm::sha384},
    {"1.2.840.10045.4.3.4", DigestAlgorithm::sha512},
};

// The parameter fixes the table length at three, so a table with a fourth row does not compile
// until this type changes.
std::optional<DigestAlgorithm> combinedDigest(const CombinedOID (&table)[3], std::string_view oid) {
  for (const CombinedOID& entry : table) {
    if (entry.oid == oid) return entry.digest;
  }
  return std::nullopt;
}

// Whether `signature` over `message` verifies with the certificate's key under `algorithm`;
// every failure of OpenSSL counts as false.
bool verifyWithKey(const Certificate& certificate, KeyAlgorithm algorithm,
                   std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature) {
  // The key is borrowed from the X509 object and must not be freed here; it stays valid as long as
  // the certificate holds that object.
  EVP_PKEY* key = certificate.sec ? X509_get0_pubkey(certificate.sec.get()) : nullptr;
  if (key == nullptr) {
    // OpenSSL keeps errors in a queue per thread. Entries left behind could be taken for the
    // failure of a later, unrelated call.
    ERR_clear_error();
    return false;
  }
  // The scheme decides the key type: an RSA scheme never runs with an elliptic-curve key.
  int expected = isRSA(algorithm) ? EVP_PKEY_RSA : EVP_PKEY_EC;
  if (EVP_PKEY_get_base_id(key) != expected) return false;

  DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_PKEY_CTX* keyContext = nullptr;
  // The order matters: the init call sets keyContext, which belongs to the context, and only then
  // can the padding be chosen. OpenSSL reports some failures as negative numbers, which would
  // count as true in a plain test, so each result is compared with 1.
  bool verified =
      context &&
      EVP_DigestVerifyInit(context.get(), &keyContext, digest_algorithm::evp(digestOf(algorithm)),
                           nullptr, key) == 1 &&
      (!isRSA(algorithm) || EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) == 1) &&
      EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                       message.size()) == 1;
  ERR_clear_error();
  return verified;
}

}  // namespace

namespace digest_algorithm {

const EVP_MD* evp(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::sha1:
      return EVP_sha1();
    case DigestAlgorithm::sha256:
      return EVP_sha256();
    case DigestAlgorithm::sha384:
      return EVP_sha384();
    case DigestAlgorithm::sha512:
      return EVP_sha512();
  }
  return nullptr;
}

// SHA-1 is recognised here, so a caller that must not accept it has to refuse it itself, as
// SignerInfo::verify and verifySignature do.
std::optional<DigestAlgorithm> fromOID(std::string_view text) {
  if (text == OID::sha1) return DigestAlgorithm::sha1;
  if (text == OID::sha256) return DigestAlgorithm::sha256;
  if (text == OID::sha384) return DigestAlgorithm::sha384;
  if (text == OID::sha512) return DigestAlgorithm::sha512;
  return std::nullopt;
}

std::string_view oid(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::sha1:
      return OID::sha1;
    case DigestAlgorithm::sha256:
      return OID::sha256;
    case DigestAlgorithm::sha384:
      return OID::sha384;
    case DigestAlgorithm::sha512:
      return OID::sha512;
  }
  return OID::sha256;
}

}  // namespace digest_algorithm

std::vector<std::uint8_t> digest(const std::vector<std::span<const std::uint8_t>>& pieces,
                                 DigestAlgorithm algorithm) {
  DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Sized for the longest digest OpenSSL makes, then cut to the size reported at the end: 32
  // octets for SHA-256.
  std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  bool done =
      context && EVP_DigestInit_ex(context.get(), digest_algorithm::evp(algorithm), nullptr) == 1;
  for (const auto& piece : pieces) {
    // After a failed step nothing more is fed, and the failure reaches the single throw below.
    if (!done) break;
    done = EVP_DigestUpdate(context.get(), piece.data(), piece.size()) == 1;
  }
  done = done && EVP_DigestFinal_ex(context.get(), out.data(), &size) == 1;
  // Hashing in memory only fails when memory runs out.
  if (!done) throw std::bad_alloc();
  out.resize(size);
  return out;
}

// Relies on the ranges lying inside the data with start not after end, which Image::from
// establishes; subspan does not check. Ranges 0 to 100 and 104 to 200 feed 196 octets, as if the
// four between them did not exist.
std::vector<std::uint8_t> Image::digest(DigestAlgorithm algorithm) const {
  std::vector<std::span<const std::uint8_t>> pieces;
  pieces.reserve(hashed.size());
  for (const Range& range : hashed) {
    pieces.push_back(data.span().subspan(static_cast<std::size_t>(range.start),
                                         static_cast<std::size_t>(range.end - range.start)));
  }
  return Authenticode::digest(pieces, algorithm);
}

// A signer may name just the key type, leaving the digest to its own field, or name both in one
// OID. In the second form the two must agree: "1.2.840.113549.1.1.12" with SHA-384 gives the RSA
// scheme, with SHA-256 nullopt.
std::optional<KeyAlgorithm> keyAlgorithm(std::string_view signatureAlgorithm,
                                         DigestAlgorithm digest) {
  if (signatureAlgorithm == OID::rsaEncryption) return rsaWith(digest);
  if (signatureAlgorithm == OID::ecPublicKey) return ecdsaWith(digest);
  if (auto named = combinedDigest(kRSAWithDigest, signatureAlgorithm)) {
    return *named == digest ? rsaWith(digest) : std::nullopt;
  }
  if (auto named = combinedDigest(kECDSAWithDigest, signatureAlgorithm)) {
    return *named == digest ? ecdsaWith(digest) : std::nullopt;
  }
  return std::nullopt;
}

// The signature covers the attributes and the attributes carry the content's digest, so both links
// must hold for the content to count as signed.
bool SignerInfo::verify(std::span<const std::uint8_t> content,
                        std::optional<std::string_view> contentType,
                        const Certificate& certificate) const {
  auto algorithm = digest_algorithm::fromOID(digestAlgorithm);
  if (!algorithm || *algorithm == DigestAlgorithm::sha1) return false;
  // CMS also allows a signature made directly over the content, without signed attributes; that
  // form is refused here.
  if (!signedAttributes) return false;
  auto list = attributes(*signedAttributes);
  if (!list) return false;

  // A message digest attribute that is missing, repeated or holds other than one value comes back
  // as nullopt and fails below.
  auto claimed = attribute(OID::messageDigest, *list);
  auto claimedDigest = claimed ? claimed->octets() : std::nullopt;
  if (!claimedDigest || *claimedDigest != Authenticode::digest(content, *algorithm)) return false;

  // Passing nullopt leaves the content type unchecked. When a type is given, the signed attribute
  // must be present and equal to it.
  if (contentType) {
    auto type = attribute(OID::contentType, *list);
    if (!type || type->objectIdentifier() != *contentType) return false;
  }

  auto scheme = keyAlgorithm(signatureAlgorithm, *algorithm);
  if (!scheme) return false;
  // What was signed is the attributes' encoding under the SET tag, not the [0] they are
  // stored under.
  std::vector<std::uint8_t> message = signedAttributes->encoded(DER::set);
  // The names and trust of the certificate play no part here; true means just that its key made
  // this signature.
  return verifyWithKey(certificate, *scheme, message, signature);
}

}  // namespace ombrel::Authenticode
