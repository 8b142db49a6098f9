// Takes the committed signed fixtures apart and puts altered signatures together: DER
// pieces, signer infos re-signed with the fixtures' test keys, RFC 3161 tokens and PKCS #9
// counter-signatures made on the spot, and a PE file with its certificate table replaced.
#pragma once

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/authenticode_digest.h"
#include "formats/authenticode_signature.h"
#include "formats/authenticode_trust.h"
#include "formats/der.h"
#include "support/test_support.h"

namespace ombrel::testing::authenticode {

using Bytes = std::vector<std::uint8_t>;
using Authenticode::DigestAlgorithm;

// Only puts the path together and never looks at the disk, so a test may name a file that isn't
// there, as the "missing file" case does.
inline std::filesystem::path fixturePath(std::string_view name) {
  return sourceDir() / "tests" / "fixtures" / "authenticode" / std::string(name);
}

// The test authority every signed fixture chains to.
inline const std::optional<Authenticode::Anchors>& testAnchors() {
  // Read on the first call and kept for the rest of the process. If root.pem can't be read the
  // optional is empty, and callers get the verdicts for having no anchors instead of an exception.
  static const std::optional<Authenticode::Anchors> anchors =
      Authenticode::readAnchors(fixturePath("root.pem"));
  return anchors;
}

inline Bytes fixture(std::string_view name) {
  std::string text = readFile(fixturePath(name));
  // An empty file is treated like a missing one, since only the length of the text is looked at.
  if (text.empty()) throw std::runtime_error("Missing fixture " + std::string(name));
  return Bytes(text.begin(), text.end());
}

// --- DER pieces ---------------------------------------------------------------------------

inline Bytes encode(std::uint8_t tag, const Bytes& content) { return DER::encode(tag, content); }

// Adds no header of its own; the callers wrap the result. An empty part contributes nothing, so
// seq({}) becomes a SEQUENCE without content.
inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes joinAll(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes seq(std::initializer_list<Bytes> parts) { return encode(0x30, join(parts)); }
// The values stay in the order given; nothing is sorted here.
inline Bytes setOf(std::initializer_list<Bytes> parts) { return encode(0x31, join(parts)); }
// The tag is the whole identifier octet, class and constructed bit included: 0xA0 is the
// constructed context tag [0], 0x80 the primitive one.
inline Bytes tagged(std::uint8_t tag, std::initializer_list<Bytes> parts) {
  return encode(tag, join(parts));
}
inline Bytes octets(const Bytes& content) { return encode(0x04, content); }
// Takes the content octets as they are, without shortening them or adding a sign octet, so a test
// can store a 1 as 00 01.
inline Bytes integer(const Bytes& content) { return encode(0x02, content); }
inline Bytes nullValue() { return {0x05, 0x00}; }
inline Bytes text(std::uint8_t tag, std::string_view value) {
  return encode(tag, Bytes(value.begin(), value.end()));
}

// Expects digits and dots with at least two arcs. "1.2.840" gives the arcs 1, 2 and 840; the first
// two share the number 1 * 40 + 2 = 42, stored as 2A, and 840 follows as 86 48.
inline Bytes oid(std::string_view dotted) {
  std::vector<std::uint64_t> arcs;
  std::uint64_t value = 0;
  for (char c : dotted) {
    if (c == '.') {
      arcs.push_back(value);
      value = 0;
    } else {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
  }
  // No dot follows the last arc, so the loop leaves it in value.
  arcs.push_back(value);
  Bytes content;
  // Base 128 with the most significant group first and the top bit set on all bytes but the last.
  // For 311 the low group is 0x37, then 311 >> 7 = 2 puts 0x82 in front. The low group is made
  // before the loop, so that arc 0 still yields one byte.
  auto put = [&content](std::uint64_t arc) {
    Bytes groups{static_cast<std::uint8_t>(arc & 0x7F)};
    for (arc >>= 7; arc != 0; arc >>= 7) {
      groups.insert(groups.begin(), static_cast<std::uint8_t>(0x80 | (arc & 0x7F)));
    }
    content.insert(content.end(), groups.begin(), groups.end());
  };
  put(arcs[0] * 40 + arcs[1]);
  for (std::size_t i = 2; i < arcs.size(); ++i) put(arcs[i]);
  return encode(0x06, content);
}

// Always writes explicit NULL parameters, whichever algorithm is named.
inline Bytes algorithm(std::string_view dotted) { return seq({oid(dotted), nullValue()}); }
inline Bytes attributeOf(std::string_view type, std::initializer_list<Bytes> values) {
  return seq({oid(type), setOf(values)});
}

// Throws where the reader returns nothing, so the helpers built on it can chain calls without
// testing an optional.
inline DER::Element element(const Bytes& bytes) {
  auto read = DER::Element::from(SharedBytes::copy(bytes));
  if (!read) throw std::runtime_error("Not a DER element");
  return *read;
}

inline std::vector<DER::Element> childrenOf(const DER::Element& parent) {
  auto read = parent.children();
  if (!read) throw std::runtime_error("No children");
  return *read;
}

// --- keys ----------------------------------------------------------------------------------

using Key = std::shared_ptr<EVP_PKEY>;

inline Key key(std::string_view name) {
  std::string pem = readFile(fixturePath(std::string(name) + ".key"));
  // A memory BIO reads the buffer in place without copying it, so pem has to outlive the BIO;
  // being declared first, it does.
  std::unique_ptr<BIO, decltype(&BIO_free)> input(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  EVP_PKEY* loaded = PEM_read_bio_PrivateKey(input.get(), nullptr, nullptr, nullptr);
  if (loaded == nullptr) throw std::runtime_error("Unreadable key " + std::string(name));
  return Key(loaded, EVP_PKEY_free);
}

// An RSA PKCS #1 v1.5 or ECDSA signature over the message.
inline Bytes sign(const Key& signingKey, DigestAlgorithm algorithm, const Bytes& message) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  std::size_t size = 0;
  // The key decides between RSA and ECDSA, and the algorithm names only the hash. No padding is
  // set, which leaves OpenSSL's default for RSA, PKCS #1 v1.5. The call with a null buffer just
  // asks for the size.
  if (EVP_DigestSignInit(context.get(), nullptr, Authenticode::digest_algorithm::evp(algorithm),
                         nullptr, signingKey.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &size, message.data(), message.size()) != 1) {
    throw std::runtime_error("Signing failed");
  }
  // The size asked for is an upper bound. An ECDSA signature is DER whose length varies with its
  // two integers, so the buffer is cut below to what the second call really wrote.
  Bytes out(size);
  if (EVP_DigestSign(context.get(), out.data(), &size, message.data(), message.size()) != 1) {
    throw std::runtime_error("Signing failed");
  }
  out.resize(size);
  return out;
}

inline Bytes digestOf(const Bytes& bytes, DigestAlgorithm algorithm) {
  return Authenticode::digest(bytes, algorithm);
}

// The DER of a PEM certificate file among the fixtures.
inline Bytes certificateDER(std::string_view name) {
  std::string pem = readFile(fixturePath(std::string(name) + ".pem"));
  std::unique_ptr<BIO, decltype(&BIO_free)> input(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  X509* certificate = PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr);
  if (certificate == nullptr) throw std::runtime_error("Unreadable certificate");
  // Given a null pointer, i2d_X509 allocates the buffer itself and leaves der at its start; it
  // must be released with OPENSSL_free.
  unsigned char* der = nullptr;
  int length = i2d_X509(certificate, &der);
  Bytes out(der, der + length);
  OPENSSL_free(der);
  X509_free(certificate);
  return out;
}

// IssuerAndSerialNumber of a certificate.
inline Bytes issuerSerial(const Bytes& certificate) {
  auto read = Authenticode::Certificate::from(element(certificate));
  if (!read) throw std::runtime_error("Unreadable certificate");
  // The issuer goes in as its whole encoding, while the serial is held as bare octets and needs
  // its INTEGER header back.
  return seq({read->issuer, integer(read->serial)});
}

// --- signer infos --------------------------------------------------------------------------

// A signer info as its pieces, each a whole encoding ("signedAttributes" as a list of
// attribute encodings, stored under [0]).
struct Signer {
  // CMS uses version 1 for a signer named by issuer and serial number. The identifier and the
  // signature have no default and must be set before encoding.
  Bytes version = integer({0x01});
  Bytes identifier;
  Bytes digestAlgorithm = algorithm(Authenticode::OID::sha256);
  // No value leaves the [0] field out, whereas an empty list writes the field without content;
  // encoded() keeps the two apart.
  std::optional<std::vector<Bytes>> signedAttributes;
  Bytes signatureAlgorithm = algorithm(Authenticode::OID::rsaEncryption);
  Bytes signature;  // the value, without its OCTET STRING header
  // Not covered by the signature, so a test may replace these without signing again.
  std::optional<std::vector<Bytes>> unsignedAttributes;

  // Takes the fields by position without checking their number, so info has to be a well-formed
  // signer info.
  static Signer parse(const DER::Element& info) {
    auto fields = childrenOf(info);
    Signer signer;
    signer.version = fields[0].encoded();
    signer.identifier = fields[1].encoded();
    signer.digestAlgorithm = fields[2].encoded();
    // Index of the signature algorithm: 3 without signed attributes, 4 when [0] stands in between.
    // The signature value follows it, and the unsigned attributes, if there are any, come after
    // that.
    std::size_t next = 3;
    if (fields[3].tag == 0xA0) {
      signer.signedAttributes.emplace();
      for (const auto& attribute : childrenOf(fields[3])) {
        signer.signedAttributes->push_back(attribute.encoded());
      }
      next = 4;
    }
    signer.signatureAlgorithm = fields[next].encoded();
    signer.signature = fields[next + 1].content();
    if (fields.size() > next + 2) {
      signer.unsignedAttributes.emplace();
      for (const auto& attribute : childrenOf(fields[next + 2])) {
        signer.unsignedAttributes->push_back(attribute.encoded());
      }
    }
    return signer;
  }

  // CMS signs the attributes under the SET tag 0x31, not under the 0xA0 they are stored with;
  // signing the stored form would give a signature that never verifies. signedAttributes must hold
  // a value.
  Bytes signedAttributesSet() const { return encode(0x31, joinAll(*signedAttributes)); }

  Bytes encoded() const {
    Bytes body = join({version, identifier, digestAlgorithm});
    if (signedAttributes) {
      Bytes attributes = encode(0xA0, joinAll(*signedAttributes));
      body.insert(body.end(), attributes.begin(), attributes.end());
    }
    body = join({body, signatureAlgorithm, octets(signature)});
    if (unsignedAttributes) {
      Bytes attributes = encode(0xA1, joinAll(*unsignedAttributes));
      body.insert(body.end(), attributes.begin(), attributes.end());
    }
    return encode(0x30, body);
  }

  // Replaces (or adds) the message digest attribute for `content` under `digest`, names
  // `digest` as the signer's digest algorithm, and signs again with `signingKey`.
  void resign(const Key& signingKey, DigestAlgorithm digest, const Bytes& content) {
    // signatureAlgorithm stays as it is, so one that names its own hash, such as SHA-256 with RSA,
    // would clash with a different digest here.
    digestAlgorithm = algorithm(Authenticode::digest_algorithm::oid(digest));
    std::vector<Bytes> kept;
    for (const Bytes& attribute : signedAttributes.value_or(std::vector<Bytes>{})) {
      auto type = element(attribute).child(0)->objectIdentifier();
      if (type != Authenticode::OID::messageDigest) kept.push_back(attribute);
    }
    // The digest attribute ends up last, wherever it stood before. The new list has to be stored
    // before signing, because signedAttributesSet() reads it from the member; attributes altered
    // after this call break the signature.
    kept.push_back(
        attributeOf(Authenticode::OID::messageDigest, {octets(digestOf(content, digest))}));
    signedAttributes = kept;
    signature = sign(signingKey, digest, signedAttributesSet());
  }
};

// --- SignedData ----------------------------------------------------------------------------

struct Signature {
  Bytes version;
  Bytes digestAlgorithms;
  Bytes contentType;  // the OID's encoding
  Bytes content;      // the encapsulated element's encoding
  std::vector<Bytes> certificates;
  std::vector<Signer> signers;

  // A ContentInfo is an OID followed by a [0] wrapper, hence child(1) and then inner() to reach
  // the SignedData itself.
  static Signature parse(const Bytes& blob) {
    auto contentInfo = element(blob);
    auto signedData = *contentInfo.child(1)->inner();
    auto fields = childrenOf(signedData);
    Signature signature;
    signature.version = fields[0].encoded();
    signature.digestAlgorithms = fields[1].encoded();
    signature.contentType = fields[2].child(0)->encoded();
    signature.content = fields[2].child(1)->inner()->encoded();
    // Between the content and the signer infos, CMS allows [0] certificates and [1] revocation
    // lists. Only the former are kept, so a rebuilt blob carries no revocation lists. The last
    // field is left for the signer loop.
    for (std::size_t i = 3; i + 1 < fields.size(); ++i) {
      if (fields[i].tag != 0xA0) continue;
      for (const auto& certificate : childrenOf(fields[i])) {
        signature.certificates.push_back(certificate.encoded());
      }
    }
    for (const auto& info : childrenOf(fields.back())) {
      signature.signers.push_back(Signer::parse(info));
    }
    return signature;
  }

  // The content octets the signer's message digest covers.
  Bytes contentOctets() const { return element(content).content(); }

  // Writes the pieces as they stand and recomputes nothing: after a change to the content or to
  // signed attributes, the signer must be signed again first.
  Bytes encoded() const {
    std::vector<Bytes> infos;
    for (const Signer& signer : signers) infos.push_back(signer.encoded());
    Bytes body = join({version, digestAlgorithms, seq({contentType, tagged(0xA0, {content})})});
    if (!certificates.empty()) {
      Bytes set = encode(0xA0, joinAll(certificates));
      body.insert(body.end(), set.begin(), set.end());
    }
    // Written even when there are no signers, as an empty SET, because the field itself is not
    // optional.
    Bytes signerSet = encode(0x31, joinAll(infos));
    body.insert(body.end(), signerSet.begin(), signerSet.end());
    return seq({oid(Authenticode::OID::signedData), tagged(0xA0, {encode(0x30, body)})});
  }
};

// --- PE certificate table ------------------------------------------------------------------

struct Table {
  std::size_t entry = 0;   // offset of the directory entry
  std::size_t offset = 0;  // of the WIN_CERTIFICATE
  std::size_t size = 0;
};

// Little-endian, without a bounds check. The top byte is widened before its shift, since a
// promoted int shifted by 24 could reach the sign bit.
inline std::uint32_t u32(const Bytes& data, std::size_t at) {
  return data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) |
         (static_cast<std::uint32_t>(data[at + 3]) << 24);
}

inline void putU32(Bytes& data, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline Table table(const Bytes& pe) {
  // Offset 60 of the DOS header holds the position of the PE signature. Its 4 bytes and the 20 of
  // the COFF header put the optional header at header + 24.
  std::size_t header = u32(pe, 60);
  bool plus = (pe[header + 24] | (pe[header + 25] << 8)) == 0x20B;
  Table found;
  // The data directories start 112 bytes into a PE32+ optional header and 96 into a PE32 one. The
  // certificate table is entry 4 at 8 bytes apiece: with the PE header at 128, PE32+ gives 128 +
  // 24 + 112 + 32 = 296.
  found.entry = header + 24 + (plus ? 112 : 96) + 8 * 4;
  // Unlike the other directories, this one holds a file offset and not a virtual address, so it
  // can index the bytes directly.
  found.offset = u32(pe, found.entry);
  found.size = u32(pe, found.entry + 4);
  return found;
}

// The signature blob's one DER element, without the table's header and padding.
inline Bytes signatureBlob(const Bytes& pe) {
  Table found = table(pe);
  // The length counts the entry's own 8-byte header, so the blob runs from offset + 8 to offset +
  // length.
  std::size_t length = u32(pe, found.offset);
  Bytes blob(pe.begin() + static_cast<std::ptrdiff_t>(found.offset + 8),
             pe.begin() + static_cast<std::ptrdiff_t>(found.offset + length));
  return element(blob).encoded();
}

// The image with its certificate table (the file's last part) holding `blob` instead,
// padded to eight bytes.
inline Bytes withSignature(const Bytes& pe, const Bytes& blob) {
  Table found = table(pe);
  Bytes out(pe.begin(), pe.begin() + static_cast<std::ptrdiff_t>(found.offset));
  std::size_t length = 8 + blob.size();
  // Rounds up to a multiple of eight: 13 becomes 20 / 8 * 8 = 16, and 16 stays 16. The entry's
  // length field keeps the unrounded value; the directory size gets the rounded one.
  std::size_t padded = (length + 7) / 8 * 8;
  Bytes header(8, 0);
  putU32(header, 0, static_cast<std::uint32_t>(length));
  // Revision 0x0200 and certificate type 0x0002 (PKCS SignedData), both little-endian.
  header[4] = 0x00;
  header[5] = 0x02;
  header[6] = 0x02;
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), blob.begin(), blob.end());
  out.resize(found.offset + padded, 0);
  // The table starts where it did, so only its size changes. The image digest leaves out this
  // directory entry, so the edit doesn't disturb it.
  putU32(out, found.entry + 4, static_cast<std::uint32_t>(padded));
  return out;
}

// --- time stamps ---------------------------------------------------------------------------

struct TokenOptions {
  std::string authority = "tsa";           // the fixture whose certificate and key sign the token
  std::vector<std::string> intermediates;  // more fixture certificates for the token
  Bytes version = {0x01};
  DigestAlgorithm imprintAlgorithm = DigestAlgorithm::sha256;
  std::optional<Bytes> imprintOver;  // default: the outer signer's signature
  std::string genTime = "20200601120000Z";
  bool genTimeAsUTCTime = false;
  // Which signing-certificate attribute the token carries. The v1 form holds a SHA-1 hash, the v2
  // form names its hash or leaves it out; the OtherCertificate values hash the root instead of the
  // token's signer.
  enum class ESS {
    none,
    v1,
    v1OtherCertificate,
    v2,
    v2WithoutAlgorithm,
    v2SHA1,
    v2OtherCertificate
  };
  ESS ess = ESS::v2;
};

// An RFC 3161 token by the fixtures' time-stamping authority over `signature`, as the
// value of the nested time-stamp attribute.
inline Bytes rfc3161Token(const Bytes& signature, const TokenOptions& options = {}) {
  Bytes tsa = certificateDER(options.authority);
  const Bytes& covered = options.imprintOver ? *options.imprintOver : signature;
  // UTCTime has a two-digit year, so the century is cut off: 20200601120000Z becomes
  // 200601120000Z.
  Bytes genTime = options.genTimeAsUTCTime ? text(0x17, options.genTime.substr(2))
                                           : text(0x18, options.genTime);
  // The fields in TSTInfo order: version, policy, message imprint, serial number, time. It must be
  // complete before the attributes are made, because the message digest covers it.
  Bytes info = seq({integer(options.version), oid("1.2.3.4.1"),
                    seq({algorithm(Authenticode::digest_algorithm::oid(options.imprintAlgorithm)),
                         octets(digestOf(covered, options.imprintAlgorithm))}),
                    integer({0x2A}), genTime});

  std::vector<Bytes> attributes = {
      attributeOf(Authenticode::OID::contentType, {oid(Authenticode::OID::tstInfo)}),
      attributeOf(Authenticode::OID::messageDigest,
                  {octets(digestOf(info, DigestAlgorithm::sha256))})};
  using ESS = TokenOptions::ESS;
  switch (options.ess) {
    case ESS::none:
      break;
    case ESS::v1:
    case ESS::v1OtherCertificate: {
      Bytes hashed = options.ess == ESS::v1OtherCertificate ? certificateDER("root") : tsa;
      // The three nested sequences are the SigningCertificate, its list of certificates and one
      // entry, whose single field is the hash.
      attributes.push_back(
          attributeOf(Authenticode::OID::signingCertificate,
                      {seq({seq({seq({octets(digestOf(hashed, DigestAlgorithm::sha1))})})})}));
      break;
    }
    case ESS::v2:
    case ESS::v2SHA1:
    case ESS::v2OtherCertificate: {
      // SHA-384 differs from the SHA-256 that applies when no algorithm is given, so the usual
      // token passes only if the named algorithm is really used.
      DigestAlgorithm hash =
          options.ess == ESS::v2SHA1 ? DigestAlgorithm::sha1 : DigestAlgorithm::sha384;
      Bytes hashed = options.ess == ESS::v2OtherCertificate ? certificateDER("root") : tsa;
      attributes.push_back(
          attributeOf(Authenticode::OID::signingCertificateV2,
                      {seq({seq({seq({algorithm(Authenticode::digest_algorithm::oid(hash)),
                                      octets(digestOf(hashed, hash))})})})}));
      break;
    }
    case ESS::v2WithoutAlgorithm:
      attributes.push_back(
          attributeOf(Authenticode::OID::signingCertificateV2,
                      {seq({seq({seq({octets(digestOf(tsa, DigestAlgorithm::sha256))})})})}));
      break;
  }
  // Keeps the defaults of version 1, SHA-256 and rsaEncryption, so the authority's key has to be
  // an RSA one.
  Signer signer;
  signer.identifier = issuerSerial(tsa);
  signer.signedAttributes = attributes;
  signer.signature =
      sign(key(options.authority), DigestAlgorithm::sha256, signer.signedAttributesSet());

  Signature token;
  // CMS asks for version 3 when the content is of a type other than plain data.
  token.version = integer({0x03});
  token.digestAlgorithms = setOf({algorithm(Authenticode::OID::sha256)});
  token.contentType = oid(Authenticode::OID::tstInfo);
  token.content = octets(info);
  token.certificates = {tsa};
  for (const std::string& name : options.intermediates) {
    token.certificates.push_back(certificateDER(name));
  }
  token.signers = {signer};
  return token.encoded();
}

struct CounterSignatureOptions {
  // Must fit the tag below: a two-digit year for UTCTime, four digits for GeneralizedTime (0x18).
  std::string signingTime = "200601120000Z";
  std::uint8_t signingTimeTag = 0x17;  // UTCTime
  bool byKeyIdentifier = false;
};

// A PKCS #9 counter-signature by the fixtures' time-stamping authority over `signature`.
inline Bytes counterSignature(const Bytes& signature, const CounterSignatureOptions& options = {}) {
  // The result is a bare signer info with no room for certificates, so the authority's certificate
  // has to be put among those of the outer signature.
  Bytes tsa = certificateDER("tsa");
  Signer signer;
  if (options.byKeyIdentifier) {
    auto read = Authenticode::Certificate::from(element(tsa));
    signer.identifier = encode(0x80, read->keyIdentifier.value_or(Bytes{}));
  } else {
    signer.identifier = issuerSerial(tsa);
  }
  // There is no content-type attribute, as CMS rules it out in a counter-signature. The message
  // digest covers the outer signature's value octets.
  signer.signedAttributes =
      std::vector<Bytes>{attributeOf(Authenticode::OID::signingTime,
                                     {text(options.signingTimeTag, options.signingTime)}),
                         attributeOf(Authenticode::OID::messageDigest,
                                     {octets(digestOf(signature, DigestAlgorithm::sha256))})};
  signer.signature = sign(key("tsa"), DigestAlgorithm::sha256, signer.signedAttributesSet());
  return signer.encoded();
}

}  // namespace ombrel::testing::authenticode
