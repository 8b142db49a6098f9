// Keys and X.509 certificates made at test time with OpenSSL: a throwaway authority for the
// loopback HTTPS server, and look-alikes of public certificates with chosen names, dates and
// key sizes.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrel::testing {

using KeyPtr = std::shared_ptr<EVP_PKEY>;
using CertificatePtr = std::shared_ptr<X509>;

KeyPtr makeECKey();
KeyPtr makeRSAKey(int bits);

struct CertificateSpec {
  // Name entries in order, e.g. {"C", "US"}, {"CN", "Test"}.
  std::vector<std::pair<std::string, std::string>> subject;
  std::time_t notBefore = 0;
  std::time_t notAfter = 0;
  std::uint64_t serial = 1;
  bool authority = false;
  // Subject alternative names.
  std::vector<std::string> dnsNames{};
  std::vector<std::string> ipAddresses{};
  // A comment extension of this many bytes, to bring the encoding to a wanted length.
  std::optional<std::size_t> commentBytes{};
};

// Issued by `issuer` (signed with `issuerKey`), or self-signed when no issuer is given.
CertificatePtr issueCertificate(const CertificateSpec& spec, const KeyPtr& key,
                                const CertificatePtr& issuer = nullptr,
                                const KeyPtr& issuerKey = nullptr);

std::string pemText(X509* certificate);
std::vector<std::uint8_t> derBytes(X509* certificate);

// Seconds since 1970 of a UTC date and time.
std::time_t utcTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace ombrel::testing
