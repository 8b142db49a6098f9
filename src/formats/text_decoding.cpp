/*
 * Turns bytes or code units in several encodings into UTF-8 strings. The UTF-16, UTF-32, Latin-1
 * and Windows-1252 decoders work out one scalar value at a time and hand it to appendUTF8, while
 * ASCII and valid UTF-8 are copied through unchanged. Both UTF-16 byte orders and the code unit
 * form share decodeUTF16, which differs only in how a unit is fetched and in what an unpaired
 * surrogate does.
 */
#include "formats/text_decoding.h"

#include <array>

#include "base/utf8.h"

namespace ombrel::TextDecoding {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isSurrogate(char32_t value) { return value >= 0xD800 && value <= 0xDFFF; }

// A view, not a copy: it must not outlive the bytes.
std::string_view asChars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Code points of 0x80 to 0x9F in Windows-1252; 0 marks the unassigned bytes.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// With strict false this never gives nullopt, which is why utf16 and utf16LE dereference the
// result unchecked.
template <typename NextUnit>
std::optional<std::string> decodeUTF16(std::size_t unitCount, NextUnit unitAt, bool strict) {
  std::string out;
  out.reserve(unitCount);
  for (std::size_t i = 0; i < unitCount; ++i) {
    char32_t unit = unitAt(i);
    // A high surrogate that is last, or that no low surrogate follows, falls through to the check
    // below; the unit after it is then judged on its own.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < unitCount) {
      char32_t next = unitAt(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    if (isSurrogate(unit)) {
      if (strict) return std::nullopt;
      unit = kReplacement;
    }
    appendUTF8(out, unit);
  }
  return out;
}

}  // namespace

// Each continuation byte carries six bits, the lead byte the rest: U+20AC becomes E2 82 AC.
void appendUTF8(std::string& out, char32_t scalar) {
  if (isSurrogate(scalar) || scalar > 0x10FFFF) scalar = kReplacement;
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

std::string utf8(std::span<const std::uint8_t> bytes) { return lossyUTF8(asChars(bytes)); }

bool isValidUTF8(std::span<const std::uint8_t> bytes) {
  // The qualification matters: an unqualified call would pick this namespace's string_view
  // overload, which calls back here without end.
  return ombrel::isValidUTF8(asChars(bytes));
}

std::optional<std::string> validUTF8(std::span<const std::uint8_t> bytes) {
  if (!isValidUTF8(bytes)) return std::nullopt;
  return std::string(asChars(bytes));
}

std::string utf16(std::u16string_view units) {
  return *decodeUTF16(
      units.size(), [&](std::size_t i) { return static_cast<char32_t>(units[i]); }, false);
}

std::string utf16LE(std::span<const std::uint8_t> bytes) {
  std::string out = *decodeUTF16(
      bytes.size() / 2,
      [&](std::size_t i) { return static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); },
      false);
  if (bytes.size() % 2 != 0) appendUTF8(out, kReplacement);
  return out;
}

std::optional<std::string> utf16BEStrict(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  return decodeUTF16(
      bytes.size() / 2,
      [&](std::size_t i) { return static_cast<char32_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]); },
      true);
}

std::optional<std::string> utf32BEStrict(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    // Widened before the shift, so a top byte of 0x80 or more stays unsigned.
    char32_t value = (static_cast<char32_t>(bytes[i]) << 24) |
                     (static_cast<char32_t>(bytes[i + 1]) << 16) |
                     (static_cast<char32_t>(bytes[i + 2]) << 8) | bytes[i + 3];
    // Checked here because appendUTF8 would write U+FFFD instead of failing.
    if (isSurrogate(value) || value > 0x10FFFF) return std::nullopt;
    appendUTF8(out, value);
  }
  return out;
}

std::optional<std::string> ascii(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    if (byte >= 0x80) return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Bytes from 0x80 up grow to two: 0xE9 becomes C3 A9.
std::string latin1(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t byte : bytes) appendUTF8(out, byte);
  return out;
}

std::optional<std::string> windows1252(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t byte : bytes) {
    char32_t scalar = byte;
    // Outside 0x80 to 0x9F the byte is its own code point, as in Latin-1; 0x80 takes entry 0,
    // U+20AC.
    if (byte >= 0x80 && byte <= 0x9F) {
      scalar = kWindows1252High[byte - 0x80];
      if (scalar == 0) return std::nullopt;
    }
    appendUTF8(out, scalar);
  }
  return out;
}

}  // namespace ombrel::TextDecoding
