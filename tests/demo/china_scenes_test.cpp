/*
 * Checks the China demo scenes, mostly by reading the ViewState each one carries instead of
 * rendering it. The tests fetch scenes by id through named(), which shares one built list across
 * the run, then look at the store rows, the games, the issues and the install notice. The list
 * itself is checked first, for its order and sizes. The last test puts the scenes on screen, takes
 * their pictures and asks two of them for the type of view they show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "core/catalog.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "model/app_model.h"
#include "scene_pictures.h"
#include "ui/library/store_notes.h"
#include "ui/onboarding/onboarding_view.h"

namespace ombrel {
namespace {

// The list is a function-local static, built on the first call, so the returned reference outlives
// the call and tests may bind references to its state. An unknown id records a failure without
// ending the test and falls back to the first scene, which needs the list not to be empty.
const DemoScene& named(const std::string& id) {
  static const std::vector<DemoScene> scenes = DemoScenes::china();
  for (const DemoScene& scene : scenes)
    if (scene.id == id) return scene;
  ADD_FAILURE() << "no scene " << id;
  return scenes.front();
}

// Keeps the rows in their listed order, so comparing the result checks which stores are shown and
// their sequence in one go.
std::vector<Store> storeOrder(const ViewState& state) {
  std::vector<Store> order;
  for (const StoreItem& row : state.stores) order.push_back(row.store);
  return order;
}

// Looks for Store::battlenet alone: a game of Store::battlenetCN doesn't count, and neither does
// it matter whether the game is in the library.
bool hasGlobalBattlenetGames(const ViewState& state) {
  for (const GameItem& game : state.games.rows())
    if (game.store == Store::battlenet) return true;
  return false;
}

TEST(ChinaScenes, NineScenesInOrderWithTheNoticeAtItsOwnSize) {
  const std::vector<DemoScene> scenes = DemoScenes::china();
  const std::vector<std::string> ids{
      "china-onboarding-sources",    "china-onboarding-setup",     "china-onboarding-no-browser",
      "china-onboarding-unverified", "china-home-overwatch",       "china-home-overwatch-setup",
      "china-home-overwatch-notice", "china-install-notice",       "china-home-both"};
  // Fatal on purpose: the loop indexes scenes by the length of ids, so a shorter list would be
  // read past its end.
  ASSERT_EQ(scenes.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(scenes[i].id, ids[i]);
    const DemoScene::Size size =
        ids[i] == "china-install-notice" ? DemoScene::Size{460, 260} : DemoScene::defaultSize;
    EXPECT_EQ(scenes[i].size, size);
  }
}

// The onboarding pages start from the empty state: only what the scene sets is there, and the
// catalogue's games are all out of the library.
TEST(ChinaScenes, OnboardingStartsFromNothing) {
  for (const char* id : {"china-onboarding-sources", "china-onboarding-setup",
                         "china-onboarding-no-browser", "china-onboarding-unverified"}) {
    SCOPED_TRACE(id);
    const ViewState& state = named(id).state;
    EXPECT_EQ(state.storeChoice.suggested, BattlenetRegion::china);
    EXPECT_FALSE(state.storeChoice.chosen);
    // Keeps the next loop from passing merely because there are no games to look at.
    EXPECT_FALSE(state.games.rows().empty());
    for (const GameItem& game : state.games.rows()) EXPECT_FALSE(game.inLibrary) << game.id;
    // Passes on an empty list too, which is what the sources scene has. It says that no other
    // store shows, not that the China one does.
    for (const StoreItem& row : state.stores) EXPECT_EQ(row.store, Store::battlenetCN);
  }
  EXPECT_TRUE(named("china-onboarding-sources").state.stores.empty());
  EXPECT_EQ(named("china-onboarding-setup").state.activities.at(0).id, "setup-battlenet-cn");
}

TEST(ChinaScenes, NoBrowserAndUnknownSignerSayWhatStopsTheStore) {
  const StoreItem& noBrowser = named("china-onboarding-no-browser").state.stores.at(0);
  // Ready and blocked hold together here, so the row's state alone doesn't tell whether signing in
  // is possible; signInBlocked has to be read as well.
  EXPECT_TRUE(noBrowser.state.is<StoreItem::State::Ready>());
  EXPECT_TRUE(noBrowser.signInBlocked);
  // The expected note comes from the model's own function, so rewording it there needs no change
  // here. What is pinned is that the scene carries the note for std::nullopt.
  EXPECT_EQ(noBrowser.signInNote, AppModel::chinaSignInNote(std::nullopt));

  const ViewState& unverified = named("china-onboarding-unverified").state;
  ASSERT_EQ(unverified.issues.size(), 1u);
  EXPECT_EQ(unverified.issues[0].code, IssueCode::installerSignerUnknown);
  EXPECT_EQ(unverified.issues[0].log, "battlenet-cn-installer.log");
  const auto* attention =
      std::get_if<StoreItem::State::NeedsAttention>(&unverified.stores.at(0).state.value);
  // get_if gives null when the row is in another state, so this must stop the test before
  // attention is read.
  ASSERT_NE(attention, nullptr);
  // The row points at its issue by id alone. If the scene changed one id and not the other, the
  // row would refer to an issue that isn't in the state.
  EXPECT_EQ(attention->issueID, unverified.issues[0].id);
}

TEST(ChinaScenes, OneRegionHidesTheGlobalStoreAndBothShowIt) {
  for (const char* id : {"china-home-overwatch", "china-home-overwatch-setup"}) {
    SCOPED_TRACE(id);
    const ViewState& state = named(id).state;
    // Vector equality covers length and order, so a global Battle.net row at any position fails
    // this.
    EXPECT_EQ(storeOrder(state), (std::vector{Store::steam, Store::battlenetCN}));
    EXPECT_FALSE(hasGlobalBattlenetGames(state));
    EXPECT_EQ(state.selectedID, "overwatch-cn");
  }
  const ViewState& both = named("china-home-both").state;
  EXPECT_EQ(storeOrder(both), (std::vector{Store::battlenet, Store::steam, Store::battlenetCN}));
  EXPECT_TRUE(hasGlobalBattlenetGames(both));
  // Compared as a set, so the order in which the regions were set up plays no part.
  EXPECT_EQ(both.storeChoice.setUp,
            (std::set{BattlenetRegion::global, BattlenetRegion::china}));

  const ViewState& setup = named("china-home-overwatch-setup").state;
  // The loop above expects Store::battlenetCN as this scene's last row, so back() is the China
  // store.
  EXPECT_TRUE(setup.stores.back().state.is<StoreItem::State::NotSetUp>());
  EXPECT_TRUE(setup.storeChoice.setUp.empty());
}

// The China Overwatch is there whether or not the app's catalogue lists it, with its notice
// waiting only where the scene asks for it; every home scene selects it.
TEST(ChinaScenes, TheChinaOverwatchIsTheSelectedGameWithItsNotice) {
  for (const char* id : {"china-home-overwatch", "china-home-overwatch-setup",
                         "china-home-overwatch-notice", "china-home-both"}) {
    SCOPED_TRACE(id);
    const ViewState& state = named(id).state;
    const GameItem* game = state.game("overwatch-cn");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(state.selectedID, "overwatch-cn");
    EXPECT_EQ(game->store, Store::battlenetCN);
    EXPECT_TRUE(game->firstSession);
    // One comparison checks both directions: a notice must be there in the notice scene and must
    // be absent in the other three.
    EXPECT_EQ(state.installNotice.has_value(), std::string(id) == "china-home-overwatch-notice");
    const auto online = std::find_if(game->labelRows.begin(), game->labelRows.end(),
                                     [](const LabelRow& row) { return row.label == "Online"; });
    ASSERT_NE(online, game->labelRows.end());
    // Together with the check for end(), this makes std::prev valid: stepping back from the first
    // row would be undefined.
    ASSERT_NE(online, game->labelRows.begin());
    EXPECT_EQ(std::prev(online)->label, "Store") << "right after the store's row";
  }
  const GameItem* setup = named("china-home-overwatch-setup").state.game("overwatch-cn");
  // The same game offers a different first step in each scene: setting up the store while it isn't
  // set up, installing once it is.
  EXPECT_EQ(setup->primary, PrimaryAction::setUpStore(Store::battlenetCN));
  const GameItem* ready = named("china-home-overwatch").state.game("overwatch-cn");
  EXPECT_EQ(ready->primary, PrimaryAction::install());
  const ViewState& noticed = named("china-home-overwatch-notice").state;
  ASSERT_TRUE(noticed.installNotice.has_value());
  EXPECT_EQ(noticed.installNotice->gameID, "overwatch-cn");
  EXPECT_FALSE(noticed.installNotice->message.empty());
}

TEST(ChinaScenes, EveryScenePictured) {
  for (const DemoScene& scene : DemoScenes::china()) {
    testing::ModelScene shown(scene.id);
    shown.picture();
  }
  // The loop takes pictures without asking what kind of view is shown, so one onboarding scene and
  // the notice are opened again and their content is asked for by type.
  testing::ShownScene onboarding(named("china-onboarding-setup"));
  EXPECT_NE(onboarding.content<OnboardingView>(), nullptr);
  testing::ShownScene notice(named("china-install-notice"));
  EXPECT_NE(notice.content<InstallNoticeSheet>(), nullptr);
}

}  // namespace
}  // namespace ombrel
