/*
 * Checks how a game and the state of the model come together in a GameItem: its state, its main
 * button and its facts. A test makes games with gameWith, puts them into the library with
 * useLibrary, changes the fixture's model and only then asks for the row. GameRowTable does this
 * for a table of cases, and single tests look at play times, missing folders, import candidates
 * and the palette's recent section. ReportSteamAppID needs no model, as it resolves a Steam number
 * from the game alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/brand.h"
#include "model/palette.h"
#include "model/view/missing_game_copy.h"
#include "view_builder_fixture.h"

namespace ombrel::testing {
namespace {

DirectLaunch directExe() { return DirectLaunch{HostPath::inBottle("C:/Games/g.exe")}; }

// One line of the table. The test sets the id to “g” and the title to “Gamma” itself, so values
// given for them in game are lost, and arrange has to use “g” to reach the game.
struct RowCase {
  const char* name;
  GameOptions game;
  // Changes the model once the game is in the library. Left empty where the game's own fields
  // decide the result, as for a missing Steam game.
  std::function<void(ViewBuilderTest&)> arrange;
  GameState state;
  PrimaryAction primary;
};

// What the arrange lambdas call on the fixture has to be public, as they stand outside the class.
class GameRowTable : public ViewBuilderTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(GameRowTable, StateAndMainButton) {
  const RowCase& test = GetParam();
  GameOptions options = test.game;
  options.id = GameID{"g"};
  options.title = "Gamma";
  const Game game = gameWith(options);
  useLibrary({game});
  // Calling an empty std::function throws, so cases without a setup skip it. The setup has to come
  // before row, which reads the model.
  if (test.arrange) test.arrange(*this);
  const GameItem item = row(game);
  EXPECT_EQ(item.state, test.state);
  EXPECT_EQ(item.primary, test.primary);
}

LaunchProgress someProgress() { return LaunchProgress{}; }

// Many cases differ from a neighbour in one thing, so that this thing explains the change in state
// or button. The last argument turns name into the test's name, which GoogleTest wants unique and
// without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameRowTable,
    ::testing::Values(RowCase{"RunningWithoutWindowStarts",
                              {},
                              [](ViewBuilderTest& fixture) {
                                // A running game alone counts as playing, as the next case shows.
                                // The entry in openingWindows holds it at starting, with the
                                // button disabled.
                                fixture.runs("g");
                                fixture.model->openingWindows.modify(
                                    [](auto& m) { m["g"] = someProgress(); });
                              },
                              GameState::starting(someProgress()),
                              PrimaryAction::disabled("Starting…")},
                      RowCase{"RunningWithoutStartPlaysSinceDistantPast",
                              {},
                              [](ViewBuilderTest& fixture) { fixture.runs("g"); },
                              GameState::playing(Date{-63114076800.0}),
                              PrimaryAction::showGame()},
                      RowCase{"RunningSinceRecordedStart",
                              {},
                              [](ViewBuilderTest& fixture) {
                                // Without an entry in playingSince, a running game gets the fixed
                                // Date{-63114076800.0} of the case before. Here the recorded
                                // Date{5} takes its place.
                                fixture.runs("g");
                                fixture.model->playingSince.modify(
                                    [&](auto& m) { m["g"] = Date{5}; });
                              },
                              GameState::playing(Date{5}),
                              PrimaryAction::showGame()},
                      RowCase{"LaunchInProgressStarts",
                              {},
                              [](ViewBuilderTest& fixture) {
                                fixture.model->launches.modify(
                                    [](auto& m) { m["g"] = someProgress(); });
                              },
                              GameState::starting(someProgress()),
                              PrimaryAction::disabled("Starting…")},
                      RowCase{"LaunchKeepsStartingOverAnIssue",
                              {},
                              [](ViewBuilderTest& fixture) {
                                // The launch wins over the issue. The same issue without a launch,
                                // in the next case, turns the state into needsAttention.
                                fixture.model->launches.modify(
                                    [](auto& m) { m["g"] = someProgress(); });
                                fixture.addIssue("i1", ActivityItem::Scope::game("g"));
                              },
                              GameState::starting(someProgress()),
                              PrimaryAction::disabled("Starting…")},
                      RowCase{"IssueWithoutLaunchNeedsAttention",
                              {},
                              [](ViewBuilderTest& fixture) {
                                // Two issues are open but the state carries one id, i1, the one
                                // added first. Unlike a launch, an issue leaves Play enabled.
                                fixture.addIssue("i1", ActivityItem::Scope::game("g"));
                                fixture.addIssue("i2", ActivityItem::Scope::game("g"));
                              },
                              GameState::needsAttention("i1"),
                              PrimaryAction::play()},
                      RowCase{"BringingOverByTitleCopies",
                              {.state = InstallState::notInstalled()},
                              [](ViewBuilderTest& fixture) {
                                // The scope is the whole app, so only the title ties this copy to
                                // the game. It has to name “Gamma”, the title that the test sets,
                                // so the two must be changed together.
                                ActivityItem copy = activity("a", ActivityItem::Scope::app(),
                                                             "Bringing over Gamma");
                                copy.fraction = 0.25;
                                fixture.addActivity(copy);
                              },
                              GameState::importing(0.25),
                              PrimaryAction::disabled("Copying…")},
                      RowCase{"BringingOverByScopeCopies",
                              {.state = InstallState::notInstalled()},
                              [](ViewBuilderTest& fixture) {
                                // Here the title does not name the game; the scope and the kind
                                // tie the copy to it. No fraction is set, and the state then holds
                                // nullopt and not 0.
                                fixture.addActivity(activity("a", ActivityItem::Scope::game("g"),
                                                             "Copying files",
                                                             ActivityItem::Kind::bringingOver));
                              },
                              GameState::importing(std::nullopt),
                              PrimaryAction::disabled("Copying…")},
                      RowCase{"MissingStoreGameCannotBeLocated",
                              {.state = InstallState::missing(HostPath::inBottle("C:/x")),
                               .origin = Origin::steam},
                              {},
                              GameState::missing(),
                              PrimaryAction::disabled("Play")},
                      RowCase{"MissingWhileItsRemovalRunsShowsTheRemoval",
                              {.launch = LaunchMethod::direct(directExe()),
                               .state = InstallState::missing(HostPath::inBottle("C:/x"))},
                              [](ViewBuilderTest& fixture) {
                                // The same game without this activity, in the next case, is
                                // missing and offers locate. With it, the row says installed
                                // although the install state is still missing.
                                fixture.addActivity(activity(
                                    "remove#3", ActivityItem::Scope::game("g"), "Removing Gamma"));
                              },
                              GameState::installed(),
                              PrimaryAction::disabled("Removing…")},
                      RowCase{"MissingDirectGameIsLocated",
                              {.launch = LaunchMethod::direct(directExe()),
                               .state = InstallState::missing(HostPath::inBottle("C:/x"))},
                              {},
                              GameState::missing(),
                              PrimaryAction::locate()},
                      RowCase{"UpdatingDownloads",
                              {.state = InstallState::updating()},
                              {},
                              GameState::downloading(std::nullopt),
                              PrimaryAction::disabled("Downloading")},
                      RowCase{"StoreBeingSetUpMakesTheGameWait",
                              {.store = Store::steam, .state = InstallState::notInstalled()},
                              [](ViewBuilderTest& fixture) {
                                // Work on the store itself gives waitingForStore, though the store
                                // was not made ready. The disabled button says “Install” because
                                // the game is not installed; an installed one says “Play”.
                                fixture.addActivity(
                                    activity("s", ActivityItem::Scope::store(Store::steam)));
                              },
                              GameState::waitingForStore(Store::steam),
                              PrimaryAction::disabled("Install")},
                      RowCase{"EngineWorkMakesStoreGamesWait",
                              {.store = Store::steam},
                              [](ViewBuilderTest& fixture) {
                                // With the store ready and nothing else, this game is playable, as
                                // InstalledStoreGamePlays shows, so the wait comes from the engine
                                // activity.
                                fixture.storeReady(Store::steam);
                                fixture.addActivity(activity("e", ActivityItem::Scope::engine()));
                              },
                              GameState::waitingForStore(Store::steam),
                              PrimaryAction::disabled("Play")},
                      RowCase{"EngineWorkDisablesGamesWithoutStore",
                              {},
                              [](ViewBuilderTest& fixture) {
                                // With no store to wait for, the state stays installed and only
                                // the button is blocked.
                                fixture.addActivity(activity("e", ActivityItem::Scope::engine()));
                              },
                              GameState::installed(),
                              PrimaryAction::disabled("Play")},
                      RowCase{"StoreNotSetUpOffersSetUp",
                              {.store = Store::steam},
                              {},
                              GameState::storeNotSetUp(Store::steam),
                              PrimaryAction::setUpStore(Store::steam)},
                      RowCase{"OwnActivityDisablesSetUp",
                              {.store = Store::steam},
                              [](ViewBuilderTest& fixture) {
                                fixture.addActivity(activity("o", ActivityItem::Scope::game("g")));
                              },
                              GameState::storeNotSetUp(Store::steam),
                              PrimaryAction::disabled("Set Up Steam")},
                      RowCase{"InstalledStoreGamePlays",
                              {.store = Store::steam},
                              [](ViewBuilderTest& fixture) { fixture.storeReady(Store::steam); },
                              GameState::installed(),
                              PrimaryAction::play()},
                      RowCase{"CandidateBringsOver",
                              {.state = InstallState::notInstalled()},
                              [](ViewBuilderTest& fixture) {
                                // The candidate is matched by its second argument, the game's id.
                                // Without it the same game has no button, as in the next case.
                                fixture.model->importCandidates.set(
                                    {crossOverCandidate("Bottle", "g")});
                              },
                              GameState::inCrossOver(),
                              PrimaryAction::bringOver()},
                      RowCase{"NoStoreNoCandidateOffersNothing",
                              {.state = InstallState::notInstalled()},
                              {},
                              GameState::notInstalled(),
                              PrimaryAction::none()},
                      RowCase{"NoStoreWithBlockerShowsDisabledPlay",
                              {.state = InstallState::notInstalled()},
                              [](ViewBuilderTest& fixture) {
                                // The engine activity does not change the state, but it makes a
                                // disabled Play appear where the case before has no button at all.
                                fixture.addActivity(activity("e", ActivityItem::Scope::engine()));
                              },
                              GameState::notInstalled(),
                              PrimaryAction::disabled("Play")}),
    [](const ::testing::TestParamInfo<RowCase>& test) { return std::string(test.param.name); });

// Gives the dates different values, 100, 150 and 200, so that a field read from the wrong place
// shows.
TEST_F(ViewBuilderTest, RowFieldsComeFromTheGameAndTheModel) {
  TuningProfile profile;
  profile.id = "gamma";
  profile.support = Support::tuned;
  profile.searchTerms = {"gam"};
  // The row's tip takes its id from the profile, “gamma” becoming “gamma-tip”, and its code from
  // the second field here.
  profile.tips = {
      TuningProfile::Tip{"Turn off vsync.", std::string("vsync=0"), std::string("Ann")}};
  profile.caveat = "Slow menus.";
  // An own steamAppID of 0 counts as not given, so the row takes 440 from the text after “steam:”.
  const Game game = gameWith({.id = GameID{"steam:440"},
                              .title = "Gamma",
                              .profile = profile,
                              .steamAppID = 0,
                              .number = 7,
                              .lastPlayedAt = Date{100}});
  useLibrary({game});
  model->playtime.modify([](Playtime& p) { p.seconds["steam:440"] = 90; });
  runs("steam:440");
  model->closing.modify([](auto& m) { m["steam:440"] = Date{200}; });
  model->windowless.modify([](auto& m) { m["steam:440"] = Date{150}; });
  const GameItem item = row(game);
  EXPECT_EQ(item.support, GameItem::Support(Support::tuned));
  EXPECT_EQ(item.searchTerms, std::vector<std::string>{"gam"});
  EXPECT_EQ(item.number, 7);
  // Stops the test when there is no tip, as the next lines dereference the optional.
  ASSERT_TRUE(item.tip);
  EXPECT_EQ(item.tip->id, "gamma-tip");
  EXPECT_EQ(item.tip->code, "vsync=0");
  EXPECT_EQ(item.caveat, "Slow menus.");
  EXPECT_EQ(item.playtime, 90);
  EXPECT_EQ(item.lastPlayed, Date{100});
  EXPECT_FALSE(item.firstSession);
  EXPECT_EQ(item.closingSince, Date{200});
  EXPECT_FALSE(item.windowlessSince) << "closing wins over windowless";
  EXPECT_EQ(item.steamAppID, 440);
  EXPECT_TRUE(item.inLibrary);
  EXPECT_FALSE(item.labelRows.empty());
}

// A game whose program is gone from a folder that is still there says that its program is
// missing and names it; one whose folder is gone says the folder is.
TEST_F(ViewBuilderTest, AMissingProgramInAFolderThatIsThereIsToldAsTheProgram) {
  // drive goes into the game; program, label and detail are what the row and its copy must say.
  // program is set only where the folder is still there.
  struct Case {
    const char* name;
    InstallState state;
    std::optional<std::string> drive;
    std::optional<std::string> program;
    const char* label;
    std::string detail;
  };
  const HostPath exe = HostPath::external("/games/Gamma/Gamma.exe");
  // The sentences name the app through Brand, so a new name there needs no change here.
  const std::string app(Brand::name);
  // The last two cases have the same install state. Only the drive's name differs, and it changes
  // both the label and the sentence.
  const std::vector<Case> cases{
      {"program gone", InstallState::programMissing(exe), std::nullopt, "Gamma.exe",
       "Program missing",
       app + " can’t find Gamma’s program, “Gamma.exe”, in its folder. It may have been removed "
             "or renamed."},
      {"folder gone", InstallState::missing(exe), std::nullopt, std::nullopt, "Folder missing",
       app + " can’t find Gamma’s folder. It may be on a drive that isn’t connected, or it "
             "moved."},
      {"drive not connected", InstallState::missing(exe), "Games", std::nullopt,
       "Drive not connected",
       "Gamma is on “Games”, which isn’t connected. Connect the drive to play."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Game game = gameWith({.id = GameID{"g"},
                                .title = "Gamma",
                                .launch = LaunchMethod::direct(DirectLaunch{exe}),
                                .state = c.state,
                                .driveNotConnected = c.drive});
    useLibrary({game});
    const GameItem item = row(game);
    EXPECT_EQ(item.state, GameState::missing());
    EXPECT_EQ(item.programMissing, c.program);
    EXPECT_EQ(MissingGameCopy::label(item), c.label);
    EXPECT_EQ(MissingGameCopy::detail(item), c.detail);
    // The row is found by its value, so its heading and its place among the rows don't matter
    // here.
    const auto status = std::find_if(item.labelRows.begin(), item.labelRows.end(),
                                     [&](const LabelRow& r) { return r.value == c.label; });
    EXPECT_NE(status, item.labelRows.end()) << "the facts rows tell the same state";
  }
}

// NaN is unequal even to itself, so a row that kept it would differ from a rebuild with nothing
// changed.
TEST_F(ViewBuilderTest, NotANumberPlaytimeBecomesZero) {
  const Game game = gameWith({.id = GameID{"g"}});
  useLibrary({game});
  model->playtime.modify([](Playtime& p) { p.seconds["g"] = std::nan(""); });
  const GameItem item = row(game);
  EXPECT_EQ(item.playtime, 0);
  EXPECT_EQ(item, row(game)) << "a row equals its rebuild";
}

// Neither game has seconds recorded, so the date alone tells them apart: one date is enough to
// rule out a first session.
TEST_F(ViewBuilderTest, PlayedForZeroSecondsWithADateIsNoFirstSession) {
  const Game played = gameWith({.id = GameID{"a"}, .lastPlayedAt = Date{5}});
  const Game fresh = gameWith({.id = GameID{"b"}});
  useLibrary({played, fresh});
  EXPECT_FALSE(row(played).firstSession);
  EXPECT_TRUE(row(fresh).firstSession);
}

TEST_F(ViewBuilderTest, TheLastPlayIsTheLaterOfTheLibrarysAndThePlayTimeRecords) {
  // library becomes the game's own date, record the entry in Playtime. With 100 and 300 the row
  // shows 300, with 500 and 300 it shows 500, and with one of them missing it shows the other.
  struct Case {
    const char* name;
    std::optional<Date> library;
    std::optional<Date> record;
    std::optional<Date> shown;
  };
  const Case cases[] = {
      {"never played", std::nullopt, std::nullopt, std::nullopt},
      {"the store's date alone", Date{100}, std::nullopt, Date{100}},
      {"played in the app alone", std::nullopt, Date{300}, Date{300}},
      {"played in the app since", Date{100}, Date{300}, Date{300}},
      {"played in the store since", Date{500}, Date{300}, Date{500}},
  };
  for (const Case& c : cases) {
    const Game game = gameWith({.id = GameID{"g"}, .lastPlayedAt = c.library});
    useLibrary({game});
    model->playtime.modify([&](Playtime& p) {
      // The model lives through the whole loop. Without this, a case with no record placed after
      // one with it would still see the old date.
      p.lastPlayed.clear();
      if (c.record) p.lastPlayed["g"] = *c.record;
    });
    EXPECT_EQ(row(game).lastPlayed, c.shown) << c.name;
    // A first session is one where neither side has a date.
    EXPECT_EQ(row(game).firstSession, !c.shown) << c.name;
  }
}

// Alpha comes first by title, by number and in the library, so it takes Beta's play record to
// bring Beta to the front. Alpha, never played, is still listed after it.
TEST_F(ViewBuilderTest, RecentlyPlayedPutsTheGameJustPlayedFirst) {
  const Game never = gameWith({.id = GameID{"a"}, .title = "Alpha", .number = 1});
  const Game played = gameWith({.id = GameID{"b"}, .title = "Beta", .number = 2});
  useLibrary({never, played});
  model->playtime.modify([&](Playtime& p) {
    p.seconds["b"] = 1800;
    p.lastPlayed["b"] = now;
  });
  const ViewState state = build();
  const std::vector<PaletteSection> sections = Palette::sections("", state, {});
  // These checks stop the test, since front and the indexes below are undefined on a list that is
  // too short.
  ASSERT_FALSE(sections.empty());
  ASSERT_EQ(sections.front().kind, PaletteSection::Kind::recent);
  ASSERT_GE(sections.front().items.size(), 2u);
  EXPECT_EQ(sections.front().items[0].title, "Beta");
  EXPECT_EQ(sections.front().items[1].title, "Alpha");
}

// Having been played at Date{999} does not put this game into the library while inYourGames is
// false.
TEST_F(ViewBuilderTest, CatalogueGameOutsideTheLibrary) {
  const Game game = gameWith({.id = GameID{"c"},
                              .state = InstallState::notInstalled(),
                              .origin = Origin::catalog,
                              .lastPlayedAt = Date{999},
                              .inYourGames = false});
  useLibrary({game});
  EXPECT_FALSE(row(game).inLibrary);
}

// Both games have a candidate. The installed one shows nothing of it; the other gets its facts and
// counts as in the library although it is not installed.
TEST_F(ViewBuilderTest, CandidateFillsBringOverFactsOnlyWhenNotInstalled) {
  const Game absent = gameWith({.id = GameID{"a"}, .state = InstallState::notInstalled()});
  const Game present = gameWith({.id = GameID{"b"}});
  useLibrary({absent, present});
  model->importCandidates.set(
      {crossOverCandidate("Games", "a", true), crossOverCandidate("Games", "b")});
  const GameItem item = row(absent);
  ASSERT_TRUE(item.crossOver);
  EXPECT_EQ(item.crossOver->bottle, "Games");
  EXPECT_EQ(item.crossOver->size, 5000);
  EXPECT_TRUE(item.crossOver->sameVolume);
  EXPECT_EQ(item.crossOver->app, "CrossOver");
  EXPECT_TRUE(item.inLibrary);
  EXPECT_FALSE(row(present).crossOver);
}

// An empty profileIDs means a game with no profile at all, not a profile with an empty list.
struct SteamIDCase {
  const char* name;
  std::string id;
  std::optional<std::int64_t> own;
  std::vector<std::int64_t> profileIDs;
  std::optional<std::int64_t> expected;
};

class ReportSteamAppID : public ::testing::TestWithParam<SteamIDCase> {};

TEST_P(ReportSteamAppID, Resolves) {
  const SteamIDCase& test = GetParam();
  std::optional<TuningProfile> profile;
  if (!test.profileIDs.empty()) {
    profile = TuningProfile{};
    profile->match.steamAppIDs = test.profileIDs;
  }
  const Game game = gameWith({.id = GameID{test.id}, .profile = profile, .steamAppID = test.own});
  EXPECT_EQ(GameRows::reportSteamAppID(game), test.expected);
}

// An own id of 70 gives 70. With none, the profile's first id is taken, so {20, 30} gives 20. An
// own -1 still hides the profile's 20 and gives nothing, while a 0 leads on to the id's text.
// There only plain digits after “steam:” count: signs, trailing letters and an empty rest are
// refused, and so is 99999999999999999999, which is beyond the int64 limit of 9223372036854775807.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportSteamAppID,
    ::testing::Values(
        SteamIDCase{"OwnID", "x", 70, {}, 70},
        SteamIDCase{"ZeroFallsBackToTheIdText", "steam:440", 0, {}, 440},
        SteamIDCase{"ProfileWhenNoOwnID", "x", std::nullopt, {20, 30}, 20},
        SteamIDCase{"OwnIDHidesTheProfile", "x", -1, {20}, std::nullopt},
        SteamIDCase{"ZeroProfileFallsBack", "steam:9", std::nullopt, {0}, 9},
        SteamIDCase{"SignRejected", "steam:+5", std::nullopt, {}, std::nullopt},
        SteamIDCase{"NegativeRejected", "steam:-5", std::nullopt, {}, std::nullopt},
        SteamIDCase{
            "OverflowRejected", "steam:99999999999999999999", std::nullopt, {}, std::nullopt},
        SteamIDCase{"TrailingTextRejected", "steam:12x", std::nullopt, {}, std::nullopt},
        SteamIDCase{"EmptyRejected", "steam:", std::nullopt, {}, std::nullopt},
        SteamIDCase{"OtherStoreHasNone", "user:abc", std::nullopt, {}, std::nullopt}),
    [](const ::testing::TestParamInfo<SteamIDCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ombrel::testing
