/*
 * Makes, reopens and signs with P-256 keys through OpenSSL. Making a key also yields its private
 * scalar as the blob to store; opening goes the other way and rebuilds the whole key pair from
 * those 32 bytes. Both paths end in a closure that owns the OpenSSL key, so callers handle a
 * DeviceKey without touching an OpenSSL type. A blob that can't be opened gives nullopt, while a
 * failure to make or sign throws DeviceKeyError.
 */
#include "service/device_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <memory>

namespace ombrel {

namespace {

// Width of the private scalar, and of r and s in a signature.
constexpr std::size_t scalarBytes = 32;
// One prefix byte, then X and Y: 1 + 32 + 32.
constexpr std::size_t publicKeyBytes = 65;

struct PKeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BNDeleter {
  // Wipes the digits before freeing them, since a BN here holds the private scalar.
  void operator()(BIGNUM* number) const { BN_clear_free(number); }
};
struct GroupDeleter {
  void operator()(EC_GROUP* group) const { EC_GROUP_free(group); }
};
struct PointDeleter {
  void operator()(EC_POINT* point) const { EC_POINT_free(point); }
};
struct MDContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct PKeyContextDeleter {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct SigDeleter {
  void operator()(ECDSA_SIG* signature) const { ECDSA_SIG_free(signature); }
};
struct BuildDeleter {
  void operator()(OSSL_PARAM_BLD* build) const { OSSL_PARAM_BLD_free(build); }
};
struct ParamDeleter {
  void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
using PKey = std::shared_ptr<EVP_PKEY>;
using BN = std::unique_ptr<BIGNUM, BNDeleter>;

// OpenSSL signs in DER, whose length varies, so the signature is parsed and written out again as
// 64 fixed bytes. The context is made anew for each call; concurrent calls share just the key.
std::vector<std::uint8_t> signWith(const PKey& key, std::span<const std::uint8_t> message) {
  std::unique_ptr<EVP_MD_CTX, MDContextDeleter> context(EVP_MD_CTX_new());
  std::size_t length = 0;
  // With a null output the last call signs nothing and only reports the largest size the DER can
  // take.
  if (!context ||
      EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, message.data(), message.size()) != 1) {
    throw DeviceKeyError("The device key could not sign.");
  }
  std::vector<std::uint8_t> der(length);
  // Here length goes in as the buffer's size and comes out as the bytes written, often fewer, so
  // the parse below must use it and not der.size().
  if (EVP_DigestSign(context.get(), der.data(), &length, message.data(), message.size()) != 1) {
    throw DeviceKeyError("The device key could not sign.");
  }
  const unsigned char* cursor = der.data();
  std::unique_ptr<ECDSA_SIG, SigDeleter> signature(
      d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(length)));
  if (!signature) throw DeviceKeyError("The device key gave an unreadable signature.");
  // Both stay owned by the signature and must not be freed.
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(signature.get(), &r, &s);
  std::vector<std::uint8_t> raw(2 * scalarBytes);
  // Padding keeps each half in place: an r that fits in 31 bytes gets one leading zero, where an
  // unpadded write would shift it.
  if (BN_bn2binpad(r, raw.data(), scalarBytes) != static_cast<int>(scalarBytes) ||
      BN_bn2binpad(s, raw.data() + scalarBytes, scalarBytes) != static_cast<int>(scalarBytes)) {
    throw DeviceKeyError("The device key gave an unreadable signature.");
  }
  return raw;
}

std::optional<std::vector<std::uint8_t>> encodedPublicKey(EVP_PKEY* key) {
  std::vector<std::uint8_t> bytes(publicKeyBytes);
  std::size_t length = 0;
  // A compressed point would be 33 bytes starting with 0x02 or 0x03, so length and prefix are both
  // checked.
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, bytes.data(),
                                      bytes.size(), &length) != 1 ||
      length != publicKeyBytes || bytes[0] != 0x04) {
    return std::nullopt;
  }
  return bytes;
}

// The closure shares ownership of the key, because std::function needs a copyable target; the key
// lives until the last copy of the DeviceKey goes.
DeviceKey softwareKey(PKey key, std::vector<std::uint8_t> publicKey) {
  return DeviceKey{std::move(publicKey), "software",
                   [key = std::move(key)](std::span<const std::uint8_t> message) {
                     return signWith(key, message);
                   }};
}

// The P-256 key of a raw private scalar, its public point worked out from it.
std::optional<DeviceKey> openSoftware(std::span<const std::uint8_t> scalar) {
  if (scalar.size() != scalarBytes) return std::nullopt;
  std::unique_ptr<EC_GROUP, GroupDeleter> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  BN secret(BN_bin2bn(scalar.data(), static_cast<int>(scalar.size()), nullptr));
  if (!group || !secret) return std::nullopt;
  const BIGNUM* order = EC_GROUP_get0_order(group.get());
  // A valid scalar lies between 1 and order - 1. Zero has no usable public point, and order + 1
  // would give the same point as 1.
  if (BN_is_zero(secret.get()) || BN_cmp(secret.get(), order) >= 0) return std::nullopt;
  std::unique_ptr<EC_POINT, PointDeleter> point(EC_POINT_new(group.get()));
  // The scalar in this position multiplies the curve's generator, which gives the public point.
  if (!point ||
      EC_POINT_mul(group.get(), point.get(), secret.get(), nullptr, nullptr, nullptr) != 1) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> publicKey(publicKeyBytes);
  if (EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, publicKey.data(),
                         publicKey.size(), nullptr) != publicKeyBytes) {
    return std::nullopt;
  }
  std::unique_ptr<OSSL_PARAM_BLD, BuildDeleter> build(OSSL_PARAM_BLD_new());
  // The builder only refers to the scalar and the point until the parameters are built, so both
  // must stay alive and unchanged until then.
  if (!build ||
      OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) !=
          1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, secret.get()) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, publicKey.data(),
                                       publicKey.size()) != 1) {
    return std::nullopt;
  }
  std::unique_ptr<OSSL_PARAM, ParamDeleter> params(OSSL_PARAM_BLD_to_param(build.get()));
  std::unique_ptr<EVP_PKEY_CTX, PKeyContextDeleter> context(
      EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* made = nullptr;
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &made, EVP_PKEY_KEYPAIR, params.get()) != 1) {
    return std::nullopt;
  }
  return softwareKey(PKey(made, PKeyDeleter{}), std::move(publicKey));
}

}  // namespace

std::vector<std::uint8_t> DeviceKey::sign(std::span<const std::uint8_t> message) const {
  // Calling an empty std::function would throw std::bad_function_call, which code catching
  // DeviceKeyError would miss.
  if (!signer) throw DeviceKeyError("The device key has no signer.");
  return signer(message);
}

const DeviceKeyMaker& DeviceKeyMaker::system() {
  static const DeviceKeyMaker maker{.enclave = false,
                                    .openEnclave = &DeviceKeyMaker::openEnclaveKey};
  return maker;
}

DeviceKeyMaker::Made DeviceKeyMaker::make() const {
  // No enclave path exists here, so `enclave` only ever leads to the software key. Making a
  // P-256 key fails only when OpenSSL itself is broken; a retry covers a passing fault.
  for (int attempt = 0; attempt < 3; ++attempt) {
    PKey key(EVP_EC_gen("P-256"), PKeyDeleter{});
    if (!key) continue;
    BIGNUM* raw = nullptr;
    // With a null pointer passed in, OpenSSL allocates the number and the caller owns it, hence
    // the wrapping right after.
    if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1) continue;
    BN secret(raw);
    std::vector<std::uint8_t> blob(scalarBytes);
    std::optional<std::vector<std::uint8_t>> publicKey = encodedPublicKey(key.get());
    if (BN_bn2binpad(secret.get(), blob.data(), scalarBytes) != static_cast<int>(scalarBytes) ||
        !publicKey) {
      // The scalar may already be in the blob, and a vector frees its memory without wiping it.
      OPENSSL_cleanse(blob.data(), blob.size());
      continue;
    }
    return Made{softwareKey(std::move(key), std::move(*publicKey)), "software", std::move(blob)};
  }
  throw DeviceKeyError("OpenSSL could not make a P-256 key.");
}

std::optional<DeviceKey> DeviceKeyMaker::open(
    const std::optional<std::string>& kind,
    const std::optional<std::vector<std::uint8_t>>& blob) const {
  if (!kind || !blob) return std::nullopt;
  // The app's own maker opens no enclave blob, so DeviceIdentity treats such a record as one whose
  // key doesn't open, not as one of unknown kind.
  if (*kind == "enclave") return openEnclave ? openEnclave(*blob) : std::nullopt;
  if (*kind == "software") return openSoftware(*blob);
  return std::nullopt;
}

std::optional<DeviceKey> DeviceKeyMaker::openEnclaveKey(std::span<const std::uint8_t>) {
  return std::nullopt;
}

}  // namespace ombrel
