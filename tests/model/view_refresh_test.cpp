#include <gtest/gtest.h>

#include "model_fixture.h"
#include "support/game_builder.h"

namespace ombrel::testing {
namespace {

struct Burst {
  const char* name;
  // The selection after each of the ten changes.
  std::function<std::string(int)> selection;
  int publications;
};

class ViewRefreshTest : public ModelTest, public ::testing::WithParamInterface<Burst> {};

TEST_P(ViewRefreshTest, TenChangesInOneTurnCostOneBuild) {
  auto model = makeLive();
  // The start's work ends first: the engine's facts landing in the burst would build again.
  rest(*model);
  // The snapshot names the selection only while it is a library game.
  std::vector<Game> games;
  for (int change = 0; change < 10; ++change)
    games.push_back(gameWith({.id = GameID{"game-" + std::to_string(change)}}));
  model->library.set(GameLibrary(std::move(games)));
  model->selectedID.set(GameID{"game-0"});
  main->drain();
  int published = 0;
  model->view.subscribe([&](const ViewState&) { ++published; });
  const long long builds = model->viewBuilds;
  for (int change = 0; change < 10; ++change)
    model->selectedID.set(GameID{GetParam().selection(change)});
  main->drain();
  EXPECT_EQ(model->viewBuilds, builds + 1);
  EXPECT_EQ(published, GetParam().publications);
  EXPECT_EQ(model->view->selectedID, model->selectedID->rawValue);
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, ViewRefreshTest,
    ::testing::Values(Burst{"EndingSomewhereNew",
                            [](int change) { return "game-" + std::to_string(change); }, 1},
                      Burst{"EndingWhereItStarted",
                            [](int change) {
                              return change == 9 ? std::string("game-0")
                                                 : "game-" + std::to_string(change + 1);
                            },
                            0}),
    [](const ::testing::TestParamInfo<Burst>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ombrel::testing
