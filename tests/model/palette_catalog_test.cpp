/*
 * Checks which rows the command palette builds from a `ViewState` and a `Palette::Context`, in
 * what order, and with which words and actions. `Palette::actions`, `gameActions`,
 * `controllerItems` and `settingItems` are called afresh after each change to those two, so a test
 * changes one condition and looks for the row it should add or take away. The tables behind the
 * rows, for game settings and for app settings, are checked for size, words and the pane each
 * setting lies in. The counts and orders are exact, so adding a row or a setting means changing
 * the numbers here as well.
 */
#include <gtest/gtest.h>

#include "base/brand.h"
#include "compat/game_page_facts.h"
#include "model/palette.h"
#include "model/palette_settings.h"
#include "palette_fixtures.h"

namespace ombrel::testing {
namespace {

using A = PaletteAction::Kind;

// State and context start out empty for each test, so a row that depends on a flag or a game is
// absent until the test supplies it.
class PaletteCatalog : public ::testing::Test {
 protected:
  ViewState state;
  Palette::Context context;

  // Adds the game and selects it by its id. The reference returned is for changes made right away;
  // later ones go through `games.edit()` again. A test that changes the id must change
  // `selectedID` with it, or the game is no longer the selected one.
  GameItem& select(GameItem game) {
    state.games.push_back(std::move(game));
    state.selectedID = state.games.back().id;
    return state.games.edit().back();
  }
  std::vector<std::string> gameTitles() { return titlesOf(Palette::gameActions(state, context)); }
  // Keeps only the rows marked as listed, in the order `actions` gave them; the others are built
  // too and can be looked up by title or kind.
  std::vector<PaletteItem> listed() {
    std::vector<PaletteItem> rows;
    for (const PaletteItem& row : Palette::actions(state, context))
      if (row.listed) rows.push_back(row);
    return rows;
  }
};

TEST_F(PaletteCatalog, WithoutSelectionTheRowsStartWithSurpriseThenAddAGame) {
  state.games = {paletteGame("a", "Amber Coast")};
  const auto rows = listed();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].title, "Surprise Me");
  EXPECT_EQ(rows[0].detail, std::optional<std::string>("A random game you have installed"));
  EXPECT_EQ(rows[1].title, "Add a Game…");
  EXPECT_TRUE(Palette::gameActions(state, context).empty());
  // The only game now offers an install and not a play, so the surprise row goes and the next one
  // moves up to the front.
  state.games.edit()[0].primary = PrimaryAction::install();
  EXPECT_EQ(listed()[0].title, "Add a Game…") << "no playable game, no surprise";
}

TEST_F(PaletteCatalog, TheListedRowsInOrderThenTheNineGeneralRows) {
  // Both flags are raised so that the vote and chat rows are in the list; without them it would be
  // two rows shorter.
  context.votingOffered = true;
  context.communityChatOffered = true;
  const auto rows = Palette::actions(state, context);
  EXPECT_EQ(titlesOf(rows), (std::vector<std::string>{"Add a Game…",
                                                      "Check a Game…",
                                                      "Enter Couch Mode",
                                                      "Play on TV…",
                                                      "Your Week in Games",
                                                      "Test a Controller…",
                                                      "Settings › General",
                                                      "Settings › Games",
                                                      "Settings › Game Defaults",
                                                      "Settings › Shaders",
                                                      "Settings › Engine",
                                                      "Settings › Support",
                                                      "Settings › About",
                                                      std::string(Brand::name) + " Help",
                                                      "Report Your Games…",
                                                      "Vote for the Next Game…",
                                                      "Join Our Discord",
                                                      "Export Diagnostics…",
                                                      "Home",
                                                      "All Games",
                                                      "Show Logs",
                                                      "What’s New",
                                                      "Report How a Game Runs…",
                                                      "Contact Support…",
                                                      "Support Website",
                                                      "What Runs on " + std::string(Brand::name),
                                                      "Back Up Saves…"}));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The list has 27 rows, so 27 - 9 = 18: rows 0 to 17, up to the diagnostics export, are
    // listed, and the nine from Home on are not.
    EXPECT_EQ(rows[i].listed, i < rows.size() - 9) << rows[i].title;
    EXPECT_FALSE(rows[i].shortcut.has_value()) << rows[i].title;
  }
  // The pointer leads into `rows`, which therefore has to be a named copy that outlives it. The
  // same holds for the other lookups by title.
  const PaletteItem* general = itemTitled(rows, "Settings › General");
  ASSERT_NE(general, nullptr);
  EXPECT_EQ(general->keywords,
            (std::vector<std::string>{"settings", "preferences", "options", "menu bar",
                                      "notifications", "controllers", "shortcuts"}));
  EXPECT_EQ(general->symbol, std::optional<std::string>("gearshape"));
}

// A copy without the vote service or a community chat invites neither.
TEST_F(PaletteCatalog, TheVoteAndTheChatOnlyWhereThisCopyHasThem) {
  // Pairs each row's kind with the context flag that admits it, as a pointer to the member, so one
  // loop can raise either flag.
  const std::pair<A, bool Palette::Context::*> gates[] = {
      {A::vote, &Palette::Context::votingOffered},
      {A::discord, &Palette::Context::communityChatOffered}};
  for (const auto& [kind, flag] : gates) {
    // Starts each round from a blank context, so the flag raised in the round before can't be what
    // admits a row.
    context = {};
    EXPECT_FALSE(hasKind(Palette::actions(state, context), kind)) << static_cast<int>(kind);
    context.*flag = true;
    EXPECT_TRUE(hasKind(Palette::actions(state, context), kind)) << static_cast<int>(kind);
  }
}

TEST_F(PaletteCatalog, CheckForUpdatesOnlyWhenACheckMayStart) {
  EXPECT_FALSE(hasKind(Palette::actions(state, context), A::checkForUpdates));
  context.canCheckForUpdates = true;
  const auto rows = Palette::actions(state, context);
  const PaletteItem* check = itemTitled(rows, "Check for Updates…");
  ASSERT_NE(check, nullptr);
  const PaletteItem* about = itemTitled(rows, "Settings › About");
  // Both pointers lead into the same vector, so their difference is a distance in rows: 1 means
  // directly after About, the last of the panes.
  EXPECT_EQ(check - about, 1) << "right after the settings panes";
}

TEST_F(PaletteCatalog, ASelectedGameOutsideTheLibraryGetsPlayButNoSettings) {
  // Not in the library but playable: play depends on the game's own primary action, while the
  // settings and surprise rows ask for a library game.
  GameItem outside = paletteGame("o", "Open Road", false);
  outside.primary = PrimaryAction::play();
  select(outside);
  const auto rows = Palette::actions(state, context);
  const PaletteItem* play = itemTitled(rows, "Play Open Road");
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(*play->action(), PaletteAction::forGame(A::play, "o"));
  EXPECT_FALSE(hasKind(rows, A::gameSettings));
  EXPECT_FALSE(hasKind(rows, A::surprise)) << "not playable outside the library";
}

TEST_F(PaletteCatalog, ASelectedLibraryGameGetsPlayThenSettingsAfterSurprise) {
  select(paletteGame("g", "Quiet Harbor"));
  const auto rows = listed();
  // Only the first four rows are compared. The selected game's own two rows come between the
  // surprise and the general rows.
  EXPECT_EQ(std::vector<std::string>({rows[0].title, rows[1].title, rows[2].title, rows[3].title}),
            (std::vector<std::string>{"Surprise Me", "Play Quiet Harbor", "Game Settings…",
                                      "Add a Game…"}));
  EXPECT_EQ(rows[2].detail, std::optional<std::string>("Quiet Harbor"));
}

TEST_F(PaletteCatalog, OneControllerRowPerConnectedController) {
  // The numbers have gaps on purpose: the second row must carry controller 4, not its place in the
  // list.
  context.controllers = {{1, "P1 Xbox Controller"}, {4, "P2 DualSense"}, {9, "8BitDo Pro"}};
  const auto rows = Palette::controllerItems(context);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(idsOf(rows).size(), 3u);
  EXPECT_NE(rows[0].id(), rows[1].id());
  EXPECT_EQ(rows[1].detail, std::optional<std::string>("P2 DualSense"));
  EXPECT_EQ(*rows[1].action(), PaletteAction::testController(4));
  // A connected controller's name is added as the last keyword, so it can be searched for. With
  // none connected nothing is added, and the list ends with its own last word.
  EXPECT_EQ(rows[1].keywords.back(), "P2 DualSense");
  context.controllers.clear();
  const auto none = Palette::controllerItems(context);
  // An empty list still gives one row, whose action names no controller.
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].detail, std::optional<std::string>("No controller connected"));
  EXPECT_EQ(*none[0].action(), PaletteAction::testController(std::nullopt));
  EXPECT_EQ(none[0].keywords.back(), "8bitdo");
}

TEST_F(PaletteCatalog, AnInstalledGameOffersItsRowsInOrder) {
  // Each part set up here admits rows: the store with a ready row gives the one that opens it, the
  // playtime the run report, the saves entry the backup, and the shortcuts flag the one for
  // Applications.
  GameItem& game = select(paletteGame("g", "Quiet Harbor"));
  game.store = Store::steam;
  game.origin = Origin::steam;
  game.playtime = 60;
  StoreItem steam;
  steam.store = Store::steam;
  steam.state = StoreItem::State::ready();
  state.stores = {steam};
  context.shortcutsAvailable = true;
  context.gamesWithSaves = {"g"};
  // These keys give two kinds of rows: recordPerformance appears among the game's actions, while
  // the other two become setting rows at the end. Those follow the settings table, frame rate
  // before microphone, not the order written here.
  context.gameSettingKeys = {GameSettingKey::recordPerformance, GameSettingKey::voice,
                             GameSettingKey::frameRateLimit};
  EXPECT_EQ(
      gameTitles(),
      (std::vector<std::string>{
          "Favorite", "Add to Collection…", "Add to Applications", "Record Performance Next Time…",
          "Performance Summary…", "Show in the file manager", "Open Steam", "Back Up Saves…",
          "Report How It Runs…", "Frame rate limit", "Use the computer’s microphone"}));
  for (const PaletteItem& row : Palette::gameActions(state, context)) {
    EXPECT_EQ(row.detail, std::optional<std::string>("Quiet Harbor")) << row.title;
    EXPECT_EQ(row.keywords.back(), "Quiet Harbor") << row.title;
    EXPECT_FALSE(row.listed) << row.title;
    // Opening a store concerns the store and not the game, so that row is exempt from naming the
    // game; its detail and keywords still do.
    if (row.action()->kind != A::openStore) {
      EXPECT_EQ(row.action()->gameID, std::optional<std::string>("g")) << row.title;
    }
  }
}

TEST_F(PaletteCatalog, ShortcutRowsAreExclusive) {
  select(paletteGame("g", "Quiet Harbor"));
  context.shortcutsAvailable = true;
  // A game that already has a shortcut is offered its removal in place of the adding, never both
  // at once.
  context.shortcuts = {"g"};
  auto rows = Palette::gameActions(state, context);
  EXPECT_TRUE(hasKind(rows, A::removeFromApplications));
  EXPECT_FALSE(hasKind(rows, A::addToApplications));
  context.shortcuts.clear();
  state.games.edit()[0].id = std::string("bad\nid");
  // The selection has to follow the changed id. Otherwise no game would be selected and the row
  // would be missing for the wrong reason.
  state.selectedID = state.games[0].id;
  EXPECT_FALSE(hasKind(Palette::gameActions(state, context), A::addToApplications))
      << "an id a link cannot carry";
  // Pins the length limit from both sides: an id of 257 characters gets no shortcut, one of 256
  // does.
  state.games.edit()[0].id = std::string(257, 'x');
  state.selectedID = state.games[0].id;
  EXPECT_FALSE(hasKind(Palette::gameActions(state, context), A::addToApplications));
  state.games.edit()[0].id = std::string(256, 'x');
  state.selectedID = state.games[0].id;
  EXPECT_TRUE(hasKind(Palette::gameActions(state, context), A::addToApplications));
  // The id is still the 256 characters accepted just above, so it is the missing install that
  // takes the row away.
  state.games.edit()[0].state = GameState::notInstalled();
  EXPECT_FALSE(hasKind(Palette::gameActions(state, context), A::addToApplications));
}

TEST_F(PaletteCatalog, APlayingGameOffersStopButNoPerformanceSummary) {
  GameItem& game = select(paletteGame("g", "Quiet Harbor"));
  // The stop row leads the list while the game plays. Waiting for its store is a state between:
  // there is nothing to stop yet, and still no performance summary.
  game.state = GameState::playing(Date{3});
  const auto rows = Palette::gameActions(state, context);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].title, "Stop Quiet Harbor…");
  EXPECT_FALSE(hasKind(rows, A::performanceSummary));
  state.games.edit()[0].state = GameState::waitingForStore(Store::steam);
  EXPECT_FALSE(hasKind(Palette::gameActions(state, context), A::performanceSummary));
  EXPECT_FALSE(hasKind(Palette::gameActions(state, context), A::stop));
}

TEST_F(PaletteCatalog, AStoreWithoutARowOrReadyClientOffersNoOpenStore) {
  GameItem& game = select(paletteGame("g", "Quiet Harbor"));
  game.store = Store::epic;
  // The game names a store, but the state holds no row for it. Below the row exists but is still
  // being set up, and that isn't enough either.
  EXPECT_FALSE(hasKind(Palette::gameActions(state, context), A::openStore));
  StoreItem epic;
  epic.store = Store::epic;
  epic.state = StoreItem::State::settingUp("a");
  state.stores = {epic};
  EXPECT_FALSE(hasKind(Palette::gameActions(state, context), A::openStore));
}

TEST_F(PaletteCatalog, ANeverPlayedGameOffersNoRunReport) {
  // No playtime is given to this game, unlike the installed one above, whose 60 brings the row in.
  select(paletteGame("g", "Quiet Harbor"));
  EXPECT_FALSE(hasKind(Palette::gameActions(state, context), A::reportHowItRuns));
}

TEST_F(PaletteCatalog, FavoriteTitleAndSymbolFollowTheFavourites) {
  select(paletteGame("g", "Quiet Harbor"));
  const auto plainRows = Palette::gameActions(state, context);
  const PaletteItem* plain = itemTitled(plainRows, "Favorite");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->symbol, std::optional<std::string>("star"));
  // The same action turns round once the game's id is among the favourites: another title, and a
  // struck-out star. The plain title must be looked up before this, since that row is replaced.
  context.favorites = {"g"};
  const auto rows = Palette::gameActions(state, context);
  const PaletteItem* un = itemTitled(rows, "Unfavorite");
  ASSERT_NE(un, nullptr);
  EXPECT_EQ(un->symbol, std::optional<std::string>("star.slash"));
}

TEST_F(PaletteCatalog, ABlockedCompatVerdictOffersTryAnyway) {
  GameItem& game = select(paletteGame("g", "Quiet Harbor"));
  // The last field of the verdict is the one that counts as blocked. Below it is false, and the
  // row goes although a verdict is still there.
  game.support = GameItem::Compat{"Won't run", "Anti-cheat", true};
  EXPECT_TRUE(hasKind(Palette::gameActions(state, context), A::tryAnyway));
  state.games.edit()[0].support = GameItem::Compat{"Should run", "", false};
  EXPECT_FALSE(hasKind(Palette::gameActions(state, context), A::tryAnyway));
}

TEST_F(PaletteCatalog, ScreenshotsNeedTheGamesOwnSteamFacts) {
  GameItem& game = select(paletteGame("g", "Quiet Harbor"));
  game.store = Store::steam;
  GamePageFacts facts;
  facts.gameID = "g";
  facts.screenshots = {GamePageScreenshot{"/shots/1.jpg", std::nullopt, {}}};
  // All the conditions hold here: an installed Steam game, and facts that carry a screenshot and
  // name this very game. Each step below breaks one of them and mends it before breaking the next,
  // so every refusal has a single cause.
  state.gamePages["g"] = facts;
  EXPECT_TRUE(hasKind(Palette::gameActions(state, context), A::showScreenshots));
  state.games.edit()[0].state = GameState::starting({});
  EXPECT_FALSE(hasKind(Palette::gameActions(state, context), A::showScreenshots));
  state.games.edit()[0].state = GameState::installed();
  // Facts are filed under the game's id but also carry an id of their own. When the two disagree,
  // the facts belong to another game and are not shown.
  state.gamePages["g"].gameID = "other";
  EXPECT_FALSE(hasKind(Palette::gameActions(state, context), A::showScreenshots));
  state.gamePages["g"].gameID = "g";
  state.games.edit()[0].store = Store::epic;
  EXPECT_FALSE(hasKind(Palette::gameActions(state, context), A::showScreenshots));
}

TEST_F(PaletteCatalog, RemoveFollowsTheGameMenuRule) {
  GameItem& game = select(paletteGame("g", "Quiet Harbor"));
  // A game that came from Steam can't be removed from the library here; one added by hand can, and
  // the row then stands last.
  game.origin = Origin::steam;
  game.store = Store::steam;
  EXPECT_FALSE(hasKind(Palette::gameActions(state, context), A::remove));
  state.games.edit()[0].origin = Origin::added;
  const auto rows = Palette::gameActions(state, context);
  EXPECT_EQ(rows.back().title, "Remove from Library…");
}

TEST_F(PaletteCatalog, AdvancedSettingKeysNeedShowsAdvancedAndTheGamesOffer) {
  select(paletteGame("g", "Quiet Harbor"));
  context.gameSettingKeys = {GameSettingKey::cpuLimit, GameSettingKey::arguments};
  // The key is in the game's offer but belongs to the advanced ones, so it needs the context's
  // flag as well. The next key shows the reverse: the flag is raised, but the offer lacks it.
  EXPECT_EQ(itemTitled(Palette::gameActions(state, context), "CPU cores"), nullptr);
  context.showsAdvanced = true;
  EXPECT_NE(itemTitled(Palette::gameActions(state, context), "CPU cores"), nullptr);
  EXPECT_EQ(itemTitled(Palette::gameActions(state, context), "Large address aware"), nullptr)
      << "the game's settings do not offer it";
  context.gameSettingKeys.insert(GameSettingKey::largeAddressAware);
  // The query is a short form that does not occur in the title, so the row is found by its
  // keywords. It has to come first in the game section, which itself comes first.
  const auto sections = Palette::sections("laa", state, context);
  ASSERT_FALSE(sections.empty());
  EXPECT_EQ(sections[0].kind, PaletteSection::Kind::game);
  EXPECT_EQ(sections[0].items[0].title, "Large address aware");
}

TEST_F(PaletteCatalog, GameSettingRowsAreFoundByGameSettingsAndTheTitle) {
  select(paletteGame("g", "Quiet Harbor"));
  context.gameSettingKeys = {GameSettingKey::arguments, GameSettingKey::voice};
  // Neither query is part of these rows' titles. They match through the keywords that each game
  // setting row carries: the words for game settings, and the selected game's title.
  for (const std::string query : {"game settings", "quiet harbor"}) {
    const auto ranked =
        Palette::rank(Palette::gameActions(state, context), query, PaletteSection::Kind::game, {});
    EXPECT_NE(itemTitled(ranked.section.items, "Launch options"), nullptr) << query;
    EXPECT_NE(itemTitled(ranked.section.items, "Use the computer’s microphone"), nullptr) << query;
  }
}

TEST(PaletteGameSettingsTable, TwentyKeysFourAdvancedEachTitled) {
  const auto& keys = PaletteGameSettings::keys();
  EXPECT_EQ(keys.size(), 20u);
  EXPECT_EQ(keys.front(), GameSettingKey::frameRateLimit);
  EXPECT_EQ(keys.back(), GameSettingKey::dxmt);
  for (const GameSettingKey key : keys) {
    EXPECT_FALSE(PaletteGameSettings::title(key).empty()) << rawValue(key);
    // The table's own keywords end with these words; a row built for a game then adds the game's
    // title after them, which is why the rows above end with the title.
    EXPECT_EQ(PaletteGameSettings::keywords(key).back(), "game settings") << rawValue(key);
  }
  // The two Mac keyboard settings have no row on Linux.
  for (const GameSettingKey hidden :
       {GameSettingKey::title, GameSettingKey::program, GameSettingKey::artwork,
        GameSettingKey::recordPerformance, GameSettingKey::leftOptionAlt,
        GameSettingKey::commandAsControl})
    EXPECT_EQ(std::count(keys.begin(), keys.end(), hidden), 0) << rawValue(hidden);
  // These four are among the twenty, not beside them: they stay in the list of keys and are only
  // held back until advanced settings are shown.
  EXPECT_EQ(PaletteGameSettings::advanced(),
            (std::set<GameSettingKey>{GameSettingKey::cpuLimit, GameSettingKey::largeAddressAware,
                                      GameSettingKey::environment, GameSettingKey::dxmt}));
}

// What a setting should show: its title, the title and symbol of its pane, and the row it marks
// there. An empty `row` means that it opens the pane without marking anything.
struct PlaceCase {
  PaletteSetting setting;
  std::string title;
  std::string detail;
  std::string symbol;
  std::optional<std::string> row;
};

class SettingPlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(SettingPlaces, RowsShowTheirPaneAndMarkTheirRow) {
  const PlaceCase& c = GetParam();
  EXPECT_EQ(paletteSetting::title(c.setting), c.title);
  EXPECT_EQ(Palette::paneTitle(paletteSetting::pane(c.setting)), c.detail);
  EXPECT_EQ(paletteSetting::symbol(c.setting), c.symbol);
  const auto row = paletteSetting::row(c.setting);
  // The row is turned into its raw name on both sides, so a failure prints a readable word and a
  // setting without a row compares as empty.
  EXPECT_EQ(row ? std::optional<std::string>(rawValue(*row)) : std::nullopt, c.row);
}

// The last argument names each test after its setting. GoogleTest wants such names unique and made
// of letters, digits and underscores, so a setting can appear here once and its raw name has to
// fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingPlaces,
    ::testing::Values(
        PlaceCase{PaletteSetting::fullscreenSize, "Fullscreen size", "Settings › Game Defaults",
                  "display", "graphics"},
        PlaceCase{PaletteSetting::clips, "Save clips while you play", "Settings › Game Defaults",
                  "display", std::nullopt},
        PlaceCase{PaletteSetting::status, "Status", "Settings › Support", "lifepreserver",
                  std::nullopt},
        PlaceCase{PaletteSetting::quitStoreAfterPlay, "Quit Steam when a game closes",
                  "Settings › General", "gearshape", std::nullopt},
        PlaceCase{PaletteSetting::removeOmbrel, "Remove " + std::string(Brand::name) + "…",
                  "Settings › Support", "lifepreserver", std::nullopt},
        PlaceCase{PaletteSetting::connections, "What " + std::string(Brand::name) + " Connects To",
                  "Settings › About", "info.circle", std::nullopt},
        PlaceCase{PaletteSetting::proxy, "Detect network proxy automatically", "Settings › Games",
                  "gamecontroller", "proxyAutoDetect"},
        PlaceCase{PaletteSetting::logging, "Logging for support", "Settings › Support",
                  "lifepreserver", "debugLogging"},
        PlaceCase{PaletteSetting::savedShaders, "Saved shaders", "Settings › Shaders",
                  "square.stack.3d.up", "shaders"},
        PlaceCase{PaletteSetting::dataFolder, "Data folder", "Settings › Engine", "cpu", "engine"}),
    [](const auto& test) { return std::string(rawValue(test.param.setting)); });

TEST(PaletteSettingTable, EveryCaseHasItsWordsAndARoundTrippingName) {
  // The count appears again in the sum for the offered rows further down; a new setting changes
  // both.
  EXPECT_EQ(paletteSetting::allCases().size(), 46u);
  for (const PaletteSetting setting : paletteSetting::allCases()) {
    EXPECT_FALSE(paletteSetting::keywords(setting).empty()) << rawValue(setting);
    EXPECT_FALSE(paletteSetting::title(setting).empty()) << rawValue(setting);
    // The raw name has to lead back to the same setting, so no two settings may share one.
    EXPECT_EQ(paletteSetting::fromRaw(rawValue(setting)), setting);
  }
  EXPECT_EQ(paletteSetting::fromRaw("nothing"), std::nullopt);
  EXPECT_EQ(paletteSetting::allCases().front(), PaletteSetting::whenGameStarts);
  EXPECT_EQ(paletteSetting::allCases().back(), PaletteSetting::connections);
}

// Every row a setting marks lies in that setting's pane, so running it marks the row.
TEST(PaletteSettingTable, EveryMarkedRowLiesInItsSettingsPane) {
  const LiveSettingsRouter router;
  for (const PaletteSetting setting : paletteSetting::allCases()) {
    if (const auto row = paletteSetting::row(setting)) {
      // Asks the router that the settings window goes by, and not a second table, so moving a row
      // to another pane without its setting fails here.
      EXPECT_EQ(router.paneFor(*row), paletteSetting::pane(setting)) << rawValue(setting);
    }
  }
}

class SettingOffers : public PaletteCatalog {
 protected:
  // True only when the rule and the built rows agree. A row shown against its rule, or a rule
  // without a row, both come out as not offered.
  bool offered(PaletteSetting setting) {
    return paletteSetting::isOffered(setting, state, context) &&
           hasSetting(Palette::settingItems(state, context), setting);
  }
  static bool hasSetting(const std::vector<PaletteItem>& rows, PaletteSetting setting) {
    return std::any_of(rows.begin(), rows.end(), [&](const PaletteItem& row) {
      // Compares the whole action, kind and setting together, so a row with a similar title can't
      // be taken for it.
      return *row.action() == PaletteAction::settingRow(setting);
    });
  }
};

TEST_F(SettingOffers, ContextFlagsGateTheirRows) {
  // Six settings that hang on one flag each. The context is reset in each round, so a setting must
  // come and go with its own flag and no other.
  const std::vector<std::pair<PaletteSetting, bool Palette::Context::*>> gates{
      {PaletteSetting::discordStatus, &Palette::Context::discordOffered},
      {PaletteSetting::gameShortcuts, &Palette::Context::shortcutsAvailable},
      {PaletteSetting::automaticUpdates, &Palette::Context::updaterRuns},
      {PaletteSetting::battlenetRegions, &Palette::Context::chinaShown},
      {PaletteSetting::usePreviousEngine, &Palette::Context::previousEngineShown},
      {PaletteSetting::engineSourceCode, &Palette::Context::engineSourcesShown}};
  for (const auto& [setting, flag] : gates) {
    context = {};
    EXPECT_FALSE(offered(setting)) << rawValue(setting);
    context.*flag = true;
    EXPECT_TRUE(offered(setting)) << rawValue(setting);
  }
  EXPECT_TRUE(offered(PaletteSetting::keepAwake));
  // 46 settings less the six gated above, less Steam repair and shader warm-up, less raw mouse for
  // added games leaves 37. The context is a new one, because the loop leaves its last flag raised
  // in the fixture's.
  EXPECT_EQ(Palette::settingItems(state, {}).size(), 46u - 6 - 2 - 1)
      << "without a Steam row, a warm-up tip or raw mouse input";
}

// Raw mouse input for added games follows the game's own row: only an engine that reads raw
// input offers it.
TEST_F(SettingOffers, RawMouseForAddedGamesNeedsAnEngineThatReadsRawInput) {
  EXPECT_FALSE(offered(PaletteSetting::rawMouseForAdded)) << "an engine without features";
  // Raw clicks are a feature of their own: an engine that has them but not raw mouse input must
  // not bring the row in.
  state.engine.features = EngineFeatures({std::string(EngineFeature::rawClicks)});
  EXPECT_FALSE(offered(PaletteSetting::rawMouseForAdded)) << "raw clicks alone";
  state.engine.features = EngineFeatures({std::string(EngineFeature::rawMouse)});
  EXPECT_TRUE(offered(PaletteSetting::rawMouseForAdded));
}

TEST_F(SettingOffers, RepairSteamNeedsSteamSetUp) {
  EXPECT_FALSE(offered(PaletteSetting::repairSteam));
  StoreItem steam;
  steam.store = Store::steam;
  // A new store row counts as not set up until it is given another state, so the mere presence of
  // Steam isn't enough. Repair is offered as soon as set-up has begun, without waiting for ready.
  state.stores = {steam};
  EXPECT_FALSE(offered(PaletteSetting::repairSteam)) << "not set up";
  state.stores[0].state = StoreItem::State::settingUp("a");
  EXPECT_TRUE(offered(PaletteSetting::repairSteam));
  // Even a ready store of another kind does not bring the row in.
  state.stores[0].store = Store::epic;
  state.stores[0].state = StoreItem::State::ready();
  EXPECT_FALSE(offered(PaletteSetting::repairSteam));
}

TEST_F(SettingOffers, ShaderWarmUpNeedsALibraryGameWithATip) {
  // The game has its tip from the start but is outside the library. Setting `inLibrary` is the
  // only change, so the tip alone is shown not to suffice.
  GameItem tipped = paletteGame("g", "Quiet Harbor", false);
  tipped.tip = GameTip{"t", "Use the code", "ABC", std::nullopt};
  state.games = {tipped};
  EXPECT_FALSE(offered(PaletteSetting::shaderWarmUp));
  state.games.edit()[0].inLibrary = true;
  EXPECT_TRUE(offered(PaletteSetting::shaderWarmUp));
}

TEST_F(SettingOffers, SettingRowsCarryTheirPaneAsDetail) {
  const auto rows = Palette::settingItems(state, context);
  const PaletteItem* fullscreen = itemTitled(rows, "Fullscreen size");
  ASSERT_NE(fullscreen, nullptr);
  EXPECT_EQ(fullscreen->detail, std::optional<std::string>("Settings › Game Defaults"));
  EXPECT_EQ(fullscreen->symbol, std::optional<std::string>("display"));
  // Setting rows are built but not listed, like the game's own rows, and carry the setting's
  // keywords unchanged.
  EXPECT_FALSE(fullscreen->listed);
  EXPECT_EQ(fullscreen->keywords, paletteSetting::keywords(PaletteSetting::fullscreenSize));
}

}  // namespace
}  // namespace ombrel::testing
