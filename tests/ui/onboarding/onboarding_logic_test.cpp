// What the onboarding pages decide before drawing: the way between steps, the machine check's
// rows, the sources page's notes, the set-up page's rows and progress, and the backdrop's
// drift and wall geometry.
#include <gtest/gtest.h>

#include <cmath>

#include "model/app_model.h"
#include "ui/onboarding/onboarding_logic.h"

namespace ombrel {
namespace {

// A piece of work with only what the case needs.
ActivityItem work(std::string id, ActivityItem::Scope scope, std::string title = {},
                  std::optional<std::string> detail = std::nullopt,
                  std::optional<double> fraction = std::nullopt) {
  ActivityItem item;
  item.id = std::move(id);
  item.scope = std::move(scope);
  item.title = std::move(title);
  item.detail = std::move(detail);
  item.fraction = fraction;
  return item;
}

// An issue with only the fields the rows and notes are checked against.
Issue problem(std::string id, IssueCode code, std::string title) {
  Issue issue;
  issue.id = std::move(id);
  issue.code = code;
  issue.title = std::move(title);
  return issue;
}

TEST(OnboardingLayoutTest, TheRailTheStepTextsAndTheWayBack) {
  using OnboardingLayout::RailState;
  // The first number is the segment, the second the step now open. At 0 no step is open, and
  // segment 1 is still upcoming.
  EXPECT_EQ(OnboardingLayout::railState(1, 2), RailState::done);
  EXPECT_EQ(OnboardingLayout::railState(2, 2), RailState::current);
  EXPECT_EQ(OnboardingLayout::railState(3, 2), RailState::upcoming);
  EXPECT_EQ(OnboardingLayout::railState(1, 0), RailState::upcoming);
  EXPECT_EQ(OnboardingLayout::stepCaption(std::nullopt), "Before you start");
  EXPECT_EQ(OnboardingLayout::stepAccessibilityLabel(2), "Step 2 of 4, Your computer");
  // A number past the fourth step still gets a title.
  EXPECT_EQ(OnboardingLayout::stepTitle(7), "Getting ready");

  EXPECT_EQ(OnboardingLayout::backTarget(OnboardingState::mac, false), OnboardingState::welcome);
  // The flag closes the way from the machine check to the welcome page, but not the one from the
  // sources page to the machine check.
  EXPECT_EQ(OnboardingLayout::backTarget(OnboardingState::mac, true), std::nullopt);
  EXPECT_EQ(OnboardingLayout::backTarget(OnboardingState::sources, true), OnboardingState::mac);
  for (OnboardingState none : {OnboardingState::moveApp, OnboardingState::welcome,
                               OnboardingState::setup, OnboardingState::done})
    EXPECT_EQ(OnboardingLayout::backTarget(none, false), std::nullopt);

  // The first page, reached going forward, starts its rail where no segment is current.
  EXPECT_EQ(OnboardingMotion::railStart(1, true), 0);
  // The rail starts one segment from where it will end, on the side the user comes from: going
  // back to 2 starts at 3. The start stops at 5, so going back to 5 begins there too.
  EXPECT_EQ(OnboardingMotion::railStart(2, false), 3);
  EXPECT_EQ(OnboardingMotion::railStart(4, false), 5);
  EXPECT_EQ(OnboardingMotion::railStart(5, false), 5);
  // Staying on the same step counts as forward.
  EXPECT_TRUE(OnboardingMotion::isForward(OnboardingState::setup, OnboardingState::setup));
  EXPECT_FALSE(OnboardingMotion::isForward(OnboardingState::sources, OnboardingState::mac));

  // A fraction is rounded to whole percent and held between 0 and 100. Not a number reads as 0,
  // while no fraction at all gives empty text, so the unknown is told apart from none done.
  EXPECT_EQ(OnboardingFlow::percentValue(0.404), "40 percent");
  EXPECT_EQ(OnboardingFlow::percentValue(-1), "0 percent");
  EXPECT_EQ(OnboardingFlow::percentValue(2), "100 percent");
  EXPECT_EQ(OnboardingFlow::percentValue(std::nan("")), "0 percent");
  EXPECT_EQ(OnboardingFlow::percentValue(std::nullopt), "");
}

TEST(OnboardingFlowTest, SkipShowsOnTheFirstPagesAndOnTheMachineCheckUnlessSupportIsMissing) {
  EXPECT_TRUE(OnboardingFlow::showsSkip(OnboardingState::moveApp, false));
  EXPECT_TRUE(OnboardingFlow::showsSkip(OnboardingState::welcome, std::nullopt));
  // The second value is whether the machine is supported, and empty means not known yet. On the
  // machine check only a plain false takes Skip away; on the sources and set-up pages even true
  // does not bring it.
  EXPECT_TRUE(OnboardingFlow::showsSkip(OnboardingState::mac, std::nullopt));
  EXPECT_TRUE(OnboardingFlow::showsSkip(OnboardingState::mac, true));
  EXPECT_FALSE(OnboardingFlow::showsSkip(OnboardingState::mac, false));
  EXPECT_FALSE(OnboardingFlow::showsSkip(OnboardingState::sources, true));
  EXPECT_FALSE(OnboardingFlow::showsSkip(OnboardingState::setup, true));

  ViewState view;
  ActivityItem install = work("rosetta", ActivityItem::Scope::app());
  // An activity of the app's own scope makes it busy until it is marked finished; it need not
  // leave the list.
  view.activities = {install};
  EXPECT_TRUE(OnboardingFlow::appBusy(view));
  view.activities[0].finished = true;
  EXPECT_FALSE(OnboardingFlow::appBusy(view));

  EXPECT_FALSE(OnboardingFlow::tryDirectX12(view));
  // The offer follows the features the engine lists in its label: an engine without this one gives
  // false.
  view.engine.labelFeatures = EngineFeatures({std::string(EngineFeature::dxmtD3D12Experimental)});
  EXPECT_TRUE(OnboardingFlow::tryDirectX12(view));
  EXPECT_NE(welcomeLines(true)[1].sentence.find("**Experimental**"), std::string::npos);
  EXPECT_NE(welcomeLines(false)[1].sentence.find("**Doesn’t yet run**"), std::string::npos);
}

// Memory is in gigabytes and free space in bytes. Rosetta is present unless a case says otherwise,
// and the two 32-bit facts stay empty, which keeps the third row about Rosetta.
MacCheck macWith(std::int64_t memory, std::optional<std::int64_t> free, bool rosetta = true) {
  return MacCheck{.chip = "AMD Ryzen 7 7840U",
                  .memoryGB = memory,
                  .macOS = "Debian GNU/Linux 12",
                  .macOSSupported = true,
                  .macOSBeta = false,
                  .rosetta = rosetta,
                  .freeBytes = free,
                  .wine32 = std::nullopt,
                  .graphics32 = std::nullopt};
}

TEST(MacCheckStepTest, TheRowsFollowTheFacts) {
  ViewState view;
  // Before any fact is read, each row says it is checking and carries no mark, and Continue is
  // off.
  view.mac = emptyMacCheck();
  for (const MacRow& row : MacCheckStep::rows(view, false)) {
    EXPECT_EQ(row.value, "Checking…") << row.label;
    EXPECT_EQ(row.mark, std::nullopt) << row.label;
  }
  EXPECT_FALSE(MacCheckStep::action(view.mac).enabled);

  struct Case {
    std::int64_t memory;
    std::optional<std::int64_t> free;
    std::optional<MacRow::Mark> machine;
    std::size_t machineNotes;
    std::optional<MacRow::Mark> storage;
    std::string storageValue;
  };
  // The edges are 16 GB of memory and 60 decimal gigabytes free: one gigabyte or one byte less
  // gives a warning. Memory of 0 counts as unread, not as too little, so it draws no warning. Free
  // space that couldn't be read gets no mark at all.
  const std::vector<Case> cases{
      {16, 60'000'000'000, MacRow::Mark::ok, 0, MacRow::Mark::ok, "60 GB free"},
      {15, 59'999'999'999, MacRow::Mark::warning, 1, MacRow::Mark::warning, "60 GB free"},
      {0, std::nullopt, MacRow::Mark::ok, 0, std::nullopt, "Couldn’t read the free space."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memory);
    view.mac = macWith(c.memory, c.free);
    const std::vector<MacRow> rows = MacCheckStep::rows(view, false);
    // The tests pick rows by position: computer, system, Rosetta or 32-bit support, then storage.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].label, "Computer");
    EXPECT_EQ(rows[0].mark, c.machine);
    EXPECT_EQ(rows[0].notes.size(), c.machineNotes);
    EXPECT_EQ(rows[1].label, "Linux");
    EXPECT_EQ(rows[1].value, "Debian GNU/Linux 12");
    EXPECT_EQ(rows[3].mark, c.storage);
    // Only the first six bytes are compared, "60 GB " or "Couldn", so the cut falls before the
    // curly apostrophe, which takes several bytes in UTF-8.
    EXPECT_EQ(rows[3].value.substr(0, 6), c.storageValue.substr(0, 6));
    EXPECT_EQ(rows[3].notes.empty(), c.storage != MacRow::Mark::warning);
  }

  // An empty chip name keeps the machine row checking.
  view.mac = macWith(16, 1);
  view.mac.chip.clear();
  EXPECT_EQ(MacCheckStep::rows(view, false)[0].value, "Checking…");

  // An unsupported system blocks Continue whatever Rosetta says.
  view.mac = macWith(16, 100'000'000'000);
  // macWith leaves Rosetta present, so the block comes from the system alone, and setting this one
  // fact back is enough to turn Continue on again.
  view.mac.macOSSupported = false;
  EXPECT_EQ(MacCheckStep::rows(view, false)[1].mark, MacRow::Mark::blocked);
  EXPECT_FALSE(MacCheckStep::action(view.mac).enabled);
  view.mac.macOSSupported = true;
  EXPECT_EQ(MacCheckStep::rows(view, false)[1].mark, MacRow::Mark::ok);
  EXPECT_TRUE(MacCheckStep::action(view.mac).enabled);
}

TEST(MacCheckStepTest, WhereNoRosettaIsNeededTheRowSaysWhat32BitProgramsNeed) {
  struct Case {
    const char* what;
    bool wine, graphics;
    MacRow::Mark mark;
    std::string value;
  };
  // Each mix of the two parts is tried, since each has its own sentence, and the one for both
  // missing joins the other two.
  const Case cases[] = {
      {"both", true, true, MacRow::Mark::ok,
       "Wine’s 32-bit half and 32-bit graphics are installed."},
      {"no Wine half", false, true, MacRow::Mark::warning, "Wine’s 32-bit half is missing."},
      {"no graphics", true, false, MacRow::Mark::warning,
       "The 32-bit graphics drivers are missing."},
      {"neither", false, false, MacRow::Mark::warning,
       "Wine’s 32-bit half and the 32-bit graphics drivers are missing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewState view;
    view.mac = macWith(16, 100'000'000'000);
    // Setting the 32-bit facts is what turns the third row from Rosetta to 32-bit games. Rosetta
    // is still true in this check, yet the rows must not mention it.
    view.mac.wine32 = c.wine;
    view.mac.graphics32 = c.graphics;
    const std::vector<MacRow> rows = MacCheckStep::rows(view, false);
    ASSERT_EQ(rows.size(), 4u);
    for (const MacRow& row : rows) {
      EXPECT_EQ(row.label.find("Rosetta"), std::string::npos);
      EXPECT_EQ(row.value.find("Rosetta"), std::string::npos);
      // The computer's row is set in the same face as the others.
      EXPECT_EQ(row.style, MacRow::Style::body) << row.label;
    }
    EXPECT_EQ(rows[2].label, "32-bit games");
    EXPECT_EQ(rows[2].mark, c.mark);
    EXPECT_EQ(rows[2].value, c.value);
    // The button to check again and the notes come together with the warning; a row that is well
    // has neither.
    EXPECT_EQ(rows[2].checkAgain, c.mark != MacRow::Mark::ok);
    EXPECT_EQ(rows[2].notes.empty(), c.mark == MacRow::Mark::ok);
    // Something missing warns; 64-bit games still run, so Continue stays.
    const MacCheckStep::Action action = MacCheckStep::action(view.mac);
    EXPECT_FALSE(action.installRosetta);
    EXPECT_TRUE(action.enabled);
  }
}

TEST(MacCheckStepTest, TheRosettaRowMovesThroughItsStates) {
  ViewState view;
  // With Rosetta missing and the 32-bit facts empty, the third row blocks and the page's action
  // becomes installing it.
  view.mac = macWith(16, 100'000'000'000, false);
  MacRow row = MacCheckStep::rows(view, false)[2];
  EXPECT_EQ(row.value, "Needed to run Windows games.");
  EXPECT_EQ(row.mark, MacRow::Mark::blocked);
  // No system prompt to install it follows here, so no line foretells one.
  EXPECT_FALSE(row.nextLine.has_value());
  EXPECT_TRUE(row.checkAgain);
  EXPECT_TRUE(MacCheckStep::action(view.mac).installRosetta);

  // Pressing Install shows the prompt note at once, a demo too.
  row = MacCheckStep::rows(view, true)[2];
  ASSERT_EQ(row.notes.size(), 1u);
  EXPECT_TRUE(row.notes[0].starts_with("Follow Apple’s prompt")) << row.notes[0];

  ActivityItem install =
      work("rosetta", ActivityItem::Scope::app(), AppModel::installingRosettaTitle());
  // Now the flag is false and the running install in the view brings the same single note.
  view.activities = {install};
  EXPECT_TRUE(MacCheckStep::installingRosetta(view));
  EXPECT_EQ(MacCheckStep::rows(view, false)[2].notes.size(), 1u);

  view.activities.clear();
  Issue missing = problem("r", IssueCode::rosettaMissing, "Rosetta is missing");
  view.issues = {missing};
  // The flag is true again, but the reported issue wins: the note says Rosetta isn't there yet and
  // no longer points to the prompt.
  row = MacCheckStep::rows(view, true)[2];
  ASSERT_EQ(row.notes.size(), 1u);
  EXPECT_TRUE(row.notes[0].starts_with("Rosetta isn’t installed yet")) << row.notes[0];
}

// A game found in another app. The id serves as title too, and sameVolume false means that
// bringing it over takes a copy and so more space.
GameItem broughtOver(std::string id, std::string app, bool sameVolume, std::optional<Store> store) {
  GameItem game;
  game.id = std::move(id);
  game.title = game.id;
  game.store = store;
  CrossOverInfo info;
  info.app = std::move(app);
  info.sameVolume = sameVolume;
  game.crossOver = info;
  return game;
}

TEST(SourcesStepTest, FoundGamesAndTheirNotes) {
  ViewState view;
  // The count alone is enough for a find, with no game in the list.
  view.crossOverCount = 3;
  auto found = SourcesStep::found(view);
  ASSERT_TRUE(found.contains(OnboardingSource::crossOver));
  EXPECT_FALSE(found.contains(OnboardingSource::quarlo));
  // Indexing a map adds a missing key, so contains() is asked first, above.
  EXPECT_EQ(SourcesStep::importDetail(found[OnboardingSource::crossOver], "CrossOver", {}, view),
            "3 games found. CrossOver keeps its copy.");

  view.crossOverCount = 0;
  // With the count at 0, the one listed game is what makes the find, and it brings its volume and
  // its store into the note.
  view.games = GameList({broughtOver("dark", "CrossOver", false, Store::steam)});
  found = SourcesStep::found(view);
  const SourcesStep::Found& one = found[OnboardingSource::crossOver];
  EXPECT_EQ(one.count, 1);
  EXPECT_EQ(one.sameVolume, false);
  // The game needs Steam, which is neither chosen nor set up, so the note says it will be set up
  // first. Choosing Steam, or having it ready as further down, drops that sentence.
  EXPECT_EQ(SourcesStep::importDetail(one, "CrossOver", {}, view),
            "1 game found. It’s copied, so it takes space again. Sets up Steam first. CrossOver "
            "keeps its copy.");
  EXPECT_EQ(SourcesStep::importDetail(one, "CrossOver", {OnboardingSource::steam}, view),
            "1 game found. It’s copied, so it takes space again. CrossOver keeps its copy.");
  view.stores = {StoreItem{.store = Store::steam, .state = StoreItem::State::ready()}};
  EXPECT_TRUE(SourcesStep::storesToSetUp(one, {}, view).empty());

  EXPECT_EQ(SourcesStep::storeDetail(OnboardingSource::battlenet, true),
            "Blizzard’s Battle.net for accounts outside mainland China.");
  EXPECT_EQ(SourcesStep::storeDetail(OnboardingSource::battlenet, false),
            "For Overwatch and other Blizzard games.");
  EXPECT_NE(SourcesStep::footer({OnboardingSource::steam}).find("Steam and Battle.net in their own"),
            std::string::npos);
}

TEST(SourcesStepTest, ABlockedStoreIsKeyedBySource) {
  ViewState view;
  view.stores = {StoreItem{.store = Store::steam}, StoreItem{.store = Store::battlenet}};
  // The callback is asked about each store's item and returns the issue that stops it, or nothing.
  // Steam returns nothing and is left out. Battle.net's entry is found under its OnboardingSource,
  // not its Store.
  const auto blocked = SourcesStep::blocked(view, [](const StoreItem& item) -> std::optional<Issue> {
    if (item.store != Store::battlenet) return std::nullopt;
    return problem("b", IssueCode::rosettaMissing, "Battle.net can’t be set up");
  });
  ASSERT_EQ(blocked.size(), 1u);
  EXPECT_EQ(blocked.begin()->first, OnboardingSource::battlenet);
  // With no callback, no store is blocked.
  EXPECT_TRUE(SourcesStep::blocked(view, {}).empty());
}

TEST(SetupStepTest, RowsAndProgress) {
  ViewState view;
  // No engine version, no store and no choice leave no rows, and the progress is then empty, not 0
  // or 1.
  EXPECT_TRUE(SetupStep::rows(view, {}).empty());
  EXPECT_EQ(SetupStep::progress(SetupStep::rows(view, {})), std::nullopt);

  // A known engine version adds the engine's row, already ready, so the progress is 1.
  view.engine.version = "ombrel-20261007.4";
  auto rows = SetupStep::rows(view, {});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "Ready");
  EXPECT_EQ(SetupStep::progress(rows), 1.0);

  ActivityItem steam = work("setup-steam", ActivityItem::Scope::store(Store::steam),
                            "Setting up Steam", "Downloading Steam", 0.4);
  // The store names its activity by id, so this text has to match the id given to the work above,
  // or the row would lose its detail and fraction.
  view.stores = {StoreItem{.store = Store::steam, .state = StoreItem::State::settingUp("setup-steam")}};
  view.activities = {steam};
  rows = SetupStep::rows(view, {OnboardingSource::steam, OnboardingSource::existingGame});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].id, "store-steam");
  EXPECT_EQ(rows[1].text, "Downloading Steam");
  EXPECT_EQ(rows[2].id, "existing-game");
  // The mean of the engine's 1 and Steam's 0.4 is 0.7; the row for an existing game is shown but
  // not counted.
  EXPECT_NEAR(*SetupStep::progress(rows), 0.7, 1e-9);

  // The installer waiting for the player counts half; an unmeasured step hides the figure.
  view.activities[0].action = ActivityAction::showInstaller(Store::steam);
  // Steam's measured 0.4 is set aside for 0.5 while the installer waits, so the mean is (1 + 0.5)
  // / 2 = 0.75.
  rows = SetupStep::rows(view, {OnboardingSource::steam});
  EXPECT_EQ(rows[1].status.kind, SetupStep::Row::Status::Kind::needsYou);
  EXPECT_EQ(rows[1].installer, Store::steam);
  EXPECT_NEAR(*SetupStep::progress(rows), 0.75, 1e-9);
  view.activities[0].action.reset();
  // With the action gone, Steam's work has no fraction, and one unmeasured row leaves no overall
  // figure.
  view.activities[0].fraction.reset();
  EXPECT_EQ(SetupStep::progress(SetupStep::rows(view, {OnboardingSource::steam})), std::nullopt);

  // Two stores ready: the footer opens the first.
  view.activities.clear();
  view.stores = {StoreItem{.store = Store::steam, .state = StoreItem::State::ready()},
                 StoreItem{.store = Store::battlenet, .state = StoreItem::State::ready()}};
  // Nothing is chosen, yet both stores show because they are ready; the first row is the engine's.
  rows = SetupStep::rows(view, {});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].text, "Ready. Open Steam to sign in.");
  EXPECT_EQ(SetupStep::storeToOpen(rows), Store::steam);
  // A store not chosen, with no work and not set up, never shows.
  view.stores = {StoreItem{.store = Store::gog}};
  // The one row left is the engine's.
  EXPECT_EQ(SetupStep::rows(view, {}).size(), 1u);

  // A short wait shows no time at all; 95 seconds reads as one minute and 35 seconds.
  EXPECT_EQ(SetupStep::elapsedText(19.9), "");
  EXPECT_EQ(SetupStep::elapsedText(95), "1:35");
}

TEST(SetupStepTest, BroughtOverGamesWaitForTheirStore) {
  ViewState view;
  view.games = GameList({broughtOver("skyrim", "CrossOver", true, Store::steam)});
  // No engine version is set, so the only row is the one for bringing games over. Its store is not
  // set up, and the row says what it waits for.
  auto rows = SetupStep::rows(view, {OnboardingSource::crossOver});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "bring-crossOver");
  EXPECT_EQ(rows[0].text, "Starts once Steam is set up");
  // Work scoped to the game itself replaces the waiting row with one for that game, so the count
  // stays at one.
  view.activities = {work("import", ActivityItem::Scope::game("skyrim"), "Bringing over Skyrim",
                          std::nullopt, 0.64)};
  rows = SetupStep::rows(view, {OnboardingSource::crossOver});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "game-skyrim");
}

TEST(OnboardingDriftTest, TheClockCountsOnlyWhileItRuns) {
  OnboardingDrift::Clock clock;
  const Date start = Date::fromUnixSeconds(1'000);
  clock.set(true, start);
  // Starting a clock that runs changes nothing: at 10 the time is 10, not the 5 that a restart
  // here would give.
  clock.set(true, start.adding(5));
  EXPECT_EQ(clock.time(start.adding(10)), 10);
  clock.set(false, start.adding(10));
  // A second stop adds nothing either, so elapsed stays 10 and not 20. While stopped, the time is
  // elapsed alone, however late it is asked.
  clock.set(false, start.adding(20));
  EXPECT_EQ(clock.elapsed, 10);
  EXPECT_EQ(clock.time(start.adding(100)), 10);
  // A run whose start lies after the pause adds nothing.
  clock.set(true, start.adding(50));
  // The stop comes 10 seconds before the start, as when the system clock is set back, and the
  // negative run counts as 0.
  clock.set(false, start.adding(40));
  EXPECT_EQ(clock.elapsed, 10);

  EXPECT_EQ(OnboardingDrift::phase(0), 0);
  // The phase climbs from 0 to 1 in 38 seconds and is back at 0 after 76, so the drift turns round
  // without a jump. A time before the start is held at 0.
  EXPECT_DOUBLE_EQ(OnboardingDrift::phase(19), 0.5);
  EXPECT_DOUBLE_EQ(OnboardingDrift::phase(38), 1);
  EXPECT_NEAR(OnboardingDrift::phase(76), 0, 1e-12);
  EXPECT_EQ(OnboardingDrift::phase(-5), 0);

  const QTransform rest = OnboardingDrift::transform(0, {1280, 820});
  // Even at rest the picture is slightly enlarged, and it grows to 1.09 at the peak.
  EXPECT_DOUBLE_EQ(rest.m11(), 1.03);
  const QTransform peak = OnboardingDrift::transform(1, {1280, 820});
  EXPECT_DOUBLE_EQ(peak.m11(), 1.09);
  // Scaling about the middle moves the origin by 640 × -0.09 = -57.6, and the drift adds -25.6, so
  // dx is -83.2. Down the page it is -36.9 - 12.3 = -49.2.
  EXPECT_NEAR(peak.dx(), 640 * (1 - 1.09) - 0.02 * 1280, 1e-9);
  EXPECT_NEAR(peak.dy(), 410 * (1 - 1.09) - 0.015 * 820, 1e-9);
}

TEST(OnboardingStageTest, TheDriftRunsOnlyWhenEveryConditionHolds) {
  // This is the one set of values that lets the drift run. Each case below changes a single value
  // from it, so each condition is shown to stop the drift alone.
  EXPECT_TRUE(OnboardingStageRules::isDrifting(true, false, false, true, false));
  EXPECT_FALSE(OnboardingStageRules::isDrifting(false, false, false, true, false));
  EXPECT_FALSE(OnboardingStageRules::isDrifting(true, true, false, true, false));
  // A demo scene stops it whatever its Reduce Motion choice.
  EXPECT_FALSE(OnboardingStageRules::isDrifting(true, false, true, true, false));
  EXPECT_FALSE(OnboardingStageRules::isDrifting(true, false, false, false, false));
  EXPECT_FALSE(OnboardingStageRules::isDrifting(true, false, false, true, true));

  const QRectF glow = OnboardingStageRules::glowRect({1280, 820});
  // The glow starts at 716, leaving 564 to the right edge, and is a tenth wider than that, so it
  // runs past the edge.
  EXPECT_DOUBLE_EQ(glow.x(), 716);
  EXPECT_NEAR(glow.y(), 0.105 * 820, 1e-9);
  EXPECT_NEAR(glow.width(), 564 * 1.1, 1e-9);
  // At 800 wide the same sum would leave only 84, but the base is 320, so the glow keeps a least
  // width in a small window.
  EXPECT_NEAR(OnboardingStageRules::glowRect({800, 600}).width(), 320 * 1.1, 1e-9);
  EXPECT_EQ(OnboardingStageRules::fadeEnd(true), 0.62);
}

TEST(OnboardingWallTest, TheGeometryOfTheWall) {
  const OnboardingWallLayout usual{{1280, 820}};
  EXPECT_EQ(usual.columns(), 6);
  // Two columns take 358 and six take 1110, so each further column adds 188. That fits columns of
  // 170 with 18 between them: 6 × 170 + 5 × 18 = 1110.
  EXPECT_EQ(usual.contentSize().width(), 1110);
  EXPECT_EQ(usual.rows(), 6);
  EXPECT_EQ(usual.contentSize().height(), 1638);
  EXPECT_NEAR(usual.center().x(), 1065.4, 1e-9);
  EXPECT_EQ(usual.center().y(), 370);
  const OnboardingWallLayout narrow{{716, 600}};
  EXPECT_EQ(narrow.columns(), 2);
  EXPECT_EQ(narrow.contentSize().width(), 358);
  EXPECT_EQ(narrow.rows(), 5);
  const OnboardingWallLayout huge{{5000, 3000}};
  EXPECT_EQ(huge.columns(), 20);
  EXPECT_EQ(huge.rows(), 13);

  // These results agree with stepping by 5 a column and 7 a row, then wrapping at the number of
  // covers. With 7 covers the row drops out, so column 3 gives 15 % 7 = 1; with 5 the column drops
  // out, so row 3 gives 21 % 5 = 1.
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      EXPECT_EQ(OnboardingWallLayout::index(column, row, 7), 5 * column % 7);
      EXPECT_EQ(OnboardingWallLayout::index(column, row, 5), 2 * row % 5);
      EXPECT_EQ(OnboardingWallLayout::index(column, row, 1), 0);
    }
  // No covers gives 0, not a division by zero. There is still no cover at 0, so a caller has to
  // check for an empty list itself.
  EXPECT_EQ(OnboardingWallLayout::index(3, 3, 0), 0);
}

TEST(OnboardingWallTest, TheWallShowsEachCatalogueCoverOnce) {
  auto game = [](std::string id, std::int64_t number, Origin origin, GameItem::Art art) {
    GameItem made;
    made.id = std::move(id);
    made.number = number;
    made.origin = origin;
    made.art = std::move(art);
    return made;
  };
  // Only catalogue games qualify, so "mine" and "steam" stay out despite their low numbers. The
  // rest go by number, not by place in the list: "a" at 3 takes the art it shares with "b" at 9,
  // which is dropped. The two labels stand for no shared picture, so both stay even with the same
  // number.
  const GameList games({game("b", 9, Origin::catalog, GameItem::Art::steam(10)),
                        game("a", 3, Origin::catalog, GameItem::Art::steam(10)),
                        game("l1", 5, Origin::catalog, GameItem::Art::label()),
                        game("l2", 5, Origin::catalog, GameItem::Art::label()),
                        game("mine", 1, Origin::added, GameItem::Art::label()),
                        game("steam", 2, Origin::steam, GameItem::Art::steam(11))});
  std::vector<std::string> ids;
  for (const GameItem& chosen : OnboardingWall::choose(games)) ids.push_back(chosen.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "l1", "l2"}));
}

}  // namespace
}  // namespace ombrel
