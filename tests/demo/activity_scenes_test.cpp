/*
 * Checks the demo scenes that show running activities, issues and store menus. The first half
 * reads the scenes as data: their order, store rows, activity and issue ids, and the fixtures they
 * are built from. The second half shows them in real widgets, where an ActivityDemoBar opens one
 * panel under one of its controls. The arrow must point at the middle of that control even if the
 * panel had to move to stay within the edges. Most lookups go through listed, which keeps one copy
 * of the scenes for the whole run.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <set>

#include "demo/activity_demo_bar.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_activity.h"
#include "scene_pictures.h"
#include "ui/kit/activity_button.h"
#include "ui/kit/activity_popover.h"
#include "ui/kit/activity_task_row.h"
#include "ui/kit/issue_card.h"
#include "ui/library/store_panel.h"
#include "ui/library/store_tags.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

using testing::dumpSection;
using testing::sceneNamed;
using testing::ShownScene;
using Lines = std::vector<std::string>;

// The list is static, so the returned reference stays valid after the call. An unknown id marks
// the test as failed but does not stop it, and the first scene is returned to give the caller
// something valid to work on.
const DemoScene& listed(const std::string& id) {
  static const std::vector<DemoScene> scenes = DemoScenes::activity();
  const auto found = std::find_if(scenes.begin(), scenes.end(),
                                  [&](const DemoScene& scene) { return scene.id == id; });
  if (found == scenes.end()) ADD_FAILURE() << "no scene " << id;
  return found != scenes.end() ? *found : scenes.front();
}

// Keeps the order of the state, so a comparison with these ids checks the order too.
std::vector<std::string> activityIDs(const ViewState& state) {
  std::vector<std::string> ids;
  for (const ActivityItem& item : state.activities) ids.push_back(item.id);
  return ids;
}

std::vector<std::string> issueIDs(const ViewState& state) {
  std::vector<std::string> ids;
  for (const Issue& issue : state.issues) ids.push_back(issue.id);
  return ids;
}

TEST(ActivityScenes, ListTheSixteenScenesInOrderAtTheBarsSize) {
  const Lines expected{"activity-one",
                       "activity-many",
                       "activity-done",
                       "activity-issue",
                       "activity-shaders-after-play",
                       "activity-shaders-after-play-done",
                       "store-menu-not-set-up",
                       "store-menu-setting-up",
                       "store-menu-ready",
                       "store-menu-first-open",
                       "store-menu-open",
                       "store-menu-quit",
                       "store-menu-repair",
                       "store-menu-needs-attention",
                       "store-menu-epic-ready",
                       "store-menu-epic-unverified"};
  Lines ids;
  for (const DemoScene& scene : DemoScenes::activity()) {
    ids.push_back(scene.id);
    EXPECT_EQ(scene.size, (DemoScene::Size{960, 560})) << scene.id;
    EXPECT_TRUE(scene.root.is<DemoRootKind::Content>()) << scene.id;
    // The check above does not end the test, so for a root of another kind std::get would throw
    // here.
    EXPECT_TRUE(std::get<DemoRootKind::Content>(scene.root.value).make) << scene.id;
    EXPECT_EQ(scene.window, DemoScene::Window::library()) << scene.id;
    EXPECT_FALSE(scene.live || scene.reduceMotion || scene.highContrast) << scene.id;
  }
  EXPECT_EQ(ids, expected);

  // They stand together in the catalogue, in the same order.
  Lines catalogue;
  for (const DemoScene& scene : DemoScenes::all()) catalogue.push_back(scene.id);
  // If the first id is missing, this is the end of the catalogue.
  const auto first = std::find(catalogue.begin(), catalogue.end(), expected.front());
  ASSERT_LE(static_cast<std::size_t>(catalogue.end() - first), catalogue.size());
  // Guards the copy below, which reads sixteen ids from here on. With the first id missing the
  // distance is 0, so the test stops instead of reading past the end.
  ASSERT_GE(static_cast<std::size_t>(catalogue.end() - first), expected.size());
  EXPECT_EQ(Lines(first, first + static_cast<long>(expected.size())), expected);
}

// What one scene must hold: the lines of its "stores" dump, then the ids of its activities and
// issues, each in order.
struct DumpCase {
  const char* id;
  Lines stores;
  Lines activities;
  Lines issues;
};

class ActivitySceneDumps : public ::testing::TestWithParam<DumpCase> {};

TEST_P(ActivitySceneDumps, HoldTheStoreRowsActivitiesAndIssuesOfTheirRow) {
  const DumpCase& c = GetParam();
  // Binding a reference is fine here, as the scene lives in the static list inside listed.
  const ViewState& state = listed(c.id).state;
  // The two leading spaces in the expected lines are part of the dump's format.
  EXPECT_EQ(dumpSection(state, "stores"), c.stores);
  EXPECT_EQ(activityIDs(state), c.activities);
  EXPECT_EQ(issueIDs(state), c.issues);
}

// An issue id is made of the issue's code, an @ and what it concerns. It is named here because the
// store row and the issue list must carry the very same text.
const std::string steamIssueID = "steamInstallIncomplete@store:steam";

INSTANTIATE_TEST_SUITE_P(
    Scenes, ActivitySceneDumps,
    ::testing::Values(
        DumpCase{"activity-one",
                 {"  battlenet ready", "  steam settingUp(activityID: \"setup-steam\")"},
                 {"setup-steam"},
                 {}},
        DumpCase{"activity-many",
                 {"  battlenet settingUp(activityID: \"setup-battlenet\")", "  steam ready"},
                 {"setup-battlenet", "import-skyrim-se", "setup-steam"},
                 {}},
        DumpCase{"activity-issue",
                 {"  battlenet ready", "  steam needsAttention(issueID: \"" + steamIssueID + "\")"},
                 {},
                 // The drive issue names its game, so it is that game's.
                 {steamIssueID, "driveMissing@game:hades"}},
        DumpCase{"store-menu-not-set-up", {"  battlenet ready", "  steam notSetUp"}, {}, {}},
        DumpCase{"store-menu-setting-up",
                 {"  battlenet settingUp(activityID: \"setup-battlenet\")", "  steam ready"},
                 {"setup-battlenet"},
                 {}},
        DumpCase{"store-menu-open", {"  battlenet ready", "  steam open"}, {}, {}},
        DumpCase{"store-menu-needs-attention",
                 {"  battlenet ready", "  steam needsAttention(issueID: \"" + steamIssueID + "\")"},
                 {},
                 {steamIssueID}},
        DumpCase{"store-menu-epic-unverified",
                 {"  battlenet ready", "  steam ready", "  epic notSetUp"},
                 {},
                 {}}),
    [](const auto& param) {
      // GoogleTest allows only letters, digits and underscores in the name of a case, so the
      // hyphens of the scene id have to go.
      std::string name = param.param.id;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// Makes a catalogue entry with just enough in it: an id, a title derived from the id, a number and
// a home store.
TuningProfile profile(std::string id, std::int64_t number, Store home) {
  TuningProfile made;
  made.id = std::move(id);
  made.title = "Title of " + made.id;
  made.number = number;
  made.home = home;
  return made;
}

TEST(ActivityFixtures, TheStoreStatesHaveTwoRowsAndNoGamePlaying) {
  // Fallout 4 plays in the base fixtures; Overwatch and Hades don't.
  const std::vector<TuningProfile> catalogue{profile("overwatch-2", 4, Store::battlenet),
                                             profile("hades", 13, Store::steam),
                                             profile("hades", 57, Store::steam)};
  const ViewState base = DemoFixtures::baseState(catalogue);
  // A game that plays in the base is needed here. Without one, the branch below that expects a
  // changed state and button would not be exercised by this game.
  ASSERT_TRUE(base.game("hades") && base.game("hades")->state.is<GameState::Playing>());

  // The first argument is Steam's state and the second is Battle.net's, while the rows come out
  // the other way round, with Battle.net in front.
  const ViewState state =
      DemoScenes::storesState(StoreItem::State::notSetUp(), StoreItem::State::ready(), base);
  ASSERT_EQ(state.stores.size(), 2u);
  EXPECT_EQ(state.stores[0].store, Store::battlenet);
  EXPECT_EQ(state.stores[0].state, StoreItem::State::ready());
  EXPECT_EQ(state.stores[1].store, Store::steam);
  EXPECT_EQ(state.stores[1].state, StoreItem::State::notSetUp());
  for (const StoreItem& row : state.stores) {
    // The rows must be bare: a note or a block taken over from elsewhere would change what the
    // menus show.
    EXPECT_FALSE(row.signInNote || row.signInBlocked || row.setUpBlockedBy) << row.id();
  }
  // The loop walks both lists with one index, so differing lengths must end the test.
  ASSERT_EQ(state.games.size(), base.games.size());
  for (std::size_t i = 0; i < base.games.size(); ++i) {
    const GameItem& game = state.games[i];
    if (base.games[i].state.is<GameState::Playing>()) {
      // Only the state and the button change.
      GameItem expected = base.games[i];
      // The expected game starts as a full copy of the base game, so a change to anything besides
      // these two fields fails the comparison.
      expected.state = GameState::installed();
      expected.primary = PrimaryAction::play();
      EXPECT_EQ(game, expected);
    } else {
      EXPECT_EQ(game, base.games[i]);
    }
  }
  // The rest of the state is the base's.
  ViewState rest = state;
  // Putting the base's stores and games back leaves just the other fields to differ, so they are
  // compared without having to be named.
  rest.stores = base.stores;
  rest.games = base.games;
  EXPECT_EQ(rest, base);
}

TEST(ActivityScenes, NoGamePlaysUnlessTheSceneKeepsTheBaseFixtures) {
  const ViewState base = DemoFixtures::baseState();
  for (const DemoScene& scene : DemoScenes::activity()) {
    // These two scenes are meant to match the base fixtures, games and stores alike, so they are
    // compared with them and skip the check for playing games.
    if (scene.id == "store-menu-open" || scene.id == "store-menu-quit") {
      EXPECT_EQ(scene.state.games, base.games) << scene.id;
      EXPECT_EQ(scene.state.stores, base.stores) << scene.id;
      continue;
    }
    EXPECT_EQ(scene.state.games.size(), base.games.size()) << scene.id;
    for (const GameItem& game : scene.state.games)
      EXPECT_FALSE(game.state.is<GameState::Playing>()) << scene.id << " " << game.id;
  }
}

TEST(ActivityScenes, EveryStoreThatSetsUpFindsItsActivityAndEveryAttentionItsIssue) {
  for (const DemoScene& scene : DemoScenes::activity()) {
    for (const StoreItem& row : scene.state.stores) {
      // A row that is setting up names its activity by id. The id must be found in the same scene,
      // or the row would refer to an activity that isn't there.
      if (const auto* setting = std::get_if<StoreItem::State::SettingUp>(&row.state.value)) {
        const Lines ids = activityIDs(scene.state);
        EXPECT_NE(std::find(ids.begin(), ids.end(), setting->activityID), ids.end()) << scene.id;
      }
      // The same rule for issues: the id in the row must belong to an issue the scene lists.
      if (const auto* attention = std::get_if<StoreItem::State::NeedsAttention>(&row.state.value)) {
        const Lines ids = issueIDs(scene.state);
        EXPECT_NE(std::find(ids.begin(), ids.end(), attention->issueID), ids.end()) << scene.id;
      }
    }
  }
}

TEST(ActivityFixtures, ActivitiesCarryTheirTextsTimesAndActions) {
  const Date& now = DemoFixtures::now();
  const ActivityItem steam = DemoScenes::steamSetupItem();
  EXPECT_EQ(steam.title, "Setting up Steam");
  EXPECT_EQ(steam.detail, std::optional<std::string>("Downloading Steam"));
  EXPECT_EQ(steam.fraction, std::optional<double>(0.4));
  // Start times are set against the fixtures' own now, so the expected value is derived from it in
  // the same way.
  EXPECT_EQ(steam.startedAt, now.adding(-50));
  EXPECT_TRUE(steam.cancellable);
  EXPECT_EQ(steam.kind, ActivityItem::Kind::storeSetup);

  const ActivityItem battlenet = DemoScenes::battlenetSetupItem();
  EXPECT_EQ(battlenet.detail,
            std::optional<std::string>("Click Continue in the Battle.net installer"));
  // This step waits for a click in the installer, so it has no fraction. Its action brings up that
  // installer instead.
  EXPECT_FALSE(battlenet.fraction.has_value());
  EXPECT_EQ(battlenet.action, std::optional(ActivityAction::showInstaller(Store::battlenet)));

  const ActivityItem skyrim = DemoScenes::skyrimBringOverItem();
  EXPECT_EQ(skyrim.title, "Bringing over Skyrim Special Edition");
  EXPECT_EQ(skyrim.scope, ActivityItem::Scope::game("elden-ring"));
  EXPECT_EQ(skyrim.kind, ActivityItem::Kind::bringingOver);

  const ActivityItem ready = DemoScenes::steamReadyItem();
  EXPECT_EQ(ready.title, "Steam is ready");
  // Once finished, an item can no longer be cancelled, and its action turns to opening the store.
  EXPECT_TRUE(ready.finished);
  EXPECT_FALSE(ready.cancellable);
  EXPECT_EQ(ready.action, std::optional(ActivityAction::open(Store::steam)));
  EXPECT_EQ(ready.startedAt, now.adding(-160));
}

TEST(ActivityFixtures, TheShaderRunReportsItselfRunningAndThenReady) {
  const ShaderPrepRun run = DemoScenes::shaderRun();
  EXPECT_EQ(run.job.root.filename(), "battlenet");
  EXPECT_EQ(run.job.log, "battlenet-shader-warmup.log");

  const ActivityItem running = DemoScenes::shaderRunActivity(run);
  // The activity takes the key of its job as its id, which ties the two together.
  EXPECT_EQ(running.id, run.job.key());
  EXPECT_EQ(running.scope, ActivityItem::Scope::game("overwatch-2"));
  EXPECT_EQ(running.title, "Preparing Overwatch’s shaders");
  EXPECT_EQ(running.detail, std::optional<std::string>(
                                "Preparing shaders from your last sessions, 1,200 of 4,779"));
  // The fraction is not the quotient of the counts in the text: 1,200 / 4,779 is about 0.2511, and
  // this comparison is exact.
  EXPECT_EQ(running.fraction, std::optional<double>(0.25));
  EXPECT_TRUE(running.cancellable);
  EXPECT_FALSE(running.finished);

  // Changes a copy, so the run checked above stays as it was. Without a detail of its own the
  // activity falls back to a fixed sentence, so the line is not left empty.
  ShaderPrepRun quiet = run;
  quiet.detail.reset();
  EXPECT_EQ(DemoScenes::shaderRunActivity(quiet).detail,
            std::optional<std::string>("From your last session. Play stops it."));

  const ViewState done = DemoScenes::shadersDoneState();
  // front() needs at least one element, hence the check that stops the test.
  ASSERT_EQ(done.activities.size(), 1u);
  const ActivityItem& ready = done.activities.front();
  EXPECT_EQ(ready.title, "Overwatch’s shaders are ready");
  // When the run is done the bar is full and the detail is gone. The title alone says that the
  // shaders are ready.
  EXPECT_EQ(ready.fraction, std::optional<double>(1.0));
  EXPECT_FALSE(ready.detail.has_value());
  EXPECT_TRUE(ready.finished);
  EXPECT_FALSE(ready.cancellable);
}

TEST(ActivityFixtures, TheSteamIssueIsScopedToSteamWithItsLog) {
  const Issue issue = DemoScenes::steamInstallIssue();
  EXPECT_EQ(issue.id, steamIssueID);
  EXPECT_EQ(issue.code, IssueCode::steamInstallIncomplete);
  EXPECT_EQ(issue.log, std::optional<std::string>("steam-installer.log"));
  // A log is optional: the Steam issue names one, the drive issue does not.
  EXPECT_FALSE(DemoScenes::driveIssue().log.has_value());
}

// The bar's placement of the open panel and its arrow.

struct PlacementCase {
  const char* name;
  // The control's place in the bar. The expected left edge of the panel follows from it and from
  // the two widths below.
  QRectF control;
  double barWidth;
  double panelWidth;
  double panelX;
};

class ActivityDemoPlacements : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(ActivityDemoPlacements, CentreThePanelUnderItsControlWithinTheEdges) {
  const PlacementCase& c = GetParam();
  const ActivityDemoPlacement placed =
      ActivityDemoPlacement::under(c.control, c.barWidth, c.panelWidth);
  EXPECT_DOUBLE_EQ(placed.panelOrigin.x(), c.panelX);
  // For a QRectF, bottom() is y plus height. A control at y 11 with height 30 ends at 41, so the
  // panel starts at 50 and the arrow at 43. Being 8 high, the arrow reaches 51 and overlaps the
  // panel by one point.
  EXPECT_DOUBLE_EQ(placed.panelOrigin.y(), c.control.bottom() + 9);
  // The arrow points at the control's middle whatever happens to the panel.
  EXPECT_EQ(placed.arrow, QRectF(c.control.center().x() - 9, placed.panelOrigin.y() - 7, 18, 8));
}

// The panel's left edge is the control's middle less half the panel's width, kept 12 points from
// both edges. First case: 450 - 160 = 290. Second: 50 - 140 = -90, raised to 12. Third: 910 - 140
// = 770, lowered to 960 - 12 - 280 = 668. In the last case the right limit is 300 - 12 - 320 = -32
// and is applied after the left one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivityDemoPlacements,
    ::testing::Values(PlacementCase{"centred", QRectF(400, 11, 100, 30), 960, 320, 290},
                      PlacementCase{"keptFromTheLeft", QRectF(20, 11, 60, 30), 960, 280, 12},
                      PlacementCase{"keptFromTheRight", QRectF(880, 11, 60, 30), 960, 280, 668},
                      // Too narrow for both margins: the right one wins.
                      PlacementCase{"rightWins", QRectF(100, 11, 60, 30), 300, 320, -32}),
    [](const auto& param) { return std::string(param.param.name); });

// The scenes as the app shows them.

class ActivitySceneViews : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is made, so the fixture asks for it
  // ahead of each test body.
  ActivitySceneViews() { testing::qtApp(); }
};

TEST_F(ActivitySceneViews, TheActivityPopoverStandsOpenUnderTheActivityTag) {
  ShownScene shown(listed("activity-many"));
  auto* bar = shown.content<ActivityDemoBar>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->size(), QSize(960, 560));
  ASSERT_NE(bar->activityButton(), nullptr);
  EXPECT_EQ(bar->openedControl(), bar->activityButton());
  // The control whose panel is open keeps its hover look although no pointer is over it. The store
  // tags must not have it.
  EXPECT_TRUE(bar->activityButton()->forceHover());
  for (StoreMenuButton* tag : bar->storeButtons()) EXPECT_FALSE(tag->forceHover());

  ActivityPopover* popover = bar->activityPanel();
  ASSERT_NE(popover, nullptr);
  EXPECT_TRUE(popover->isVisible());
  EXPECT_EQ(popover->width(), ActivityPopover::popoverWidth);
  // Collects the activities for which the popover has a row. Equal lists mean that none is left
  // out; the order comes from the scene and not from the popover.
  std::vector<std::string> rows;
  for (const ActivityItem& item : shown.scene().state.activities)
    if (popover->row(item.id) != nullptr) rows.push_back(item.id);
  EXPECT_EQ(rows, activityIDs(shown.scene().state));

  const QRect control = bar->activityButton()->geometry();
  // Adds y and height by hand because QRect::bottom() is one less than their sum. The gap of 9 is
  // the one the placement cases check.
  EXPECT_EQ(popover->y(), control.y() + control.height() + 9);
  // The integer QRect::center() would drop a half point, so the control is converted to QRectF
  // first.
  EXPECT_DOUBLE_EQ(bar->arrowRect().center().x(), QRectF(control).center().x());
  shown.picture();
}

TEST_F(ActivitySceneViews, TheIssueSceneListsItsIssuesAsCards) {
  ShownScene shown(listed("activity-issue"));
  ActivityPopover* popover = shown.content<ActivityDemoBar>()->activityPanel();
  ASSERT_NE(popover, nullptr);
  std::vector<std::string> cards;
  for (IssueView* card : popover->issueCards()) cards.push_back(card->inputs().issue.id);
  // Here the order comes from the popover itself, so the cards must stand in the order of the
  // scene's issues.
  EXPECT_EQ(cards, issueIDs(shown.scene().state));
}

// What the bar must show for one scene: the store whose menu is open, the number of store tags,
// and whether the panel is asking to confirm a quit or a repair.
struct MenuCase {
  const char* id;
  Store opened;
  std::size_t tags;
  bool quit;
  bool repair;
};

// The fixture already derives from testing::Test. WithParamInterface adds the parameter alone,
// whereas TestWithParam would bring in a second Test base.
class StoreMenuScenes : public ActivitySceneViews,
                        public ::testing::WithParamInterface<MenuCase> {};

TEST_P(StoreMenuScenes, OpenTheMenuOfTheirStoreUnderItsTag) {
  const MenuCase& c = GetParam();
  ShownScene shown(listed(c.id));
  auto* bar = shown.content<ActivityDemoBar>();
  ASSERT_NE(bar, nullptr);
  // Checked before the tags are walked, since the loop below also uses their index for the scene's
  // store rows.
  ASSERT_EQ(bar->storeButtons().size(), c.tags);
  StoreMenuPanel* panel = bar->storePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->store(), c.opened);
  EXPECT_EQ(panel->confirmingQuit(), c.quit);
  EXPECT_EQ(panel->confirmingRepair(), c.repair);
  EXPECT_EQ(panel->width(), StoreMenuPanel::panelWidth);

  // The opened control can also be the activity button, as in the popover test above. The cast
  // makes sure that a store tag is the one opened.
  auto* control = dynamic_cast<StoreMenuButton*>(bar->openedControl());
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->item().store, c.opened);
  for (StoreMenuButton* tag : bar->storeButtons())
    EXPECT_EQ(tag->forceHover(), tag == control) << tag->item().id();
  // Tags 4 points apart, in the order of the store rows.
  for (std::size_t i = 1; i < bar->storeButtons().size(); ++i) {
    const QRect before = bar->storeButtons()[i - 1]->geometry();
    // Position plus width gives the true right edge, so the next tag starts exactly 4 points after
    // it. QRect::right() would be one less.
    EXPECT_EQ(bar->storeButtons()[i]->x(), before.x() + before.width() + 4);
    EXPECT_EQ(bar->storeButtons()[i]->item().store, shown.scene().state.stores[i].store);
  }

  const QRect tag = control->geometry();
  EXPECT_DOUBLE_EQ(bar->arrowRect().center().x(), QRectF(tag).center().x());
  // Both margins are checked in each case. Tags near the right edge push the panel left, while the
  // arrow stays at the middle of the tag.
  EXPECT_GE(panel->x(), 12);
  EXPECT_LE(panel->x() + panel->width(), bar->width() - 12);
  shown.picture();
}

// The Epic scenes have a third tag because their state holds a third store row, and Epic's own
// menu is the open one.
INSTANTIATE_TEST_SUITE_P(
    Scenes, StoreMenuScenes,
    ::testing::Values(MenuCase{"store-menu-not-set-up", Store::steam, 2, false, false},
                      MenuCase{"store-menu-setting-up", Store::battlenet, 2, false, false},
                      MenuCase{"store-menu-ready", Store::steam, 2, false, false},
                      MenuCase{"store-menu-first-open", Store::steam, 2, false, false},
                      MenuCase{"store-menu-open", Store::steam, 2, false, false},
                      MenuCase{"store-menu-quit", Store::steam, 2, true, false},
                      MenuCase{"store-menu-repair", Store::steam, 2, false, true},
                      MenuCase{"store-menu-needs-attention", Store::steam, 2, false, false},
                      MenuCase{"store-menu-epic-ready", Store::epic, 3, false, false},
                      MenuCase{"store-menu-epic-unverified", Store::epic, 3, false, false}),
    [](const auto& param) {
      std::string name = param.param.id;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST_F(ActivitySceneViews, ThePanelOfTheLastTagKeepsTwelvePointsFromTheRightEdge) {
  ShownScene shown(listed("store-menu-epic-ready"));
  auto* bar = shown.content<ActivityDemoBar>();
  StoreMenuPanel* panel = bar->storePanel();
  ASSERT_NE(panel, nullptr);
  // Taken as QRectF so that the middle of a tag with an odd width keeps its half point.
  const QRectF tag(bar->storeButtons().back()->geometry());
  // Centred under the third tag it would stick out; the edge wins.
  ASSERT_GT(tag.center().x() + StoreMenuPanel::panelWidth / 2.0, bar->width() - 12.0);
  // At a width of 960 the panel's right edge therefore lies at 948.
  EXPECT_EQ(panel->x() + panel->width(), bar->width() - 12);
  EXPECT_DOUBLE_EQ(bar->arrowRect().center().x(), tag.center().x());

  // The harness sizes the window after it is shown; the panel follows.
  shown.window().resize(1100, 560);
  // Lets Qt work through the events that the resize left waiting, so the positions read below are
  // the new ones.
  QApplication::processEvents();
  // The limit is computed from the bar's present width, and the tag's geometry is read again
  // below, because the resize may have moved both.
  EXPECT_EQ(panel->x() + panel->width(), bar->width() - 12);
  EXPECT_DOUBLE_EQ(bar->arrowRect().center().x(),
                   QRectF(bar->storeButtons().back()->geometry()).center().x());
}

TEST_F(ActivitySceneViews, OnlyAFirstOpeningShowsTheSignInHint) {
  ShownScene first(listed("store-menu-first-open"));
  ShownScene later(listed("store-menu-ready"));
  // Gathers the texts of the open store panel, so that both scenes are read in the same way.
  const auto texts = [](ShownScene& shown) {
    return shown.content<ActivityDemoBar>()->storePanel()->texts();
  };
  const std::vector<std::string> firstTexts = texts(first);
  const std::vector<std::string> laterTexts = texts(later);
  // Same stores and state; the one difference is the tip that nobody dismissed yet.
  EXPECT_GT(firstTexts.size(), laterTexts.size());
  // Together with the count above, this shows that the first opening adds text and leaves the
  // usual texts in place.
  for (const std::string& text : laterTexts)
    EXPECT_NE(std::find(firstTexts.begin(), firstTexts.end(), text), firstTexts.end()) << text;
}

// A scene request as it would be typed, and the caption the bar must show for it.
struct CaptionCase {
  const char* request;
  const char* caption;
};

class ActivityCaptions : public ActivitySceneViews,
                         public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(ActivityCaptions, NameTheSceneAndTheLooksItsRequestTurnedOn) {
  // The request goes through sceneNamed and not listed, because the looks after the plus signs are
  // no part of a scene's id.
  ShownScene shown(sceneNamed(GetParam().request));
  auto* bar = shown.content<ActivityDemoBar>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->captionText().toStdString(), GetParam().caption);
}

// The caption has its own order: contrast comes before reduced motion even where the request names
// them the other way round. The size after the @ does not appear in it.
INSTANTIATE_TEST_SUITE_P(
    Requests, ActivityCaptions,
    ::testing::Values(CaptionCase{"activity-one", "activity-one"},
                      CaptionCase{"activity-one+contrast", "activity-one, Increase Contrast"},
                      CaptionCase{"activity-one+reduce-motion", "activity-one, Reduce Motion"},
                      CaptionCase{"activity-one+reduce-motion+contrast@1000x600",
                                  "activity-one, Increase Contrast, Reduce Motion"}));

TEST_F(ActivitySceneViews, PressingTheOpenMenusButtonsChangesNothing) {
  for (const char* id : {"store-menu-ready", "store-menu-quit", "store-menu-needs-attention"}) {
    ShownScene shown(listed(id));
    auto* bar = shown.content<ActivityDemoBar>();
    // This has to be a copy. A reference could follow the very change the test is looking for.
    const ViewState before = bar->views()->view();
    for (QAbstractButton* button : bar->storePanel()->findChildren<QAbstractButton*>())
      if (button->isVisible() && button->isEnabled()) button->click();
    // Some effects of a click may be queued. Running them now makes sure that a late change to the
    // state would still be noticed.
    QApplication::processEvents();
    EXPECT_EQ(bar->views()->view(), before) << id;
  }
}

TEST_F(ActivitySceneViews, EverySceneDrawsItsPanel) {
  for (const DemoScene& scene : DemoScenes::activity()) {
    ShownScene shown(scene);
    auto* bar = shown.content<ActivityDemoBar>();
    ASSERT_NE(bar, nullptr) << scene.id;
    // Must stop the test, since the lines below use the panel through this pointer.
    ASSERT_NE(bar->panel(), nullptr) << scene.id;
    EXPECT_TRUE(bar->panel()->isVisible()) << scene.id;
    // Being visible is not enough: a panel whose contents failed to lay out could be shown with
    // hardly any height.
    EXPECT_GT(bar->panel()->height(), 40) << scene.id;
    // The panel must also end within the bar, or its lower part would be cut off in the scene.
    EXPECT_LE(bar->panel()->y() + bar->panel()->height(), bar->height()) << scene.id;
    shown.picture();
  }
}

}  // namespace
}  // namespace ombrel
