/*
 * Checks the rules behind a game's menu and main button: what the button says, whether it can be
 * pressed, and when a game can be shown, removed, reported or cancelled or its store opened.
 * GameMenu's functions are called on plain rows and a ViewState, so no model or fixture is needed.
 * Small builders make a typical row and each test changes what its rule depends on; rules with
 * many outcomes run as tables of cases. Cancelling is observed through callbacks that note the ids
 * they receive.
 */
#include "model/game_menu_rules.h"

#include <gtest/gtest.h>

#include "model/view/view_state.h"

namespace ombrel::testing {
namespace {

// The id "g1" is what activityOf must be given for an activity to belong to this game. The store
// is Steam whatever the origin, so a case without a store has to reset it.
GameItem gameIn(GameState state, Origin origin = Origin::steam, bool inLibrary = true) {
  GameItem game;
  game.id = "g1";
  game.title = "Hollow Peak";
  game.origin = origin;
  game.store = Store::steam;
  game.state = std::move(state);
  game.inLibrary = inLibrary;
  return game;
}

// The defaults describe work that can be cancelled: cancellable and not finished. The activity's
// own id is separate from the id of the game in its scope.
ActivityItem activityOf(std::string id, std::string gameID, bool cancellable = true,
                        bool finished = false) {
  ActivityItem activity;
  activity.id = std::move(id);
  activity.scope = ActivityItem::Scope::game(std::move(gameID));
  activity.title = "Work";
  activity.cancellable = cancellable;
  activity.finished = finished;
  return activity;
}

struct TitleCase {
  const char* name;
  PrimaryAction action;
  std::optional<std::string> title;
  std::string expected;
};

class PrimaryTitles : public ::testing::TestWithParam<TitleCase> {};

TEST_P(PrimaryTitles, NameTheButton) {
  EXPECT_EQ(GameMenu::primaryTitle(GetParam().action, GetParam().title), GetParam().expected);
}

// A missing title outweighs the action: install and disabled both read "Play" then. With a title,
// a disabled action shows its own text and none falls back to "Play Q". The case names become test
// names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrimaryTitles,
    ::testing::Values(
        TitleCase{"NoTitleIsPlay", PrimaryAction::install(), std::nullopt, "Play"},
        TitleCase{"NoTitleEvenDisabled", PrimaryAction::disabled("Busy"), std::nullopt, "Play"},
        TitleCase{"SetUpStore", PrimaryAction::setUpStore(Store::steam), "Q", "Set Up Steam"},
        TitleCase{"DisabledKeepsItsTitle", PrimaryAction::disabled("Waiting for Steam"), "Q",
                  "Waiting for Steam"},
        TitleCase{"Install", PrimaryAction::install(), "Q", "Install Q"},
        TitleCase{"BringOver", PrimaryAction::bringOver(), "Q", "Bring It Over"},
        TitleCase{"Play", PrimaryAction::play(), "Q", "Play Q"},
        TitleCase{"Show", PrimaryAction::showGame(), "Q", "Show Q"},
        TitleCase{"Locate", PrimaryAction::locate(), "Q", "Locate Q…"},
        TitleCase{"None", PrimaryAction::none(), "Q", "Play Q"}),
    [](const auto& test) { return std::string(test.param.name); });

// The title alone doesn't tell whether the button works: none reads "Play Q" just as play does, so
// this has to be asked separately.
TEST(GameMenuActionable, DisabledAndNoneCannotBePressed) {
  EXPECT_FALSE(GameMenu::isActionable(PrimaryAction::disabled("Anything")));
  EXPECT_FALSE(GameMenu::isActionable(PrimaryAction::none()));
  EXPECT_TRUE(GameMenu::isActionable(PrimaryAction::play()));
  EXPECT_TRUE(GameMenu::isActionable(PrimaryAction::setUpStore(Store::epic)));
}

TEST(GameMenuClosing, AGameAskedToCloseKeepsItsPlayingRules) {
  GameItem game = gameIn(GameState::playing(Date{5}));
  // Closing is a mark beside the state, which stays playing. The rules therefore answer as for any
  // game being played.
  game.closingSince = Date{9};
  EXPECT_TRUE(GameMenu::canShowInFinder(game));
  EXPECT_FALSE(GameMenu::canRemove(game));
  EXPECT_FALSE(GameMenu::canCancel(game, ViewState{})) << "a stop is not a cancellable launch";
}

TEST(GameMenuReportable, NeedsTheLibraryAndSomePlayTime) {
  GameItem game = gameIn(GameState::installed());
  EXPECT_FALSE(GameMenu::isReportable(game)) << "exactly 0 seconds is not played";
  // Half a second is enough, so the bound is anything above zero and not a whole second or minute.
  game.playtime = 0.5;
  EXPECT_TRUE(GameMenu::isReportable(game));
  game.inLibrary = false;
  EXPECT_FALSE(GameMenu::isReportable(game));
}

struct FinderCase {
  const char* name;
  GameState state;
  bool expected;
};

class ShowInFinder : public ::testing::TestWithParam<FinderCase> {};

TEST_P(ShowInFinder, ByState) {
  EXPECT_EQ(GameMenu::canShowInFinder(gameIn(GetParam().state)), GetParam().expected);
  // Each state is tried again outside the library, where even those expected to be true, such as
  // playing, must give false.
  EXPECT_FALSE(GameMenu::canShowInFinder(gameIn(GetParam().state, Origin::steam, false)))
      << "never outside the library";
}

// Work under way doesn't hide the folder: downloading and importing allow it, with or without a
// known progress. Waiting for a store allows it too, while a store that isn't set up does not.
INSTANTIATE_TEST_SUITE_P(
    States, ShowInFinder,
    ::testing::Values(FinderCase{"StoreNotSetUp", GameState::storeNotSetUp(Store::steam), false},
                      FinderCase{"NotInstalled", GameState::notInstalled(), false},
                      FinderCase{"InCrossOver", GameState::inCrossOver(), false},
                      FinderCase{"Missing", GameState::missing(), false},
                      FinderCase{"Downloading", GameState::downloading(0.5), true},
                      FinderCase{"Importing", GameState::importing(std::nullopt), true},
                      FinderCase{"WaitingForStore", GameState::waitingForStore(Store::steam), true},
                      FinderCase{"Starting", GameState::starting({}), true},
                      FinderCase{"Playing", GameState::playing(Date{5}), true},
                      FinderCase{"NeedsAttention", GameState::needsAttention("i"), true},
                      FinderCase{"Installed", GameState::installed(), true}),
    [](const auto& test) { return std::string(test.param.name); });

struct RemoveCase {
  const char* name;
  GameItem game;
  bool expected;
};

class Removal : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(Removal, FollowsOriginAndLeftoverRule) {
  EXPECT_EQ(GameMenu::canRemove(GetParam().game), GetParam().expected);
}

// Differs from the removable Steam leftover only in storesScanned. Until the stores were scanned,
// notInstalled isn't enough to treat the game as a leftover.
GameItem unscanned() {
  GameItem game = gameIn(GameState::notInstalled());
  game.storesScanned = false;
  return game;
}

GameItem catalogWithoutStore() {
  GameItem game = gameIn(GameState::notInstalled(), Origin::catalog);
  game.store.reset();
  return game;
}

// Added and imported games can go even when missing or installed. A Steam game can go only as a
// leftover: the installed one is refused, the uninstalled one accepted. Being outside the library
// refuses even an added game.
INSTANTIATE_TEST_SUITE_P(
    Cases, Removal,
    ::testing::Values(
        RemoveCase{"AddedEvenWhileMissing", gameIn(GameState::missing(), Origin::added), true},
        RemoveCase{"Imported", gameIn(GameState::installed(), Origin::imported), true},
        RemoveCase{"InstalledSteamGame", gameIn(GameState::installed()), false},
        RemoveCase{"UninstalledSteamLeftover", gameIn(GameState::notInstalled()), true},
        RemoveCase{"StoresNotScannedYet", unscanned(), false},
        RemoveCase{"NoStore", catalogWithoutStore(), false},
        RemoveCase{"NotInLibrary", gameIn(GameState::missing(), Origin::added, false), false}),
    [](const auto& test) { return std::string(test.param.name); });

struct Cancelled {
  std::vector<std::string> launches;
  std::vector<std::string> tasks;
  // The launch callback comes first and the task callback second. Both take a string, so swapping
  // them would still compile. They hold a pointer to this object, which must stay in place while
  // they are used.
  GameMenu::Cancellers cancellers() {
    return {[this](const std::string& id) { launches.push_back(id); },
            [this](const std::string& id) { tasks.push_back(id); }};
  }
};

// Both ways of cancelling are open here, as "a1" is cancellable work of the same game. The launch
// wins, and its callback gets the game's id "g1", not the activity's.
TEST(GameMenuCancel, AStartingGameCancelsItsLaunchNotATask) {
  const GameItem game = gameIn(GameState::starting({}));
  ViewState state;
  state.activities = {activityOf("a1", "g1")};
  EXPECT_TRUE(GameMenu::canCancel(game, state));
  Cancelled calls;
  GameMenu::cancel(game, state, calls.cancellers());
  EXPECT_EQ(calls.launches, std::vector<std::string>{"g1"});
  EXPECT_TRUE(calls.tasks.empty());
}

// The starting state is enough by itself; the view holds no activities at all.
TEST(GameMenuCancel, AStartingGameWithoutActivityCanBeCancelled) {
  EXPECT_TRUE(GameMenu::canCancel(gameIn(GameState::starting({})), ViewState{}));
}

TEST(GameMenuCancel, TheFirstCancellableActivityOfTheGameIsCancelled) {
  const GameItem game = gameIn(GameState::downloading(std::nullopt));
  ViewState state;
  // Taken in order: "other" belongs to g2, "done" is finished, "fixed" can't be cancelled, so
  // "first" is the match. "second" would qualify too but is left running, as one call cancels one
  // activity.
  state.activities = {activityOf("other", "g2"), activityOf("done", "g1", true, true),
                      activityOf("fixed", "g1", false), activityOf("first", "g1"),
                      activityOf("second", "g1")};
  Cancelled calls;
  GameMenu::cancel(game, state, calls.cancellers());
  EXPECT_EQ(calls.tasks, std::vector<std::string>{"first"});
  EXPECT_TRUE(calls.launches.empty());
}

TEST(GameMenuCancel, FinishedOrFixedWorkDoesNotMakeTheGameCancellable) {
  const GameItem game = gameIn(GameState::installed());
  ViewState state;
  state.activities = {activityOf("done", "g1", true, true), activityOf("fixed", "g1", false),
                      activityOf("theirs", "g2")};
  EXPECT_FALSE(GameMenu::canCancel(game, state));
  Cancelled calls;
  // Called although canCancel said no: cancel must find nothing by itself and call neither
  // callback.
  GameMenu::cancel(game, state, calls.cancellers());
  EXPECT_TRUE(calls.tasks.empty());
  EXPECT_TRUE(calls.launches.empty());
}

struct StoreCase {
  const char* name;
  std::vector<StoreItem> rows;
  bool expected;
};

class OpenStore : public ::testing::TestWithParam<StoreCase> {};

// The question is about Steam in every case; only the rows differ.
TEST_P(OpenStore, ByTheStoreRow) {
  ViewState state;
  state.stores = GetParam().rows;
  EXPECT_EQ(GameMenu::canOpenStore(Store::steam, state), GetParam().expected);
}

StoreItem steamRow(StoreItem::State state) {
  StoreItem row;
  row.store = Store::steam;
  row.state = std::move(state);
  return row;
}

// Ready, and so openable if it were Steam's row. In the NoRow case it shows that another store's
// row doesn't count.
StoreItem epicReady() {
  StoreItem row;
  row.store = Store::epic;
  row.state = StoreItem::State::ready();
  return row;
}

// A store can be opened once it is set up, even when it needs attention. With two Steam rows the
// first one decides: notSetUp before open gives false, though the second row alone would give
// true.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenStore,
    ::testing::Values(
        StoreCase{"NoRow", {epicReady()}, false},
        StoreCase{"NotSetUp", {steamRow(StoreItem::State::notSetUp())}, false},
        StoreCase{"SettingUp", {steamRow(StoreItem::State::settingUp("a"))}, false},
        StoreCase{"Ready", {steamRow(StoreItem::State::ready())}, true},
        StoreCase{"Open", {steamRow(StoreItem::State::open())}, true},
        StoreCase{"NeedsAttention", {steamRow(StoreItem::State::needsAttention("i"))}, true},
        StoreCase{"FirstRowDecides",
                  {steamRow(StoreItem::State::notSetUp()), steamRow(StoreItem::State::open())},
                  false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ombrel::testing
