/*
 * Rewrites interface text by swapping desktop names for neutral ones, one table entry after
 * another over the whole string. Later entries also see what earlier ones wrote, so the table's
 * order matters.
 */
#include "model/view/platform_words.h"

namespace ombrel::PlatformWords {

namespace {

// Bytes from 0x80 up count as letters, so a name touching an accented UTF-8 letter is left alone;
// the cast is needed because plain char may be signed.
bool isWordCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u >= 0x80;
}

}  // namespace

const std::vector<std::pair<std::string_view, std::string_view>>& table() {
  static const std::vector<std::pair<std::string_view, std::string_view>> words = {
      // Written with their article first, so "in the Finder" does not become "in the the
      // file manager".
      {"the Finder", "the file manager"},
      {"the Dock", "the app icon"},
      {"The Finder", "The file manager"},
      {"The Dock", "The app icon"},
      {"System Settings", "system settings"},
      {"Finder", "the file manager"},
      {"Dock", "the app icon"},
  };
  return words;
}

std::string linuxText(std::string_view text) {
  std::string out(text);
  for (const auto& [word, replacement] : table()) {
    std::size_t from = 0;
    while ((from = out.find(word, from)) != std::string::npos) {
      const std::size_t end = from + word.size();
      const bool starts = from == 0 || !isWordCharacter(out[from - 1]);
      const bool ends = end == out.size() || !isWordCharacter(out[end]);
      if (!starts || !ends) {
        from = end;
        continue;
      }
      out.replace(from, word.size(), replacement);
      // Continues after the inserted text, so an entry does not search its own replacement. "Open
      // Finder" becomes "Open the file manager", while "Finders" stays because the trailing s
      // fails the end test.
      from += replacement.size();
    }
  }
  return out;
}

}  // namespace ombrel::PlatformWords
