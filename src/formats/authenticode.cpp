/*
 * Decides whether an installer is accepted, ending in a Verdict or a thrown Error. The mapped file
 * is first compared with the pinned digests; when none matches, its PE image is read and its
 * signature blob goes through the signature policy. That policy runs from structure to image
 * digest, signer's signature, signer's names and last the chain of trust, at the present instant
 * or at that of one time stamp. Later steps use what earlier ones established, and the first
 * failing step decides which Failure the caller sees.
 */
#include "formats/authenticode.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/whole_file.h"
#include "formats/authenticode_digest.h"

namespace ombrel::Authenticode {

namespace {

constexpr std::string_view kCategory = "installer";

// The OID is matched as text. A certificate without extended key usages has an empty set here and
// so lists nothing.
bool lists(const Certificate& certificate, std::string_view usage) {
  return certificate.extendedKeyUsages.count(std::string(usage)) > 0;
}

// Exactly one value, equal to `expected`.
bool onlyName(const std::vector<std::string>& values, std::string_view expected) {
  // A subject with two common names fails even if one is the expected name, and so does a subject
  // with none.
  return values.size() == 1 && sameScalars(values.front(), expected);
}

// A missing element and one that is not an object identifier both give nullopt, which differs from
// every OID constant, so callers need a single comparison.
std::optional<std::string> oidOf(const std::optional<DER::Element>& element) {
  if (!element) return std::nullopt;
  return element->objectIdentifier();
}

}  // namespace

Via verifySignature(std::span<const std::uint8_t> blob, const Image& image, std::string_view signer,
                    const std::optional<Subject>& subject, const Date& now,
                    const std::optional<Anchors>& anchors) {
  SharedBytes bytes = SharedBytes::copy(blob);
  auto contentInfo = DER::Element::from(bytes);
  if (!contentInfo) throw Error(Failure::badSignature);
  // Zero octets may follow the ContentInfo as padding. In a blob of 1000 octets whose element ends
  // at 997, octets 997 to 999 must all be zero.
  if (!std::all_of(bytes.begin() + contentInfo->end, bytes.end(),
                   [](std::uint8_t octet) { return octet == 0; })) {
    throw Error(Failure::badSignature);
  }
  auto signedData = SignedData::from(*contentInfo);
  if (!signedData || signedData->contentType != OID::spcIndirectData) {
    throw Error(Failure::badSignature);
  }

  // The signed content is a pair: a typed description of what was signed, then a digest algorithm
  // with the digest itself.
  auto indirect = signedData->content.children();
  if (!indirect || indirect->size() != 2) throw Error(Failure::badSignature);
  if (oidOf((*indirect)[0].child(0)) != OID::spcPEImageData) throw Error(Failure::badSignature);
  auto digestInfo = (*indirect)[1].children();
  if (!digestInfo || digestInfo->size() != 2) throw Error(Failure::badSignature);
  auto algorithmOID = oidOf((*digestInfo)[0].child(0));
  auto algorithm = algorithmOID ? digest_algorithm::fromOID(*algorithmOID) : std::nullopt;
  auto signedDigest = (*digestInfo)[1].octets();
  if (!algorithm || !signedDigest) throw Error(Failure::badSignature);

  // This ties the signed content to this image; without it a signature made for another file would
  // pass. SHA-1 is refused before the image is hashed and reported as a mismatch too.
  if (*algorithm == DigestAlgorithm::sha1 || image.digest(*algorithm) != *signedDigest) {
    throw Error(Failure::digestMismatch);
  }

  if (signedData->signers.empty()) throw Error(Failure::unsigned_);
  // The checks below judge one signer, so a second one is refused rather than ignored.
  if (signedData->signers.size() > 1) throw Error(Failure::badSignature);
  const SignerInfo& signerInfo = signedData->signers.front();
  auto signerCertificate = certificate(signerInfo.id, signedData->certificates);
  if (!signerCertificate) throw Error(Failure::badSignature);
  // The message digest in CMS covers the content's value without its tag and length, hence
  // content() and not the whole encoding.
  if (!signerInfo.verify(signedData->content.content(), OID::spcIndirectData, *signerCertificate)) {
    throw Error(Failure::badSignature);
  }

  if (!lists(*signerCertificate, OID::codeSigning) ||
      !onlyName(signerCertificate->commonNames, signer) ||
      (subject && (!onlyName(signerCertificate->organizations, subject->organization) ||
                   !onlyName(signerCertificate->countries, subject->country)))) {
    throw Error(Failure::wrongSigner);
  }

  // A chain trusted now settles the matter, so the unsigned attributes, even damaged ones, are not
  // read in that case.
  if (trusted(*signerCertificate, signedData->certificates, now, anchors)) return ViaValidNow{};

  if (!signerInfo.unsignedAttributes) throw Error(Failure::expiredNoTimestamp);
  auto unsignedList = attributes(*signerInfo.unsignedAttributes);
  if (!unsignedList) throw Error(Failure::badTimestamp);
  std::vector<std::pair<TimestampKind, DER::Element>> stamps;
  for (const auto& [type, values] : *unsignedList) {
    std::optional<TimestampKind> kind;
    if (type == OID::nestedTimestamp) kind = TimestampKind::rfc3161;
    if (type == OID::counterSignature) kind = TimestampKind::pkcs9;
    if (!kind) continue;
    // Stamps are counted by value, not by attribute: one attribute holding two values gives two
    // stamps and is refused below.
    for (const DER::Element& value : values) stamps.emplace_back(*kind, value);
  }
  if (stamps.empty()) throw Error(Failure::expiredNoTimestamp);
  if (stamps.size() > 1) throw Error(Failure::badTimestamp);

  const auto& [kind, value] = stamps.front();
  // Either kind is checked against the signer's signature octets, which binds the stamp to this
  // signature. A counter signature also draws on the certificates of the outer signed data.
  auto timestamp =
      kind == TimestampKind::rfc3161
          ? rfc3161Timestamp(value, signerInfo.signature)
          : counterSignatureTimestamp(value, signerInfo.signature, signedData->certificates);
  // With the check at 12:00, a stamp of 12:04 lies 240 seconds ahead and passes, while one of
  // 12:06 lies 360 ahead and fails. The stamp's own chain is judged at the stamped time, and a
  // signer that lists lifetime signing gains nothing from a stamp. The null test must stay first,
  // as the rest dereferences the stamp.
  if (!timestamp || timestamp->time.secondsSince(now) > timestampLeeway ||
      !lists(timestamp->certificate, OID::timeStamping) ||
      !trusted(timestamp->certificate, timestamp->chain, timestamp->time, anchors) ||
      lists(*signerCertificate, OID::lifetimeSigning)) {
    throw Error(Failure::badTimestamp);
  }

  if (!trusted(*signerCertificate, signedData->certificates, timestamp->time, anchors)) {
    throw Error(Failure::untrusted);
  }
  return ViaTimestamp{timestamp->kind, timestamp->time};
}

Verdict verify(const std::filesystem::path& file, const std::optional<std::string>& signer,
               const std::set<std::string>& sha256, const std::optional<Slot>& slot,
               const Date& now, const std::optional<Anchors>& anchors) {
  const Log::Fields fields = {{"file", file.filename().string()},
                              {"signer", signer.value_or("not pinned")}};
  try {
    // Mapped, not copied: an installer may be gigabytes.
    std::optional<SharedBytes> data = SharedBytes::mapped(file);
    if (!data) throw Error(Failure::notPE);

    Via via;
    // A pinned digest is enough by itself: neither a signer nor a PE structure is asked for.
    // hexString writes lower case, so a pinned digest in upper case never matches.
    if (sha256.count(hexString(digest(data->span(), DigestAlgorithm::sha256))) > 0) {
      via = ViaPinnedHash{};
    } else {
      if (!signer) throw Error(Failure::signerNotPinned);
      Image image = Image::from(*data, slot);
      std::optional<Subject> subject;
      if (slot) subject = slot->subject;
      via = verifySignature(image.signature, image, *signer, subject, now, anchors);
    }
    Log::info(kCategory, "installer verified (" + summary(via) + ")", fields);
    return Verdict{via};
  } catch (const Error& error) {
    Log::error(kCategory, "installer unverified (" + std::string(rawValue(error.failure())) + ")",
               fields);
    // Rethrows the same Error, so the caller still sees its Failure after the log line.
    throw;
  }
}

}  // namespace ombrel::Authenticode
