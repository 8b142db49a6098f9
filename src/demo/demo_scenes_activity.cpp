/*
 * Makes the scenes that show the activity list and the store menus in their different states.
 * Small builders give store rows, activities and issues; the state functions combine them over the
 * base fixtures; a table then pairs each state with what is opened and which questions are asked.
 * Each table row becomes one scene, whose state is given both to the scene itself and to the bar
 * its root builds. Rows refer to activities and issues by id, so the ids in a store's state and in
 * the lists beside it have to agree.
 */
#include "demo/demo_scenes_activity.h"

#include <type_traits>

#include "base/brand.h"
#include "core/localizer.h"
#include "demo/activity_demo_bar.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "model/app_model.h"
#include "model/issue_texts.h"
#include "model/ports/issue_catalog.h"
#include "model/ports/ui_preferences.h"
#include "ui/kit/notification_ask.h"

namespace ombrel {

namespace {

// One size for the whole list, smaller than the library window's default of 1280 by 820.
constexpr DemoScene::Size sceneSize{960, 560};

// Counts back from the fixtures' own now, so every start time in these scenes shares one reference
// point: before(50) is a task that began 50 seconds earlier.
Date before(double seconds) { return DemoFixtures::now().adding(-seconds); }

// A row with no sign-in note and nothing blocking it. A caller that wants a blocked row sets that
// field on the result, as the unverified Epic row does.
StoreItem storeRow(Store store, StoreItem::State state) {
  return StoreItem{.store = store,
                   .state = std::move(state),
                   .signInNote = std::nullopt,
                   .signInBlocked = false,
                   .setUpBlockedBy = std::nullopt};
}

// The issues are worded by the catalogue the app has; with no scope given the code's own
// default applies.
const IssueCatalog& issueCatalog() {
  // Static because callers get a reference, which has to outlive the call.
  static const IssueTexts catalogue;
  return catalogue;
}

// Works on its own copy of the state, so one ready state can serve several scenes. The new rows go
// after the existing ones, and a store that is already listed would appear twice.
ViewState withStores(ViewState state, std::vector<StoreItem> more) {
  for (StoreItem& row : more) state.stores.push_back(std::move(row));
  return state;
}

}  // namespace

// Both parameters have the same type, so swapped arguments would compile and show the wrong
// store's state: Steam comes first, Battle.net second.
ViewState DemoScenes::storesState(StoreItem::State steam, StoreItem::State battlenet) {
  return storesState(std::move(steam), std::move(battlenet), DemoFixtures::baseState());
}

// Replaces the whole store list but keeps the base's activities and issues until the caller
// assigns its own.
ViewState DemoScenes::storesState(StoreItem::State steam, StoreItem::State battlenet,
                                  ViewState base) {
  ViewState state = std::move(base);
  // The rows are listed with Battle.net first, the reverse of the parameter order.
  state.stores = {storeRow(Store::battlenet, std::move(battlenet)),
                  storeRow(Store::steam, std::move(steam))};
  // A game that is playing becomes an installed one. Its state and its primary action change
  // together; otherwise the row would say installed while still offering the action of a running
  // game. Games in other states are left as they are.
  for (GameItem& game : state.games.edit()) {
    if (!game.state.is<GameState::Playing>()) continue;
    game.state = GameState::installed();
    game.primary = PrimaryAction::play();
  }
  return state;
}

// The id is the one the "activity-one" scene passes to settingUp for the Steam row, which ties the
// row to this activity.
ActivityItem DemoScenes::steamSetupItem() {
  const std::string steam = store::title(Store::steam);
  return ActivityItem{.id = "setup-steam",
                      .scope = ActivityItem::Scope::store(Store::steam),
                      .title = localized("Setting up %@", "A store set-up task", {steam}),
                      .detail = localized("Downloading %@", "A store set-up step", {steam}),
                      .fraction = 0.4,
                      .cancellable = true,
                      .startedAt = before(50),
                      .action = std::nullopt,
                      .finished = false,
                      .kind = ActivityItem::Kind::storeSetup};
}

// Waits for a click in the installer, so it has no fraction to report and offers to show the
// installer instead. Its id matches the settingUp state of the Battle.net row wherever the two are
// used together.
ActivityItem DemoScenes::battlenetSetupItem() {
  const std::string battlenet = store::title(Store::battlenet);
  return ActivityItem{
      .id = "setup-battlenet",
      .scope = ActivityItem::Scope::store(Store::battlenet),
      .title = localized("Setting up %@", "A store set-up task", {battlenet}),
      .detail = localized("Click Continue in the %@ installer", "A store set-up step", {battlenet}),
      .fraction = std::nullopt,
      .cancellable = true,
      .startedAt = before(95),
      .action = ActivityAction::showInstaller(Store::battlenet),
      .finished = false,
      .kind = ActivityItem::Kind::storeSetup};
}

// A copy in progress that can be cancelled and has a known fraction but no action of its own.
ActivityItem DemoScenes::skyrimBringOverItem() {
  const std::string title = "Skyrim Special Edition";
  return ActivityItem{.id = "import-skyrim-se",
                      .scope = ActivityItem::Scope::game("elden-ring"),
                      .title = AppModel::bringingOverTitle(title),
                      .detail = localized("Copying %@", "A bring-over step", {title}),
                      .fraction = 0.62,
                      .cancellable = true,
                      .startedAt = before(140),
                      .action = std::nullopt,
                      .finished = false,
                      .kind = ActivityItem::Kind::bringingOver};
}

// The end state of the same task as steamSetupItem, under the same id, so a state should list one
// or the other, not both. Being finished, it is at 1.0, cannot be cancelled and offers to open
// Steam.
ActivityItem DemoScenes::steamReadyItem() {
  return ActivityItem{
      .id = "setup-steam",
      .scope = ActivityItem::Scope::store(Store::steam),
      .title = localized("%@ is ready", "A finished store set-up", {store::title(Store::steam)}),
      .detail = std::nullopt,
      .fraction = 1.0,
      .cancellable = false,
      .startedAt = before(160),
      .action = ActivityAction::open(Store::steam),
      .finished = true,
      .kind = ActivityItem::Kind::other};
}

// Shows three kinds of progress side by side: one without a fraction, one at 0.62 and one
// finished.
ViewState DemoScenes::manyActivitiesState() {
  ViewState state =
      storesState(StoreItem::State::ready(), StoreItem::State::settingUp("setup-battlenet"));
  state.activities = {battlenetSetupItem(), skyrimBringOverItem(), steamReadyItem()};
  return state;
}

ViewState DemoScenes::steamReadyState() {
  ViewState state = storesState(StoreItem::State::ready(), StoreItem::State::ready());
  state.activities = {steamReadyItem()};
  return state;
}

// Takes the running fixture and only sets its finish time. With a start 60 seconds before now, the
// run took one minute.
ViewState DemoScenes::shadersDoneState() {
  ShaderPrepRun run = shaderRun();
  run.finishedAt = DemoFixtures::now();
  ViewState state = storesState(StoreItem::State::ready(), StoreItem::State::ready());
  state.activities = {shaderRunActivity(run)};
  return state;
}

// Queued 90 seconds ago and started 60 seconds ago, so the job waited 30 seconds. The fraction
// agrees with the text: 1,200 of 4,779 is about 0.25.
ShaderPrepRun DemoScenes::shaderRun() {
  const PostPlayShaders::Job job{
      .gameID = "overwatch-2",
      .title = "Overwatch",
      .root =
          std::filesystem::path("/Users/Shared/" + std::string(Brand::name) + "/stores/battlenet"),
      .log = "battlenet-shader-warmup.log",
      .queuedAt = before(90),
      .timedOutRuns = 0};
  return ShaderPrepRun{.job = job,
                       .startedAt = before(60),
                       .detail = "Preparing shaders from your last sessions, 1,200 of 4,779",
                       .fraction = 0.25,
                       .finishedAt = std::nullopt,
                       .serial = 0};
}

// The finish time alone decides between the two forms. The item starts out with neutral values,
// and each branch fills in what differs; the id comes from the job's key, so a run keeps its id
// when it finishes.
ActivityItem DemoScenes::shaderRunActivity(const ShaderPrepRun& run) {
  ActivityItem item{.id = run.job.key(),
                    .scope = ActivityItem::Scope::game(run.job.gameID),
                    .title = {},
                    .detail = std::nullopt,
                    .fraction = std::nullopt,
                    .cancellable = false,
                    .startedAt = run.startedAt,
                    .action = std::nullopt,
                    .finished = false,
                    .kind = ActivityItem::Kind::other};
  // A finished run ignores its last detail and fraction: the item has no detail, stands at 1.0 and
  // stays uncancellable.
  if (run.finishedAt) {
    item.title =
        localized("%@’s shaders are ready", "Shaders prepared after play", {run.job.title});
    item.fraction = 1.0;
    item.finished = true;
  } else {
    item.title =
        localized("Preparing %@’s shaders", "Shaders prepared after play", {run.job.title});
    // The run's own progress text wins; the fallback is used only while it has none. The fraction
    // may be missing too and is passed on as it is.
    item.detail = run.detail ? *run.detail
                             : localized("From your last session. Play stops it.",
                                         "Shaders prepared after play");
    item.fraction = run.fraction;
    item.cancellable = true;
  }
  return item;
}

// The log name is set on the finished issue, since the context given to the catalogue does not
// carry it.
Issue DemoScenes::steamInstallIssue() {
  IssueContext context;
  context.store = Store::steam;
  Issue issue = issueCatalog().issue(IssueCode::steamInstallIncomplete, std::nullopt, context);
  issue.log = "steam-installer.log";
  return issue;
}

// Gets its wording from the catalogue like the Steam issue, with the game and the drive named in
// the context, but no log is attached.
Issue DemoScenes::driveIssue() {
  IssueContext context;
  context.game = "Fallout 4";
  context.gameID = "hades";
  context.store = Store::steam;
  context.drive = "Games SSD";
  return issueCatalog().issue(IssueCode::driveMissing, std::nullopt, context);
}

// The state is held by a shared pointer to const, so copies of the function and every bar it makes
// share one state that none of them can change through it.
DemoRootKind DemoScenes::activityBar(std::string id, ActivityDemoOpened opened, bool tipsSeen,
                                     bool quitQuestion, bool repairQuestion, ViewState state) {
  auto shown = std::make_shared<const ViewState>(std::move(state));
  return DemoRootKind::content([caption = std::move(id), opened, tipsSeen, quitQuestion,
                                repairQuestion, shown](QWidget* parent) -> QWidget* {
    // Every root has preferences of its own, in memory, that start empty.
    auto preferences = std::make_shared<UIPreferencesStandIn>();
    // The preferences start empty, so without this step the tips would still count as unseen. Only
    // "store-menu-first-open" leaves them that way.
    if (tipsSeen) {
      for (Store store : store::allCases())
        preferences->dismissTip(StoreMenuPanel::signInID(store));
      preferences->dismissTip(NotificationAsk::tipID);
    }
    return new ActivityDemoBar(ActivityDemoBar::Inputs{.id = caption,
                                                       .opened = opened,
                                                       .preferences = std::move(preferences),
                                                       .quitQuestion = quitQuestion,
                                                       .repairQuestion = repairQuestion,
                                                       .state = shown},
                               parent);
  });
}

// The list is built on the first call; each call returns a copy of it.
std::vector<DemoScene> DemoScenes::activity() {
  static const std::vector<DemoScene> scenes = [] {
    using State = StoreItem::State;
    const auto activityOpen = ActivityDemoOpened::activity();
    const auto steam = ActivityDemoOpened::store(Store::steam);
    const auto battlenet = ActivityDemoOpened::store(Store::battlenet);
    const auto epic = ActivityDemoOpened::store(Store::epic);
    const Issue steamIssue = steamInstallIssue();

    // Rows are filled by position, so the field order matters. The defaults fit the usual scene,
    // with tips seen and no question, and most rows give only the first three values.
    struct Row {
      const char* id;
      ActivityDemoOpened opened;
      ViewState state;
      bool tipsSeen = true;
      bool quitQuestion = false;
      bool repairQuestion = false;
    };

    ViewState one = storesState(State::settingUp("setup-steam"), State::ready());
    one.activities = {steamSetupItem()};

    // The Steam row names the issue by id, so that same issue has to be in the list. The drive
    // issue is a second entry that no store row refers to.
    ViewState issue = storesState(State::needsAttention(steamIssue.id), State::ready());
    issue.issues = {steamIssue, driveIssue()};

    ViewState shaders = storesState(State::ready(), State::ready());
    shaders.activities = {shaderRunActivity(shaderRun())};

    ViewState settingUp = storesState(State::ready(), State::settingUp("setup-battlenet"));
    settingUp.activities = {battlenetSetupItem()};

    ViewState attention = storesState(State::needsAttention(steamIssue.id), State::ready());
    attention.issues = {steamIssue};

    const ViewState ready = storesState(State::ready(), State::ready());
    // A store that is not set up and whose set-up is blocked because the installer's signer is
    // unknown.
    StoreItem unverified = storeRow(Store::epic, State::notSetUp());
    unverified.setUpBlockedBy = IssueCode::installerSignerUnknown;

    // The two trailing flags are the quit and the repair question, in that order. The open and
    // quit scenes take the base fixtures directly, so a playing game stays playing there, whereas
    // storesState would have stopped it.
    const std::vector<Row> rows{
        {"activity-one", activityOpen, one},
        {"activity-many", activityOpen, manyActivitiesState()},
        {"activity-done", activityOpen, steamReadyState()},
        {"activity-issue", activityOpen, issue},
        {"activity-shaders-after-play", activityOpen, shaders},
        {"activity-shaders-after-play-done", activityOpen, shadersDoneState()},
        {"store-menu-not-set-up", steam, storesState(State::notSetUp(), State::ready())},
        {"store-menu-setting-up", battlenet, settingUp},
        {"store-menu-ready", steam, ready},
        {"store-menu-first-open", steam, ready, false},
        {"store-menu-open", steam, DemoFixtures::baseState()},
        {"store-menu-quit", steam, DemoFixtures::baseState(), true, true, false},
        {"store-menu-repair", steam, ready, true, false, true},
        {"store-menu-needs-attention", steam, attention},
        {"store-menu-epic-ready", epic, withStores(ready, {storeRow(Store::epic, State::ready())})},
        {"store-menu-epic-unverified", epic, withStores(ready, {unverified})},
    };
    std::vector<DemoScene> list;
    for (const Row& row : rows) {
      // The id serves as the scene's name and the bar's caption, and the state is copied twice,
      // once for the root and once for the scene.
      list.push_back(planned(row.id, sceneSize,
                             activityBar(row.id, row.opened, row.tipsSeen, row.quitQuestion,
                                         row.repairQuestion, row.state),
                             row.state));
    }
    return list;
  }();
  return scenes;
}

}  // namespace ombrel
