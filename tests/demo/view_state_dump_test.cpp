/*
 * Pins the text form of a ViewState: a header, a blank line, the single-value lines, then games,
 * stores, activities and issues. The line tests build a state by hand, pass it through dump() and
 * compare exact text, while smaller tests check the header, the logging note and the notation of
 * numbers, dates and quoted text alone. The model tests place the dump inside a DemoRoot and check
 * that the live scene follows its model. Times derive from DemoFixtures::now(), so the expected
 * dates can be written out in full.
 */
#include "demo/view_state_dump.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <set>

#include "base/main_queue.h"
#include "core/catalog.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scene.h"
#include "demo/view_state_notation.h"
#include "model/app_model.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

using Lines = std::vector<std::string>;

// Only printed in the first line; no test here creates it or reads from it.
const std::filesystem::path scratch = "/scratch/root";

// The fixed header and folder make the first line predictable for tests that look at other lines.
Lines dump(const ViewState& state, const std::string& header = "demo scene") {
  return ViewStateDump::lines(state, header, scratch);
}

// The line that starts with the text; empty when none does.
std::string lineStarting(const Lines& lines, const std::string& start) {
  for (const std::string& line : lines)
    if (line.starts_with(start)) return line;
  // An empty result differs from every line the callers expect, so a missing line shows up as a
  // failed comparison.
  return {};
}

// Gives the number of lines when the text is absent, so a caller has to check the index before
// using it.
std::size_t indexOf(const Lines& lines, const std::string& line) {
  return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// The title is built from item.id because id has already been moved from. Fields left at their
// defaults print as "preview", "notInstalled", "none" and "catalog".
GameItem game(std::string id, std::int64_t number) {
  GameItem item;
  item.id = std::move(id);
  item.title = "Title " + item.id;
  item.number = number;
  return item;
}

// An override that is unset and one that is false must print the same header, so both forms appear
// in the rows.
struct HeaderCase {
  std::optional<bool> highContrast;
  std::optional<bool> reduceMotion;
  std::string header;
};

class DumpHeader : public ::testing::TestWithParam<HeaderCase> {};

// Checks the header alone and again inside the first line. With both overrides on, that line reads
// "ViewState · demo scene · contrast · reduce motion · data /scratch/root".
TEST_P(DumpHeader, NamesOnlyTheOverridesThatAreOn) {
  const HeaderCase& c = GetParam();
  const std::string header = ViewStateDump::header("demo scene", c.highContrast, c.reduceMotion);
  EXPECT_EQ(header, c.header);
  EXPECT_EQ(dump(ViewState{}, header).front(),
            "ViewState \u00B7 " + c.header + " \u00B7 data /scratch/root");
}

INSTANTIATE_TEST_SUITE_P(
    Overrides, DumpHeader,
    ::testing::Values(HeaderCase{std::nullopt, std::nullopt, "demo scene"},
                      HeaderCase{false, false, "demo scene"},
                      HeaderCase{true, false, "demo scene \u00B7 contrast"},
                      HeaderCase{false, true, "demo scene \u00B7 reduce motion"},
                      HeaderCase{true, true, "demo scene \u00B7 contrast \u00B7 reduce motion"}));

TEST(ViewStateDumpLines, EmptyStateKeepsEverySectionHeader) {
  const Lines lines = dump(ViewState{});
  // Eight lines at the start plus six at the end make 14. The assertion keeps the fixed indexes
  // and the slice of the last six within the list.
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "selected nil \u00B7 onboarding done \u00B7 crossOver 0");
  EXPECT_EQ(lines[3], "update none");
  EXPECT_EQ(lines[4],
            "engine nil \u00B7 previous nil \u00B7 features EngineFeatures(names: Set([]))");
  EXPECT_EQ(lines[5],
            "mac MacCheck(chip: \"\", memoryGB: 0, macOS: \"\", macOSSupported: true, "
            "macOSBeta: false, rosetta: nil, freeBytes: nil)");
  EXPECT_EQ(lines[6], "ready check nil \u00B7 logging nil");
  EXPECT_EQ(lines[7], "proxy detection [:] \u00B7 mac finds proxy false \u00B7 navigation nil");
  // Each header directly followed by the next.
  const Lines tail(lines.end() - 6, lines.end());
  // Only games prints its count. A blank line stands before games and before stores, while
  // activities and issues follow directly.
  EXPECT_EQ(tail, (Lines{"", "games (0)", "", "stores", "activities", "issues"}));
}

struct NumberCase {
  std::int64_t number;
  std::string printed;
};

class DumpGameNumber : public ::testing::TestWithParam<NumberCase> {};

// The number is padded to two digits and never cut: 7 prints as 07 and 123 stays 123. The search
// text holds the number and the id, so wrong padding finds no line at all.
TEST_P(DumpGameNumber, HasAtLeastTwoDigits) {
  ViewState state;
  state.games.push_back(game("g", GetParam().number));
  EXPECT_EQ(lineStarting(dump(state), "  " + GetParam().printed + " g "),
            "  " + GetParam().printed +
                " g \u201CTitle g\u201D catalog nil \u00B7 preview \u00B7 notInstalled \u00B7 none "
                "\u00B7 catalog");
}

INSTANTIATE_TEST_SUITE_P(Numbers, DumpGameNumber,
                         ::testing::Values(NumberCase{0, "00"}, NumberCase{7, "07"},
                                           NumberCase{42, "42"}, NumberCase{123, "123"}));

// The optional parts come after the action in a fixed order: library, the CrossOver bottle, then
// the closing time. A game without them ends in "catalog".
TEST(ViewStateDumpLines, GameLineCarriesStoreLibraryCrossOverAndClosing) {
  ViewState state;
  GameItem owned = game("steam:10", 3);
  // Origin and store differ here, so printing them in the wrong order would be noticed.
  owned.origin = Origin::steam;
  owned.store = Store::battlenetCN;
  owned.support = GameItem::Compat{"Works", "Runs well", false};
  owned.state = GameState::downloading(0.25);
  owned.primary = PrimaryAction::setUpStore(Store::steam);
  owned.inLibrary = true;
  owned.crossOver = CrossOverInfo{.bottle = "Games", .size = {}, .sameVolume = true};
  owned.closingSince = DemoFixtures::now();
  state.games.push_back(owned);
  EXPECT_EQ(lineStarting(dump(state), "  03 "),
            "  03 steam:10 \u201CTitle steam:10\u201D steam battlenetCN \u00B7 "
            "compat(tag: \"Works\", line: \"Runs well\", blocksPlay: false) \u00B7 "
            "downloading(fraction: Optional(0.25)) \u00B7 setUpStore(store: Store.steam) \u00B7 "
            "library \u00B7 from CrossOver Games \u00B7 closing since 2026-10-03 04:00:00 +0000");
}

// Stores and activities keep the order in which they were added, without sorting: battlenetCN
// stays ahead of steam.
TEST(ViewStateDumpLines, StoresActivitiesAndIssuesInTheirOrder) {
  ViewState state;
  // The same store has two spellings in the dump: "battlenet-cn" at the start of its own line and
  // "Store.battlenetCN" inside an activity's scope.
  state.stores.push_back(StoreItem{.store = Store::battlenetCN,
                                   .state = StoreItem::State::settingUp("setup-bnet"),
                                   .signInNote = {},
                                   .signInBlocked = false,
                                   .setUpBlockedBy = {}});
  state.stores.push_back(StoreItem{.store = Store::steam,
                                   .state = StoreItem::State::ready(),
                                   .signInNote = {},
                                   .signInBlocked = false,
                                   .setUpBlockedBy = {}});
  ActivityItem measured;
  measured.id = "setup-bnet";
  measured.scope = ActivityItem::Scope::store(Store::battlenetCN);
  measured.title = "Setting up Battle.net";
  measured.fraction = 0.34;
  // No fraction is set, so its line ends in "nil" where the measured one ends in 0.34.
  ActivityItem open;
  open.id = "engine";
  open.scope = ActivityItem::Scope::engine();
  open.title = "Installing the engine";
  state.activities = {measured, open};
  // The line carries the id, code, scope, message and recovery. The title is left out, which is
  // why it reads "Not shown".
  state.issues.push_back(
      Issue{.id = "steamInstallIncomplete@store:steam",
            .code = IssueCode::steamInstallIncomplete,
            .scope = ActivityItem::Scope::store(Store::steam),
            .title = "Not shown",
            .message = "Steam did not finish installing.",
            .recovery = Recovery::forStore(Recovery::Kind::setUpStore, Store::steam),
            .log = {}});
  const Lines lines = dump(state);
  const std::size_t stores = indexOf(lines, "stores");
  // If "stores" is missing, the index equals the size and this fails before the slice: with 16
  // lines, 23 is not below 17.
  ASSERT_LT(stores + 7, lines.size() + 1);
  // The slice runs to the end of the dump, so an extra line after the issue fails as well.
  EXPECT_EQ(Lines(lines.begin() + static_cast<long>(stores), lines.end()),
            (Lines{"stores", "  battlenet-cn settingUp(activityID: \"setup-bnet\")",
                   "  steam ready", "activities",
                   "  setup-bnet store(store: Store.battlenetCN) \u201CSetting up Battle.net\u201D "
                   "0.34",
                   "  engine engine \u201CInstalling the engine\u201D nil", "issues",
                   "  steamInstallIncomplete@store:steam steamInstallIncomplete "
                   "store(store: Store.steam) \u201CSteam did not finish installing.\u201D "
                   "\u2192 setUpStore(store: Store.steam)"}));
}

TEST(ViewStateDumpLines, HeadLinesWriteTheirValues) {
  ViewState state;
  state.selectedID = "overwatch-2";
  state.onboarding = OnboardingState::moveApp;
  state.crossOverCount = 2;
  state.update = UpdateBadge::skipped("1.4");
  state.engine.version = "ombrel-1";
  // Given as metalfx, game-env but printed as game-env, metalfx: the output does not depend on the
  // order of insertion.
  state.engine.features = EngineFeatures({"metalfx", "game-env"});
  // The plan prints as its sentence, not as its fields; one session gives the "one more session"
  // wording.
  state.debugLogging = DebugLoggingPlan::make(DebugPreset::graphics, 1, DemoFixtures::now());
  // Here too the printed order is not the given one: battlenet comes first.
  state.proxyAutoDetect = {{Store::steam, true}, {Store::battlenet, false}};
  state.macFindsProxy = true;
  state.navigation = NavigationRequest{
      .target = NavigationRequest::Help{.topic = std::string("controllers"), .query = {}},
      .serial = 3};
  const Lines lines = dump(state);
  EXPECT_EQ(lines[2], "selected overwatch-2 \u00B7 onboarding moveApp \u00B7 crossOver 2");
  EXPECT_EQ(lines[3], "update skipped(version: \"1.4\")");
  EXPECT_EQ(lines[4],
            "engine ombrel-1 \u00B7 previous nil \u00B7 features "
            "EngineFeatures(names: Set([\"game-env\", \"metalfx\"]))");
  EXPECT_EQ(lines[6],
            "ready check nil \u00B7 logging Graphics logging is on for one more session. It "
            "turns itself off after that.");
  EXPECT_EQ(lines[7],
            "proxy detection [Store.battlenet: false, Store.steam: true] \u00B7 mac finds proxy "
            "true \u00B7 navigation NavigationRequest(target: NavigationRequest.Target.help("
            "topic: Optional(\"controllers\"), query: nil), serial: 3)");
}

// Covers both forms of the count: 3 gives "3 more sessions", while 1 is written as "one more
// session" without a digit.
TEST(ViewStateDumpLines, LoggingNoteCountsTheSessionsLeft) {
  const Date at = DemoFixtures::now();
  EXPECT_EQ(ViewStateDump::loggingNote(DebugLoggingPlan::make(DebugPreset::crashes, 3, at)),
            "Crash logging is on for 3 more sessions. It turns itself off after that.");
  EXPECT_EQ(ViewStateDump::loggingNote(DebugLoggingPlan::make(DebugPreset::store, 1, at)),
            "Store logging is on for one more session. It turns itself off after that.");
}

struct NotationCase {
  double value;
  std::string text;
};

class DumpNumber : public ::testing::TestWithParam<NotationCase> {};

// The text is the shortest that reads back as the same double. A whole number still gets a
// fraction, so 1 prints as 1.0, while 0.1 + 0.2 needs all its digits and 1e-05 keeps its exponent.
TEST_P(DumpNumber, IsShortestExactWithAFraction) {
  EXPECT_EQ(DumpNotation::number(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Numbers, DumpNumber,
                         ::testing::Values(NotationCase{0.34, "0.34"}, NotationCase{1, "1.0"},
                                           NotationCase{0, "0.0"}, NotationCase{-2.5, "-2.5"},
                                           NotationCase{0.1 + 0.2, "0.30000000000000004"},
                                           NotationCase{1e-05, "1e-05"}));

TEST(DumpNotation, DatesAreUtcToTheSecondAndTextsEscaped) {
  EXPECT_EQ(DumpNotation::date(DemoFixtures::now()), "2026-10-03 04:00:00 +0000");
  // 1500.75 seconds are 25 minutes and 0.75 seconds, so the exact time is 03:34:59.25 and the
  // fraction is not printed. Cutting the offset to whole seconds first would give 03:35:00
  // instead.
  EXPECT_EQ(DumpNotation::date(DemoFixtures::now().adding(-1500.75)), "2026-10-03 03:34:59 +0000");
  // Quotes, backslashes and line breaks are escaped, so a quoted text cannot break its line in
  // two.
  EXPECT_EQ(DumpNotation::quoted("say \"hi\" \\ now\n"), "\"say \\\"hi\\\" \\\\ now\\n\"");
}

// The id is copied because the title needs it again. The games built from these profiles are found
// by id in the dump.
TuningProfile profile(std::string id, std::int64_t number, Store home) {
  TuningProfile made;
  made.id = id;
  made.title = "Title of " + id;
  made.number = number;
  made.home = home;
  return made;
}

TEST(ViewStateDumpLines, BaseFixturesSelectTheInstalledGameAndShowThePlayingOne) {
  const Lines lines = dump(DemoFixtures::baseState(
      {profile("overwatch-2", 4, Store::battlenet), profile("hades", 13, Store::steam)}));
  EXPECT_TRUE(lines[2].starts_with("selected overwatch-2 \u00B7 ")) << lines[2];
  // Holds the row of hades. The search is for the id between a space and the opening quote, since
  // the row itself starts with the game's number.
  const std::string fallout = [&] {
    for (const std::string& line : lines)
      if (line.find(" hades \u201C") != std::string::npos) return line;
    return std::string();
  }();
  ASSERT_FALSE(fallout.empty()) << ::testing::PrintToString(lines);
  // 25 minutes before the fixture clock.
  EXPECT_NE(fallout.find(" \u00B7 playing(since: 2026-10-03 03:35:00 +0000) \u00B7 showGame "
                         "\u00B7 library"),
            std::string::npos)
      << fallout;
}

// Models and widgets of the two base scenes.
class ViewStateDumpModel : public ::testing::Test {
 protected:
  // Qt needs its application object before any widget is made, and the tests below create a
  // DemoRoot.
  ViewStateDumpModel() { testing::qtApp(); }

  // Feeds the model fixed, empty answers: no engine, no features, no profiles and no processes,
  // with polling off. What the dump shows then comes from the scene or from the test itself.
  ModelSetup setup() {
    ModelSetup made;
    made.main = main;
    made.startPolling = false;
    made.engineVersion = [] { return std::optional<std::string>(); };
    made.engineFeatures = [] { return std::set<std::string>{}; };
    made.profiles = [] { return std::vector<TuningProfile>{}; };
    made.removeImportLeftovers = [] {};
    made.snapshot = [](const GameLibrary&) { return Processes::Snapshot{}; };
    // Drops the function it is given, so delayed work never runs during a test.
    made.timer = [](std::chrono::milliseconds, std::function<void()>) {};
    return made;
  }

  std::shared_ptr<AppModel> demoModel(const DemoScene& scene) {
    return AppModel::makeDemo(setup(), scene.run());
  }

  // The dump's header must end with this folder in the fixture scene's test.
  testing::TempDataRoot root;
  // Shared with the model through setup(), so a test decides when queued work runs by calling
  // drain().
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
};

TEST_F(ViewStateDumpModel, FixtureSceneDumpsItsStateAsADemoScene) {
  const std::optional<DemoScene> scene = DemoScene::named("debug-fixtures+contrast");
  ASSERT_TRUE(scene);
  DemoRoot demoRoot(*scene, demoModel(*scene));
  demoRoot.resize(1280, 820);
  // The cast checks that the scene's content really is the dump; the text is read from the widget,
  // not from a separate call.
  auto* shown = dynamic_cast<ViewStateDump*>(demoRoot.content());
  ASSERT_NE(shown, nullptr);
  const QStringList lines = shown->text().split('\n');
  EXPECT_EQ(lines.front().toStdString(),
            "ViewState \u00B7 demo scene \u00B7 contrast \u00B7 data " + root.path().string());
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("selected overwatch-2")))
      << lines[2].toStdString();
  // Counted from the fixtures instead of written as a number, so adding a fixture game does not
  // break the check.
  const std::size_t games = DemoFixtures::baseState().games.size();
  EXPECT_TRUE(lines.contains("games (" + QString::number(games) + ")"));
  EXPECT_TRUE(testing::savePicture(demoRoot, "demo-debug-fixtures"));
}

// Follows one widget across a change of source. Before the model publishes, the label is
// "ViewState.live(model)"; afterwards it is "model.view", and the widget made earlier must show
// the new text by itself.
TEST_F(ViewStateDumpModel, LiveSceneDumpsTheModelsOwnStateOnceItPublishes) {
  const std::optional<DemoScene> scene = DemoScene::named("debug-viewstate+reduce-motion");
  ASSERT_TRUE(scene && scene->live);
  std::shared_ptr<AppModel> live = AppModel::makeLive(setup());
  EXPECT_EQ(ViewStateDump::source(*live).label, "ViewState.live(model)");
  DemoRoot demoRoot(*scene, live);
  auto* shown = dynamic_cast<ViewStateDump*>(demoRoot.content());
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->text().startsWith(QString::fromUtf8(
      "ViewState \u00B7 ViewState.live(model) \u00B7 reduce motion \u00B7 data ")))
      << shown->text().toStdString();

  // Runs the queued work before the state is read, so the copy below starts from what that work
  // has left.
  main->drain();
  // A copy is changed and set as a whole. Fields that are not touched keep their values, which is
  // why the expected onboarding text is taken from it.
  ViewState next = live->view.get();
  next.selectedID = "picked";
  next.crossOverCount = 5;
  live->view.set(next);
  EXPECT_EQ(ViewStateDump::source(*live).label, "model.view");
  const QStringList lines = shown->text().split('\n');
  EXPECT_TRUE(lines.front().startsWith(QString::fromUtf8("ViewState \u00B7 model.view \u00B7 ")))
      << lines.front().toStdString();
  EXPECT_EQ(lines[2].toStdString(), "selected picked \u00B7 onboarding " +
                                        DumpNotation::of(next.onboarding) + " \u00B7 crossOver 5");
}

// The base state over the shipped catalogue shows the games the fixtures describe: the
// fixture table names games that catalogue has, so they stand in the library.
TEST(ViewStateDumpScenes, TheBaseStateOverTheShippedCatalogueHoldsTheFixtureGames) {
  // Uses the real catalogue because fixture games are looked up by id; an id that the catalogue
  // lacks would leave no row to find.
  const auto shipped = Catalog::bundledProfiles();
  ASSERT_TRUE(shipped && !shipped->empty()) << "the app's own catalogue file is not found";
  const Lines lines = dump(DemoFixtures::baseState(*shipped));
  const std::string dot = " \u00B7 ";
  EXPECT_TRUE(lineStarting(lines, "selected overwatch-2" + dot).size() > 0);
  struct Case {
    const char* id;
    const char* state;
  };
  // Each state is only the beginning of the printed one: "downloading" also matches
  // "downloading(fraction: ...)".
  const Case cases[] = {
      {"overwatch-2", "installed"},  {"cyberpunk-2077", "downloading"},
      {"elden-ring", "inCrossOver"}, {"hades", "playing"},
      {"lanternfall", "importing"},  {"diablo-iv", "installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::string row;
    for (const std::string& line : lines)
      if (line.find(std::string(" ") + c.id + " \u201C") != std::string::npos) row = line;
    ASSERT_FALSE(row.empty()) << ::testing::PrintToString(lines);
    // The separator in front makes the state match at the start of a field, not somewhere inside a
    // title or another word.
    EXPECT_NE(row.find(dot + c.state), std::string::npos) << row;
    EXPECT_NE(row.find(dot + "library"), std::string::npos) << row;
  }
}

}  // namespace
}  // namespace ombrel
