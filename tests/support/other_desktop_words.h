// What a Linux player must never read, as plain text checks: the words that only name another
// desktop's things (its keys, its file manager, its graphics path, its machines), and the
// sentences that state that desktop's facts (a system version to update to, a part it installs
// by itself, its settings app's panes).
#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace ombrel::testing {

// Words that only ever name another desktop's things. Matched as whole words, so "Metallic"
// or "Docked" pass.
inline constexpr std::string_view otherDesktopWords[] = {
    "Mac",       "Macs",         "macOS",    "Metal",   "Finder", "Dock", "Launchpad", "Rosetta",
    "Spotlight", "Disk Utility", "menu bar", "AirPlay", "Retina", "⌘",    "⌥",         "⌃"};

// Where one of those words names a real fact a Linux player meets.
inline constexpr std::string_view allowedPhrases[] = {
    // A store's own game.
    "Metal Gear",
    // Rules shared with players of other machines name the chips they hold for.
    "Apple M1",
    "Apple M2",
    "Apple M3",
    "Apple M4",
    // The debug scenes' state dump names the model's own fields.
    "macOS: \"",
};

inline bool isWordCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

inline bool symbolWord(std::string_view word) { return !isWordCharacter(word.front()); }

// The first of the words the text holds as a whole word outside an allowed phrase.
inline std::optional<std::string> otherDesktopWord(std::string text) {
  for (std::string_view phrase : allowedPhrases) {
    for (std::size_t at = text.find(phrase); at != text.npos; at = text.find(phrase, at))
      text.replace(at, phrase.size(), std::string(phrase.size(), ' '));
  }
  for (std::string_view word : otherDesktopWords) {
    for (std::size_t at = text.find(word); at != text.npos; at = text.find(word, at + 1)) {
      const std::size_t end = at + word.size();
      const bool starts = symbolWord(word) || at == 0 || !isWordCharacter(text[at - 1]);
      const bool ends = symbolWord(word) || end == text.size() || !isWordCharacter(text[end]);
      if (starts && ends) return std::string(word);
    }
  }
  return std::nullopt;
}

// The first sentence part that states a fact of another system, however its words were mapped:
// the app needing a newer system, the system installing a part for the player, a path through
// its settings app's panes, its updater. The word check can't see these once "macOS" reads
// "Linux"; the sentence is false all the same.
inline std::optional<std::string> otherSystemFact(const std::string& text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::string_view phrase :
       {"installs it for you", "system settings ›", "system preferences ›", "software update",
        // The other system's saved references to files; nothing here keeps any.
        "file bookmarks"})
    if (lower.find(phrase) != std::string::npos) return std::string(phrase);
  // "needs Linux 26.5 or later": a version of the system to update to. What a game needs of
  // Windows or DirectX is that game's fact, true here too.
  for (std::size_t at = lower.find("needs "); at != std::string::npos;
       at = lower.find("needs ", at + 1)) {
    const std::size_t end = lower.find(" or later", at);
    if (end == std::string::npos) break;
    const std::string_view between = std::string_view(lower).substr(at + 6, end - at - 6);
    if (between.size() > 40) continue;
    for (std::string_view system : {"linux", "macos", "system", "debian"})
      if (between.find(system) != std::string_view::npos) return "needs … or later";
  }
  return std::nullopt;
}

}  // namespace ombrel::testing
