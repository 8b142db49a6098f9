/*
 * Checks a time-stamp value against the signature it covers and turns it into a Timestamp, and
 * decides whether a certificate chains to a given set of roots. The two time-stamp readers check
 * signatures but not chains: a Timestamp carries the signer's certificate and candidate
 * intermediates, which a caller can hand to trusted. Failed checks come back as nullopt or false.
 * The OpenSSL error queue is cleared after reading a bundle and after verifying, so that later
 * OpenSSL calls do not meet stale entries.
 */
#include "formats/authenticode_trust.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cmath>
#include <ctime>

#include "formats/authenticode_digest.h"

namespace ombrel::Authenticode {

namespace {

// The free function is part of the type, so the deleter holds no state.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* object) const { Free(object); }
};
using StoreHandle = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using ContextHandle = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using BIOHandle = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// The stack only borrows the certificates; their owners outlive the evaluation.
struct StackDeleter {
  void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
using StackHandle = std::unique_ptr<STACK_OF(X509), StackDeleter>;

std::optional<std::string> oidOf(const std::optional<DER::Element>& element) {
  if (!element) return std::nullopt;
  return element->objectIdentifier();
}

// The algorithm of an AlgorithmIdentifier's OID, unless it is SHA-1 or unknown.
std::optional<DigestAlgorithm> strongDigest(const std::optional<DER::Element>& identifier) {
  auto oid = oidOf(identifier ? identifier->child(0) : std::nullopt);
  auto algorithm = oid ? digest_algorithm::fromOID(*oid) : std::nullopt;
  if (!algorithm || *algorithm == DigestAlgorithm::sha1) return std::nullopt;
  return algorithm;
}

// One signing-certificate attribute (v1 or v2): its first ESSCertID's hash must be the
// certificate's.
bool essCertificateMatches(const std::vector<DER::Element>& values, bool version2,
                           const Certificate& certificate) {
  if (values.size() != 1) return false;
  // The value is a SEQUENCE whose first child is the list of ESSCertIDs, so two levels are opened
  // before the first ID's own fields.
  auto list = values.front().child(0);
  auto ids = list ? list->children() : std::nullopt;
  if (!ids || ids->empty()) return false;
  auto parts = ids->front().children();
  if (!parts || parts->empty()) return false;

  DigestAlgorithm algorithm = DigestAlgorithm::sha1;
  std::optional<std::vector<std::uint8_t>> hash;
  // Version 1 has no algorithm field: the hash comes first and is SHA-1 by definition, so
  // strongDigest is not asked here.
  if (!version2) {
    hash = (*parts)[0].octets();
  } else if ((*parts)[0].tag == DER::sequence) {
    auto named = strongDigest((*parts)[0]);
    if (!named || parts->size() < 2) return false;
    algorithm = *named;
    hash = (*parts)[1].octets();
  } else {
    // DER leaves out a field equal to its default, and version 2 defaults to SHA-256, so an ID
    // that starts with the hash itself means SHA-256.
    algorithm = DigestAlgorithm::sha256;
    hash = (*parts)[0].octets();
  }
  return hash && *hash == digest(certificate.der, algorithm);
}

}  // namespace

std::optional<Anchors> readAnchors(const std::filesystem::path& bundle) {
  BIOHandle input(BIO_new_file(bundle.c_str(), "r"));
  if (!input) {
    ERR_clear_error();
    return std::nullopt;
  }
  Anchors anchors;
  while (X509* certificate = PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr)) {
    anchors.emplace_back(certificate, X509_free);
  }
  // The loop ends at the end of the file or at a block OpenSSL cannot read.
  ERR_clear_error();
  // Certificates read before an unreadable block are kept; only a bundle that yields none fails.
  if (anchors.empty()) return std::nullopt;
  return anchors;
}

const std::optional<Anchors>& systemAnchors() {
  static const std::optional<Anchors> anchors = readAnchors(systemAnchorBundle);
  return anchors;
}

std::optional<Timestamp> rfc3161Timestamp(const DER::Element& value,
                                          std::span<const std::uint8_t> signature) {
  auto token = SignedData::from(value);
  if (!token || token->contentType != OID::tstInfo || token->content.tag != DER::octetString) {
    return std::nullopt;
  }
  // The signature is checked over these content bytes, without the OCTET STRING header.
  std::vector<std::uint8_t> encodedInfo = token->content.content();
  auto info = token->content.inner();
  auto fields = info ? info->children() : std::nullopt;
  // TSTInfo starts with five mandatory fields: version, policy, messageImprint, serialNumber and
  // genTime. Optional ones may follow, hence a minimum and not an exact count.
  if (!fields || fields->size() < 5) return std::nullopt;

  const DER::Element& version = (*fields)[0];
  if (version.tag != DER::integer || version.content() != std::vector<std::uint8_t>{0x01}) {
    return std::nullopt;
  }

  auto imprint = (*fields)[2].children();
  if (!imprint || imprint->size() != 2) return std::nullopt;
  auto algorithm = strongDigest((*imprint)[0]);
  auto imprinted = (*imprint)[1].octets();
  // The imprint ties the token to one signature: it must equal the digest of the outer signer's
  // signature bytes, not of the file. A token issued for another signature stops here.
  if (!algorithm || !imprinted || *imprinted != digest(signature, *algorithm)) {
    return std::nullopt;
  }

  const DER::Element& genTime = (*fields)[4];
  auto time = genTime.tag == DER::generalizedTime ? genTime.date() : std::nullopt;
  if (!time) return std::nullopt;

  if (token->signers.size() != 1) return std::nullopt;
  const SignerInfo& signer = token->signers.front();
  auto signerCertificate = certificate(signer.id, token->certificates);
  // Passing tstInfo makes verify demand that signed content type too, so a signature over another
  // kind of content does not pass as a time stamp.
  if (!signerCertificate || !signer.verify(encodedInfo, OID::tstInfo, *signerCertificate) ||
      !signingCertificateMatches(signer, *signerCertificate)) {
    return std::nullopt;
  }
  return Timestamp{TimestampKind::rfc3161, *time, std::move(*signerCertificate),
                   std::move(token->certificates)};
}

std::optional<Timestamp> counterSignatureTimestamp(const DER::Element& value,
                                                   std::span<const std::uint8_t> signature,
                                                   const std::vector<Certificate>& certificates) {
  auto signer = SignerInfo::from(value);
  if (!signer || !std::holds_alternative<SignerInfo::IssuerSerial>(signer->id)) {
    return std::nullopt;
  }
  auto signerCertificate = certificate(signer->id, certificates);
  // The counter-signed content is the outer signature itself, so verify gives the link that the
  // imprint gives in an RFC 3161 token.
  if (!signerCertificate || !signer->verify(signature, std::nullopt, *signerCertificate)) {
    return std::nullopt;
  }
  // The time comes from the signed attributes, after verify has succeeded; a missing, repeated or
  // multi-valued signing time gives nullopt.
  auto list = signer->signedAttributes ? attributes(*signer->signedAttributes) : std::nullopt;
  auto signingTime = list ? attribute(OID::signingTime, *list) : std::nullopt;
  auto time = signingTime ? signingTime->date() : std::nullopt;
  if (!time) return std::nullopt;
  return Timestamp{TimestampKind::pkcs9, *time, std::move(*signerCertificate), certificates};
}

bool signingCertificateMatches(const SignerInfo& signer, const Certificate& certificate) {
  if (!signer.signedAttributes) return false;
  auto list = attributes(*signer.signedAttributes);
  if (!list) return false;
  for (const auto& [type, values] : *list) {
    bool version1 = type == OID::signingCertificate;
    bool version2 = type == OID::signingCertificateV2;
    // Both versions may be present, and one mismatch is enough to refuse; other attribute types
    // are skipped.
    if ((version1 || version2) && !essCertificateMatches(values, version2, certificate)) {
      return false;
    }
  }
  return true;
}

bool trusted(const Certificate& certificate, const std::vector<Certificate>& chain, const Date& at,
             const std::optional<Anchors>& anchors) {
  if (!anchors || anchors->empty() || !certificate.sec) return false;

  // Handles are destroyed in reverse order, so the context goes before the stack and the store it
  // points to.
  StoreHandle store(X509_STORE_new());
  StackHandle intermediates(sk_X509_new_null());
  ContextHandle context(X509_STORE_CTX_new());
  if (!store || !intermediates || !context) {
    ERR_clear_error();
    return false;
  }
  // A store without lookup methods holds only what is added here: never OpenSSL's default
  // paths or the SSL_CERT_FILE and SSL_CERT_DIR variables.
  for (const auto& anchor : *anchors) {
    if (anchor && X509_STORE_add_cert(store.get(), anchor.get()) != 1) {
      ERR_clear_error();
      return false;
    }
  }
  for (const Certificate& candidate : chain) {
    if (candidate.der == certificate.der || !candidate.sec) continue;
    // The push returns the new number of elements, hence the test against 0 and not for 1.
    if (sk_X509_push(intermediates.get(), candidate.sec.get()) <= 0) return false;
  }
  // The stack goes in as untrusted certificates: they may link the leaf to a root but do not count
  // as roots.
  if (X509_STORE_CTX_init(context.get(), store.get(), certificate.sec.get(), intermediates.get()) !=
      1) {
    ERR_clear_error();
    return false;
  }
  X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
  // Set after the init call, which resets the parameters. Rounding down also holds before 1970:
  // -0.5 becomes -1, where a bare cast would give 0.
  X509_VERIFY_PARAM_set_time(parameters, static_cast<time_t>(std::floor(at.unixSeconds())));
  // The result can be negative on an internal error, so only exactly 1 counts.
  bool verified = X509_verify_cert(context.get()) == 1;
  ERR_clear_error();
  return verified;
}

}  // namespace ombrel::Authenticode
