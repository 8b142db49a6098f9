#include "base/platform_words.h"

namespace ombrel::PlatformWords {

namespace {

constexpr std::string_view rightQuote = "\u2019";

bool isWordCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u >= 0x80;
}

}  // namespace

const std::vector<std::pair<std::string_view, std::string_view>>& table() {
  static const std::vector<std::pair<std::string_view, std::string_view>> words = {
      // Written with their article first, so "in the Finder" does not become "in the the
      // file manager".
      // MangoHud draws the overlay and logs the frame times here.
      {"Apple’s Metal Performance HUD", "MangoHud"},
      {"drawn by macOS", "drawn by MangoHud"},
      {"the Finder", "the file manager"},
      {"the Dock", "the app icon"},
      {"The Finder", "The file manager"},
      {"The Dock", "The app icon"},
      {"System Settings", "system settings"},
      {"Finder", "the file manager"},
      {"Dock", "the app icon"},
      // The system where a text speaks of it, the machine where it speaks of the machine.
      {"on a Mac", "on Linux"},
      {"on Apple silicon", "on Linux"},
      {"on Mac", "on Linux"},
      {"Mac version", "Linux version"},
      {"Mac tool", "Linux tool"},
      {"Mac compatibility", "Linux compatibility"},
      {"blocks Macs", "blocks Linux"},
      {"on Macs today", "on Linux today"},
      {"macOS", "Linux"},
      {"Macs", "computers"},
      {"Mac", "computer"},
      // The browser a text names as the one that won't do is the other browsers here.
      {"not from Safari", "not from another browser"},
  };
  return words;
}

namespace {

// Every word of the table holds one of these, so a text holding none of them is left as it
// is without looking for each word in turn; a table word holding none turns this off.
constexpr std::string_view cores[] = {"Finder", "Dock",  "System Settings", "Mac",
                                      "macOS",  "Metal", "Apple silicon", "Safari"};
constexpr std::string_view coreStarts = "FDSMmA";  // "Metal" and "Safari" start with M and S too

bool coresCoverTable() {
  for (const auto& [word, replacement] : table()) {
    bool covered = false;
    for (std::string_view core : cores) covered = covered || word.find(core) != word.npos;
    if (!covered) return false;
  }
  return true;
}

bool mayHoldWord(std::string_view text) {
  static const bool covered = coresCoverTable();
  if (!covered) return true;
  for (std::size_t at = text.find_first_of(coreStarts); at != text.npos;
       at = text.find_first_of(coreStarts, at + 1)) {
    for (std::string_view core : cores)
      if (text.substr(at).starts_with(core)) return true;
  }
  return false;
}

}  // namespace

std::string linuxText(std::string_view text) {
  std::string out(text);
  if (!mayHoldWord(text)) return out;
  for (const auto& [word, replacement] : table()) {
    std::size_t from = 0;
    while ((from = out.find(word, from)) != std::string::npos) {
      const std::size_t end = from + word.size();
      const bool starts = from == 0 || !isWordCharacter(out[from - 1]);
      // A possessive ("the Mac’s microphone") ends the word too.
      const bool ends = end == out.size() || !isWordCharacter(out[end]) ||
                        out.compare(end, rightQuote.size(), rightQuote) == 0;
      if (!starts || !ends) {
        from = end;
        continue;
      }
      out.replace(from, word.size(), replacement);
      if (from == 0 && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
      from += replacement.size();
    }
  }
  return out;
}

}  // namespace ombrel::PlatformWords
