/*
 * Turns the raw bytes of a window property into numbers, a process id or a name. A reply whose
 * format, count and size don't agree gives an empty result, not a shortened one. pid() builds on
 * cardinals(), while windowClass() reads the bytes itself and lets validText() judge them.
 */
#include "platform/x11_window_properties.h"

#include <cstring>

namespace ombrel::X11WindowProperties {

std::vector<std::uint32_t> cardinals(const Reply& reply) {
  std::vector<std::uint32_t> items;
  if (reply.format != 32 || (reply.itemSize != 4 && reply.itemSize != 8)) return items;
  // Dividing avoids the overflow that count times itemSize could have: 12 bytes of 8-byte items
  // hold one, so a count of 2 is refused.
  if (reply.count > reply.bytes.size() / reply.itemSize) return items;
  items.reserve(reply.count);
  for (unsigned long i = 0; i < reply.count; ++i) {
    const std::uint8_t* at = reply.bytes.data() + i * reply.itemSize;
    if (reply.itemSize == 8) {
      // Copied because the bytes may not be aligned; only the low 32 bits are kept.
      std::uint64_t value = 0;
      std::memcpy(&value, at, 8);
      items.push_back(static_cast<std::uint32_t>(value));
    } else {
      std::uint32_t value = 0;
      std::memcpy(&value, at, 4);
      items.push_back(value);
    }
  }
  return items;
}

std::optional<std::int32_t> pid(const Reply& reply) {
  const auto items = cardinals(reply);
  // The upper bound also keeps the cast to a signed 32-bit value exact.
  if (items.empty() || items.front() == 0 || items.front() > 0x3FFFFFFFu) return std::nullopt;
  return static_cast<std::int32_t>(items.front());
}

namespace {

bool validText(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    // The lead byte gives the length: 0xC3 means 2, a stray 0x80 gives 0 and fails.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::optional<std::string> windowClass(const Reply& reply) {
  if (reply.format != 8 || reply.count > reply.bytes.size()) return std::nullopt;
  const auto* data = reinterpret_cast<const char*>(reply.bytes.data());
  const std::size_t size = reply.count;
  const void* nul = std::memchr(data, '\0', size);
  const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - data) : size;
  if (length == 0 || length > 1024) return std::nullopt;
  std::string name(data, length);
  if (!validText(name)) return std::nullopt;
  return name;
}

}  // namespace ombrel::X11WindowProperties
