/*
 * Checks the demo scenes of stores that are added to the usual ones, running the same expectations
 * over a table with one row per store. A row holds the function that builds the store's scenes and
 * the ids of its onboarding and home scenes, which the tests pick out of the built list. Most
 * checks read the scene's ViewState directly, without showing a widget. Epic's pair of onboarding
 * scenes gets its own comparison, and the last test draws every scene the table's functions
 * return.
 */
#include <gtest/gtest.h>

#include <string>

#include "demo/demo_added_stores.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "scene_pictures.h"
#include "ui/onboarding/onboarding_view.h"

namespace ombrel {
namespace {

// The stores known through a description: each topic's two scenes, with the store, game id,
// title, play time and last play its table gives.
struct AddedStoreCase {
  const char* topic;
  // A function rather than a finished list, so each test builds its own scenes when it calls it.
  std::vector<DemoScene> (*list)();
  Store store;
  const char* onboardingID;
  const char* homeID;
  const char* gameID;
  const char* title;
  double playtime;
  // Kept positive in the table and negated where the expected last play is worked out from the
  // fixtures' now.
  double lastPlayedAgo;
};

const std::vector<AddedStoreCase>& cases() {
  static const std::vector<AddedStoreCase> table{
      {"amazon", DemoScenes::addedStores, Store::amazon, "amazon-onboarding-unverified",
       "amazon-home-game", "amazon:amzn1.adg.product.11111111-aaaa-4bbb-8ccc-000000000001",
       "Kestrel Point", 7'200, 86'400},
      {"ea", DemoScenes::ea, Store::ea, "ea-onboarding-unverified", "ea-home-game", "ea:71001",
       "Ridgeline", 7'200, 86'400},
      {"gog", DemoScenes::gog, Store::gog, "gog-onboarding-unverified", "gog-home-game",
       "gog:1450000001", "Copper Lanes", 7'200, 86'400},
      {"epic", DemoScenes::epic, Store::epic, "epic-onboarding-unverified", "epic-home-game",
       "epic:lanterncoast", "Lantern Coast", 10'800, 172'800},
  };
  return table;
}

// The result points into the vector passed in, so callers keep that vector in a local for as long
// as they use the scene. Null means no scene has the id.
const DemoScene* find(const std::vector<DemoScene>& scenes, const std::string& id) {
  for (const DemoScene& scene : scenes)
    if (scene.id == id) return &scene;
  return nullptr;
}

TEST(AddedStoreScenes, OnboardingBlocksOnlyTheAddedStore) {
  for (const AddedStoreCase& store : cases()) {
    SCOPED_TRACE(store.topic);
    const std::vector<DemoScene> scenes = store.list();
    const DemoScene* scene = find(scenes, store.onboardingID);
    ASSERT_NE(scene, nullptr);
    const ViewState& state = scene->state;
    // Guards the fixed indexes below. Being fatal, it also ends the loop, so the stores after a
    // failing one aren't checked in that run.
    ASSERT_EQ(state.stores.size(), 3u);
    EXPECT_EQ(state.stores[0].store, Store::battlenet);
    EXPECT_EQ(state.stores[1].store, Store::steam);
    EXPECT_EQ(state.stores[2].store, store.store);
    EXPECT_FALSE(state.stores[0].setUpBlockedBy || state.stores[1].setUpBlockedBy);
    EXPECT_EQ(state.stores[2].setUpBlockedBy, IssueCode::installerSignerUnknown);
    // From the empty state, not the base fixtures.
    EXPECT_EQ(state.mac.memoryGB, 36);
    EXPECT_FALSE(state.selectedID.has_value());
    EXPECT_TRUE(state.activities.empty() && state.issues.empty());
    // The state may list games, as long as none is in the library or installed.
    for (const GameItem& game : state.games.rows()) {
      EXPECT_FALSE(game.inLibrary) << game.id;
      EXPECT_FALSE(game.state.is<GameState::Installed>()) << game.id;
    }
  }
}

TEST(AddedStoreScenes, TheHomeSelectsTheStoresOneGameLast) {
  for (const AddedStoreCase& store : cases()) {
    SCOPED_TRACE(store.topic);
    const std::vector<DemoScene> scenes = store.list();
    const DemoScene* scene = find(scenes, store.homeID);
    ASSERT_NE(scene, nullptr);
    const ViewState& state = scene->state;
    EXPECT_EQ(state.stores.back().store, store.store);
    EXPECT_TRUE(state.stores.back().state.is<StoreItem::State::Ready>());
    EXPECT_EQ(state.selectedID, store.gameID);
    // Position matters here: the store's game has to come after all other rows, not merely be
    // among them.
    const GameItem& game = state.games.rows().back();
    EXPECT_EQ(game.id, store.gameID);
    EXPECT_EQ(game.title, store.title);
    EXPECT_EQ(rawValue(game.origin), rawValue(store.store));
    EXPECT_EQ(game.playtime, store.playtime);
    // Epic's row expects 172'800 before now where the others expect 86'400, so one fixed last play
    // for all stores would fail.
    EXPECT_EQ(game.lastPlayed, DemoFixtures::now().adding(-store.lastPlayedAgo));
    ASSERT_EQ(game.labelRows.size(), 1u);
    EXPECT_EQ(game.labelRows[0].label, "Store");
    EXPECT_EQ(game.number, DemoFixtures::nextGameNumber());
    // The id's prefix is tied to the store's raw value: for "ea:71001" that value plus a colon has
    // to be "ea:".
    EXPECT_TRUE(std::string(store.gameID).starts_with(std::string(rawValue(store.store)) + ":"));
  }
}

// The two Epic onboarding scenes differ only in the blocker and the chosen sources.
TEST(AddedStoreScenes, EpicsTwoSourcePagesDifferInTheBlockerAndTheChoice) {
  const std::vector<DemoScene> scenes = DemoScenes::epic();
  ASSERT_EQ(scenes.size(), 3u);
  // A copy, because the blocker is written into it below before the two states are compared.
  ViewState free = scenes[0].state;
  const ViewState& blocked = scenes[1].state;
  // Without this check the assignment that follows would hide a first scene that was already
  // blocked.
  EXPECT_FALSE(free.stores[2].setUpBlockedBy.has_value());
  free.stores[2].setUpBlockedBy = IssueCode::installerSignerUnknown;
  EXPECT_EQ(free, blocked);
  testing::ShownScene sources(scenes[0]);
  ASSERT_NE(sources.content<OnboardingView>(), nullptr);
}

TEST(AddedStoreScenes, EveryScenePictured) {
  for (const AddedStoreCase& store : cases()) {
    // Goes through the whole list and not just the two ids in the row, so Epic's third scene is
    // drawn too, and a scene added to a topic is drawn without touching the table.
    for (const DemoScene& scene : store.list()) {
      testing::ModelScene shown(scene.id);
      shown.picture();
    }
  }
}

}  // namespace
}  // namespace ombrel
