/*
 * Converts key rings to and from text of id=Base64 entries joined by commas. Parsing is all or
 * nothing: one bad entry gives an empty ring, never a partial one.
 */
#include "service/key_ring_text.h"

#include <charconv>

#include "base/base64.h"

namespace ombrel {
namespace {

std::string_view trimmedBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A decimal integer as the whole text: an optional sign, then digits.
std::optional<std::int64_t> decimal(std::string_view text) {
  // from_chars reads a "-" itself but not a "+".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

KeyRingKeys parseKeyRing(std::string_view text) {
  KeyRingKeys keys;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::string_view piece = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // One past the end stops the loop. A trailing comma leaves start at the end instead, and the
    // empty piece found there is skipped.
    start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    if (piece.empty()) continue;

    std::string_view entry = trimmedBlanks(piece);
    // A piece of blanks alone rejects the text, unlike an empty piece between two commas.
    if (entry.empty()) return {};
    // Leading equals signs are dropped, so "=1=KEY" reads as id 1. The split is at the first one
    // left, as Base64 padding may put more at the key's end.
    std::size_t idStart = entry.find_first_not_of('=');
    if (idStart == std::string_view::npos) return {};
    entry.remove_prefix(idStart);
    std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos || equals + 1 == entry.size()) return {};

    std::optional<std::int64_t> id = decimal(entry.substr(0, equals));
    if (!id || *id < 1 || *id > 254) return {};
    std::optional<std::vector<std::uint8_t>> key =
        Base64::decode(trimmedBlanks(entry.substr(equals + 1)));
    if (!key || key->size() != 32) return {};
    // A repeated id rejects the text, so neither of its keys is silently preferred.
    if (!keys.emplace(*id, std::move(*key)).second) return {};
  }
  return keys;
}

std::string keyRingText(const KeyRingKeys& keys) {
  std::string text;
  for (const auto& [id, key] : keys) {
    if (!text.empty()) text += ',';
    text += std::to_string(id);
    text += '=';
    text += Base64::encoded(key);
  }
  return text;
}

}  // namespace ombrel
