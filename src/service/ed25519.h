// Ed25519 signature checks through OpenSSL, on raw 32-byte public keys.
#pragma once

#include <cstdint>
#include <span>

namespace ombrel::Ed25519 {

inline constexpr std::size_t publicKeyBytes = 32;
inline constexpr std::size_t signatureBytes = 64;

// True when OpenSSL takes the bytes as a raw Ed25519 public key.
bool isPublicKey(std::span<const std::uint8_t> key);

// True when `signature` is a valid signature of `message` by `key`.
bool isValidSignature(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message,
                      std::span<const std::uint8_t> signature);

}  // namespace ombrel::Ed25519
