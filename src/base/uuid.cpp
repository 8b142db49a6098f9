/*
 * Draws sixteen random bytes, fixes the bits that mark the version and variant, and prints them as
 * hexadecimal text.
 */
#include "base/uuid.h"

#include <fmt/format.h>

#include <random>

namespace ombrel {

UUID UUID::random() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> byte(0, 255);
  UUID uuid;
  for (std::uint8_t& b : uuid.bytes) b = static_cast<std::uint8_t>(byte(device));
  // Only the high half is replaced: 0xAB becomes 0x4B.
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return uuid;
}

std::string UUID::lowercasedText() const {
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text += fmt::format("{:02x}", bytes[i]);
  }
  return text;
}

}  // namespace ombrel
