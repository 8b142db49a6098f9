// The outcome of an installer's signature check: how a file was accepted, or which check
// refused it; and the object identifiers the check reads.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "base/date.h"
#include "base/enum_text.h"
#include "base/error.h"
#include "formats/authenticode_slot.h"

namespace ombrel::Authenticode {

enum class TimestampKind { rfc3161, pkcs9 };

}  // namespace ombrel::Authenticode

namespace ombrel {
template <>
struct EnumText<Authenticode::TimestampKind> {
  static constexpr std::array cases{std::pair{Authenticode::TimestampKind::rfc3161, "rfc3161"},
                                    std::pair{Authenticode::TimestampKind::pkcs9, "pkcs9"}};
};
}  // namespace ombrel

namespace ombrel::Authenticode {

using ombrel::rawValue;

namespace timestamp_kind {
constexpr std::optional<TimestampKind> fromRaw(std::string_view text) {
  return enumFromRaw<TimestampKind>(text);
}
}  // namespace timestamp_kind

// How a file was accepted.
struct ViaTimestamp {  // the signer's chain is trusted at the instant of one time stamp
  TimestampKind kind = TimestampKind::rfc3161;
  Date time;
  bool operator==(const ViaTimestamp&) const = default;
};
struct ViaPinnedHash {  // the whole file's SHA-256 is accepted; the signature was not read
  bool operator==(const ViaPinnedHash&) const = default;
};
struct ViaValidNow {  // the signer's chain is trusted at the time of the check
  bool operator==(const ViaValidNow&) const = default;
};
using Via = std::variant<ViaTimestamp, ViaPinnedHash, ViaValidNow>;

// For the log: "timestamp rfc3161 2024-03-01T12:00:00Z", "pinned hash" or "valid now".
std::string summary(const Via& via);

// A successful check; its one case is `verified`.
struct Verdict {
  Via via;
  bool operator==(const Verdict&) const = default;
};

// Every refusal of the verifier. `unsigned_` is the case "unsigned" (a C++ keyword).
enum class Failure {
  notPE,
  unsigned_,
  digestMismatch,
  badSignature,
  wrongSigner,
  expiredNoTimestamp,
  badTimestamp,
  untrusted,
  signerNotPinned,
};

}  // namespace ombrel::Authenticode

namespace ombrel {
// The case name, "unsigned" for `unsigned_`.
template <>
struct EnumText<Authenticode::Failure> {
  using F = Authenticode::Failure;
  static constexpr std::array cases{
      std::pair{F::notPE, "notPE"},
      std::pair{F::unsigned_, "unsigned"},
      std::pair{F::digestMismatch, "digestMismatch"},
      std::pair{F::badSignature, "badSignature"},
      std::pair{F::wrongSigner, "wrongSigner"},
      std::pair{F::expiredNoTimestamp, "expiredNoTimestamp"},
      std::pair{F::badTimestamp, "badTimestamp"},
      std::pair{F::untrusted, "untrusted"},
      std::pair{F::signerNotPinned, "signerNotPinned"},
  };
};
}  // namespace ombrel

namespace ombrel::Authenticode {

namespace failure {
// In declaration order.
constexpr const std::array<Failure, 9>& allCases() { return ombrel::allCases<Failure>(); }
// Exactly one of the raw texts, or nullopt.
constexpr std::optional<Failure> fromRaw(std::string_view text) {
  return enumFromRaw<Failure>(text);
}
}  // namespace failure

// Thrown by the verifier; what() is the failure's raw text.
class Error : public OmbrelError {
 public:
  explicit Error(Failure failure)
      : OmbrelError(std::string(rawValue(failure))), failure_(failure) {}
  Failure failure() const { return failure_; }

 private:
  Failure failure_;
};

// Object identifiers, compared as dotted text.
namespace OID {
inline constexpr std::string_view signedData = "1.2.840.113549.1.7.2";
inline constexpr std::string_view spcIndirectData = "1.3.6.1.4.1.311.2.1.4";
inline constexpr std::string_view spcPEImageData = "1.3.6.1.4.1.311.2.1.15";
inline constexpr std::string_view contentType = "1.2.840.113549.1.9.3";
inline constexpr std::string_view messageDigest = "1.2.840.113549.1.9.4";
inline constexpr std::string_view signingTime = "1.2.840.113549.1.9.5";
inline constexpr std::string_view counterSignature = "1.2.840.113549.1.9.6";
inline constexpr std::string_view nestedTimestamp = "1.3.6.1.4.1.311.3.3.1";
inline constexpr std::string_view tstInfo = "1.2.840.113549.1.9.16.1.4";
inline constexpr std::string_view signingCertificate = "1.2.840.113549.1.9.16.2.12";
inline constexpr std::string_view signingCertificateV2 = "1.2.840.113549.1.9.16.2.47";
inline constexpr std::string_view codeSigning = "1.3.6.1.5.5.7.3.3";
inline constexpr std::string_view timeStamping = "1.3.6.1.5.5.7.3.8";
inline constexpr std::string_view lifetimeSigning = "1.3.6.1.4.1.311.10.3.13";
inline constexpr std::string_view commonName = "2.5.4.3";
inline constexpr std::string_view organizationName = "2.5.4.10";
inline constexpr std::string_view countryName = "2.5.4.6";
inline constexpr std::string_view extendedKeyUsage = "2.5.29.37";
inline constexpr std::string_view subjectKeyIdentifier = "2.5.29.14";
inline constexpr std::string_view sha1 = "1.3.14.3.2.26";
inline constexpr std::string_view sha256 = "2.16.840.1.101.3.4.2.1";
inline constexpr std::string_view sha384 = "2.16.840.1.101.3.4.2.2";
inline constexpr std::string_view sha512 = "2.16.840.1.101.3.4.2.3";
inline constexpr std::string_view rsaEncryption = "1.2.840.113549.1.1.1";
inline constexpr std::string_view ecPublicKey = "1.2.840.10045.2.1";
}  // namespace OID

}  // namespace ombrel::Authenticode
