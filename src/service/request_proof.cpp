/*
 * Builds the header value that ties a request to a device key. requestProof has proofMessage lay
 * out method, path, time and body hash as text, signs those bytes and puts the time beside the
 * signature. The body enters only through its hash, so a retry with a changed body needs a new
 * proof.
 */
#include "service/request_proof.h"

#include <openssl/evp.h>

#include "base/base64.h"
#include "base/brand.h"

namespace ombrel {

SHA256Digest::Digest SHA256Digest::of(std::span<const std::uint8_t> bytes) {
  Digest digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

std::string SHA256Digest::hex(const Digest& digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (std::uint8_t byte : digest) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0F]);
  }
  return text;
}

std::vector<std::uint8_t> proofMessage(std::string_view method, std::string_view path,
                                       std::int64_t time, std::span<const std::uint8_t> body) {
  std::string text = "ombrel-proof-v1\n";
  // Only a to z change, whatever the locale: 'p' (112) less 32 is 'P' (80), so "post" and "POST"
  // give the same signed bytes.
  for (char c : method) text.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c);
  text += "\n";
  text += path;
  text += "\n";
  text += std::to_string(time);
  text += "\n";
  text += SHA256Digest::hex(SHA256Digest::of(body));
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string requestProof(std::string_view method, std::string_view path, std::int64_t time,
                         std::span<const std::uint8_t> body, const DeviceKey& key) {
  const std::vector<std::uint8_t> signature = key.sign(proofMessage(method, path, time, body));
  return "v1;ts=" + std::to_string(time) + ";sig=" + base64URLEncoded(signature);
}

std::string proofHeaderName() { return std::string("X-") + Brand::name + "-Proof"; }

}  // namespace ombrel
