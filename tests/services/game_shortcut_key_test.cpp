#include "services/game_shortcut_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "model/ports/game_shortcuts.h"
#include "services/game_link_text.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

// A valid key; the tests cut, lengthen or alter it to get the invalid ones.
const std::string key(64, 'c');

// Gives the raw bytes, final newline included, so a test can see exactly what was saved. A file
// that can't be opened gives an empty string.
std::string fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(GameShortcutKeyTest, ReadsTheKeyTrimmedAndRefusesOddFiles) {
  testing::TempDir folder;
  const GameShortcutKey file{folder / "game-shortcuts.key"};
  struct Case {
    std::string bytes;
    std::optional<std::string> read;
  };
  // Whitespace around the key is dropped before the check. The refused cases have 64 capitals, 63
  // characters, 65 characters, 300 characters, and last 62 characters plus a two-byte letter: that
  // makes 64 bytes, so only their content can refuse it.
  const Case cases[] = {
      {key + "\n\n\n", key},
      {"  " + key + "\r\n", key},
      {std::string(64, 'C') + "\n", std::nullopt},
      {key.substr(1) + "\n", std::nullopt},
      {key + "0\n", std::nullopt},
      {std::string(300, 'c'), std::nullopt},
      {key.substr(2) + "\xC3\xA9", std::nullopt},
  };
  EXPECT_FALSE(file.read().has_value());
  for (const Case& c : cases) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before read() opens it.
    std::ofstream(file.file, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(file.read(), c.read) << c.bytes;
  }
}

TEST(GameShortcutKeyTest, AMissingOrOddKeyIsReplacedByANewOwnerOnlyOne) {
  testing::TempDir folder;
  const GameShortcutKey file{folder / "game-shortcuts.key"};
  // The empty string means no file at all, as the next line skips the write; the other two are
  // files of the wrong length and the wrong case.
  for (const std::string& held : {std::string(), std::string(300, 'x'), std::string(64, 'A')}) {
    if (!held.empty()) std::ofstream(file.file, std::ios::binary | std::ios::trunc) << held;
    const std::string made = file.loadOrCreate();
    EXPECT_TRUE(GameShortcutKey::validKey(made));
    EXPECT_EQ(fileBytes(file.file), made + "\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.file.c_str(), &info), 0);
    // The mask keeps the permission bits. Even when an odd file was there before, the result must
    // be readable and writable by the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Once made, the same key comes back.
    EXPECT_EQ(file.loadOrCreate(), made);
    std::filesystem::remove(file.file);
  }
  EXPECT_NE(GameShortcutKey::generate(), GameShortcutKey::generate());
}

TEST(GameShortcutKeyTest, AKeyThatCantBeSavedSaysSoAndLeavesNoTemporary) {
  testing::TempDir folder;
  // A folder in the key's place: the rename over it fails.
  const GameShortcutKey file{folder / "game-shortcuts.key"};
  std::filesystem::create_directories(file.file / "held");
  try {
    file.loadOrCreate();
    FAIL() << "saved over a folder";
  } catch (const GameShortcuts::Failure& failure) {
    EXPECT_EQ(failure.description(), "The shortcut key couldn't be saved.");
  }
  // Only the folder in the key's place may be left. A forgotten temporary beside it would make the
  // count 2.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
    ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(GameShortcutKeyTest, KeysMatchOnlyWhenBothArePresentAndEqual) {
  struct Case {
    std::optional<std::string> a, b;
    bool match;
  };
  // Two empty strings are equal but still don't match, because an empty key counts as absent.
  const Case cases[] = {
      {key, key, true},
      {key, std::string(64, 'd'), false},
      {key, key.substr(1), false},
      // Every byte counts: keys that differ only at one end, or in the middle.
      {key, key.substr(0, 63) + "d", false},
      {key, "d" + key.substr(1), false},
      {key, key.substr(0, 32) + "d" + key.substr(33), false},
      {std::string(), std::string(), false},
      {std::nullopt, key, false},
      {key, std::nullopt, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GameShortcutKey::matches(c.a, c.b), c.match)
        << c.a.value_or("-") << " " << c.b.value_or("-");
}

TEST(GameLinkTextTest, BuildsLinksOnlyForValidIDsAndKeys) {
  struct Case {
    std::string id, key;
    std::optional<std::string> link;
  };
  // Each byte outside letters, digits and "-._~" is written as % and two hex digits: ":" becomes
  // %3A, and the two-byte é becomes %C3%A9. Ids are refused when empty, over 256 bytes, holding
  // whitespace (the no-break space \xC2\xA0 too) or not valid UTF-8.
  const Case cases[] = {
      {"steam:570", key, "ombrel://play?game=steam%3A570&k=" + key},
      {"user:caf\xC3\xA9", key, "ombrel://play?game=user%3Acaf%C3%A9&k=" + key},
      {"a-b.c_d~e", key, "ombrel://play?game=a-b.c_d~e&k=" + key},
      // What a query or a link reads as its own marks stays inside the game's value.
      {"a&k=b", key, "ombrel://play?game=a%26k%3Db&k=" + key},
      {"a?b#c", key, "ombrel://play?game=a%3Fb%23c&k=" + key},
      {"50%+/x", key, "ombrel://play?game=50%25%2B%2Fx&k=" + key},
      {"", key, std::nullopt},
      {std::string(257, 'x'), key, std::nullopt},
      {"a b", key, std::nullopt},
      {"a\tb", key, std::nullopt},
      {"a\nb", key, std::nullopt},
      {"a\xC2\xA0", key, std::nullopt},
      {"bad\xFF", key, std::nullopt},
      {"steam:570", std::string(64, 'A'), std::nullopt},
      {"steam:570", key.substr(1), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(GameLinkText::urlString(c.id, c.key), c.link) << c.id;
  EXPECT_EQ(GameLinkText::validGameID(std::string(256, 'x')), std::string(256, 'x'));
  EXPECT_EQ(GameLinkText::percentEncoded(""), "");
  // percentEncoded doesn't judge its input: a space, which urlString refuses in an id, is simply
  // encoded here.
  EXPECT_EQ(GameLinkText::percentEncoded("a b:c"), "a%20b%3Ac");
}

}  // namespace
}  // namespace ombrel
