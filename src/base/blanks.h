// Trimming a few ASCII characters off both ends of a text, as the line-based file formats
// the app reads need.
#pragma once

#include <string_view>

namespace ombrel {

inline std::string_view trimmedOf(std::string_view text, std::string_view blanks = " \t") {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace ombrel
