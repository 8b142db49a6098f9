/*
 * Verifies a P-256 signature with OpenSSL in two conversions: the raw public key bytes become an
 * EVP key, and the raw r and s become the DER form that EVP_DigestVerify expects.
 */
#include "support/p256_check.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <vector>

namespace ombrel::testing {

bool verifiesP256(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                  std::span<const std::uint8_t> rawSignature) {
  // Both halves are read below at fixed offsets, so any other length is refused first.
  if (rawSignature.size() != 64) return false;
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
  OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, publicKey.data(),
                                   publicKey.size());
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* key = nullptr;
  const bool made = EVP_PKEY_fromdata_init(context) == 1 &&
                    EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
  EVP_PKEY_CTX_free(context);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  if (!made) return false;

  ECDSA_SIG* signature = ECDSA_SIG_new();
  // The signature takes ownership of both numbers, so freeing it frees them too.
  ECDSA_SIG_set0(signature, BN_bin2bn(rawSignature.data(), 32, nullptr),
                 BN_bin2bn(rawSignature.data() + 32, 32, nullptr));
  unsigned char* der = nullptr;
  // With der null, OpenSSL allocates the buffer itself, which is why it is released with
  // OPENSSL_free.
  const int derLength = i2d_ECDSA_SIG(signature, &der);
  ECDSA_SIG_free(signature);

  EVP_MD_CTX* verify = EVP_MD_CTX_new();
  // The message is hashed with SHA-256 here, so callers pass the message itself and not its
  // digest.
  const bool ok = derLength > 0 &&
                  EVP_DigestVerifyInit(verify, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                  EVP_DigestVerify(verify, der, static_cast<std::size_t>(derLength), message.data(),
                                   message.size()) == 1;
  EVP_MD_CTX_free(verify);
  OPENSSL_free(der);
  EVP_PKEY_free(key);
  return ok;
}

}  // namespace ombrel::testing
