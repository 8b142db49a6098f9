// Cuts the input as a signed PE image (with and without the GOG slot) and runs the
// signature policy over what it finds; reads the input, or the image's signature blob, as
// PKCS #7 SignedData and asks every structure reader and check on the way.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "formats/authenticode.h"
#include "formats/authenticode_digest.h"

namespace {

using namespace ombrel;
namespace A = ombrel::Authenticode;

const Date kNow = Date::fromUnixSeconds(1906502400);

void readStructures(const SharedBytes& blob) {
  auto contentInfo = DER::Element::from(blob);
  if (!contentInfo) return;
  auto signedData = A::SignedData::from(*contentInfo);
  if (!signedData) return;
  for (const A::Certificate& certificate : signedData->certificates) {
    (void)A::certificate(A::SignerInfo::IssuerSerial{certificate.issuer, certificate.serial},
                         signedData->certificates);
  }
  // The signature's own last certificate as the anchor, so chains get built too.
  std::optional<A::Anchors> anchors;
  if (!signedData->certificates.empty()) anchors = A::Anchors{signedData->certificates.back().sec};
  for (const A::SignerInfo& signer : signedData->signers) {
    auto certificate = A::certificate(signer.id, signedData->certificates);
    if (certificate) {
      (void)signer.verify(signedData->content.content(), A::OID::spcIndirectData, *certificate);
      (void)A::signingCertificateMatches(signer, *certificate);
      (void)A::trusted(*certificate, signedData->certificates, kNow, anchors);
    }
    if (signer.signedAttributes) (void)A::attributes(*signer.signedAttributes);
    if (!signer.unsignedAttributes) continue;
    auto list = A::attributes(*signer.unsignedAttributes);
    if (!list) continue;
    for (const auto& [type, values] : *list) {
      for (const DER::Element& value : values) {
        if (type == A::OID::nestedTimestamp) (void)A::rfc3161Timestamp(value, signer.signature);
        if (type == A::OID::counterSignature) {
          (void)A::counterSignatureTimestamp(value, signer.signature, signedData->certificates);
        }
      }
    }
  }
}

void checkImage(const SharedBytes& data, const std::optional<A::Slot>& slot) {
  try {
    A::Image image = A::Image::from(data, slot);
    readStructures(SharedBytes(image.signature));
    std::optional<A::Subject> subject;
    if (slot) subject = slot->subject;
    (void)A::verifySignature(image.signature, image, "Ombrel Test Signer", subject, kNow,
                             std::nullopt);
  } catch (const A::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SharedBytes bytes = SharedBytes::copy({data, size});
  checkImage(bytes, std::nullopt);
  checkImage(bytes, A::Slot::gog());
  readStructures(bytes);
  return 0;
}
