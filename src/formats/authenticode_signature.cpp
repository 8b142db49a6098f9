/*
 * Reads the signature of a PE image and the CMS structures inside it. Image::from finds the
 * certificate table, takes out the blob and records which byte ranges the image digest covers.
 * SignedData::from then splits a parsed blob into content, certificates and signers, and the
 * lookups at the end pick attributes by type and a signer's certificate by its identifier. The DER
 * readers answer nullopt when a shape does not fit, while Image::from throws an Error that tells
 * an absent signature from a malformed one.
 */
#include "formats/authenticode_signature.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <algorithm>

#include "formats/byte_reader.h"
#include "formats/pe_file.h"
#include "formats/text_decoding.h"

namespace ombrel::Authenticode {

namespace {

constexpr std::uint8_t kContext0 = 0xA0;          // [0] constructed
constexpr std::uint8_t kContext1 = 0xA1;          // [1] constructed
constexpr std::uint8_t kContext3 = 0xA3;          // [3] constructed
constexpr std::uint8_t kKeyIdentifierTag = 0x80;  // [0] primitive
constexpr std::uint16_t kRevision2 = 0x0200;
constexpr std::uint16_t kPKCSSignedData = 2;

// Takes offsets from inclusive to exclusive and does not check them, so callers must first know
// that they lie in the data. An empty range counts as zero.
bool allZero(const SharedBytes& data, std::int64_t from, std::int64_t to) {
  return std::all_of(data.begin() + from, data.begin() + to,
                     [](std::uint8_t octet) { return octet == 0; });
}

std::optional<std::string> oidOf(const std::optional<DER::Element>& element) {
  if (!element) return std::nullopt;
  return element->objectIdentifier();
}

std::shared_ptr<X509> makeX509(const std::vector<std::uint8_t>& der) {
  // d2i_X509 moves the pointer it is given past what it read, so a separate cursor is needed to
  // compare with the end afterwards.
  const unsigned char* cursor = der.data();
  X509* made = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
  if (made == nullptr) {
    ERR_clear_error();
    return nullptr;
  }
  // Owned before the length test, so that the early return below frees the object.
  std::shared_ptr<X509> owned(made, X509_free);
  // Bytes OpenSSL did not take would be a certificate other than the one read here.
  if (cursor != der.data() + der.size()) return nullptr;
  return owned;
}

// The extensions of a certificate: the inner element of the first [3] field after the
// subject public key.
void readExtensions(const std::vector<DER::Element>& fields, Certificate& certificate) {
  // Starting at index 6 needs at least six fields, which Certificate::from has made sure of after
  // removing the version. Those six are serial, algorithm, issuer, validity, subject and public
  // key.
  auto holder = std::find_if(fields.begin() + 6, fields.end(),
                             [](const DER::Element& field) { return field.tag == kContext3; });
  if (holder == fields.end()) return;
  auto list = holder->inner();
  if (!list) return;
  auto extensions = list->children();
  if (!extensions) return;
  for (const DER::Element& extension : *extensions) {
    auto parts = extension.children();
    // A malformed extension is skipped and the certificate kept. A usage lost this way is simply
    // not listed, so a check that needs it fails.
    if (!parts || parts->empty()) continue;
    auto oid = parts->front().objectIdentifier();
    // An extension is an OID, an optional critical flag and the value. Taking the last part finds
    // the value with or without the flag.
    const DER::Element& last = parts->back();
    if (!oid || last.tag != DER::octetString) continue;
    auto value = last.inner();
    if (!value) continue;
    if (*oid == OID::extendedKeyUsage) {
      auto usages = value->children();
      if (!usages) continue;
      for (const DER::Element& usage : *usages) {
        if (auto text = usage.objectIdentifier()) certificate.extendedKeyUsages.insert(*text);
      }
    } else if (*oid == OID::subjectKeyIdentifier) {
      certificate.keyIdentifier = value->octets();
    }
  }
}

}  // namespace

Image Image::from(const SharedBytes& data, const std::optional<Slot>& slot) {
  auto pe = PEFile::fromData(data);
  if (!pe) throw Error(Failure::notPE);
  auto entry = pe->directory(PEFile::securityDirectory);
  if (!entry) throw Error(Failure::unsigned_);

  const auto n = static_cast<std::int64_t>(data.size());
  const std::int64_t c = pe->checksumOffset;
  const std::int64_t e = entry->entryOffset;
  // For the security directory the PE format stores a plain file offset in the address field, so
  // no section mapping is applied.
  const std::int64_t t = entry->rva;
  const std::int64_t s = entry->size;
  // Puts checksum (4 octets), directory entry (8 octets) and table in ascending order without
  // overlap and inside the file, as the ranges below and the header reads need. The sums are made
  // in 64 bits, so two 32-bit values cannot wrap.
  if (e < c + 4 || t < e + 8 || s < 8 || t + s > n) throw Error(Failure::unsigned_);

  ByteReader reader{data};
  auto length = reader.u32(t);
  auto revision = reader.u16(t + 4);
  auto type = reader.u16(t + 6);
  // The table entry opens with 8 octets: length, revision and type. The length counts them, so 8
  // or less leaves no signature. A failed read of revision or type is nullopt and compares
  // unequal.
  if (!length || *length <= 8 || *length > s || revision != kRevision2 || type != kPKCSSignedData) {
    throw Error(Failure::unsigned_);
  }
  const std::int64_t dwLength = *length;
  // Rounds up to a multiple of 8: a length of 1001 gives 1008, and octets 1001 to 1007 must be
  // zero; a length of 1000 stays as it is.
  const std::int64_t padded = (dwLength + 7) / 8 * 8;
  if (padded > s || !allZero(data, t + dwLength, t + padded)) throw Error(Failure::badSignature);

  // The image digest skips the whole table, so octets after the first entry are not covered by it.
  // They are accepted only in the form the slot describes: exact size, at the end of the file, the
  // marker first and zeros after it.
  if (s != padded) {
    if (!slot) throw Error(Failure::badSignature);
    const std::int64_t area = t + padded;
    const auto markerSize = static_cast<std::int64_t>(slot->marker.size());
    // The size tests come before std::equal, which would otherwise read beyond the area when the
    // marker is longer than it.
    if (s - padded != slot->size || t + s != n || markerSize > s - padded ||
        !std::equal(slot->marker.begin(), slot->marker.end(), data.begin() + area) ||
        !allZero(data, area + markerSize, t + s)) {
      throw Error(Failure::badSignature);
    }
  }

  Image image;
  // Leaves out the 8 header octets and the padding after the stated length.
  image.signature.assign(data.begin() + t + 8, data.begin() + t + dwLength);
  image.data = data;
  // Checksum, directory entry and table are left out because signing itself changes them. With c
  // 200, e 280, t 5000, s 1008 and n 6008 the ranges are 0 to 200, 204 to 280, 288 to 5000 and an
  // empty one at 6008.
  image.hashed = {{0, c}, {c + 4, e}, {e + 8, t}, {t + s, n}};
  return image;
}

std::optional<Certificate> Certificate::from(const DER::Element& element) {
  if (element.tag != DER::sequence) return std::nullopt;
  auto tbs = element.child(0);
  if (!tbs || tbs->tag != DER::sequence) return std::nullopt;
  auto fields = tbs->children();
  if (!fields) return std::nullopt;
  // The version is optional; dropping it puts serial, issuer and subject at 0, 2 and 4 in either
  // case. It must happen before the references below are bound, as erasing moves the elements.
  if (!fields->empty() && fields->front().tag == kContext0) fields->erase(fields->begin());
  if (fields->size() < 6) return std::nullopt;

  const DER::Element& serial = (*fields)[0];
  const DER::Element& issuer = (*fields)[2];
  const DER::Element& subject = (*fields)[4];
  auto serialBytes = serial.integerBytes();
  if (!serialBytes || issuer.tag != DER::sequence || subject.tag != issuer.tag) {
    return std::nullopt;
  }
  auto rdns = subject.children();
  if (!rdns) return std::nullopt;

  Certificate certificate;
  certificate.der = element.encoded();
  // OpenSSL reads the same octets a second time to supply the key. A certificate that either
  // reader refuses is not returned.
  certificate.sec = makeX509(certificate.der);
  if (!certificate.sec) return std::nullopt;
  certificate.serial = std::move(*serialBytes);
  // Kept as encoded octets, since certificate() compares issuers byte for byte.
  certificate.issuer = issuer.encoded();
  certificate.commonNames = names(OID::commonName, *rdns);
  certificate.organizations = names(OID::organizationName, *rdns);
  certificate.countries = names(OID::countryName, *rdns);
  readExtensions(*fields, certificate);
  return certificate;
}

std::vector<std::string> names(std::string_view type, const std::vector<DER::Element>& rdns) {
  std::vector<std::string> found;
  for (const DER::Element& rdn : rdns) {
    auto pairs = rdn.children();
    if (!pairs) continue;
    for (const DER::Element& pair : *pairs) {
      if (oidOf(pair.child(0)) != type) continue;
      auto value = pair.child(1);
      std::optional<std::string> text = value ? value->string() : std::nullopt;
      // A value that is missing or cannot be read becomes U+FFFD instead of being dropped. It
      // still counts, so a subject with one good and one unreadable common name has two names and
      // fails a test for exactly one.
      found.push_back(text.value_or("\xEF\xBF\xBD"));
    }
  }
  return found;
}

std::optional<SignerInfo> SignerInfo::from(const DER::Element& element) {
  if (element.tag != DER::sequence) return std::nullopt;
  auto fields = element.children();
  // Five fields are the least possible: version, identifier, digest algorithm, signature algorithm
  // and signature.
  if (!fields || fields->size() < 5 || (*fields)[0].tag != DER::integer) return std::nullopt;

  SignerInfo signer;
  auto digest = oidOf((*fields)[2].child(0));
  if (!digest) return std::nullopt;
  signer.digestAlgorithm = std::move(*digest);

  const DER::Element& identifier = (*fields)[1];
  // The certificate is named either by issuer and serial number or by its key identifier; the tag
  // tells which.
  if (identifier.tag == DER::sequence) {
    auto parts = identifier.children();
    if (!parts || parts->size() != 2 || (*parts)[0].tag != DER::sequence) return std::nullopt;
    auto serial = (*parts)[1].integerBytes();
    if (!serial) return std::nullopt;
    signer.id = IssuerSerial{(*parts)[0].encoded(), std::move(*serial)};
  } else if (identifier.tag == kKeyIdentifierTag) {
    signer.id = KeyIdentifier{identifier.content()};
  } else {
    return std::nullopt;
  }

  // Index of the signature algorithm, 3 without signed attributes and 4 with them.
  std::size_t next = 3;
  if ((*fields)[3].tag == kContext0) {
    signer.signedAttributes = (*fields)[3];
    next = 4;
  }
  // Repeats the length test for the shifted case: five fields with signed attributes fall short of
  // the six needed.
  if (fields->size() < next + 2) return std::nullopt;
  auto algorithm = oidOf((*fields)[next].child(0));
  auto signature = (*fields)[next + 1].octets();
  if (!algorithm || !signature) return std::nullopt;
  signer.signatureAlgorithm = std::move(*algorithm);
  signer.signature = std::move(*signature);

  // At most one field may remain, the unsigned attributes. Seven fields with next at 4 leave one.
  std::size_t rest = fields->size() - (next + 2);
  if (rest == 1) {
    if ((*fields)[next + 2].tag != kContext1) return std::nullopt;
    signer.unsignedAttributes = (*fields)[next + 2];
  } else if (rest > 1) {
    return std::nullopt;
  }
  return signer;
}

std::optional<SignedData> SignedData::from(const DER::Element& contentInfo) {
  if (contentInfo.tag != DER::sequence) return std::nullopt;
  auto outer = contentInfo.children();
  if (!outer || outer->size() != 2 || (*outer)[0].objectIdentifier() != OID::signedData ||
      (*outer)[1].tag != kContext0) {
    return std::nullopt;
  }
  auto signedData = (*outer)[1].inner();
  if (!signedData || signedData->tag != DER::sequence) return std::nullopt;
  auto fields = signedData->children();
  // Four fields are the minimum: version, digest algorithms, content and the set of signers.
  if (!fields || fields->size() <= 3 || (*fields)[0].tag != DER::integer ||
      (*fields)[1].tag != DER::set || (*fields)[2].tag != DER::sequence) {
    return std::nullopt;
  }

  auto encapsulated = (*fields)[2].children();
  if (!encapsulated || encapsulated->size() != 2 || (*encapsulated)[1].tag != kContext0) {
    return std::nullopt;
  }
  auto contentType = (*encapsulated)[0].objectIdentifier();
  auto content = (*encapsulated)[1].inner();
  if (!contentType || !content) return std::nullopt;

  const DER::Element& signerSet = fields->back();
  if (signerSet.tag != DER::set) return std::nullopt;
  auto signerElements = signerSet.children();
  if (!signerElements) return std::nullopt;

  SignedData result{std::move(*contentType), std::move(*content), {}, {}};
  // Walks the optional fields between the content and the signer set, which is last and left out
  // by the bound. With four fields the loop does not run.
  for (std::size_t i = 3; i + 1 < fields->size(); ++i) {
    const DER::Element& field = (*fields)[i];
    if (field.tag == kContext1) continue;  // revocation lists are not used
    if (field.tag != kContext0) return std::nullopt;
    auto members = field.children();
    if (!members) return std::nullopt;
    for (const DER::Element& member : *members) {
      // An unreadable certificate is passed over, as it may be one no signer needs; a signer that
      // cannot be read makes the whole structure fail below.
      if (auto read = Certificate::from(member)) result.certificates.push_back(std::move(*read));
    }
  }
  for (const DER::Element& element : *signerElements) {
    auto signer = SignerInfo::from(element);
    if (!signer) return std::nullopt;
    result.signers.push_back(std::move(*signer));
  }
  return result;
}

// One malformed member fails the whole list. Repeated types are kept in order, and attribute()
// deals with them.
std::optional<Attributes> attributes(const DER::Element& element) {
  auto members = element.children();
  if (!members) return std::nullopt;
  Attributes list;
  for (const DER::Element& member : *members) {
    if (member.tag != DER::sequence) return std::nullopt;
    auto parts = member.children();
    if (!parts || parts->size() != 2 || (*parts)[1].tag != DER::set) return std::nullopt;
    auto type = (*parts)[0].objectIdentifier();
    auto values = (*parts)[1].children();
    if (!type || !values) return std::nullopt;
    list.emplace_back(std::move(*type), std::move(*values));
  }
  return list;
}

// Gives a value only if the type occurs once and holds exactly one value, so the answer never
// depends on which duplicate comes first.
std::optional<DER::Element> attribute(std::string_view type, const Attributes& list) {
  const Attribute* found = nullptr;
  for (const Attribute& item : list) {
    if (item.first != type) continue;
    if (found != nullptr) return std::nullopt;
    found = &item;
  }
  if (found == nullptr || found->second.size() != 1) return std::nullopt;
  return found->second.front();
}

// The first match wins. Since issuers are compared as encoded, the same name in another string
// type does not match.
std::optional<Certificate> certificate(const SignerInfo::ID& id,
                                       const std::vector<Certificate>& certificates) {
  for (const Certificate& candidate : certificates) {
    if (const auto* named = std::get_if<SignerInfo::IssuerSerial>(&id)) {
      if (candidate.issuer == named->issuer && candidate.serial == named->serial) return candidate;
    } else {
      const auto& key = std::get<SignerInfo::KeyIdentifier>(id);
      // A certificate without a key identifier extension cannot be found by key identifier.
      if (candidate.keyIdentifier && *candidate.keyIdentifier == key.bytes) return candidate;
    }
  }
  return std::nullopt;
}

// Neither case nor Unicode form is evened out: an "é" stored as one code point differs from "e"
// with a combining accent.
bool sameScalars(std::string_view a, std::string_view b) {
  // Valid UTF-8 stands for exactly one sequence of scalar values, so equal bytes are
  // equal scalars; text that is not UTF-8 equals nothing.
  return TextDecoding::isValidUTF8(a) && TextDecoding::isValidUTF8(b) && a == b;
}

}  // namespace ombrel::Authenticode
