// A release key made when a feed fuzz target starts (never stored), and index texts signed
// with it, so the fuzzed bytes reach the reading of the payload behind the signature.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "service/key_ring.h"

namespace ombrel::fuzzing {

class FuzzReleaseKey {
 public:
  FuzzReleaseKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
    if (key_ == nullptr) std::abort();
  }
  ~FuzzReleaseKey() { EVP_PKEY_free(key_); }
  FuzzReleaseKey(const FuzzReleaseKey&) = delete;
  FuzzReleaseKey& operator=(const FuzzReleaseKey&) = delete;

  // Key id 1, active.
  KeyRing ring() const {
    std::vector<std::uint8_t> raw(32);
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key_, raw.data(), &length) != 1) std::abort();
    KeyRing ring;
    ring.keys[1] = raw;
    return ring;
  }

  // "fix1.<payload>.<signature>" over the feed index's domain string.
  std::string sign(std::string_view payload) const {
    std::vector<std::uint8_t> message(std::string_view("ombrel-feed-index-v1").begin(),
                                      std::string_view("ombrel-feed-index-v1").end());
    message.push_back(0);
    message.insert(message.end(), payload.begin(), payload.end());
    std::vector<std::uint8_t> signature(64);
    std::size_t length = signature.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr || EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_) != 1 ||
        EVP_DigestSign(context, signature.data(), &length, message.data(), message.size()) != 1) {
      std::abort();
    }
    EVP_MD_CTX_free(context);
    const std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
    return "fix1." + base64URLEncoded(bytes) + "." + base64URLEncoded(signature);
  }

 private:
  EVP_PKEY* key_;
};

inline const FuzzReleaseKey& releaseKey() {
  static const FuzzReleaseKey* key = new FuzzReleaseKey();
  return *key;
}

}  // namespace ombrel::fuzzing
