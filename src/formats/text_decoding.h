// Bytes of other programs' files to UTF-8 text. The lossy forms replace each malformed
// sequence with U+FFFD; the strict forms give nullopt when any byte does not decode.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ombrel::TextDecoding {

inline std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Appends one scalar value; surrogates and values past U+10FFFF are written as U+FFFD.
void appendUTF8(std::string& out, char32_t scalar);

// UTF-8 with every maximal malformed subsequence replaced by one U+FFFD, as ICU and the
// Unicode standard's recommended practice do.
std::string utf8(std::span<const std::uint8_t> bytes);
inline std::string utf8(std::string_view bytes) { return utf8(asBytes(bytes)); }

bool isValidUTF8(std::span<const std::uint8_t> bytes);
inline bool isValidUTF8(std::string_view bytes) { return isValidUTF8(asBytes(bytes)); }

// The bytes as text when they are valid UTF-8.
std::optional<std::string> validUTF8(std::span<const std::uint8_t> bytes);

// UTF-16 code units; an unpaired surrogate becomes U+FFFD.
std::string utf16(std::u16string_view units);

// UTF-16 little-endian bytes; an unpaired surrogate or a last odd byte becomes U+FFFD.
std::string utf16LE(std::span<const std::uint8_t> bytes);

// UTF-16 big-endian bytes; nullopt on an odd length or an unpaired surrogate.
std::optional<std::string> utf16BEStrict(std::span<const std::uint8_t> bytes);

// UTF-32 big-endian bytes; nullopt on a length that is not a multiple of four, a surrogate
// or a value past U+10FFFF.
std::optional<std::string> utf32BEStrict(std::span<const std::uint8_t> bytes);

// Seven-bit ASCII; nullopt when any byte has its high bit set.
std::optional<std::string> ascii(std::span<const std::uint8_t> bytes);

// ISO Latin-1: every byte is the code point of the same value.
std::string latin1(std::span<const std::uint8_t> bytes);
inline std::string latin1(std::string_view bytes) { return latin1(asBytes(bytes)); }

// Windows-1252; nullopt when a byte is one of the five the code page leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D).
std::optional<std::string> windows1252(std::span<const std::uint8_t> bytes);
inline std::optional<std::string> windows1252(std::string_view bytes) {
  return windows1252(asBytes(bytes));
}

}  // namespace ombrel::TextDecoding
