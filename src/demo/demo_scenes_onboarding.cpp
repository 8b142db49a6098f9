/*
 * Builds a scene for each onboarding page and its variants from fixed data. The page function
 * gives the common state, the catalogue with no store set up and a fixed machine, and a scene then
 * replaces just the fields it is about. onboardingRoot turns a state into a live view: it takes
 * the model's calls, overwrites those that concern the app's folder and the move, fixes the clock,
 * and applies the state last. DemoOnboarding hands the same helpers to other demo scenes.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/localizer.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_onboarding.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "model/app_location.h"
#include "model/app_model.h"
#include "ui/kit/environment.h"
#include "ui/onboarding/move_step.h"
#include "ui/onboarding/onboarding_view.h"

// Every onboarding page in its states: where the app runs from, the welcome, the machine check
// with the 64-bit support found, missing, being installed and failed, little space and a
// newer system, the sources with games to bring over, and the set-up under way and with one
// store ready. Each is the onboarding view over the catalogue's covers.
namespace ombrel {

namespace {

// Counts back from the fixtures' fixed now and not from the real clock, so an activity's age is
// the same on every run.
Date before(double seconds) { return DemoFixtures::now().adding(-seconds); }

// The catalogue's games as before any store is set up.
GameList notSetUpGames() {
  std::vector<GameItem> games = DemoFixtures::catalogGames();
  for (GameItem& game : games) {
    // State and primary action are set as a pair, so that the button fits the state. A game with a
    // store asks for that store to be set up first; one without can be installed directly.
    if (game.store) {
      game.state = GameState::storeNotSetUp(*game.store);
      game.primary = PrimaryAction::setUpStore(*game.store);
    } else {
      game.state = GameState::notInstalled();
      game.primary = PrimaryAction::install();
    }
    // Clears what a catalogue entry may carry from use, as nothing has been played or found before
    // set-up.
    game.inLibrary = false;
    game.playtime = 0;
    game.lastPlayed.reset();
    game.crossOver.reset();
  }
  return GameList(std::move(games));
}

struct BroughtOver {
  const char* id;
  const char* app;
  bool sameVolume;
};

// Starts from the games before set-up and changes those named in the table. An id that is not in
// the catalogue has no effect, and if an id came twice the later row would win. With quarloTable,
// "overwatch-2" gets the bottle "environment" on the same volume, and "cyberpunk-2077" gets the
// bottle "Steam" on another one.
GameList withBroughtOver(const std::vector<BroughtOver>& table) {
  std::vector<GameItem> games = notSetUpGames().rows();
  for (GameItem& game : games) {
    for (const BroughtOver& row : table) {
      if (game.id != row.id) continue;
      game.state = GameState::inCrossOver();
      game.primary = PrimaryAction::bringOver();
      game.inLibrary = true;
      CrossOverInfo info;
      // The conversion to std::string makes this compare the text; two plain character pointers
      // would be compared by address.
      info.bottle = std::string(row.app) == "Quarlo" ? "environment" : "Steam";
      info.size = 24'000'000'000;
      info.sameVolume = row.sameVolume;
      info.app = row.app;
      game.crossOver = info;
    }
  }
  return GameList(std::move(games));
}

const std::vector<BroughtOver> crossOverTable{{"elden-ring", "CrossOver", true},
                                              {"hades", "CrossOver", true}};
const std::vector<BroughtOver> quarloTable{{"overwatch-2", "Quarlo", true},
                                           {"cyberpunk-2077", "CrossOver", false}};

// The machine that passes the check, with every support flag set. Other scenes copy it and change
// single fields.
MacCheck onboardingMac() {
  return MacCheck{.chip = "AMD Ryzen 7 7840U",
                  .memoryGB = 36,
                  .macOS = "Debian GNU/Linux 13",
                  .macOSSupported = true,
                  .macOSBeta = false,
                  .rosetta = true,
                  .freeBytes = 412'300'000'000,
                  .wine32 = true,
                  .graphics32 = true};
}

// The starting point for the scenes' states. Stores, activities and the engine are left at their
// defaults for the caller to fill in.
ViewState page(OnboardingState step) {
  ViewState state;
  state.onboarding = step;
  state.mac = onboardingMac();
  state.games = notSetUpGames();
  return state;
}

ViewState macPage(MacCheck mac) {
  ViewState state = page(OnboardingState::mac);
  state.mac = std::move(mac);
  return state;
}

EngineInfo engine() {
  EngineInfo info;
  info.version = "ombrel-20261007.4";
  return info;
}

// started is an age in seconds, not a moment: 70 gives a start 70 seconds before the demo's now. A
// missing fraction stands for a step whose progress is not known.
ActivityItem setUp(Store store, std::string id, std::string detail, std::optional<double> fraction,
                   bool cancellable, double started, std::optional<ActivityAction> action) {
  return ActivityItem{.id = std::move(id),
                      .scope = ActivityItem::Scope::store(store),
                      .title = localized("Setting up %@", "", {store::title(store)}),
                      .detail = std::move(detail),
                      .fraction = fraction,
                      .cancellable = cancellable,
                      .startedAt = before(started),
                      .action = std::move(action),
                      .finished = false,
                      .kind = ActivityItem::Kind::storeSetup};
}

// The onboarding view as the library window shows it, with the scene's chosen sources.
// A scene's calls show this machine nothing of its own: the app's folder is a fixed one, and
// the move step, when shown, has a fixed plan and moves nothing.
void fixedPlace(OnboardingView::Calls& calls, const std::optional<AppLocation::Plan>& plan) {
  calls.appFolder = [] { return std::string("/usr/bin"); };
  // Cleared first, so that a scene without a plan does not keep the move calls that came from the
  // model.
  calls.move.reset();
  calls.movePlan = plan;
  if (!plan) return;
  MoveToApplicationsStep::Calls move;
  // The plan is copied into the lambda, and the early return above guarantees that it holds a
  // value.
  move.plan = [plan] { return *plan; };
  move.move = [] {};
  move.openInstalled = [](const std::filesystem::path&) {};
  move.quit = [] {};
  move.isDemo = true;
  calls.move = std::move(move);
}

DemoRootKind onboardingRoot(std::set<OnboardingSource> chosen, ViewState state,
                            std::optional<AppLocation::Plan> plan = std::nullopt) {
  // The state is shared by all copies of the function and never changed, so each view it builds
  // starts from the same state.
  auto shown = std::make_shared<const ViewState>(std::move(state));
  return DemoRootKind::content([chosen, shown, plan](QWidget* parent) -> QWidget* {
    const auto* demo = dynamic_cast<DemoRoot*>(parent);
    OnboardingView::Calls calls = OnboardingView::Calls::of(demo ? demo->model() : nullptr);
    calls.isDemo = true;
    // Has to follow Calls::of, whose values for the folder and the move it replaces.
    fixedPlace(calls, plan);
    auto* view = new OnboardingView(std::move(calls), chosen, parent);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Environment::Layer layer;
    // The same now that the activities' start times are counted back from, so the ages shown come
    // out as written in the scenes.
    layer.demoNow = DemoFixtures::now();
    Environment::adjust(view, layer);
    view->apply(*shown);
    return view;
  });
}

std::vector<DemoScene> build() {
  auto scene = [](std::string id, std::set<OnboardingSource> chosen, ViewState state) {
    // The state is used twice in one call, for the root and for the scene. It is copied both
    // times, as arguments have no fixed order of evaluation and a move in one could empty it for
    // the other.
    DemoScene made = DemoScenes::planned(std::move(id), DemoScene::defaultSize,
                                         onboardingRoot(std::move(chosen), state), state);
    return made;
  };
  // The move step for a copy on a read-only mount: into an empty Applications folder, over an
  // older copy there, and with a newer copy already there.
  auto moveScene = [](std::string id, AppLocation::Plan plan) {
    // No source is chosen on this page, so the set passed to the root is empty.
    const ViewState state = page(OnboardingState::moveApp);
    return DemoScenes::planned(std::move(id), DemoScene::defaultSize,
                               onboardingRoot({}, state, std::move(plan)), state);
  };
  const std::filesystem::path target = "/home/player/Applications/Ombrel";
  // The three plans share one target and differ in what is already there: nothing, a copy listed
  // under replaces (build 1302), or a copy given as installed (build 1500) with nothing to
  // replace.
  const AppLocation::Plan copyIn{.target = target, .installed = std::nullopt, .replaces = {}};
  const AppLocation::Plan replace{
      .target = target,
      .installed = std::nullopt,
      .replaces = {AppLocation::InstalledCopy{.url = target, .version = "1.3.2", .build = 1302}}};
  const AppLocation::Plan already{
      .target = target,
      .installed = AppLocation::InstalledCopy{.url = target, .version = "1.5.0", .build = 1500},
      .replaces = {}};
  ViewState welcome = page(OnboardingState::welcome);
  welcome.engine = engine();
  // Set on this scene's engine only; the set-up scenes call engine() again and get one without it.
  welcome.engine.labelFeatures =
      EngineFeatures({std::string(EngineFeature::dxmtD3D12Experimental)});

  // Chip, memory and free space are changed; the support flags stay set, so the page differs in
  // the machine's size and not in what it supports.
  MacCheck lowSpace = onboardingMac();
  lowSpace.chip = "Intel Core i3-10110U";
  lowSpace.memoryGB = 8;
  lowSpace.freeBytes = 38'600'000'000;

  ViewState crossOver = page(OnboardingState::sources);
  crossOver.games = withBroughtOver(crossOverTable);
  // Set by hand and not counted from the table, so the two must be changed together.
  // crossOverTable has two rows with the app "CrossOver"; quarloTable, used below, has one.
  crossOver.crossOverCount = 2;
  ViewState quarlo = page(OnboardingState::sources);
  quarlo.games = withBroughtOver(quarloTable);
  quarlo.crossOverCount = 1;

  ViewState setup = page(OnboardingState::setup);
  setup.engine = engine();
  // The ids given to settingUp are the same strings as the ids of the activities below, which ties
  // a store to its progress. Change them in both places.
  setup.stores = {
      StoreItem{.store = Store::steam, .state = StoreItem::State::settingUp("setup-steam")},
      StoreItem{.store = Store::battlenet,
                .state = StoreItem::State::settingUp("setup-battlenet")}};
  // Shows two kinds of progress. Steam is at 0.42 and can be cancelled; Battle.net has no
  // fraction, cannot be cancelled, and offers an action that shows its installer, as it waits for
  // the user.
  setup.activities = {
      setUp(Store::steam, "setup-steam", localized("Downloading %@", "", {"Steam"}), 0.42, true, 70,
            std::nullopt),
      setUp(Store::battlenet, "setup-battlenet",
            localized("Click Continue in the %@ installer", "", {"Battle.net"}), std::nullopt,
            false, 95, ActivityAction::showInstaller(Store::battlenet))};

  ViewState ready = page(OnboardingState::setup);
  ready.engine = engine();
  ready.games = withBroughtOver(crossOverTable);
  // One store is open while the other is still being set up, so only Battle.net has a set-up
  // activity below. The second activity is a game being copied, at 0.64 after 40 seconds.
  ready.stores = {
      StoreItem{.store = Store::steam, .state = StoreItem::State::open()},
      StoreItem{.store = Store::battlenet,
                .state = StoreItem::State::settingUp("setup-battlenet")}};
  ready.activities = {
      setUp(Store::battlenet, "setup-battlenet", localized("Installing %@", "", {"Battle.net"}),
            std::nullopt, false, 160, std::nullopt),
      ActivityItem{.id = "import-elden-ring",
                   .scope = ActivityItem::Scope::game("elden-ring"),
                   .title = AppModel::bringingOverTitle("Elden Ring"),
                   .detail = localized("Copying %@", "", {"Elden Ring"}),
                   .fraction = 0.64,
                   .cancellable = true,
                   .startedAt = before(40),
                   .action = std::nullopt,
                   .finished = false,
                   .kind = ActivityItem::Kind::bringingOver}};

  using S = OnboardingSource;
  // The first scene goes through scene and so has no plan, which leaves its move calls cleared;
  // the three after it go through moveScene and have one. The crossOver state serves two scenes
  // that differ only in the chosen sources.
  return {
      scene("onboarding-move-app", {}, page(OnboardingState::moveApp)),
      moveScene("onboarding-move-app-copy", copyIn),
      moveScene("onboarding-move-app-replace", replace),
      moveScene("onboarding-move-app-installed", already),
      scene("onboarding-welcome", {}, welcome),
      scene("onboarding-mac-ok", {}, page(OnboardingState::mac)),
      scene("onboarding-mac-low-space", {}, macPage(lowSpace)),
      scene("onboarding-sources", {S::steam}, page(OnboardingState::sources)),
      scene("onboarding-sources-crossover", {S::steam, S::crossOver}, crossOver),
      scene("onboarding-sources-crossover-only", {S::crossOver}, crossOver),
      scene("onboarding-sources-quarlo", {S::battlenet, S::quarlo}, quarlo),
      scene("onboarding-setup", {S::steam, S::battlenet, S::existingGame}, setup),
      scene("onboarding-setup-ready", {S::steam, S::battlenet, S::crossOver}, ready),
  };
}

}  // namespace

GameList DemoOnboarding::catalogueBeforeSetUp() { return notSetUpGames(); }

MacCheck DemoOnboarding::machine() { return onboardingMac(); }

ActivityItem DemoOnboarding::storeSetUp(Store store, std::string id, std::string detail,
                                        std::optional<double> fraction, bool cancellable,
                                        double startedAgo, std::optional<ActivityAction> action) {
  return setUp(store, std::move(id), std::move(detail), fraction, cancellable, startedAgo,
               std::move(action));
}

// Passes no plan, so a view made through here has no move calls.
DemoRootKind DemoOnboarding::root(std::set<OnboardingSource> chosen, ViewState state) {
  return onboardingRoot(std::move(chosen), std::move(state));
}

std::vector<DemoScene> DemoScenes::onboarding() {
  // Built on the first call, then kept; each caller gets a copy of the list.
  static const std::vector<DemoScene> scenes = build();
  return scenes;
}

}  // namespace ombrel
