// An Authenticode signature as read: the PE file cut into its signature blob and the byte
// ranges the image digest covers, and the PKCS #7 structures of the blob (SignedData,
// certificates reduced to the facts the policy uses, signer infos, attribute lists).
// Every reader is a pure function over immutable bytes; malformed input gives nullopt,
// except for the image, whose refusals are part of the policy.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "formats/authenticode_slot.h"
#include "formats/authenticode_types.h"
#include "formats/der.h"
#include "formats/shared_bytes.h"

namespace ombrel::Authenticode {

enum class DigestAlgorithm;

// A PE file cut for the signature check.
struct Image {
  // [start, end) in file offsets.
  struct Range {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const Range&) const = default;
  };

  // The PKCS #7 blob of the first certificate-table entry, without its 8-byte header.
  std::vector<std::uint8_t> signature;
  // The whole file, shared.
  SharedBytes data;
  // What the image digest covers, in file order: always four ranges, some maybe empty.
  std::vector<Range> hashed;

  // Throws Error with notPE (no PE image), unsigned_ (no plausible certificate table) or
  // badSignature (a table laid out wrongly). The slot allows one extra area after the
  // signature.
  static Image from(const SharedBytes& data, const std::optional<Slot>& slot);

  // The digest of `hashed`, streamed piece by piece (authenticode_digest.cpp).
  std::vector<std::uint8_t> digest(DigestAlgorithm algorithm) const;

  bool operator==(const Image&) const = default;
};

// One X.509 certificate, reduced to what the policy looks at. Two certificates are the
// same certificate when their encodings are equal.
struct Certificate {
  std::shared_ptr<X509> sec;  // for the public key and the chain
  std::vector<std::uint8_t> der;
  std::vector<std::uint8_t> serial;  // INTEGER content, as stored
  std::vector<std::uint8_t> issuer;  // the issuer Name's whole encoding
  std::vector<std::string> commonNames;
  std::vector<std::string> organizations;
  std::vector<std::string> countries;
  std::set<std::string> extendedKeyUsages;
  std::optional<std::vector<std::uint8_t>> keyIdentifier;  // subject key identifier

  static std::optional<Certificate> from(const DER::Element& element);

  bool operator==(const Certificate& other) const { return der == other.der; }
};

struct SignerInfo {
  struct IssuerSerial {
    std::vector<std::uint8_t> issuer;  // the Name's whole encoding
    std::vector<std::uint8_t> serial;  // INTEGER content
    bool operator==(const IssuerSerial&) const = default;
  };
  struct KeyIdentifier {
    std::vector<std::uint8_t> bytes;
    bool operator==(const KeyIdentifier&) const = default;
  };
  using ID = std::variant<IssuerSerial, KeyIdentifier>;

  ID id;
  std::string digestAlgorithm;  // OID text
  // The [0] element, kept whole: its encoding (re-tagged as a SET) is what was signed.
  std::optional<DER::Element> signedAttributes;
  std::string signatureAlgorithm;  // OID text
  std::vector<std::uint8_t> signature;
  std::optional<DER::Element> unsignedAttributes;  // the [1] element

  static std::optional<SignerInfo> from(const DER::Element& element);

  // Whether this signer signed `content` with the certificate's key; with a content type,
  // the signed content-type attribute must name it (authenticode_digest.cpp).
  bool verify(std::span<const std::uint8_t> content, std::optional<std::string_view> contentType,
              const Certificate& certificate) const;

  bool operator==(const SignerInfo&) const = default;
};

// A ContentInfo holding PKCS #7 SignedData.
struct SignedData {
  std::string contentType;                // OID text of the encapsulated content
  DER::Element content;                   // the one element inside the encapsulated content's [0]
  std::vector<Certificate> certificates;  // those that could be read, in order
  std::vector<SignerInfo> signers;

  static std::optional<SignedData> from(const DER::Element& contentInfo);

  bool operator==(const SignedData&) const = default;
};

// An attribute's type (OID text) and its values.
using Attribute = std::pair<std::string, std::vector<DER::Element>>;
using Attributes = std::vector<Attribute>;

// The subject attribute values of one type over a Name's RDNs; U+FFFD for a value that is
// no readable string.
std::vector<std::string> names(std::string_view type, const std::vector<DER::Element>& rdns);

// A signed- or unsigned-attributes element as a list; nullopt when any attribute is
// malformed.
std::optional<Attributes> attributes(const DER::Element& element);

// The one value of the one attribute of this type; nullopt when there are none, several,
// or the attribute has other than one value.
std::optional<DER::Element> attribute(std::string_view type, const Attributes& list);

// The first certificate the signer identifier names.
std::optional<Certificate> certificate(const SignerInfo::ID& id,
                                       const std::vector<Certificate>& certificates);

// Equal only when both are the same Unicode scalar values in the same order: no
// normalisation, no case folding.
bool sameScalars(std::string_view a, std::string_view b);

}  // namespace ombrel::Authenticode
