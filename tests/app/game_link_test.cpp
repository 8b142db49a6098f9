/*
 * Covers a play link from its text to what the app does with it. GameLink::parse turns a URL into
 * an optional link holding a game id and a key, and route weighs that link against the expected
 * key and the current view to choose between pressing play, opening the game's page and just
 * coming to the front. The remaining tests pin the rules for ids, keys and the key file.
 */
#include "app/game_link.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/test_support.h"
#include "view_rows.h"

namespace ombrel {
namespace {

const std::string key(64, 'a');
const std::string otherKey(64, 'b');

TEST(GameLinkTest, ParsingRefusesEverythingButTheExactForm) {
  struct Case {
    std::string url;
    std::optional<GameLink> expected;
  };
  // An empty link differs from nullopt: a malformed play link still parses, but carries neither id
  // nor key, while another host or scheme gives nullopt. A single bad value drops only its own
  // field, so game=a%20b loses the id and keeps the key.
  const GameLink refused{};
  const std::vector<Case> cases{
      {"ombrel://play?game=steam-620&k=" + key, GameLink{"steam-620", key}},
      {"OMBREL://PLAY/?k=" + key + "&game=a%20b", GameLink{std::nullopt, key}},
      {"ombrel:play?game=x&k=" + key, GameLink{"x", key}},
      {"ombrel://play?game=x&k=" + std::string(64, 'A'), GameLink{"x", std::nullopt}},
      {"ombrel://play?game=x&k=" + key + "&k=" + key, refused},
      {"ombrel://play?game=x", refused},
      {"ombrel://play/more?game=x&k=" + key, refused},
      {"ombrel://user@play?game=x&k=" + key, refused},
      {"ombrel://play:80?game=x&k=" + key, refused},
      {"ombrel://play?game=x&k=" + key + "#top", refused},
      {"ombrel://settings?game=x&k=" + key, std::nullopt},
      {"https://play?game=x&k=" + key, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(GameLink::parse(c.url), c.expected) << c.url;
}

TEST(GameLinkTest, OnlyTheRightKeyActs) {
  ViewState view;
  GameItem playable = testing::gameRow("g", GameState::installed());
  playable.primary = PrimaryAction::play();
  // Not a play action, so even the right key leads to the game's page and starts no install.
  GameItem install = testing::gameRow("i", GameState::notInstalled());
  install.primary = PrimaryAction::install();
  view.games = {playable, install};
  using Route = GameLink::Route;
  struct Case {
    const char* name;
    GameLink link;
    std::optional<std::string> expected;
    Route route;
  };
  const std::vector<Case> cases{
      {"right key plays", {"g", key}, key, GameLink::Press{"g", PrimaryAction::play()}},
      {"right key, nothing to press: the page", {"i", key}, key, GameLink::Page{"i"}},
      {"wrong key", {"g", otherKey}, key, GameLink::Front{}},
      {"no key on this install", {"g", key}, std::nullopt, GameLink::Front{}},
      {"no key in the link", {"g", std::nullopt}, key, GameLink::Front{}},
      {"unknown game", {"zzz", key}, key, GameLink::Front{}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.link.route(c.expected, view), c.route) << c.name;
  // The link that pressed play above now only reaches the front, because onboarding is showing.
  view.onboarding = OnboardingState::welcome;
  const GameLink link{"g", key};
  EXPECT_EQ(link.route(key, view), Route{GameLink::Front{}});
}

TEST(GameLinkTest, KeysAndIdsFollowTheirRules) {
  EXPECT_TRUE(GameLink::keysMatch(key, key));
  EXPECT_FALSE(GameLink::keysMatch(key, otherKey));
  // Equal but empty keys must not match, or a missing key would pair with another missing key.
  EXPECT_FALSE(GameLink::keysMatch(std::string(), std::string()));
  EXPECT_FALSE(GameLink::keysMatch(key, key.substr(1)));
  EXPECT_EQ(GameLink::validGameID(std::string(256, 'x')), std::string(256, 'x'));
  EXPECT_FALSE(GameLink::validGameID(std::string(257, 'x')));
  EXPECT_FALSE(GameLink::validGameID("a b"));
  EXPECT_FALSE(GameLink::validGameID("a\tb"));
  // The literal is split because a hex escape takes every hex digit that follows, so the b would
  // become part of \xA0.
  EXPECT_FALSE(
      GameLink::validGameID("a\xC2\xA0"
                            "b"));
  EXPECT_FALSE(GameLink::validGameID("bad\xFF"));
  EXPECT_EQ(GameLink::validGameID("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(GameLinkTest, TheKeyFileIsReadTrimmedAndRefusedWhenOdd) {
  testing::TempDir folder;
  // The temporary stream truncates the file and closes at the end of its statement, so readKey
  // sees exactly these bytes.
  const auto write = [&](const std::string& bytes) {
    std::ofstream(folder / "game-shortcuts.key", std::ios::binary) << bytes;
    return GameLink::readKey(folder / "game-shortcuts.key");
  };
  EXPECT_FALSE(GameLink::readKey(folder / "game-shortcuts.key").has_value());
  EXPECT_EQ(write(key + "\n\n"), key);
  EXPECT_FALSE(write(std::string(64, 'A') + "\n").has_value());
  EXPECT_FALSE(write(key.substr(1)).has_value());
  // Trailing newlines are trimmed above, yet 64 key characters plus 300 spaces, 364 bytes, are
  // refused.
  EXPECT_FALSE(write(key + std::string(300, ' ')).has_value());
}

// A play link reads the key on the main thread: a FIFO there must not hang it, and a link is
// not the app's key file whatever it points at.
TEST(GameLinkTest, AKeyFileThatIsAFifoOrALinkIsNoKey) {
  testing::TempDir folder;
  const std::filesystem::path file = folder / "game-shortcuts.key";
  const std::filesystem::path elsewhere = folder / "elsewhere.key";
  std::ofstream(elsewhere, std::ios::binary) << key;
  // Shows the target holds a good key, so the refusal below comes from the symlink.
  ASSERT_EQ(GameLink::readKey(elsewhere), key);
  // Nothing opens the write end, so an ordinary blocking open would wait forever.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_FALSE(GameLink::readKey(file).has_value());
  // create_symlink throws if the path still exists.
  std::filesystem::remove(file);
  std::filesystem::create_symlink(elsewhere, file);
  EXPECT_FALSE(GameLink::readKey(file).has_value());
}

}  // namespace
}  // namespace ombrel
