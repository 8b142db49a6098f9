/*
 * Checks how settings suggested by other players are offered for a game, and what using, undoing,
 * keeping or hiding them changes. The first tests run a whole model with a fixed board of
 * suggestions and an in-memory store: using writes the game's settings and a record of the values
 * before, and undoing reads that record back. Offers asked for by game id follow the model's view,
 * so those tests call refreshView after a change. The later tests need no model and give
 * PlayerSettingsOffer a hand-made snapshot of settings, defaults and hidden lines.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

#include "model/ports/player_settings.h"
#include "support/logged_events.h"
#include "upkeep_fixture.h"

namespace ombrel {
namespace {

using Key = GameSettingKey;
using Value = GameSettingValue;

constexpr std::int64_t kAppID = 570;

// The text of a line is also how a suggestion is remembered: the store keeps hidden suggestions
// and the lines of a use as these strings.
PlayerSettingSuggestions threeSuggestions() {
  return {{{Key::frameRateLimit, Value::integer(60), "Limit to 60 fps", 12},
           {Key::capOnBattery, Value::boolean(true), "Cap on battery", 9},
           {Key::commandAsControl, Value::boolean(true), "Command as Control", 4}}};
}

// Two games are in the library, but only "one" has the app id that the board knows, so "two"
// stands for a game that can't be matched to suggestions.
class PlayerSettingsTest : public testing::UpkeepTest {
 protected:
  PlayerSettingsTest() {
    LibraryEntry entry = testing::addedGame("one");
    entry.steamAppID = kAppID;
    // Written before the model is made, so that its first scan already finds both games.
    writeLibrary({entry, testing::addedGame("two")});
    model = settledModel();
    store = std::make_shared<InMemoryPlayerSettingsStore>();
    // Replaces the model's store after it has settled; the test keeps the same object and can read
    // what the model writes.
    model->playerSettingsStore = store;
    setBoard({{kAppID, threeSuggestions()}});
    refreshView();
  }

  // Replaces the board only. The view still shows offers from the old one until refreshView runs.
  void setBoard(std::vector<PlayerSettingsBoard::Game> games) {
    model->playerSettingsBoard = std::make_shared<FixedPlayerSettingsBoard>(std::move(games));
  }
  void refreshView() {
    model->scheduleViewUpdate();
    drainUntil([&] { return !model->viewPending; });
  }
  // Returns a copy, so a test can change its support without touching the view. If the row is
  // absent, the result has the id and defaults for the rest.
  GameItem row() const {
    for (const GameItem& item : model->view->games)
      if (item.id == "one") return item;
    GameItem missing;
    missing.id = "one";
    return missing;
  }
  // Gives an empty list both for no offer and for an offer without rows, as an applied one is;
  // tests that need the difference look at the optional itself.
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
  // The first entry belongs to another app. Of the two for this app the first wins, so the "No
  // game mode" line of the later one must not show up.
  setBoard({{1, std::nullopt}, {kAppID, threeSuggestions()}, {kAppID, later}});
  const std::vector<GameItem> rows = model->view->games;

  // The second argument names the playable games. Leaving "one" out of it below takes its offer
  // away though its row and suggestions are the same.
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

// A tuned game gets no offer, nor does one whose compat entry blocks play, which is the last field
// of Compat. The other two compat fields are the same kind of text in both cases, so the flag
// decides.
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

// A use writes all three values to the library and keeps a record with the lines and the values
// before. The same record later turns the offer into an undo: applied is set and there are no
// rows.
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
  // The count is logged as text, not as a number.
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

// The offer and the use must both skip a record without suggestions. If only the offer did, the
// line would show but using it would change nothing.
TEST_F(PlayerSettingsTest, UsingReadsTheFirstBoardRecordThatCarriesSuggestions) {
  // An older record of the same app, sent before its players reported settings, comes first.
  setBoard({{kAppID, std::nullopt}, {kAppID, threeSuggestions()}});
  refreshView();
  ASSERT_TRUE(model->playerSettingsOffer("one"));

  model->usePlayerSettings("one");

  EXPECT_EQ(storedSettings().frameRateLimit, 60);
  ASSERT_TRUE(store->applied("one"));
  EXPECT_EQ(store->applied("one")->lines.size(), 3u);
}

TEST_F(PlayerSettingsTest, UndoPutsTheBeforeValuesBackAndHidesTheLines) {
  GameSettings own;
  own.capOnBattery = false;
  // Changes the library file behind the model's back, so the scan below is needed for the model to
  // see the player's own value before the use.
  LibraryStore::shared()->update([&](LibraryFile& file) { file.setSettings(own, "one"); });
  model->scanLibrary(true);
  drainUntil([&] { return !model->scanning; });
  model->usePlayerSettings("one");
  ASSERT_TRUE(store->applied("one"));

  // The record holds useDefault for the two settings the player never set and false for
  // capOnBattery, so undoing clears the first two and turns the third from true back to false.
  model->undoPlayerSettings("one");

  const GameSettings settings = storedSettings();
  EXPECT_EQ(settings.frameRateLimit, std::nullopt) << "back to the default";
  EXPECT_EQ(settings.capOnBattery, false) << "back to the player's own value";
  EXPECT_EQ(settings.commandAsControl, std::nullopt);
  EXPECT_FALSE(store->applied("one"));
  // The hidden lines come back in alphabetical order, not in the order of the suggestions.
  EXPECT_EQ(store->hiddenLines("one"),
            (std::vector<std::string>{"Cap on battery", "Command as Control", "Limit to 60 fps"}));
  refreshView();
  EXPECT_EQ(model->playerSettingsOffer("one"), std::nullopt) << "the same suggestions stay away";
}

// One value changed by hand is enough for the use to be no longer in force. Undoing then drops the
// record but restores nothing: the limit stays at the player's 30 and capOnBattery at the used
// true. Nothing is hidden either.
TEST_F(PlayerSettingsTest, UndoAfterAHandChangeOnlyForgets) {
  model->usePlayerSettings("one");
  model->setGameSetting(Key::frameRateLimit, Value::integer(30), "one");

  model->undoPlayerSettings("one");

  EXPECT_EQ(storedSettings().frameRateLimit, 30);
  EXPECT_EQ(storedSettings().capOnBattery, true);
  EXPECT_FALSE(store->applied("one"));
  EXPECT_TRUE(store->hiddenLines("one").empty());
}

// Keeping differs from undoing only in what it leaves: the values stay and the record goes, so
// there is no undo to offer.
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
  // Taken after the first hide, so the check below sees only what the second one saves.
  const int saves = store->saves();
  EXPECT_EQ(store->hiddenLines("one").size(), 3u);
  model->hidePlayerSettings("one");
  EXPECT_EQ(store->saves(), saves) << "nothing new to hide";

  // All three lines are hidden, so there is no offer left and using must leave the settings, the
  // log and the store as they are.
  const GameSettings before = storedSettings();
  model->usePlayerSettings("one");
  EXPECT_EQ(storedSettings(), before);
  EXPECT_TRUE(testing::loggedEvents("model", "player-settings.used").empty());
  EXPECT_FALSE(store->applied("one"));
}

// What make offers for a game's snapshot: each case changes the snapshot or the suggestions
// of a game that offers the nine settings with useDefault everywhere and no defaults of its
// own, so the built-in defaults are in effect.
TEST(PlayerSettingsOfferRules, TheSnapshotDecidesWhichSuggestionsAreOffered) {
  const auto on = [](Key key, const char* line) {
    return PlayerSettingSuggestion{key, Value::boolean(true), line, 5};
  };
  const auto off = [](Key key, const char* line) {
    return PlayerSettingSuggestion{key, Value::boolean(false), line, 5};
  };
  const auto upscale = [](const char* raw, const char* line) {
    return PlayerSettingSuggestion{Key::upscaling, Value::text(raw), line, 5};
  };
  const PlayerSettingSuggestion fps60{Key::frameRateLimit, Value::integer(60),
                                      "Frame rate limit: 60", 5};
  const PlayerSettingSuggestion fpsOff{Key::frameRateLimit, Value::integer(0),
                                       "Frame rate limit: Off", 5};
  // On is the built-in default of hideDX12 and would be left out for that reason alone, so the
  // DirectX 12 cases use the Off row. That row is offered only if tryDirectX12 would be off after
  // the use: a row for it decides first, then its current value, then the game's default.
  const auto dx11 = on(Key::hideDX12, "Use DirectX 11: On");
  const auto dx11Off = off(Key::hideDX12, "Use DirectX 11: Off");
  const auto dx12 = on(Key::tryDirectX12, "Try DirectX 12: On");
  const auto dx12Off = off(Key::tryDirectX12, "Try DirectX 12: Off");
  // An upscaling row other than off needs a canvas: a row that turns the canvas on, or a
  // canvasSize key in the snapshot, whose value may be just useDefault. A canvas that is on now
  // doesn't help if a row turns it off. Off needs no canvas, but it must differ from the current
  // value, which is why its case sets "balanced" first.
  const auto quality = upscale("quality", "Upscaling: Quality");
  const auto upscaleOff = upscale("off", "Upscaling: Off");
  const auto canvas = on(Key::fullscreenCanvas, "Fullscreen canvas: On");
  const auto canvasOff = off(Key::fullscreenCanvas, "Fullscreen canvas: Off");
  // Game Mode is on by the built-in default. On therefore becomes a real change only when the
  // game's own default is off, and that same default makes the Off row pointless.
  const auto gameModeOn = on(Key::gameMode, "Game Mode: On");
  const auto gameModeOff = off(Key::gameMode, "Game Mode: Off");
  const auto lowLatency = on(Key::lowLatency, "Low-latency mode: On");

  struct Case {
    const char* name;
    std::vector<PlayerSettingSuggestion> rows;
    // Edits the snapshot after the nine settings have been put in, so a case can take a key out or
    // add one such as canvasSize.
    std::function<void(GameSettingsSnapshot&)> change;
    std::vector<std::string> hidden;
    std::vector<std::string> offered;
  };
  const auto none = [](GameSettingsSnapshot&) {};
  // Hidden lines count only as a whole: with one of two hidden both are still offered, with both
  // hidden neither is, in whatever order they were stored. The last case gives its rows out of
  // order to show that the result follows the settings' order.
  const Case cases[] = {
      {"a key the game offers", {fps60}, none, {}, {"Frame rate limit: 60"}},
      {"a read-only key", {fps60}, [](auto& s) { s.readOnly.insert(Key::frameRateLimit); }, {},
       {}},
      {"a key the game does not offer", {fps60},
       [](auto& s) { s.values.erase(Key::frameRateLimit); }, {}, {}},

      {"DirectX 11 while DirectX 12 stays off", {dx11Off}, none, {}, {"Use DirectX 11: Off"}},
      {"DirectX 11 beside a row turning DirectX 12 on", {dx11Off, dx12}, none, {},
       {"Try DirectX 12: On"}},
      {"DirectX 11 while DirectX 12 is on now", {dx11Off},
       [](auto& s) { s.values[Key::tryDirectX12] = Value::boolean(true); }, {}, {}},
      {"DirectX 11 while DirectX 12 is on by the game's default", {dx11Off},
       [](auto& s) { s.defaults[Key::tryDirectX12] = Value::boolean(true); }, {}, {}},
      {"DirectX 11 beside a row turning DirectX 12 off", {dx11Off, dx12Off},
       [](auto& s) { s.values[Key::tryDirectX12] = Value::boolean(true); }, {},
       {"Use DirectX 11: Off", "Try DirectX 12: Off"}},

      {"upscaling beside a row turning the canvas on", {quality, canvas}, none, {},
       {"Upscaling: Quality", "Fullscreen canvas: On"}},
      {"upscaling beside a row turning the canvas off", {quality, canvasOff},
       [](auto& s) { s.values[Key::fullscreenCanvas] = Value::boolean(true); }, {},
       {"Fullscreen canvas: Off"}},
      {"upscaling with a canvas size and no canvas row", {quality},
       [](auto& s) { s.values[Key::canvasSize] = Value::useDefault(); }, {},
       {"Upscaling: Quality"}},
      {"upscaling with neither", {quality}, none, {}, {}},
      {"upscaling off needs no canvas", {upscaleOff},
       [](auto& s) { s.values[Key::upscaling] = Value::text("balanced"); }, {},
       {"Upscaling: Off"}},

      {"a suggestion equal to the built-in default", {fpsOff, dx11}, none, {}, {}},
      {"a suggestion equal to the game's own default", {gameModeOff},
       [](auto& s) { s.defaults[Key::gameMode] = Value::boolean(false); }, {}, {}},
      {"a suggestion that differs from the game's own default", {gameModeOn},
       [](auto& s) { s.defaults[Key::gameMode] = Value::boolean(false); }, {},
       {"Game Mode: On"}},
      {"a suggestion equal to the player's value", {fps60},
       [](auto& s) { s.values[Key::frameRateLimit] = Value::integer(60); }, {}, {}},

      {"some lines hidden offers all", {fps60, lowLatency}, none, {"Frame rate limit: 60"},
       {"Frame rate limit: 60", "Low-latency mode: On"}},
      {"every line hidden offers none", {fps60, lowLatency}, none,
       {"Low-latency mode: On", "Frame rate limit: 60"}, {}},
      {"rows come in the settings' order", {gameModeOff, lowLatency, fps60}, none, {},
       {"Frame rate limit: 60", "Low-latency mode: On", "Game Mode: Off"}},
  };
  for (const Case& c : cases) {
    GameSettingsSnapshot snapshot;
    // canvasSize is left out on purpose: its presence alone would allow the upscaling rows. A key
    // that is missing here is one the game doesn't offer.
    for (Key key : {Key::frameRateLimit, Key::lowLatency, Key::hideDX12, Key::tryDirectX12,
                    Key::upscaling, Key::frameGeneration, Key::rawMouse, Key::fullscreenCanvas,
                    Key::gameMode})
      snapshot.values[key] = Value::useDefault();
    c.change(snapshot);
    const auto offer = PlayerSettingsOffer::make("one", Support::supported,
                                                 PlayerSettingSuggestions{c.rows}, snapshot,
                                                 c.hidden, {});
    std::vector<std::string> lines;
    if (offer)
      for (const auto& row : offer->rows) lines.push_back(row.line);
    EXPECT_EQ(lines, c.offered) << c.name;
  }
}

// What undoing a use puts back, for a key the player never set (or set) in the game's own
// settings, by what the snapshot shows now against the game's own default.
TEST(PlayerSettingsOfferRules, BeforeValuesKeepACurrentValueThatDiffersFromTheGamesDefault) {
  struct Case {
    const char* name;
    // Empty means that the player never set the value, which is not the same as having set false.
    std::optional<bool> own;
    Value current;
    std::optional<Value> gameDefault;
    Value before;
  };
  // The player's own value comes first. Without one, the current value is kept only if the game
  // has a default and the value differs from it: true against false keeps true, false against
  // false gives useDefault. With no default of the game's own there is nothing to compare with, so
  // a current true gives useDefault too.
  const Case cases[] = {
      {"the player's own value", false, Value::boolean(false), Value::boolean(true),
       Value::boolean(false)},
      {"a current value other than the game's default", std::nullopt, Value::boolean(true),
       Value::boolean(false), Value::boolean(true)},
      {"a current value equal to the game's default", std::nullopt, Value::boolean(false),
       Value::boolean(false), Value::useDefault()},
      {"the default in effect", std::nullopt, Value::useDefault(), Value::boolean(false),
       Value::useDefault()},
      {"no default of the game's own", std::nullopt, Value::boolean(true), std::nullopt,
       Value::useDefault()},
  };
  for (const Case& c : cases) {
    GameSettings stored;
    stored.gameMode = c.own;
    GameSettingsSnapshot snapshot;
    snapshot.values[Key::gameMode] = c.current;
    // A game without a default of its own has no entry at all, so the map must not get a
    // placeholder here.
    if (c.gameDefault) snapshot.defaults[Key::gameMode] = *c.gameDefault;
    const GameSettingChanges before = PlayerSettingsOffer::beforeValues(
        {{Key::gameMode, Value::boolean(true)}}, stored, snapshot);
    EXPECT_EQ(before.at(Key::gameMode), c.before) << c.name;
  }
}

// Compares the value in effect, not the stored one. gameMode holds useDefault, which first stands
// for the built-in on and matches true; once the game's own default is off it stands for false,
// and the same change is no longer in force. A limit of 30 doesn't match a used 60.
TEST(PlayerSettingsOfferRules, UsedValuesEqualToTheDefaultStayInForce) {
  GameSettingsSnapshot snapshot;
  snapshot.values[Key::gameMode] = Value::useDefault();
  snapshot.values[Key::frameRateLimit] = Value::integer(30);
  EXPECT_TRUE(PlayerSettingsOffer::isInForce({{Key::gameMode, Value::boolean(true)}}, snapshot))
      << "Game Mode is on by the built-in default";
  snapshot.defaults[Key::gameMode] = Value::boolean(false);
  EXPECT_FALSE(PlayerSettingsOffer::isInForce({{Key::gameMode, Value::boolean(true)}}, snapshot));
  EXPECT_FALSE(PlayerSettingsOffer::isInForce({{Key::frameRateLimit, Value::integer(60)}}, snapshot));
  EXPECT_FALSE(PlayerSettingsOffer::isInForce({{Key::rawMouse, Value::boolean(false)}}, snapshot))
      << "a key the game does not offer is never in force";
}

}  // namespace
}  // namespace ombrel
