/*
 * Checks how a store's row, the sign-in note and the storage list follow from plain state. The
 * store tests write the model's fields directly (starts, running clients, activities, the sign-in
 * browser) and then build a fresh row, so no task has to run. State piles up within a test, which
 * makes the order of its steps part of what is checked. The last two tests need no fixture, since
 * they call static functions on plain values.
 */
#include "model/view/store_rows.h"

#include <gtest/gtest.h>

#include "view_builder_fixture.h"

namespace ombrel::testing {
namespace {

class StoreRowsTest : public ViewBuilderTest {
 protected:
  // The context is made anew on each call from the model and the test's clock, so a change made
  // just before shows in the row with no refresh step.
  StoreItem storeRow(Store store) {
    const ViewState::Context context = ViewState::Context::make(*model, now);
    return StoreRows::item(store, context);
  }
};

// Climbs the order of precedence on one store. A start 89 seconds old still counts and one of
// exactly 90 does not. After that an issue outranks a ready store, and a running client outranks
// the issue, which is still listed.
TEST_F(StoreRowsTest, ARecentStartShowsOpenForNinetySeconds) {
  model->storesStarting.modify([&](auto& starting) { starting[Store::steam] = now.adding(-89); });
  EXPECT_EQ(storeRow(Store::steam).state, StoreItem::State::open());
  model->storesStarting.modify([&](auto& starting) { starting[Store::steam] = now.adding(-90); });
  EXPECT_EQ(storeRow(Store::steam).state, StoreItem::State::notSetUp());
  storeReady(Store::steam);
  EXPECT_EQ(storeRow(Store::steam).state, StoreItem::State::ready());
  addIssue("trouble", ActivityItem::Scope::store(Store::steam));
  EXPECT_EQ(storeRow(Store::steam).state, StoreItem::State::needsAttention("trouble"));
  model->running.modify([](Processes::Snapshot& s) { s.clients.insert(Store::steam); });
  EXPECT_EQ(storeRow(Store::steam).state, StoreItem::State::open()) << "a running client wins";
}

TEST_F(StoreRowsTest, SetUpActivityKeepsSettingUpButWarmUpDoesNot) {
  storeReady(Store::steam);
  addActivity(activity("warm", ActivityItem::Scope::store(Store::steam), "Warming up"));
  EXPECT_EQ(storeRow(Store::steam).state, StoreItem::State::ready());
  // Takes the warm-up away, so the next state can only come from the set-up activity.
  model->tasks.modify([](TaskCenter& c) { c.activities.clear(); });
  addActivity(activity("setup", ActivityItem::Scope::store(Store::steam), "Setting up",
                       ActivityItem::Kind::storeSetup));
  EXPECT_EQ(storeRow(Store::steam).state, StoreItem::State::settingUp("setup"));
}

// Without a ready store the kind of activity makes no difference: the same plain warm-up that left
// Steam ready above means setting up here. Its scope keeps it off Steam's row.
TEST_F(StoreRowsTest, AnyActivityOfAStoreNotSetUpShowsSettingUp) {
  addActivity(activity("warm", ActivityItem::Scope::store(Store::battlenet), "Warming up"));
  EXPECT_EQ(storeRow(Store::battlenet).state, StoreItem::State::settingUp("warm"));
  EXPECT_EQ(storeRow(Store::steam).state, StoreItem::State::notSetUp());
}

TEST_F(StoreRowsTest, UnverifiableInstallerBlocksSetUpUntilTheClientIsThere) {
  model->storeSteps.installerCanBeVerified = [](Store store) { return store != Store::battlenet; };
  EXPECT_EQ(storeRow(Store::battlenet).setUpBlockedBy, IssueCode::installerSignerUnknown);
  EXPECT_EQ(storeRow(Store::steam).setUpBlockedBy, std::nullopt);
  // The verifier still refuses Battle.net here; the block goes because the client is already
  // there.
  storeReady(Store::battlenet);
  EXPECT_EQ(storeRow(Store::battlenet).setUpBlockedBy, std::nullopt);
}

TEST_F(StoreRowsTest, ChinaEditionIsBlockedWithoutASignInBrowser) {
  EXPECT_TRUE(storeRow(Store::battlenetCN).signInBlocked);
  EXPECT_EQ(storeRow(Store::battlenetCN).signInNote,
            "NetEase sign-in needs Firefox, Chromium or Google Chrome: Battle.net only gets the "
            "finished sign-in back from those, not from another browser. Install one (Debian’s "
            "firefox-esr or chromium package), then sign in. Your default browser stays as it "
            "is.");
  model->chinaSignInBrowser.set(ChinaSignInBrowser::firefox);
  EXPECT_FALSE(storeRow(Store::battlenetCN).signInBlocked);
  EXPECT_FALSE(storeRow(Store::battlenet).signInBlocked);
  EXPECT_EQ(storeRow(Store::battlenet).signInNote, std::nullopt);
}

TEST(ChinaSignInNote, NamesTheBrowserTheSignInOpensIn) {
  const std::string tail =
      ", since Battle.net only gets the finished sign-in back from Firefox, Chromium or Google "
      "Chrome, not from another browser. Your default browser stays as it is.";
  const std::pair<ChinaSignInBrowser, std::string> cases[] = {
      {ChinaSignInBrowser::chrome, "Google Chrome"},
      {ChinaSignInBrowser::chromium, "Chromium"},
      {ChinaSignInBrowser::firefox, "Firefox"}};
  for (const auto& [browser, title] : cases)
    EXPECT_EQ(AppModel::chinaSignInNote(browser), "NetEase sign-in opens in " + title + tail);
}

TEST(StorageItems, KindsInReportOrderWithTheirDetails) {
  using DiskUsage::Item;
  // The report is filled with shaders first, but the rows come out as environments, games, then
  // shaders. Row 0 is therefore the 40-byte environment, rows 1 and 2 are the games, and rows 3
  // and 4 the shaders.
  DiskUsage::Report report;
  report.shaderCaches = {Item{Item::StoreShaders{BottleID::games()}, "Steam", 30, false},
                         Item{Item::GameShaders{GameID{"g"}}, "Gamma", std::nullopt, false}};
  report.games = {Item{Item::GameFolder{GameID{"g"}}, "Gamma", 20, true},
                  Item{Item::GameFolder{GameID{"h"}}, "Eta", 10, false}};
  report.environments = {Item{Item::Environment{BottleID::games()}, "Games", 40, false}};
  const std::vector<StorageItem> rows = ViewState::storageItems(report);
  ASSERT_EQ(rows.size(), 5u);
  // Gamma's folder has its last flag set and gets the note about copies; Eta's does not and has no
  // detail.
  const std::vector<std::optional<std::string>> details = {
      "Windows environment", "May share space with copies", std::nullopt, "Shaders its games share",
      "This game’s shaders"};
  for (std::size_t at = 0; at < rows.size(); ++at) EXPECT_EQ(rows[at].detail, details[at]) << at;
  EXPECT_EQ(rows[0].id, report.environments[0].id());
  EXPECT_EQ(rows[0].bytes, 40);
  EXPECT_EQ(rows[1].title, "Gamma");
  // A size that isn't known stays empty and does not turn into 0.
  EXPECT_EQ(rows[4].bytes, std::nullopt);
}

}  // namespace
}  // namespace ombrel::testing
