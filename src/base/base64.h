// Base64 in the two forms the app writes: unpadded Base64URL for the parts of a compact
// token, nonces and proofs, and padded standard Base64 for keys written as text and bytes in
// stored records. Both decoders take only the one canonical spelling of any bytes by default,
// so a text decodes to given bytes in exactly one way.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

// Standard Base64 with "+" as "-", "/" as "_" and no "=".
std::string base64URLEncoded(std::span<const std::uint8_t> bytes);

namespace Base64URL {

// The bytes of an unpadded Base64URL text, or nullopt when the text holds any other
// character ("=", "+", "/", white space included), has an impossible length, or is not the
// canonical spelling (non-zero trailing bits). The empty text gives no bytes.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace Base64URL

namespace Base64 {

// Standard Base64 (RFC 4648 section 4) with "=" padding.
std::string encoded(std::span<const std::uint8_t> bytes);

// What the decoder makes of bits left over after the last whole byte.
enum class LeftoverBits {
  // Must be zero: any other spelling is refused.
  mustBeZero,
  // Dropped, as a lenient reader of stored text does.
  ignored,
};

// The bytes of a padded standard Base64 text, or nullopt for any other character, a length
// that is not a multiple of four, misplaced padding or (unless `leftover` says otherwise) a
// non-canonical spelling.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text,
                                                LeftoverBits leftover = LeftoverBits::mustBeZero);

}  // namespace Base64

}  // namespace ombrel
