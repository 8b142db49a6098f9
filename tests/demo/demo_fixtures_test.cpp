/*
 * Holds the demo fixtures to exact values: the fixed clock, the base view state, the games made
 * from a catalogue, their fact rows and the hundred generated games. Most tests pass in the small
 * catalogue built here, so their expectations rest on profiles that can be read in one place. From
 * it baseState makes a state, row picks one game out by id, and labels reduces fact rows to their
 * names for comparison. Dates are checked as offsets from now(), the fixtures' own fixed instant,
 * which keeps the results the same on any day.
 */
#include "demo/demo_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "compat/compat_db.h"
#include "compat/compat_labels.h"

namespace ombrel {
namespace {

using namespace DemoFixtures;

// Title, note and search term are derived from the id, so a test can predict them: "outlier" gives
// "Title of outlier" and "outlier-term". Leaving out steamIDs makes a profile without a Steam app
// id, whose cover is then expected to be a drawn label.
TuningProfile profile(std::string id, std::int64_t number, std::optional<Store> home,
                      std::vector<std::int64_t> steamIDs = {}) {
  TuningProfile made;
  made.id = id;
  made.title = "Title of " + id;
  made.number = number;
  made.home = home;
  made.match.steamAppIDs = std::move(steamIDs);
  made.note = "Note of " + id;
  made.searchTerms = {id + "-term"};
  return made;
}

// The fixture games of the adjustment table, an untouched game and a variant.
std::vector<TuningProfile> catalogue() {
  // The order matters twice: catalogGames is expected to keep it, and the lines below reach
  // profiles by position. A profile inserted before the last one shifts those indexes. The highest
  // number, 57, is also what the next-number and hundred-game tests count on from.
  std::vector<TuningProfile> profiles{
      profile("overwatch-2", 4, Store::battlenet),
      profile("overwatch-steam", 4, Store::steam, {2357570}),
      profile("cyberpunk-2077", 7, Store::steam, {730}),
      profile("elden-ring", 12, Store::steam, {489830}),
      profile("hades", 13, Store::steam, {377160}),
      profile("lanternfall", 20, Store::steam, {374320}),
      profile("diablo-iv", 21, Store::steam, {814380}),
      profile("outlier", 57, Store::steam, {1145360, 1}),
  };
  // The only profile with the raw-mouse default, so its Mouse row reads differently from that of
  // diablo-iv.
  profiles[0].defaults.rawMouse = true;
  // Being a variant is what keeps overwatch-steam out of the game list; it shares number 4 with
  // its main profile.
  profiles[1].variantOf = "overwatch-2";
  // The outlier has two tips and two Steam app ids on purpose: the expected game shows the first
  // tip and the cover of 1145360, so taking the last entry of either list would fail.
  profiles[7].tips = {{.text = "Pick the boon.", .code = "BOON", .credit = "a player"},
                      {.text = "Second tip.", .code = std::nullopt, .credit = std::nullopt}};
  profiles[7].caveat = "A caveat.";
  profiles[7].lastTested = TuningProfile::Tested{"2026-01-05", "0.1.0", "ombrel-10.0-r1"};
  return profiles;
}

// Throws for an unknown id instead of dereferencing null, so the failing test names the missing
// game. The result is a reference, so callers keep the state in a local variable for as long as
// they use the row.
const GameItem& row(const ViewState& state, const std::string& id) {
  const GameItem* found = state.game(id);
  if (found == nullptr) throw std::runtime_error("no row " + id);
  return *found;
}

// Keeps the rows' order, so comparing the result checks the sequence as well as which rows are
// there.
std::vector<std::string> labels(const std::vector<LabelRow>& rows) {
  std::vector<std::string> out;
  for (const LabelRow& label : rows) out.push_back(label.label);
  return out;
}

TEST(DemoClock, IsTheThirdOfOctober2026AtFourUTC) {
  // Both lines pin the same instant. 2026 begins at 1,767,225,600; the remaining 23,774,400
  // seconds are 275 days and 4 hours, which lands on 3 October at 04:00 UTC.
  EXPECT_EQ(now().unixSeconds(), 1'791'000'000);
  EXPECT_EQ(now().iso8601(), "2026-10-03T04:00:00.000Z");
}

TEST(BaseState, HoldsTheFixedStoresEngineAndMac) {
  const ViewState state = baseState(catalogue());
  EXPECT_EQ(state.selectedID, "overwatch-2");
  ASSERT_EQ(state.stores.size(), 2u);
  EXPECT_EQ(state.stores[0].store, Store::battlenet);
  EXPECT_TRUE(state.stores[0].state.is<StoreItem::State::Ready>());
  EXPECT_EQ(state.stores[1].store, Store::steam);
  EXPECT_TRUE(state.stores[1].state.is<StoreItem::State::Open>());
  // Neither store may carry a note or a block, whether it is ready or open, so the base state
  // starts without store warnings.
  for (const StoreItem& store : state.stores) {
    EXPECT_FALSE(store.signInNote);
    EXPECT_FALSE(store.signInBlocked);
    EXPECT_FALSE(store.setUpBlockedBy);
  }
  EXPECT_EQ(state.crossOverCount, 2);
  EXPECT_EQ(state.engine.version, "ombrel-20261007.4");
  EXPECT_FALSE(state.engine.previousVersion);
  EXPECT_TRUE(state.engine.features.empty());
  EXPECT_FALSE(state.engine.labelFeatures);
  EXPECT_EQ(state.mac.chip, "AMD Ryzen 7 7840U");
  EXPECT_EQ(state.mac.memoryGB, 32);
  EXPECT_EQ(state.mac.macOS, "Debian 12");
  EXPECT_EQ(state.mac.rosetta, true);
  EXPECT_TRUE(state.mac.macOSSupported);
  EXPECT_FALSE(state.mac.macOSBeta);
  EXPECT_FALSE(state.mac.freeBytes);
  EXPECT_TRUE(state.activities.empty());
  EXPECT_TRUE(state.issues.empty());
  EXPECT_EQ(state.onboarding, OnboardingState::done);
}

TEST(BaseState, IsBuiltAnewTheSameOnEveryCall) {
  // Two separate builds are compared whole. A value taken from the running clock, or changed by
  // the first call, could make them differ.
  EXPECT_EQ(baseState(catalogue()), baseState(catalogue()));
}

TEST(CatalogGames, AreTheMainProfilesInCatalogueOrder) {
  // Eight profiles go in and seven ids come out: overwatch-steam is dropped as a variant, and the
  // rest stay in catalogue order.
  std::vector<std::string> ids;
  for (const GameItem& game : catalogGames(catalogue())) ids.push_back(game.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"overwatch-2", "cyberpunk-2077", "elden-ring", "hades",
                                           "lanternfall", "diablo-iv", "outlier"}));
}

TEST(CatalogGames, AGameOutsideTheTableIsACatalogueEntryNobodyHasYet) {
  const ViewState state = baseState(catalogue());
  const GameItem& outlier = row(state, "outlier");
  EXPECT_EQ(outlier.title, "Title of outlier");
  EXPECT_EQ(outlier.number, 57);
  EXPECT_EQ(outlier.searchTerms, std::vector<std::string>{"outlier-term"});
  EXPECT_EQ(outlier.origin, Origin::catalog);
  EXPECT_EQ(outlier.store, Store::steam);
  EXPECT_EQ(outlier.note, "Note of outlier");
  EXPECT_EQ(
      outlier.tip,
      (GameTip{
          .id = "outlier-tip", .text = "Pick the boon.", .code = "BOON", .credit = "a player"}));
  // The first of the two Steam ids picks the cover; the second, 1, must not.
  EXPECT_EQ(outlier.art, GameItem::Art::steam(1145360));
  EXPECT_TRUE(outlier.state.is<GameState::NotInstalled>());
  EXPECT_EQ(outlier.primary, PrimaryAction::install());
  EXPECT_FALSE(outlier.inLibrary);
  EXPECT_EQ(outlier.playtime, 0);
  EXPECT_FALSE(outlier.lastPlayed);
  EXPECT_FALSE(outlier.crossOver);
  EXPECT_EQ(outlier.caveat, "A caveat.");
  EXPECT_TRUE(outlier.lastTested);
  EXPECT_TRUE(outlier.firstSession);
  EXPECT_FALSE(outlier.closingSince);
  // A game never played has just the four basic facts. Rows for play time, last play and shaders
  // are left out, not shown empty.
  EXPECT_EQ(labels(outlier.labelRows),
            (std::vector<std::string>{"Renderer", "Mouse", "Store", "Status"}));
  // Without a Steam app id the cover is drawn from the title.
  EXPECT_EQ(row(state, "overwatch-2").art, GameItem::Art::label());
  EXPECT_FALSE(row(state, "overwatch-2").tip);
}

TEST(CatalogGames, TheTableGamesAreInstalledPlayingDownloadingOrInCrossOver) {
  const ViewState state = baseState(catalogue());
  // Every date below is an offset in seconds from this instant. For example, 72,000 seconds back
  // is 20 hours, so overwatch-2 was last played on 2 October at 08:00 UTC.
  const Date& clock = now();

  const GameItem& overwatch = row(state, "overwatch-2");
  EXPECT_TRUE(overwatch.state.is<GameState::Installed>());
  EXPECT_EQ(overwatch.primary, PrimaryAction::play());
  EXPECT_TRUE(overwatch.inLibrary);
  EXPECT_EQ(overwatch.playtime, 147'600);
  EXPECT_EQ(overwatch.lastPlayed, clock.adding(-72'000));
  EXPECT_FALSE(overwatch.firstSession);

  const GameItem& cs2 = row(state, "cyberpunk-2077");
  EXPECT_EQ(cs2.state, GameState::downloading(0.34));
  // The disabled button repeats the progress held in the state: 0.34 becomes 34%. Changing the
  // fixture's fraction means changing this text and the Status row's text too.
  EXPECT_EQ(cs2.primary, PrimaryAction::disabled("Downloading 34%"));
  EXPECT_TRUE(cs2.inLibrary);
  EXPECT_TRUE(cs2.firstSession);

  const GameItem& skyrim = row(state, "elden-ring");
  EXPECT_TRUE(skyrim.state.is<GameState::InCrossOver>());
  EXPECT_EQ(skyrim.primary, PrimaryAction::bringOver());
  // Compared as a whole, so the missing volume name is part of the expectation and not merely left
  // unchecked.
  EXPECT_EQ(skyrim.crossOver, (CrossOverInfo{.bottle = "Steam",
                                             .size = 17'800'000'000,
                                             .sameVolume = true,
                                             .app = "CrossOver",
                                             .volume = std::nullopt}));

  const GameItem& fallout = row(state, "hades");
  // Playing since 1,500 seconds, or 25 minutes, before the clock, while its last play is the clock
  // itself. That is why the fact row says "Today".
  EXPECT_EQ(fallout.state, GameState::playing(clock.adding(-1500)));
  EXPECT_EQ(fallout.primary, PrimaryAction::showGame());
  EXPECT_EQ(fallout.playtime, 43'200);
  EXPECT_EQ(fallout.lastPlayed, clock);
  EXPECT_FALSE(fallout.firstSession);

  const GameItem& darkSouls = row(state, "lanternfall");
  EXPECT_EQ(darkSouls.state, GameState::importing(0.6));
  // Unlike a download, a copy shows no percentage on its button; the 60% appears only in the
  // Status row.
  EXPECT_EQ(darkSouls.primary, PrimaryAction::disabled("Copying…"));
  ASSERT_TRUE(darkSouls.crossOver);
  EXPECT_EQ(darkSouls.crossOver->size, 25'100'000'000);
  // The counterpart to elden-ring, whose files are on the same volume, so the fixtures cover both
  // kinds of CrossOver game.
  EXPECT_FALSE(darkSouls.crossOver->sameVolume);

  const GameItem& sekiro = row(state, "diablo-iv");
  EXPECT_TRUE(sekiro.state.is<GameState::Installed>());
  EXPECT_EQ(sekiro.playtime, 27'600);
  EXPECT_EQ(sekiro.lastPlayed, clock.adding(-777'600));
}

TEST(CatalogGames, TheFactRowsFollowEachGamesState) {
  const ViewState state = baseState(catalogue());
  // Returns the value of the first row with the given label, or "(none)" when there is no such
  // row. The marker keeps a row that is absent apart from one that is there with an empty value.
  const auto value = [&](const std::string& game, const std::string& label) {
    for (const LabelRow& fact : row(state, game).labelRows) {
      if (fact.label == label) return fact.value;
    }
    // Made a std::string because the lambda's return type is deduced, and both of its returns have
    // to agree on it.
    return std::string("(none)");
  };
  EXPECT_EQ(value("hades", "Status"), "Playing");
  EXPECT_EQ(value("hades", "Last played"), "Today");
  // Whole hours carry no minutes: 43,200 seconds are exactly 12 hours. Below, 27,600 seconds are 7
  // hours and 2,400 seconds over, hence "7 h 40 min".
  EXPECT_EQ(value("hades", "Played"), "12 h");
  EXPECT_EQ(value("cyberpunk-2077", "Status"), "Downloading 34%");
  EXPECT_EQ(value("lanternfall", "Status"), "Copying 60%");
  EXPECT_EQ(value("elden-ring", "Status"), "In CrossOver");
  EXPECT_EQ(value("diablo-iv", "Played"), "7 h 40 min");
  EXPECT_EQ(value("overwatch-2", "Played"), "41 h");
  // The profile's raw-mouse default decides the Mouse row.
  EXPECT_EQ(value("overwatch-2", "Mouse"), "Raw input, full rate");
  EXPECT_EQ(value("diablo-iv", "Mouse"), "Desktop pointer");
  EXPECT_EQ(value("overwatch-2", "Store"), "Battle.net");
  EXPECT_EQ(value("overwatch-2", "Shaders"), "642 MB saved");
  // This game has been played for hours and still has no Shaders row, since it comes from Steam;
  // overwatch-2 has one as a Battle.net game.
  EXPECT_EQ(value("diablo-iv", "Shaders"), "(none)");
}

// One game to describe and the rows it should get. The name becomes part of the test's name, so it
// must be unique and hold only letters, digits and underscores. The playtime is in seconds;
// lastPlayed only says whether a date is set, and the date used is the fixture clock.
struct LabelCase {
  std::string name;
  std::optional<Store> store;
  Origin origin;
  double playtime;
  bool lastPlayed;
  std::vector<std::string> labels;
};

class LabelRows : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelRows, AddPlayAndShaderFactsOnlyWhenThereAreAny) {
  const LabelCase& c = GetParam();
  GameItem game;
  game.id = "game";
  game.store = c.store;
  game.origin = c.origin;
  game.state = GameState::installed();
  game.playtime = c.playtime;
  if (c.lastPlayed) game.lastPlayed = now();
  EXPECT_EQ(labels(labelRows(game, false)), c.labels);
}

const std::vector<std::string> four{"Renderer", "Mouse", "Store", "Status"};
const std::vector<std::string> six{"Renderer", "Mouse", "Store", "Status", "Played", "Last played"};

// The cases sit on the edges. At 59 seconds a dated play adds nothing; at 60 both Played and Last
// played appear. An hour without a date adds Played alone. Shaders follows another rule: one
// second is enough, but only for the two Battle.net stores, and zero seconds gives none.
INSTANTIATE_TEST_SUITE_P(
    Games, LabelRows,
    ::testing::Values(
        LabelCase{"steamJustUnderAMinute", Store::steam, Origin::steam, 59, true, four},
        LabelCase{"steamAMinute", Store::steam, Origin::steam, 60, true, six},
        LabelCase{"steamNeverDatedPlay",
                  Store::steam,
                  Origin::steam,
                  3600,
                  false,
                  {"Renderer", "Mouse", "Store", "Status", "Played"}},
        LabelCase{"battlenetASecond",
                  Store::battlenet,
                  Origin::battlenet,
                  1,
                  false,
                  {"Renderer", "Mouse", "Store", "Status", "Shaders"}},
        LabelCase{"battlenetNeverPlayed", Store::battlenet, Origin::battlenet, 0, false, four},
        LabelCase{"battlenetChinaAnHour",
                  Store::battlenetCN,
                  Origin::battlenet,
                  3600,
                  true,
                  {"Renderer", "Mouse", "Store", "Status", "Played", "Last played", "Shaders"}},
        LabelCase{"addedGame", std::nullopt, Origin::added, 7200, true, six}),
    [](const auto& test) { return test.param.name; });

TEST(LabelRowTexts, SayWhereTheGameComesFromAndNameTheSharedShaders) {
  GameItem added;
  added.origin = Origin::added;
  // Index 2 is the Store row and index 0 the Renderer row, by the fixed order of the first four
  // rows. A row added in front of them would shift these checks.
  EXPECT_EQ(labelRows(added, false)[2].value, "Added by you");
  EXPECT_EQ(labelRows(added, false)[0].value, "DirectX 11 → Wine’s OpenGL renderer");
  GameItem imported;
  imported.origin = Origin::imported;
  imported.crossOver =
      CrossOverInfo{.bottle = "b", .size = {}, .sameVolume = true, .app = "Whisky", .volume = {}};
  // The row names the app the game came from, "Whisky", and not the bottle "b".
  EXPECT_EQ(labelRows(imported, false)[2].value, "From Whisky");
  GameItem china;
  china.store = Store::battlenetCN;
  // Thirty seconds is enough for a Shaders row but too short for Played. Shaders also comes last,
  // so back() finds it.
  china.playtime = 30;
  const LabelRow shaders = labelRows(china, true).back();
  EXPECT_EQ(shaders.help,
            "Shared by your Battle.net (China) games. They load instead of compiling mid-match.");
}

TEST(NextGameNumber, IsOneAboveTheHighestIncludingVariants) {
  // An empty catalogue starts the numbering at 1. The added variant shows that variants count here
  // although they are left out of the game list: 90 beats 57, so the next number is 91.
  EXPECT_EQ(nextGameNumber({}), 1);
  EXPECT_EQ(nextGameNumber(catalogue()), 58);
  std::vector<TuningProfile> withVariant = catalogue();
  withVariant.push_back(profile("late-variant", 90, Store::steam));
  withVariant.back().variantOf = "outlier";
  EXPECT_EQ(nextGameNumber(withVariant), 91);
}

TEST(ManyGames, AreAHundredNumberedOnFromTheCatalogue) {
  const std::vector<GameItem> games = manyGames(catalogue(), EngineFeatures::none());
  ASSERT_EQ(games.size(), 100u);
  EXPECT_EQ(games.front().id, "demo-001");
  EXPECT_EQ(games[9].id, "demo-010");
  EXPECT_EQ(games.back().id, "demo-100");
  // Numbering goes on from 57, so the first game gets 58 and the hundredth 58 + 99 = 157. Ids
  // count from one, padded to three digits: index 9 is demo-010.
  EXPECT_EQ(games.front().number, 58);
  EXPECT_EQ(games.back().number, 157);
  std::set<std::string> ids;
  for (const GameItem& game : games) ids.insert(game.id);
  EXPECT_EQ(ids.size(), 100u);
}

TEST(ManyGames, TitlesComeFromTheTwoWordListsWithALongOneEveryNinth) {
  const std::vector<GameItem> games = manyGames({}, EngineFeatures::none());
  EXPECT_EQ(games[0].title, "Ashen Harbor");
  // Indexes 4 and 13 are nine apart and both carry the long subtitle, which gives the layout a
  // title to cut or wrap.
  EXPECT_EQ(games[4].title, "Ashen Garden: The Long Road Home");
  EXPECT_EQ(games[13].title, "Copper Signal: The Long Road Home");
  EXPECT_EQ(games[57].title, "Last Archive");
  EXPECT_EQ(games[99].title, "Velvet Citadel");
  EXPECT_EQ(games[0].number, 1);
}

TEST(ManyGames, CycleThroughOriginsSupportAndStates) {
  const EngineFeatures features = EngineFeatures::none();
  const std::vector<GameItem> games = manyGames({}, features);
  const std::vector<std::pair<Origin, std::optional<Store>>> origins{
      {Origin::added, std::nullopt},
      {Origin::steam, Store::steam},
      {Origin::imported, std::nullopt},
      {Origin::added, std::nullopt},
      {Origin::battlenet, Store::battlenet}};
  // Ten games cover the cycle of five twice: index 5 is an added game again, as index 0 is.
  for (int index = 0; index < 10; ++index) {
    EXPECT_EQ(games[index].origin, origins[index % 5].first) << index;
    EXPECT_EQ(games[index].store, origins[index % 5].second) << index;
  }

  const auto* blocked = std::get_if<GameItem::Compat>(&games[0].support);
  // Stops here when the support holds another alternative, because get_if then gives null and the
  // next lines read through it.
  ASSERT_TRUE(blocked);
  EXPECT_EQ(blocked->tag, "Kernel anti-cheat · won't run");
  EXPECT_TRUE(blocked->blocksPlay);
  // Blocked play wins over the state: the game is installed and still offers no main action. Index
  // 6 is blocked like index 0, one step after the origins have wrapped, so support and origin
  // repeat at different lengths.
  EXPECT_EQ(games[0].primary, PrimaryAction::none());
  EXPECT_TRUE(games[0].state.is<GameState::Installed>());
  EXPECT_EQ(games[6].primary, PrimaryAction::none());

  EXPECT_EQ(games[1].support,
            compatLabel(CompatVerdict::shouldRun, {GraphicsAPI::d3d11}, false, features));
  EXPECT_EQ(games[2].support, games[1].support);
  EXPECT_EQ(games[3].support, compatLabel(CompatVerdict::unknown, {}, false, features));
  EXPECT_EQ(games[4].support, GameItem::Support{Support::preview});
  EXPECT_EQ(games[5].support, GameItem::Support{Support::preview});

  EXPECT_TRUE(games[3].state.is<GameState::NotInstalled>());
  EXPECT_FALSE(games[3].inLibrary);
  EXPECT_FALSE(games[3].lastPlayed);
  EXPECT_EQ(games[3].primary, PrimaryAction::install());
  EXPECT_TRUE(games[2].inLibrary);
  EXPECT_EQ(games[2].primary, PrimaryAction::play());
  EXPECT_EQ(games[2].lastPlayed, now().adding(-3 * 86'400.0));
  EXPECT_EQ(games[2].playtime, 24 * 3600.0);
  // The hours are the index times 37, modulo 50. Index 2 gives 74 and so 24 hours; index 27 gives
  // 999 and so 49 hours.
  EXPECT_EQ(games[27].playtime, ((27 * 37) % 50) * 3600.0);
  for (const GameItem& game : games) {
    EXPECT_EQ(game.art, GameItem::Art::label());
    EXPECT_FALSE(game.firstSession);
    EXPECT_TRUE(game.labelRows.empty());
  }
}

TEST(CompatSupport, WordsTheReportAsTheLabelsDoWithoutTheirNotes) {
  const EngineFeatures features = EngineFeatures::none();
  CompatReport report;
  report.verdict = CompatVerdict::shouldRun;
  report.apis = {GraphicsAPI::d3d11};
  // The expected words come from the label code itself and not from literals, so rewording a label
  // does not break this test; only a difference between the two paths does.
  const CompatLabel expected = CompatLabels::label(report, CompatDB::Entry{}, features, false);
  const GameItem::Support support =
      compatLabel(CompatVerdict::shouldRun, {GraphicsAPI::d3d11}, false, features);
  const auto* compat = std::get_if<GameItem::Compat>(&support);
  ASSERT_TRUE(compat);
  EXPECT_EQ(compat->tag, expected.tag);
  EXPECT_EQ(compat->line, expected.line);
  EXPECT_FALSE(compat->blocksPlay);
  // Without this, two empty tags would count as agreement.
  EXPECT_FALSE(compat->tag.empty());
}

}  // namespace
}  // namespace ombrel
