// The proof a signed request carries: the device key's signature over the method, the path,
// the time and the SHA-256 of the body, sent as "v1;ts=<time>;sig=<Base64URL>".
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/device_key.h"

namespace ombrel {

namespace SHA256Digest {
using Digest = std::array<std::uint8_t, 32>;
Digest of(std::span<const std::uint8_t> bytes);
// 64 lower-case hexadecimal characters.
std::string hex(const Digest& digest);
}  // namespace SHA256Digest

// The signed bytes: "ombrel-proof-v1", the method in upper case, the path as given, the time
// in decimal and the body's SHA-256 in hexadecimal, one per line, no line feed at the end.
std::vector<std::uint8_t> proofMessage(std::string_view method, std::string_view path,
                                       std::int64_t time, std::span<const std::uint8_t> body);

// The header value. Throws the signer's DeviceKeyError.
std::string requestProof(std::string_view method, std::string_view path, std::int64_t time,
                         std::span<const std::uint8_t> body, const DeviceKey& key);

// "X-" Brand.name "-Proof".
std::string proofHeaderName();

}  // namespace ombrel
