/*
 * Checks how the clip settings are read from and written to a key-value store. Reading is
 * forgiving: a missing, mistyped or out-of-range value gives the default and no error. Writing
 * goes straight to the store and tells the observers before the setter returns. The tests use a
 * store in memory, so they can plant raw JSON below the typed interface and look at what a setter
 * left there.
 */
#include "clips/clips_preferences.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/brand.h"
#include "core/preference_store.h"
#include "platform/user_folders.h"

namespace ombrel {
namespace {

using nlohmann::json;

// Builds preferences on raw stored values, past the setters, so a test can plant what no setter
// would write.
ClipsPreferences over(std::map<std::string, json> values) {
  return ClipsPreferences(std::make_shared<MemoryPreferenceStore>(std::move(values)));
}

TEST(ClipsPreferences, AnEmptyStoreGivesTheDefaults) {
  auto folders = std::make_shared<FixedUserFolders>("/home/a", "/home/a/.local/share",
                                                    "/home/a/Videos");
  // The preferences are given no folders of their own, so the videos folder has to reach them
  // through this shared holder.
  auto scope = UserFolders::sharedHolder().override(folders);
  const auto preferences = over({});
  EXPECT_FALSE(preferences.enabled());
  EXPECT_EQ(preferences.length(), ClipLength::s30);
  EXPECT_EQ(preferences.quality(), ClipQuality::standard);
  EXPECT_EQ(preferences.hotkey(), ClipHotkey(1, 0x1800));
  // With no folder chosen the path stays empty, and folderURL alone supplies the fallback, a
  // folder with the brand's name inside the user's videos.
  EXPECT_FALSE(preferences.folderPath());
  EXPECT_EQ(preferences.folderURL(), std::filesystem::path("/home/a/Videos") / Brand::name);
  EXPECT_FALSE(preferences.askedScreenRecording());
  EXPECT_FALSE(preferences.hadScreenRecording());
  EXPECT_EQ(preferences.memoryBytes(), 58'404'000);
}

TEST(ClipsPreferences, StoredValuesOfTheWrongKindOrRangeFallBack) {
  struct Case {
    const char* name;
    std::map<std::string, json> values;
    ClipLength length;
    ClipQuality quality;
    ClipHotkey hotkey;
    std::optional<std::string> folder;
  };
  const ClipHotkey standard(1, 0x1800);
  // Each row plants one kind of stored value. A length must be a JSON integer from the known set,
  // so 45, "60" and 60.0 all give 30 seconds, and the quality must match in case. A shortcut
  // counts only as a whole: a key without modifiers, or a key out of range, drops both parts.
  // Unknown modifier bits are cut first, so 0x10800 leaves 0x0800, Option alone, which is not
  // enough for a shortcut.
  const Case table[] = {
      {"45 seconds", {{"clips.length", 45}}, ClipLength::s30, ClipQuality::standard, standard, {}},
      {"seconds as text", {{"clips.length", "60"}}, ClipLength::s30, ClipQuality::standard, standard, {}},
      {"60 seconds", {{"clips.length", 60}}, ClipLength::s60, ClipQuality::standard, standard, {}},
      {"a fractional length", {{"clips.length", 60.0}}, ClipLength::s30, ClipQuality::standard, standard, {}},
      {"capital quality", {{"clips.quality", "High"}}, ClipLength::s30, ClipQuality::standard, standard, {}},
      {"high quality", {{"clips.quality", "high"}}, ClipLength::s30, ClipQuality::high, standard, {}},
      {"key out of range", {{"clips.hotkey.key", 200}, {"clips.hotkey.modifiers", 0x1800}},
       ClipLength::s30, ClipQuality::standard, standard, {}},
      {"modifiers missing", {{"clips.hotkey.key", 15}}, ClipLength::s30, ClipQuality::standard, standard, {}},
      {"command and control on R", {{"clips.hotkey.key", 15}, {"clips.hotkey.modifiers", 0x1100}},
       ClipLength::s30, ClipQuality::standard, ClipHotkey(15, 0x1100), {}},
      {"extra bits cut to Option alone", {{"clips.hotkey.key", 1}, {"clips.hotkey.modifiers", 0x10800}},
       ClipLength::s30, ClipQuality::standard, standard, {}},
      {"Ctrl+Alt+F1 is kept for the consoles",
       {{"clips.hotkey.key", 122}, {"clips.hotkey.modifiers", 0x1800}}, ClipLength::s30,
       ClipQuality::standard, standard, {}},
      {"Ctrl+Alt+Tab is free here", {{"clips.hotkey.key", 48}, {"clips.hotkey.modifiers", 0x1800}},
       ClipLength::s30, ClipQuality::standard, ClipHotkey(48, 0x1800), {}},
      {"an empty folder", {{"clips.folder", ""}}, ClipLength::s30, ClipQuality::standard, standard, {}},
      {"a folder", {{"clips.folder", "/media/clips"}}, ClipLength::s30, ClipQuality::standard,
       standard, "/media/clips"},
      {"enabled as a number", {{"clips.enabled", 1}}, ClipLength::s30, ClipQuality::standard, standard, {}},
  };
  for (const Case& c : table) {
    const auto preferences = over(c.values);
    EXPECT_EQ(preferences.length(), c.length) << c.name;
    EXPECT_EQ(preferences.quality(), c.quality) << c.name;
    EXPECT_EQ(preferences.hotkey(), c.hotkey) << c.name;
    EXPECT_EQ(preferences.folderPath(), c.folder) << c.name;
    // No row stores a true boolean, and the number 1 is not taken for one, so clips stay off
    // throughout.
    EXPECT_FALSE(preferences.enabled()) << c.name;
  }
}

TEST(ClipsPreferences, AssignmentsAreStoredAndToldAtOnce) {
  // The test keeps its own hold on the store to read the raw values after the setters have run.
  auto store = std::make_shared<MemoryPreferenceStore>(
      std::map<std::string, json>{{"clips.folder", "/old"}});
  ClipsPreferences preferences(store);
  int told = 0;
  const int id = preferences.observe([&] { ++told; });
  preferences.setLength(ClipLength::s120);
  preferences.setQuality(ClipQuality::light);
  preferences.setEnabled(true);
  preferences.setHotkey(ClipHotkey(15, 0x1100));
  preferences.setFolderPath(std::nullopt);
  preferences.setEnabled(true);
  // One call per setter: length, quality, on, shortcut, folder, and on again. The shortcut counts
  // once although it fills two keys, and the second switch-on counts although nothing changed.
  EXPECT_EQ(told, 6) << "an unchanged value is told too";
  EXPECT_EQ(store->values().at("clips.length"), json(120));
  EXPECT_EQ(store->values().at("clips.quality"), json("light"));
  EXPECT_EQ(store->values().at("clips.hotkey.key"), json(15));
  EXPECT_EQ(store->values().at("clips.hotkey.modifiers"), json(0x1100));
  // Setting no folder removes the key instead of storing an empty value.
  EXPECT_FALSE(store->values().contains("clips.folder"));
  preferences.unobserve(id);
  preferences.setEnabled(false);
  EXPECT_EQ(told, 6);
  // A second object on the same store sees the new values, so nothing depends on state held in the
  // first one.
  const ClipsPreferences reread(store);
  EXPECT_EQ(reread.length(), ClipLength::s120);
  EXPECT_EQ(reread.hotkey(), ClipHotkey(15, 0x1100));
}

}  // namespace
}  // namespace ombrel
