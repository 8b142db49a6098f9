/*
 * Converts bytes to and from Base64 with one encoder and one digit decoder, both given the
 * alphabet, so the standard and URL forms share their bit handling. Standard decoding first checks
 * the length and strips the "=" signs, then hands the remaining digits to the decoder that the URL
 * form uses directly.
 */
#include "base/base64.h"

namespace ombrel {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kURL =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::span<const std::uint8_t> bytes, std::string_view alphabet, bool pad) {
  std::string text;
  // Four characters for each started group of three bytes; unpadded text may need fewer: 4 bytes
  // reserve 8 and use 6.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Bytes missing from the last group stay zero, which gives the zero trailing bits that the
    // strict decoder demands.
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (i + 1 < bytes.size()) group |= std::uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < bytes.size()) group |= bytes[i + 2];
    text += alphabet[(group >> 18) & 63];
    text += alphabet[(group >> 12) & 63];
    if (i + 1 < bytes.size()) {
      text += alphabet[(group >> 6) & 63];
    } else if (pad) {
      text += '=';
    }
    if (i + 2 < bytes.size()) {
      text += alphabet[group & 63];
    } else if (pad) {
      text += '=';
    }
  }
  return text;
}

// Letters and numerals have the same values in both alphabets; only 62 and 63 are looked up, so
// "-" is refused in standard text and "+" in URL text.
int digit(char c, std::string_view alphabet) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == alphabet[62]) return 62;
  if (c == alphabet[63]) return 63;
  return -1;
}

// Decodes digits only (no padding); a length leaving remainder 1 holds no whole byte.
std::optional<std::vector<std::uint8_t>> decodeDigits(
    std::string_view text, std::string_view alphabet,
    Base64::LeftoverBits leftover = Base64::LeftoverBits::mustBeZero) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() * 3 / 4);
  std::uint32_t group = 0;
  int held = 0;
  for (char c : text) {
    int value = digit(c, alphabet);
    if (value < 0) return std::nullopt;
    group = (group << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      // "QUI" has the digits 16, 20 and 8: the first two hold 12 bits and give 0x41 with 4 left,
      // the third makes 10 bits and gives 0x42 with two zero bits left. "QUJ" would leave a 1
      // there, which mustBeZero refuses.
      held -= 8;
      bytes.push_back(static_cast<std::uint8_t>(group >> held));
      // Dropping the bits already written keeps the group within 12 bits, however long the text.
      group &= (1u << held) - 1;
    }
  }
  // Bits left over must be zero, or another text would spell the same bytes.
  if (group != 0 && leftover == Base64::LeftoverBits::mustBeZero) return std::nullopt;
  return bytes;
}

}  // namespace

std::string base64URLEncoded(std::span<const std::uint8_t> bytes) {
  return encode(bytes, kURL, false);
}

std::optional<std::vector<std::uint8_t>> Base64URL::decode(std::string_view text) {
  return decodeDigits(text, kURL);
}

std::string Base64::encoded(std::span<const std::uint8_t> bytes) {
  return encode(bytes, kStandard, true);
}

std::optional<std::vector<std::uint8_t>> Base64::decode(std::string_view text,
                                                        LeftoverBits leftover) {
  // Empty text passes and gives an empty vector, not nullopt.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // At most two signs are counted; a third stays among the digits and is refused there.
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  std::string_view digits = text.substr(0, text.size() - padding);
  // After the digits that remain, exactly the padding that makes a whole group.
  if (digits.size() % 4 == 1 || (digits.size() % 4 == 0 && padding != 0)) return std::nullopt;
  return decodeDigits(digits, kStandard, leftover);
}

}  // namespace ombrel
