/*
 * Checks the demo scenes whose play session carries a note naming an engine other than the wanted
 * one. The scenes come from one builder, and the tests read the view state each scene holds: the
 * selected game, the store rows and the note filed under the game's id. Two small lookups serve
 * them, one finding a scene by id and the other a store's row within a state. The last test goes
 * through the same list and pictures each scene by its id.
 */
#include <gtest/gtest.h>

#include <string>

#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "scene_pictures.h"

namespace ombrel {
namespace {

using testing::sceneNamed;

// Both strings must match the note character for character. U+2011 is the non-breaking hyphen, so
// typing an ordinary hyphen here would break the comparison. The escape takes exactly four hex
// digits, so the 2026 that follows is plain text.
const std::string running = "ombrel\u201120261028.116\u2011r1";
const std::string wanted = "Experimental (ombrel\u201120261111.1\u2011dev)";

// The list is static so the returned reference outlives the call. An unknown id marks the test
// failed and yields the first scene, which lets the caller carry on; that fallback needs a list
// with at least one scene.
const DemoScene& named(const std::string& id) {
  static const std::vector<DemoScene> scenes = DemoScenes::engineNotes();
  for (const DemoScene& scene : scenes)
    if (scene.id == id) return scene;
  ADD_FAILURE() << "no scene " << id;
  return scenes.front();
}

// The pointer leads into the state's own rows, so it is good only while that state lives and its
// stores stay unchanged. Null means the store has no row.
const StoreItem* storeRow(const ViewState& state, Store store) {
  for (const StoreItem& row : state.stores)
    if (row.store == store) return &row;
  return nullptr;
}

TEST(EngineNoteScenes, SevenLibraryScenesInOrder) {
  const std::vector<DemoScene> scenes = DemoScenes::engineNotes();
  const std::vector<std::string> ids{"launch-engine-note",
                                     "launch-engine-note-slow",
                                     "playing-engine-note",
                                     "launch-engine-note-store-closed",
                                     "playing-engine-note-store-closed",
                                     "launch-engine-note-added",
                                     "playing-engine-note-added"};
  // Stops the test on a different count, because the loop indexes both lists with the same i.
  ASSERT_EQ(scenes.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(scenes[i].id, ids[i]);
    EXPECT_EQ(scenes[i].size, DemoScene::defaultSize);
    // The library window over the scene's state.
    EXPECT_TRUE(scenes[i].root.is<DemoRootKind::Content>());
    EXPECT_TRUE(scenes[i].window == DemoScene::Window::library());
    EXPECT_FALSE(scenes[i].reduceMotion || scenes[i].highContrast || scenes[i].live);
  }
}

TEST(EngineNoteScenes, AStoreThatWasOpenIsNamedTwice) {
  const ViewState& state = named("launch-engine-note").state;
  ASSERT_TRUE(state.selectedID.has_value());
  const GameItem* game = state.game(*state.selectedID);
  ASSERT_NE(game, nullptr);
  // Null when the game is in any state but Starting, so the assert has to come before the progress
  // is read.
  const auto* starting = std::get_if<GameState::Starting>(&game->state.value);
  ASSERT_NE(starting, nullptr);
  // Vector equality covers order and length too: an extra step or a swapped pair fails.
  EXPECT_EQ(starting->progress.steps,
            (std::vector<LaunchProgress::Step>{LaunchProgress::Step::preparingShaders(),
                                               LaunchProgress::Step::openingStore(Store::battlenet),
                                               LaunchProgress::Step::startingGame()}));
  EXPECT_EQ(starting->progress.startedAt, DemoFixtures::now().adding(-9));
  EXPECT_EQ(state.sessionEngineNotes.at(game->id),
            game->title + " runs on " + running +
                " this time, because Battle.net was already running on that engine. To use " +
                wanted + ", quit Battle.net and any other game in it, then press Play.");
  ASSERT_NE(storeRow(state, Store::battlenet), nullptr);
  EXPECT_TRUE(storeRow(state, Store::battlenet)->state.is<StoreItem::State::Open>());
}

// The row follows the play, the wording the subject: a playing Steam game opens the row but
// keeps the closed client's sentence.
TEST(EngineNoteScenes, StoreClosedRowAndWordingFollowDifferentFacts) {
  const ViewState& launching = named("launch-engine-note-store-closed").state;
  EXPECT_TRUE(storeRow(launching, Store::steam)->state.is<StoreItem::State::Ready>());
  const ViewState& playing = named("playing-engine-note-store-closed").state;
  EXPECT_TRUE(storeRow(playing, Store::steam)->state.is<StoreItem::State::Open>());
  const std::string note = playing.sessionEngineNotes.at("steam:engine-note");
  // Only the stretch that gives the reason is pinned, and the whole note is printed on failure.
  EXPECT_NE(note.find("because a game or another program from Steam was already running"),
            std::string::npos)
      << note;
  const GameItem* game = playing.game("steam:engine-note");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->number, DemoFixtures::nextGameNumber() + 1);
  EXPECT_EQ(playing.games.rows().back().id, "steam:engine-note");
}

TEST(EngineNoteScenes, AnAddedGameLeavesTheStoresAsTheyAre) {
  const ViewState base = DemoFixtures::baseState();
  for (const char* id : {"launch-engine-note-added", "playing-engine-note-added"}) {
    SCOPED_TRACE(id);
    const ViewState& state = named(id).state;
    EXPECT_EQ(state.stores, base.stores);
    const std::string note = state.sessionEngineNotes.at("added-engine-note");
    EXPECT_NE(note.find("another program in its Windows environment"), std::string::npos);
    // The missing word matters as much as the phrase above: for an added game the note must blame
    // the Windows environment, not a store.
    EXPECT_EQ(note.find("Steam"), std::string::npos);
    EXPECT_EQ(state.game("added-engine-note")->number, DemoFixtures::nextGameNumber() + 2);
  }
}

TEST(EngineNoteScenes, EveryScenePictured) {
  // Ids come from the list itself, so a new scene is pictured without a change here, though the
  // order test needs its id added.
  for (const DemoScene& scene : DemoScenes::engineNotes()) {
    testing::ModelScene shown(scene.id);
    shown.picture();
  }
}

}  // namespace
}  // namespace ombrel
