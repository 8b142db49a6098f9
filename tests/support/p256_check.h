// Checks a raw P-256 signature (r then s, 32 bytes each) against an X9.63 public key with
// OpenSSL, apart from the code under test.
#pragma once

#include <cstdint>
#include <span>

namespace ombrel::testing {

bool verifiesP256(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                  std::span<const std::uint8_t> rawSignature);

}  // namespace ombrel::testing
