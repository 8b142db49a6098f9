#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/ports/player_settings.h"
#include "support/logged_events.h"
#include "upkeep_fixture.h"

namespace ombrel {
namespace {

using Key = GameSettingKey;
using Value = GameSettingValue;

constexpr std::int64_t kAppID = 570;

PlayerSettingSuggestions threeSuggestions() {
  return {{{Key::frameRateLimit, Value::integer(60), "Limit to 60 fps", 12},
           {Key::capOnBattery, Value::boolean(true), "Cap on battery", 9},
           {Key::commandAsControl, Value::boolean(true), "Command as Control", 4}}};
}

class PlayerSettingsTest : public testing::UpkeepTest {
 protected:
  PlayerSettingsTest() {
    LibraryEntry entry = testing::addedGame("one");
    entry.steamAppID = kAppID;
    writeLibrary({entry, testing::addedGame("two")});
    model = settledModel();
    store = std::make_shared<InMemoryPlayerSettingsStore>();
    model->playerSettingsStore = store;
    setBoard({{kAppID, threeSuggestions()}});
    refreshView();
  }

  void setBoard(std::vector<PlayerSettingsBoard::Game> games) {
    model->playerSettingsBoard = std::make_shared<FixedPlayerSettingsBoard>(std::move(games));
  }
  void refreshView() {
    model->scheduleViewUpdate();
    drainUntil([&] { return !model->viewPending; });
  }
  GameItem row() const {
    for (const GameItem& item : model->view->games)
      if (item.id == "one") return item;
    GameItem missing;
    missing.id = "one";
    return missing;
  }
  std::vector<std::string> lines(const std::optional<PlayerSettingsOffer>& offer) const {
    std::vector<std::string> out;
    if (offer)
      for (const auto& r : offer->rows) out.push_back(r.line);
    return out;
  }
  GameSettings storedSettings() const { return stored().settingsFor("one"); }

  std::shared_ptr<AppModel> model;
  std::shared_ptr<InMemoryPlayerSettingsStore> store;
};

TEST_F(PlayerSettingsTest, OnlyPlayableRowsGetOffersAndTheFirstBoardGameOfAnAppIDWins) {
  PlayerSettingSuggestions later{{{Key::gameMode, Value::boolean(false), "No game mode", 1}}};
  setBoard({{1, std::nullopt}, {kAppID, threeSuggestions()}, {kAppID, later}});
  const std::vector<GameItem> rows = model->view->games;

  const auto offers = model->playerSettingsOffers(rows, {"one", "two"});
  ASSERT_EQ(offers.size(), 1u) << "the other game has no app id";
  EXPECT_EQ(lines(offers.at("one")),
            (std::vector<std::string>{"Limit to 60 fps", "Cap on battery", "Command as Control"}));
  EXPECT_FALSE(offers.at("one").applied);

  EXPECT_TRUE(model->playerSettingsOffers(rows, {"two"}).empty())
      << "installed but not playable: no offer even with suggestions";
  setBoard({});
  EXPECT_TRUE(model->playerSettingsOffers(rows, {"one", "two"}).empty());
}

TEST_F(PlayerSettingsTest, SupportDecidesWhetherSuggestionsCount) {
  struct Case {
    const char* name;
    GameItem::Support support;
    bool offered;
  };
  const Case cases[] = {
      {"tuned", Support::tuned, false},
      {"supported", Support::supported, true},
      {"tuning", Support::tuning, true},
      {"preview", Support::preview, true},
      {"compat that blocks play", GameItem::Compat{"Won't run", "", true}, false},
      {"compat that does not", GameItem::Compat{"Likely to run", "", false}, true},
  };
  for (const Case& c : cases) {
    GameItem item = row();
    item.support = c.support;
    EXPECT_EQ(model->playerSettingsOffer(item, threeSuggestions()).has_value(), c.offered)
        << c.name;
  }
}

TEST_F(PlayerSettingsTest, UsingAppliesRemembersAndLogsTheCount) {
  model->usePlayerSettings("one");

  const GameSettings settings = storedSettings();
  EXPECT_EQ(settings.frameRateLimit, 60);
  EXPECT_EQ(settings.capOnBattery, true);
  EXPECT_EQ(settings.commandAsControl, true);
  const auto record = store->applied("one");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->lines,
            (std::vector<std::string>{"Limit to 60 fps", "Cap on battery", "Command as Control"}));
  EXPECT_EQ(record->beforeSettings().at(Key::frameRateLimit), Value::useDefault())
      << "never set by the player, so undoing clears it";

  const auto used = testing::loggedEvents("model", "player-settings.used");
  ASSERT_EQ(used.size(), 1u);
  EXPECT_EQ(used[0]["game"], "one");
  EXPECT_EQ(used[0]["settings"], "3");

  // While the used values are in force, the line offers the undo.
  refreshView();
  const auto offer = model->playerSettingsOffer("one");
  ASSERT_TRUE(offer);
  EXPECT_TRUE(offer->applied);
  EXPECT_TRUE(offer->rows.empty());

  // Even a tuned game keeps the undo of settings used earlier.
  GameItem tuned = row();
  tuned.support = Support::tuned;
  const auto tunedOffer = model->playerSettingsOffer(tuned, threeSuggestions());
  ASSERT_TRUE(tunedOffer);
  EXPECT_TRUE(tunedOffer->applied);
  EXPECT_TRUE(tunedOffer->rows.empty());
}

TEST_F(PlayerSettingsTest, UndoPutsTheBeforeValuesBackAndHidesTheLines) {
  GameSettings own;
  own.capOnBattery = false;
  LibraryStore::shared()->update([&](LibraryFile& file) { file.setSettings(own, "one"); });
  model->scanLibrary(true);
  drainUntil([&] { return !model->scanning; });
  model->usePlayerSettings("one");
  ASSERT_TRUE(store->applied("one"));

  model->undoPlayerSettings("one");

  const GameSettings settings = storedSettings();
  EXPECT_EQ(settings.frameRateLimit, std::nullopt) << "back to the default";
  EXPECT_EQ(settings.capOnBattery, false) << "back to the player's own value";
  EXPECT_EQ(settings.commandAsControl, std::nullopt);
  EXPECT_FALSE(store->applied("one"));
  EXPECT_EQ(store->hiddenLines("one"),
            (std::vector<std::string>{"Cap on battery", "Command as Control", "Limit to 60 fps"}));
  refreshView();
  EXPECT_EQ(model->playerSettingsOffer("one"), std::nullopt) << "the same suggestions stay away";
}

TEST_F(PlayerSettingsTest, UndoAfterAHandChangeOnlyForgets) {
  model->usePlayerSettings("one");
  model->setGameSetting(Key::frameRateLimit, Value::integer(30), "one");

  model->undoPlayerSettings("one");

  EXPECT_EQ(storedSettings().frameRateLimit, 30);
  EXPECT_EQ(storedSettings().capOnBattery, true);
  EXPECT_FALSE(store->applied("one"));
  EXPECT_TRUE(store->hiddenLines("one").empty());
}

TEST_F(PlayerSettingsTest, KeepingForgetsTheRecordAndLeavesTheSettings) {
  model->usePlayerSettings("one");
  model->keepPlayerSettings("one");
  EXPECT_FALSE(store->applied("one"));
  EXPECT_EQ(storedSettings().frameRateLimit, 60);
  refreshView();
  EXPECT_EQ(model->playerSettingsOffer("one"), std::nullopt)
      << "every suggestion is in force and nothing is recorded";
}

TEST_F(PlayerSettingsTest, HidingTwiceSavesOnceAndUsingAnEmptyOfferDoesNothing) {
  model->hidePlayerSettings("one");
  const int saves = store->saves();
  EXPECT_EQ(store->hiddenLines("one").size(), 3u);
  model->hidePlayerSettings("one");
  EXPECT_EQ(store->saves(), saves) << "nothing new to hide";

  const GameSettings before = storedSettings();
  model->usePlayerSettings("one");
  EXPECT_EQ(storedSettings(), before);
  EXPECT_TRUE(testing::loggedEvents("model", "player-settings.used").empty());
  EXPECT_FALSE(store->applied("one"));
}

}  // namespace
}  // namespace ombrel
