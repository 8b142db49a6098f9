/*
 * Finds where UTF-8 stops being well formed and replaces the broken parts. sequenceAt judges a
 * single sequence; validPrefix steps over good ones with it, and toText alternates between copying
 * a valid run and replacing one malformed subpart.
 */
#include "formats/utf8.h"

#include <cstdint>
#include <cstring>

namespace ombrel::utf8 {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence at `at`, or 0 with `bad` set to how many bytes form
// the malformed sequence's maximal subpart.
std::size_t sequenceAt(const unsigned char* p, std::size_t left, std::size_t& bad) {
  const unsigned char lead = p[0];
  std::size_t length = 0;
  // The range of the second byte, narrowed below for four leads: E0 and F0 would otherwise allow
  // overlong forms, ED surrogates, and F4 values past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte, C0, C1, or F5 and above can't start a sequence.
    bad = 1;
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= left) {
      // Cut off by the end: E2 82 alone is one malformed part of two bytes.
      bad = i;
      return 0;
    }
    const unsigned char c = p[i];
    const unsigned char min = i == 1 ? low : 0x80;
    const unsigned char max = i == 1 ? high : 0xBF;
    if (c < min || c > max) {
      bad = i;
      return 0;
    }
  }
  return length;
}

}  // namespace

std::size_t sequenceLength(std::string_view bytes) {
  if (bytes.empty()) return 0;
  std::size_t bad = 0;
  return sequenceAt(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), bad);
}

std::size_t validPrefix(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight bytes with no high bit set are all ASCII; memcpy makes the read fine at any alignment.
    if (i + 8 <= n) {
      std::uint64_t word = 0;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    std::size_t bad = 0;
    const std::size_t length = sequenceAt(p + i, n - i, bad);
    if (length == 0) return i;
    i += length;
  }
  return n;
}

std::string toText(std::string_view bytes) {
  std::size_t valid = validPrefix(bytes);
  if (valid == bytes.size()) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size() + 8);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  while (i < bytes.size()) {
    text.append(bytes.substr(i, valid));
    i += valid;
    if (i >= bytes.size()) break;
    std::size_t bad = 0;
    sequenceAt(p + i, bytes.size() - i, bad);
    text.append(replacement);
    // At least 1 here, since validPrefix stopped on a malformed sequence, so the loop moves on.
    i += bad;
    valid = validPrefix(bytes.substr(i));
  }
  return text;
}

}  // namespace ombrel::utf8
