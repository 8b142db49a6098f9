/*
 * Walks UTF-8 from the front, one sequence at a time. utf8SequenceLength judges the sequence at
 * the start; isValidUTF8 stops at the first malformed one, while lossyUTF8 writes U+FFFD and skips
 * the malformed length. That length is at least 1, so the loop always moves on.
 */
#include "base/utf8.h"

#include <cstdint>

namespace ombrel {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::size_t utf8SequenceLength(std::string_view bytes, std::size_t& malformedLength) {
  auto byte = [&bytes](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  std::uint8_t lead = byte(0);
  std::size_t length = 0;
  // Bounds of the second byte; the later ones are always 0x80 to 0xBF.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // 0xC0 and 0xC1 are left out as leads because they could only begin overlong forms of ASCII.
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // A smaller second byte would encode a value below U+0800, which fits in two bytes.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // Below 0x90 the value would be under U+10000 and fit in three bytes.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    malformedLength = 1;
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    bool ok = k < bytes.size() && byte(k) >= low && byte(k) <= high;
    if (!ok) {
      // The byte that failed isn't counted, so decoding resumes with it: E2 82 41 gives 2 here,
      // and 41 is then read as "A".
      malformedLength = k;
      return 0;
    }
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

bool isValidUTF8(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t malformed = 0;
    std::size_t length = utf8SequenceLength(bytes, malformed);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string lossyUTF8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t malformed = 0;
    std::size_t length = utf8SequenceLength(bytes, malformed);
    if (length == 0) {
      out.append(kReplacement);
      bytes.remove_prefix(malformed);
      continue;
    }
    out.append(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  return out;
}

std::size_t utf8LineBreakLength(std::string_view text, std::size_t at) {
  // `at` must be less than the text's size. A carriage return and line feed pair counts as two
  // breaks of one byte.
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte == '\n' || byte == '\r' || byte == 0x0B || byte == 0x0C) return 1;
  if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) {
    return 2;
  }
  if (byte == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80) {
    const auto last = static_cast<unsigned char>(text[at + 2]);
    if (last == 0xA8 || last == 0xA9) return 3;
  }
  return 0;
}

}  // namespace ombrel
