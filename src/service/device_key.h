// The device key: a P-256 signing key that belongs to this machine and this user. Linux has no
// secure enclave, so every key is made in software (OpenSSL) and kept, as its 32-byte private
// scalar, in the device keychain. The scalar never leaves this file's functions except as the
// blob that goes to the keychain: nothing prints or logs it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ombrel {

// The key refused to sign.
class DeviceKeyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DeviceKey {
  // X9.63 uncompressed: 0x04, then X and Y of 32 bytes each.
  std::vector<std::uint8_t> publicKey;
  // "enclave" or "software".
  std::string kind;
  // ECDSA P-256 over the SHA-256 of the message: r then s, 32 bytes each. Throws
  // DeviceKeyError. Safe to call from any thread.
  std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)> signer;

  std::vector<std::uint8_t> sign(std::span<const std::uint8_t> message) const;
};

struct DeviceKeyMaker {
  // A new key, what kind it is and the blob the keychain keeps for it.
  struct Made {
    DeviceKey key;
    std::string kind;
    std::vector<std::uint8_t> blob;
  };

  // Make new keys in a secure enclave. Always off on Linux, which has none.
  bool enclave = false;
  // Reopens a stored enclave key blob.
  std::function<std::optional<DeviceKey>(std::span<const std::uint8_t>)> openEnclave;

  // The maker the app uses, made once.
  static const DeviceKeyMaker& system();

  // Without an enclave the key is a software one. Throws DeviceKeyError only when OpenSSL
  // can't make a P-256 key at all.
  Made make() const;
  // The stored key, or nullopt when the kind or blob is missing, the kind unknown (kinds
  // compare exactly) or the blob doesn't open.
  std::optional<DeviceKey> open(const std::optional<std::string>& kind,
                                const std::optional<std::vector<std::uint8_t>>& blob) const;
  // No enclave on this platform: nothing opens.
  static std::optional<DeviceKey> openEnclaveKey(std::span<const std::uint8_t> blob);
};

}  // namespace ombrel
