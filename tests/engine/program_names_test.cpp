// The names made from a game's program and title: a file name, the identifier that keys its
// caches, and the title as a shortcut shows it.
#include "engine/program_names.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

TEST(ProgramNames, ExecutableNames) {
  const std::string name200(200, 'n');
  const std::string name201(201, 'n');
  struct Case {
    std::string exe;
    std::optional<std::string> name;
  } cases[] = {
      {"Game.exe", "Game"},
      {"Game", "Game"},
      {"GAME.EXE", "GAME"},
      {"Game.Exe", "Game"},
      {".exe", std::nullopt},  // four bytes only: kept, and it begins with "."
      {"x.exe", "x"},
      {"", std::nullopt},
      {"a/b.exe", std::nullopt},
      {"a\\b.exe", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {".hidden.exe", std::nullopt},
      {name200 + ".exe", name200},
      {name201 + ".exe", std::nullopt},
      {"Spiel \xC3\xBC.exe", "Spiel \xC3\xBC"},
      {"bad \xFF.exe", "bad \xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramNames::executableName(c.exe), c.name) << c.exe;
  }
}

TEST(ProgramNames, Identifiers) {
  struct Case {
    std::string exe;
    std::string suffix;
  } cases[] = {
      {"My Game 2.exe", "my-game-2"}, {"Jeu \xC3\xA9lite.exe", "jeu--lite"},
      {"GAME.EXE", "game"},           {"Game", "game"},
      {"a__b..c.exe", "a--b--c"},     {".exe", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramNames::identifierSuffix(c.exe), c.suffix) << c.exe;
    EXPECT_EQ(ProgramNames::identifier(c.exe), ProgramNames::identifierPrefix + c.suffix);
  }
  EXPECT_TRUE(ProgramNames::identifierPrefix.ends_with("."));
}

TEST(ProgramNames, DisplayNames) {
  const std::string hundred(100, 'x');
  // "é" as e and a combining accent: two scalars, one character.
  std::string accented;
  for (int i = 0; i < 90; ++i) accented += "e\xCC\x81";
  struct Case {
    std::string title;
    std::string name;
  } cases[] = {
      {"  Half-Life 2  ", "Half-Life 2"},
      {" \n\t \r\n ", ""},
      {"Line\nbreak\x01here", "Line break here"},
      {"Para\xE2\x80\xA9graph", "Para graph"},
      {hundred, std::string(80, 'x')},
      {std::string(79, 'x') + " y", std::string(79, 'x')},  // cut after the blank, trimmed
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramNames::displayName(c.title), c.name) << c.title;

  std::string cut = ProgramNames::displayName(accented);
  EXPECT_EQ(cut.size(), 80u * 3u);
}

}  // namespace
}  // namespace ombrel
