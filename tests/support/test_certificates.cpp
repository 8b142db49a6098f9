/*
 * Makes keys and certificates in memory with OpenSSL and turns finished certificates into PEM text
 * or DER bytes. A key from one of the makers goes into issueCertificate, which fills in the
 * fields, adds the extensions and signs last. Its result can be passed back in as the issuer of
 * the next certificate, which is how a chain is built. A failed check ends the work with a
 * std::runtime_error that names the step.
 */
#include "support/test_certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace ombrel::testing {

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

// The value is in OpenSSL's configuration syntax, so a leading "critical," marks the extension as
// critical. With a null issuer the certificate stands as its own issuer in the context.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer != nullptr ? issuer : certificate, certificate, nullptr, nullptr,
                 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  check(extension != nullptr, "extension");
  check(X509_add_ext(certificate, extension, -1) == 1, "add extension");
  // X509_add_ext stored a copy, so this one is still ours to free.
  X509_EXTENSION_free(extension);
}

}  // namespace

KeyPtr makeECKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  check(key != nullptr, "EC key");
  return KeyPtr(key, EVP_PKEY_free);
}

KeyPtr makeRSAKey(int bits) {
  EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned int>(bits));
  check(key != nullptr, "RSA key");
  return KeyPtr(key, EVP_PKEY_free);
}

CertificatePtr issueCertificate(const CertificateSpec& spec, const KeyPtr& key,
                                const CertificatePtr& issuer, const KeyPtr& issuerKey) {
  CertificatePtr certificate(X509_new(), X509_free);
  X509* made = certificate.get();
  // Versions are stored counting from zero: 2 means X.509 v3, the version that may carry
  // extensions.
  check(X509_set_version(made, 2) == 1, "version");
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
  check(BN_set_word(serial.get(), spec.serial) == 1, "serial");
  check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(made)) != nullptr, "serial");
  check(ASN1_TIME_set(X509_getm_notBefore(made), spec.notBefore) != nullptr, "not before");
  check(ASN1_TIME_set(X509_getm_notAfter(made), spec.notAfter) != nullptr, "not after");
  X509_NAME* name = X509_get_subject_name(made);
  for (const auto& [field, value] : spec.subject) {
    check(X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                     0) == 1,
          "name");
  }
  // The name is copied here, so a self-signed certificate needs its subject entries added before
  // this step.
  check(X509_set_issuer_name(made, issuer ? X509_get_subject_name(issuer.get()) : name) == 1,
        "issuer");
  check(X509_set_pubkey(made, key.get()) == 1, "public key");
  X509* issuing = issuer ? issuer.get() : nullptr;
  if (spec.authority) {
    addExtension(made, issuing, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(made, issuing, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(made, issuing, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(made, issuing, NID_ext_key_usage, "serverAuth");
  }
  // The names become one comma-separated value: dnsNames "a.test" and "b.test" give
  // "DNS:a.test,DNS:b.test". With no names the extension is left out.
  std::string names;
  for (const std::string& dns : spec.dnsNames) names += (names.empty() ? "" : ",") + ("DNS:" + dns);
  for (const std::string& ip : spec.ipAddresses) names += (names.empty() ? "" : ",") + ("IP:" + ip);
  if (!names.empty()) addExtension(made, issuing, NID_subject_alt_name, names);
  if (spec.commentBytes) {
    addExtension(made, issuing, NID_netscape_comment, std::string(*spec.commentBytes, 'x'));
  }
  // Signing comes last because the signature covers every field and extension set above. Without
  // an issuer key the certificate's own key signs.
  const KeyPtr& signing = issuerKey ? issuerKey : key;
  check(X509_sign(made, signing.get(), EVP_sha256()) > 0, "sign");
  return certificate;
}

std::string pemText(X509* certificate) {
  std::unique_ptr<BIO, decltype(&BIO_free)> output(BIO_new(BIO_s_mem()), BIO_free);
  check(PEM_write_bio_X509(output.get(), certificate) == 1, "PEM");
  char* data = nullptr;
  // The pointer leads into the BIO's own memory, so the text is copied out before the BIO is
  // freed.
  const long length = BIO_get_mem_data(output.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

std::vector<std::uint8_t> derBytes(X509* certificate) {
  unsigned char* data = nullptr;
  // Given a null pointer, i2d_X509 allocates the buffer itself, hence the OPENSSL_free after the
  // copy.
  const int length = i2d_X509(certificate, &data);
  check(length > 0, "DER");
  std::vector<std::uint8_t> bytes(data, data + length);
  OPENSSL_free(data);
  return bytes;
}

std::time_t utcTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm parts{};
  // A tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // timegm reads the parts as UTC, so the machine's time zone doesn't shift the result as it would
  // with mktime.
  return timegm(&parts);
}

}  // namespace ombrel::testing
