// The player settings store's file: lenient loading per game, the bare kept values, sorted
// compact writing, and which changes write at all.
#include "community/player_settings_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace ombrel {
namespace {

// GoogleTest builds a new fixture for each test, so each starts with an empty root. load() makes a
// separate store from the file as it is on disk, which lets a test tell what was saved from what a
// store merely holds in memory.
class PlayerSettingsFileTest : public ::testing::Test {
 protected:
  // The path lies one folder below the root and that folder is not made here, so a store's first
  // write has to create it itself.
  std::filesystem::path file() const { return root.path() / "community/player-settings.json"; }
  FilePlayerSettingsStore load() const { return FilePlayerSettingsStore(file()); }
  void write(const std::string& text) const { testing::writeFile(file(), text); }
  std::string written() const { return testing::readFile(file()); }

  testing::TempDir root;
};

TEST_F(PlayerSettingsFileTest, NoFileMeansNothingAndTheFirstChangeMakesTheFolder) {
  FilePlayerSettingsStore store = load();
  EXPECT_TRUE(store.hasNothingApplied());
  EXPECT_TRUE(store.hiddenLines("steam:440").empty());
  // The lines go in as b, a and come out as a, b. The comparison is on the exact text, so key
  // order, the missing spaces and the empty "applied" object are all part of the format.
  store.hide("steam:440", {"b", "a"});
  EXPECT_EQ(written(), R"({"applied":{},"hidden":{"steam:440":["a","b"]},"schema":1})");
}

TEST_F(PlayerSettingsFileTest, ACommunityFolderThatIsALinkIsNeverWrittenThrough) {
  testing::TempDir players;
  testing::writeFile(players / "notes.txt", "the player's notes");
  std::filesystem::create_directory_symlink(players.path(), root.path() / "community");
  FilePlayerSettingsStore store = load();
  store.hide("steam:440", {"a"});
  // Listing the link's target shows whether hide() followed it: a store that did would leave
  // player-settings.json beside notes.txt.
  EXPECT_EQ(testing::folderNames(players.path()), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(testing::readFile(players / "notes.txt"), "the player's notes");
}

TEST_F(PlayerSettingsFileTest, DamagedDocumentsAndEntries) {
  // Valid JSON of the wrong shape and text that is no JSON at all end the same way, as a default
  // File and not as an error.
  for (const char* text : {"[1,2]", "not json"}) {
    write(text);
    EXPECT_EQ(load().file(), FilePlayerSettingsStore::File{}) << text;
  }
  // Damage costs the smallest whole entry. The number in "a" drops its entire list, not just the
  // number; "c" lacks "before", "d" holds a fraction and "e" a null, so each of those sets goes.
  // "b" and "f" survive beside them.
  write(R"({"hidden":{"a":["x",1],"b":["y"]},
            "applied":{"c":{"lines":["l"],"values":{"rawMouse":true}},
                       "d":{"lines":["l"],"values":{"x":1.5},"before":{}},
                       "e":{"lines":["l"],"values":{"x":null},"before":{}},
                       "f":{"lines":["l"],"values":{"rawMouse":true,"frameRateLimit":1,"upscaling":"1"},"before":{}}},
            "extra":true})");
  FilePlayerSettingsStore store = load();
  // A missing schema reads as 0, whereas a store that started without a file writes 1.
  EXPECT_EQ(store.file().schema, 0);
  EXPECT_EQ(store.hiddenLines("a"), std::vector<std::string>{});
  EXPECT_EQ(store.hiddenLines("b"), std::vector<std::string>{"y"});
  for (const char* game : {"c", "d", "e"}) EXPECT_FALSE(store.applied(game)) << game;
  ASSERT_TRUE(store.applied("f"));
  const auto values = store.applied("f")->values;
  // The JSON type alone picks the kind of value: 1 becomes an integer while "1" stays text.
  EXPECT_EQ(values.at("rawMouse"), GameSettingValue::boolean(true));
  EXPECT_EQ(values.at("frameRateLimit"), GameSettingValue::integer(1));
  EXPECT_EQ(values.at("upscaling"), GameSettingValue::text("1"));
  // Written back in the same forms, with the schema it had and without the unknown key.
  store.hide("b", {"z"});
  const nlohmann::json document = nlohmann::json::parse(written());
  EXPECT_EQ(document["schema"], 0);
  EXPECT_FALSE(document.contains("extra"));
  EXPECT_EQ(document["applied"]["f"]["values"],
            nlohmann::json::parse(R"({"frameRateLimit":1,"rawMouse":true,"upscaling":"1"})"));
  // A schema number the store did not write itself is carried through a change and not reset to 1.
  write(R"({"schema":7})");
  load().hide("g", {"x"});
  EXPECT_EQ(nlohmann::json::parse(written())["schema"], 7);
}

TEST_F(PlayerSettingsFileTest, WhichChangesWrite) {
  FilePlayerSettingsStore store = load();
  // An empty list for a game without an entry is still a change, because it adds the entry "a":[].
  // Repeating it changes nothing.
  store.hide("a", {});
  EXPECT_EQ(written(), R"({"applied":{},"hidden":{"a":[]},"schema":1})");
  // Deleting the file makes a write visible: the store keeps its state in memory, so the file only
  // comes back if a call saves.
  std::filesystem::remove(file());
  store.hide("a", {});
  EXPECT_FALSE(std::filesystem::exists(file()));
  store.hide("a", {"x"});
  std::filesystem::remove(file());
  store.hide("a", {"x"});
  EXPECT_FALSE(std::filesystem::exists(file()));
  // Removing what was never there reports false and leaves the disk alone; the later unhide of "a"
  // has an entry to remove and does write.
  EXPECT_FALSE(store.unhide("nobody"));
  store.forgetApplied("nobody");
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_TRUE(store.unhide("a"));
  EXPECT_TRUE(std::filesystem::exists(file()));
}

TEST_F(PlayerSettingsFileTest, AppliedSetsKeepOnlyStorableValues) {
  FilePlayerSettingsStore store = load();
  using K = GameSettingKey;
  const PlayerSettingsStore::Applied first{
      .lines = {"Game Mode: On"},
      .values = PlayerSettingsStore::Applied::kept({{K::gameMode, GameSettingValue::boolean(true)}}),
      .before = PlayerSettingsStore::Applied::kept({{K::gameMode, GameSettingValue::boolean(false)}})};
  const PlayerSettingsStore::Applied second{
      .lines = {"Frame rate limit: 60"},
      .values = PlayerSettingsStore::Applied::kept({{K::frameRateLimit, GameSettingValue::integer(60)}}),
      .before = PlayerSettingsStore::Applied::kept({{K::frameRateLimit, GameSettingValue::useDefault()}})};
  store.remember(first, "g");
  // The second set for the same game replaces the first whole, with no merging, so only the frame
  // rate line is left after rereading.
  store.remember(second, "g");
  EXPECT_FALSE(store.hasNothingApplied());
  const FilePlayerSettingsStore reread = load();
  ASSERT_TRUE(reread.applied("g"));
  EXPECT_EQ(reread.applied("g")->lines, second.lines);
  // A value to put back that has no stored form is not kept, so undo uses the default.
  EXPECT_TRUE(reread.applied("g")->before.empty());
  const GameSettingChanges undo = reread.applied("g")->beforeSettings();
  EXPECT_EQ(undo.at(K::frameRateLimit), GameSettingValue::useDefault());
}

}  // namespace
}  // namespace ombrel
