/*
 * Encodes Unicode scalars as UTF-8 by appending one to four bytes for each to a string.
 */
#include "community/text_scalars.h"

namespace ombrel::TextScalars {

void append(std::string& text, char32_t scalar) {
  // Surrogates and values past 0x10FFFF have no UTF-8 form, so U+FFFD takes their place and the
  // output stays valid.
  if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) scalar = 0xFFFD;
  if (scalar < 0x80) {
    text.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    // U+00E9 gives C3 A9: the top bits 3 in the lead byte, the low six bits 0x29 in the next.
    text.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    text.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    text.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    text.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

std::string utf8(std::u32string_view scalars) {
  std::string text;
  // Exact for ASCII, a lower bound otherwise.
  text.reserve(scalars.size());
  for (char32_t scalar : scalars) append(text, scalar);
  return text;
}

}  // namespace ombrel::TextScalars
