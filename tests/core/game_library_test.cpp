/*
 * Pins how a GameLibrary answers its lookups. Each test builds a small library through the game()
 * helper, some with an alias table, and queries it by id, by bottle or by program name. An id is
 * looked up directly first and then through one alias, while a program name is matched against the
 * process names and ranked by the main program. The last test covers copying, moving and
 * destroying libraries, which may not disturb the games another library still shares.
 */
#include "core/game_library.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/game_builder.h"

namespace ombrel {
namespace {

// Fills in just the fields the lookups depend on; every game gets the same title, so ids and
// bottles tell the games apart. Without mainExe a game can still be found by its process names,
// but it ranks behind games whose main program matches.
Game game(std::string id, BottleID bottle, std::vector<std::string> processNames,
          std::optional<std::string> mainExe = std::nullopt) {
  return testing::gameWith({.id = GameID{std::move(id)},
                            .title = "A game",
                            .bottle = std::move(bottle),
                            .mainExe = std::move(mainExe),
                            .processNames = std::move(processNames)});
}

TEST(GameLibrary, AnEmptyLibraryFindsNothing) {
  const GameLibrary& library = GameLibrary::empty();
  EXPECT_TRUE(library.games().empty());
  EXPECT_EQ(library.game(GameID{"x"}), nullptr);
  EXPECT_TRUE(library.games(BottleID::games()).empty());
  EXPECT_TRUE(library.gameIDs("x.exe").empty());
}

TEST(GameLibrary, LooksUpByIDThenOnceThroughAliases) {
  // Two games share the id "a", and three aliases cover the cases: one leads to a game, one leads
  // to an id no game has, and one is shadowed by a real game with the same id.
  GameLibrary library({game("a", BottleID::games(), {}), game("b", BottleID::steam(), {}),
                       game("a", BottleID::steam(), {"dup.exe"})},
                      {{GameID{"old-b"}, GameID{"b"}},
                       {GameID{"gone"}, GameID{"nothing"}},
                       {GameID{"a"}, GameID{"b"}}});
  ASSERT_NE(library.game(GameID{"a"}), nullptr);
  // The first of two games with one id; the direct lookup wins over an alias.
  EXPECT_EQ(library.game(GameID{"a"})->bottle, BottleID::games());
  // "old-b" matches no game directly, so the alias table turns it into "b", which is then found.
  ASSERT_NE(library.game(GameID{"old-b"}), nullptr);
  EXPECT_EQ(library.game(GameID{"old-b"})->id, GameID{"b"});
  // An alias whose target is absent gives null, just like an unknown id.
  EXPECT_EQ(library.game(GameID{"gone"}), nullptr);
  // The second "a" is unreachable by id but still listed in its bottle, so steam holds "b" and
  // that "a".
  EXPECT_EQ(library.games(BottleID::steam()).size(), 2u);
  // The table by id alone knows no aliases.
  EXPECT_EQ(library.byID(GameID{"old-b"}), nullptr);
  ASSERT_NE(library.byID(GameID{"b"}), nullptr);
  EXPECT_EQ(library.byID(GameID{"b"})->bottle, BottleID::steam());
}

TEST(GameLibrary, GamesOfAProgramMainProgramFirst) {
  // Process names decide whether a game matches and mainExe only decides its rank. "unrelated"
  // names game.exe as its main program but does not list it as a process, so a search for game.exe
  // must not return it.
  GameLibrary library({game("listed", BottleID::games(), {"game.exe", "other.exe"}),
                       game("elsewhere", BottleID::steam(), {"GAME.EXE"}, "game.exe"),
                       game("main", BottleID::games(), {"Game.exe"}, "GAME.exe"),
                       game("unrelated", BottleID::games(), {"x.exe"}, "game.exe")});
  // The folder is cut off and case is ignored. "elsewhere" and "main" have the program as mainExe
  // and keep their library order; "listed" comes last although it was added first.
  EXPECT_EQ(library.gameIDs("C:\\Games\\G\\GAME.EXE"),
            (std::vector<GameID>{GameID{"elsewhere"}, GameID{"main"}, GameID{"listed"}}));
  EXPECT_EQ(library.gameIDs("C:/Games/game.exe", BottleID::games()),
            (std::vector<GameID>{GameID{"main"}, GameID{"listed"}}));
  // The one game with other.exe is in the games bottle, so asking within steam finds nothing.
  EXPECT_EQ(library.gameIDs("other.exe", BottleID::steam()), std::vector<GameID>{});
  EXPECT_EQ(library.gameIDs("x.exe"), std::vector<GameID>{GameID{"unrelated"}});
}

TEST(GameLibrary, EqualWhenGamesAndAliasesAre) {
  GameLibrary one({game("a", BottleID::games(), {"a.exe"})});
  GameLibrary two({game("a", BottleID::games(), {"a.exe"})});
  EXPECT_EQ(one, two);
  EXPECT_FALSE(
      one == GameLibrary({game("a", BottleID::games(), {"a.exe"})}, {{GameID{"x"}, GameID{"a"}}}));
}

// The poll, the view and the closures all hold the library; none of them copies its games,
// and a library handed out keeps its games whatever becomes of the one it came from.
TEST(GameLibrary, CopiesShareTheGamesAndOutliveTheOriginal) {
  auto original = std::make_unique<GameLibrary>(
      std::vector<Game>{game("a", BottleID::games(), {"a.exe"}, "a.exe"),
                        game("b", BottleID::steam(), {"b.exe"})},
      std::map<GameID, GameID>{{GameID{"old-a"}, GameID{"a"}}});
  GameLibrary copy = *original;
  // The addresses are compared, not the contents: equal but separate vectors would fail here.
  EXPECT_EQ(&copy.games(), &original->games());
  EXPECT_EQ(copy.game(GameID{"old-a"}), original->game(GameID{"a"}));

  // A move leaves the library it came from whole.
  GameLibrary moved = std::move(*original);
  EXPECT_EQ(original->games().size(), 2u);
  EXPECT_EQ(original->gameIDs("A.EXE"), std::vector<GameID>{GameID{"a"}});

  original.reset();
  // Destroying the original and reassigning the copy leaves `moved` as the last of the three
  // holding the first games, and its aliases and program lookup must still work.
  copy = GameLibrary({game("c", BottleID::games(), {"c.exe"})});
  ASSERT_NE(moved.game(GameID{"old-a"}), nullptr);
  EXPECT_EQ(moved.game(GameID{"old-a"})->mainExe, "a.exe");
  EXPECT_EQ(moved.gameIDs("b.exe", BottleID::steam()), std::vector<GameID>{GameID{"b"}});
  EXPECT_EQ(copy.gameIDs("a.exe"), std::vector<GameID>{});
  EXPECT_EQ(copy.games().size(), 1u);

  // Libraries made empty are equal, and equal to the shared empty one.
  EXPECT_EQ(GameLibrary(), GameLibrary::empty());
  EXPECT_EQ(GameLibrary(std::vector<Game>{}), GameLibrary());
  EXPECT_TRUE(GameLibrary().games().empty());
}

}  // namespace
}  // namespace ombrel
