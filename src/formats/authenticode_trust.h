// Time stamps of Authenticode signatures (RFC 3161 tokens and PKCS #9 counter-signatures),
// checked against the signature they cover, and chain trust at a given instant against a
// fixed set of anchors. OpenSSL builds the chains; it never fetches anything.
#pragma once

#include <openssl/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/date.h"
#include "formats/authenticode_signature.h"
#include "formats/authenticode_types.h"

namespace ombrel::Authenticode {

// The roots a chain must end in. Only these count: no default paths of OpenSSL, no
// environment variables, nothing a user's settings could add.
using Anchors = std::vector<std::shared_ptr<X509>>;

// The distribution's CA bundle (Debian's ca-certificates).
inline constexpr const char* systemAnchorBundle = "/etc/ssl/certs/ca-certificates.crt";

// Every certificate of a PEM bundle; nullopt when the file cannot be read or holds none.
std::optional<Anchors> readAnchors(const std::filesystem::path& bundle);

// The system bundle's certificates, read once on first use; nullopt for the rest of the
// process when it could not be read.
const std::optional<Anchors>& systemAnchors();

struct Timestamp {
  TimestampKind kind = TimestampKind::rfc3161;
  Date time;                // the moment the authority vouched for
  Certificate certificate;  // the authority's signing certificate
  // Candidate intermediates for that certificate: the token's own certificates (RFC 3161)
  // or the outer signature's (PKCS #9).
  std::vector<Certificate> chain;

  bool operator==(const Timestamp&) const = default;
};

// One value of an RFC 3161 attribute, checked to cover the outer signer's signature.
std::optional<Timestamp> rfc3161Timestamp(const DER::Element& value,
                                          std::span<const std::uint8_t> signature);

// One PKCS #9 counter-signature value, checked to cover the outer signer's signature; its
// signer must be among the outer signature's certificates.
std::optional<Timestamp> counterSignatureTimestamp(const DER::Element& value,
                                                   std::span<const std::uint8_t> signature,
                                                   const std::vector<Certificate>& certificates);

// Whether the token signer's signing-certificate attributes (ESS v1 and v2) name this
// certificate; true when it has none.
bool signingCertificateMatches(const SignerInfo& signer, const Certificate& certificate);

// Whether the certificate chains to one of the anchors at the instant, through candidate
// intermediates from `chain` only. Validity is judged at the instant; extended key usages
// are not judged here. False without anchors.
bool trusted(const Certificate& certificate, const std::vector<Certificate>& chain, const Date& at,
             const std::optional<Anchors>& anchors);

}  // namespace ombrel::Authenticode
