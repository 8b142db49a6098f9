/*
 * Checks the rewriting of Mac wording into Linux wording in texts shown to the user. The first
 * test pins whole sentences, and the other two walk the replacement table itself, so a new entry
 * is covered without a new case.
 */
#include "model/view/platform_words.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

// The same word can need different replacements, so phrases matter: "Macs like yours" becomes
// "computers like yours", but "blocks Macs" becomes "blocks Linux". Articles and capitals are
// adjusted too: a leading "Dock" becomes "The app icon", and "The Finder" must not end up with two
// articles. Placeholders such as %@ pass through untouched.
TEST(PlatformWords, ReplacesWholeWordsOnly) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"Show in Finder", "Show in the file manager"},
      {"Shown in the Finder.", "Shown in the file manager."},
      {"The Finder opens it.", "The file manager opens it."},
      {"Keep it in the Dock", "Keep it in the app icon"},
      {"Open System Settings to allow it.", "Open system settings to allow it."},
      {"Dock, Finder and System Settings", "The app icon, the file manager and system settings"},
      {"Docked controllers and Finders stay", "Docked controllers and Finders stay"},
      {"macOS pointer", "Linux pointer"},
      {"macOS: ", "Linux: "},
      {"Mac: ", "Computer: "},
      {"Measured with Apple’s Metal Performance HUD while you played.",
       "Measured with MangoHud while you played."},
      {"Shows frame rate and frame time over the game, drawn by macOS.",
       "Shows frame rate and frame time over the game, drawn by MangoHud."},
      {"Metal shaders stay", "Metal shaders stay"},
      {"Counted while %@ is open. It stays on your Mac.",
       "Counted while %@ is open. It stays on your computer."},
      {". This Mac has no microphone of its own to use instead.",
       ". This computer has no microphone of its own to use instead."},
      {"Use the Mac’s microphone", "Use the computer’s microphone"},
      {"Mac-sized store windows", "Computer-sized store windows"},
      {"Has a Mac version", "Has a Linux version"},
      {"It uses an anti-cheat that isn’t known to work on a Mac.",
       "It uses an anti-cheat that isn’t known to work on Linux."},
      {"An iMac and a MacBook stay", "An iMac and a MacBook stay"},
      {"See how games run on Macs like yours", "See how games run on computers like yours"},
      {"Its anti-cheat or publisher blocks Macs.", "Its anti-cheat or publisher blocks Linux."},
      {"%@ runs on Macs today, but a game patch can stop it.",
       "%@ runs on Linux today, but a game patch can stop it."},
      {"%@ runs Windows games from your own installers on Apple silicon. Every game shows it.",
       "%@ runs Windows games from your own installers on Linux. Every game shows it."},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PlatformWords::linuxText(c.text), c.expected) << c.text;
}

// Each entry is set between a space and a full stop so that it stands as a whole word. An entry
// that a different rule shadows or that can't match would leave the sentence unchanged and fail
// here.
TEST(PlatformWords, EveryWordOfTheTableIsReplaced) {
  for (const auto& [word, replacement] : PlatformWords::table()) {
    EXPECT_NE(PlatformWords::linuxText(std::string("Use ") + std::string(word) + "."),
              std::string("Use ") + std::string(word) + ".")
        << word;
  }
}

// Text may pass through the rewriting more than once, so a replacement must not contain something
// the table would replace again.
TEST(PlatformWords, ReplacementsNeverMatchAgain) {
  for (const auto& [word, replacement] : PlatformWords::table()) {
    EXPECT_EQ(PlatformWords::linuxText(replacement), replacement) << word;
  }
}

}  // namespace
}  // namespace ombrel
