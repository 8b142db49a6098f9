#include "model/view/platform_words.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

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
      {"Dock, Finder and System Settings", "the app icon, the file manager and system settings"},
      {"Docked controllers and Finders stay", "Docked controllers and Finders stay"},
      {"macOS pointer", "macOS pointer"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PlatformWords::linuxText(c.text), c.expected) << c.text;
}

TEST(PlatformWords, ReplacementsNeverMatchAgain) {
  for (const auto& [word, replacement] : PlatformWords::table()) {
    EXPECT_EQ(PlatformWords::linuxText(replacement), replacement) << word;
  }
}

}  // namespace
}  // namespace ombrel
