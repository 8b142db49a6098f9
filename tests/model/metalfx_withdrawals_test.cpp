/*
 * Checks the plan that ModelMetalFX::withdrawals makes from the games before a change and the
 * library after it: a map from bottle to the program names whose settings go. The engine's
 * features decide whether there is a plan at all, and a predicate passed by each test decides
 * which games MetalFX applies to.
 */
#include "model/metalfx_withdrawals.h"

#include <gtest/gtest.h>

#include <set>

#include "support/game_builder.h"

namespace ombrel {
namespace {

using Plan = std::map<std::string, std::vector<std::string>>;

Game game(const std::string& id, const std::string& exe, const std::string& bottle = "games") {
  return testing::gameWith(
      {.id = GameID{id}, .bottle = *BottleID::fromRaw(bottle), .mainExe = exe});
}

// MetalFX applies to the games whose ids are listed.
ModelMetalFX::Applies appliesTo(std::set<std::string> ids) {
  // The set is captured by value, as the predicate outlives this function's parameter.
  return [ids](const Game& g, const std::vector<Game>&) { return ids.contains(g.id.rawValue); };
}

const EngineFeatures withDLSS(std::vector<std::string>{"metalfx-dlss-experimental"});

TEST(MetalFXWithdrawals, AnEngineWithoutTheFeaturePlansNothing) {
  const std::vector<Game> before = {game("a", "A.exe")};
  EXPECT_TRUE(ModelMetalFX::withdrawals(before, GameLibrary{}, EngineFeatures{}, appliesTo({"a"}))
                  .empty());
}

TEST(MetalFXWithdrawals, RemovingTheOnlyGameOfAProgramWithdrawsIt) {
  const std::vector<Game> before = {game("a", "A.exe")};
  EXPECT_EQ(ModelMetalFX::withdrawals(before, GameLibrary{}, withDLSS, appliesTo({"a"})),
            (Plan{{"games", {"A.exe"}}}));
}

TEST(MetalFXWithdrawals, AProgramAnotherGameStillCoversKeepsItsSettings) {
  const std::vector<Game> before = {game("a", "Shared.exe"), game("b", "shared.EXE")};
  // Game b stays and spells the program "shared.EXE". That still covers a's "Shared.exe", because
  // names are compared without regard to case.
  const GameLibrary after({game("b", "shared.EXE")});
  EXPECT_TRUE(ModelMetalFX::withdrawals(before, after, withDLSS, appliesTo({"a", "b"})).empty());
}

TEST(MetalFXWithdrawals, NamesThatDifferOnlyInCaseAreWithdrawnOnceAsFirstSpelled) {
  const std::vector<Game> before = {game("a", "Game.exe"), game("b", "GAME.EXE")};
  EXPECT_EQ(ModelMetalFX::withdrawals(before, GameLibrary{}, withDLSS, appliesTo({"a", "b"})),
            (Plan{{"games", {"Game.exe"}}}));
}

TEST(MetalFXWithdrawals, AGameTurnedOffLosesItsSettings) {
  const std::vector<Game> before = {game("a", "A.exe")};
  const GameLibrary after({game("a", "A.exe")});
  int calls = 0;
  // The game is the same on both sides, so only the list tells them apart. Comparing addresses
  // needs withdrawals to hand over the caller's own vector and not a copy; the predicate is then
  // true before and false after.
  auto onlyBefore = [&](const Game&, const std::vector<Game>& games) {
    ++calls;
    return games.size() == 1 && &games == &before;
  };
  EXPECT_EQ(ModelMetalFX::withdrawals(before, after, withDLSS, onlyBefore),
            (Plan{{"games", {"A.exe"}}}));
  EXPECT_GT(calls, 0);
}

}  // namespace
}  // namespace ombrel
