/*
 * Layers states on top of each other and plans a scene for each. launching() puts Overwatch into a
 * launch, readyCheckState() and memoryState() add a ready check to that, and playingState() turns
 * the first of them into a game in play, while overwatchPlaying() starts afresh from the base
 * state. build() sends these through DemoPage::scene for the library window, and plans the Help
 * scenes separately with a HelpWindow as their root.
 */
#include <string>
#include <vector>

#include "core/localizer.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes_page.h"
#include "model/app_model.h"
#include "model/help_catalog.h"
#include "model/ready_check.h"
#include "ui/settings/help_window.h"

// The ready check before a play, the still-closing and windowless notes of a game in play, and
// the logging indicator, each over the whole library window.
namespace ombrel {

namespace {

using DemoPage::before;
using DemoPage::edit;

constexpr const char* overwatch = "overwatch-2";

ViewState launching() {
  ViewState state = DemoFixtures::baseState();
  state.selectedID = overwatch;
  edit(state, overwatch, [](GameItem& game) {
    // The launch stands at the second of its three steps and began 9 s before the demo clock. The
    // ready-check states keep this launch, so a change here shows in their scenes too.
    game.state = GameState::starting(DemoPage::progress(
        {LaunchProgress::Step::preparingShaders(),
         LaunchProgress::Step::openingStore(Store::battlenet),
         LaunchProgress::Step::startingGame()},
        LaunchProgress::Step::openingStore(Store::battlenet), 9));
    game.primary = PrimaryAction::disabled(localized("Starting…"));
  });
  return state;
}

// Each with a window, so the card offers its Quit; a demo model quits nothing.
ReadyCheck::BusyApp busy(std::string name, std::string desktopID, std::int64_t cpu,
                         std::int64_t bytes) {
  // The single window owner is what gives the app a window; pid 0 without a start time names no
  // running application.
  return ReadyCheck::BusyApp{.name = std::move(name),
                             .bundleID = std::move(desktopID),
                             .cpuPercent = cpu,
                             .memoryBytes = bytes,
                             .windowOwners = {{.pid = 0, .startTime = std::nullopt}}};
}

// The strain here is in processor use and power: apps at 85 and 42 percent, on battery in
// low-power mode, with memory and heat at their normal values.
ViewState readyCheckState() {
  ViewState state = launching();
  state.readyCheck =
      ReadyCheck{.gameID = overwatch,
                 .checkedAt = DemoFixtures::now(),
                 .busyApps = {busy("Google Chrome", "google-chrome", 85, 3'100'000'000),
                              busy("Blender", "blender", 42, 900'000'000)},
                 .memory = ReadyCheck::Memory::normal,
                 .heat = ReadyCheck::Heat::nominal,
                 .lowPowerMode = true,
                 .onBattery = true};
  return state;
}

// The opposite case to readyCheckState(): the one app uses 3 percent of the processor but 6.4 GB,
// memory and heat are raised, and the machine is on mains power.
ViewState memoryState() {
  ViewState state = launching();
  state.readyCheck =
      ReadyCheck{.gameID = overwatch,
                 .checkedAt = DemoFixtures::now(),
                 .busyApps = {busy("Kdenlive", "org.kde.kdenlive", 3, 6'400'000'000)},
                 .memory = ReadyCheck::Memory::warning,
                 .heat = ReadyCheck::Heat::serious,
                 .lowPowerMode = false,
                 .onBattery = false};
  return state;
}

// Starts from readyCheckState(), so the check stays in the state although the game is now playing.
// DemoPage::playingState is a different function and is not among the names brought in above.
ViewState playingState() {
  ViewState state = readyCheckState();
  edit(state, overwatch, [](GameItem& game) {
    game.state = GameState::playing(before(180));
    game.primary = PrimaryAction::showGame();
  });
  return state;
}

// since is in seconds, unlike the minutes DemoPage::playingState takes: 2880 is a play of 48
// minutes.
ViewState overwatchPlaying(double since, const std::function<void(GameItem&)>& more) {
  ViewState state = DemoFixtures::baseState();
  state.selectedID = overwatch;
  edit(state, overwatch, [&](GameItem& game) {
    game.state = GameState::playing(before(since));
    game.primary = PrimaryAction::showGame();
    // Runs after the state and the button are set, so the caller's change can add to them or
    // replace them.
    more(game);
  });
  return state;
}

// The Help window at a topic or a search, with the app's own catalogue.
DemoRootKind helpRoot(std::optional<std::string> topic, std::optional<std::string> query) {
  // Topic and query are captured by value because the function runs after helpRoot() has returned.
  return DemoRootKind::content([topic, query](QWidget* parent) -> QWidget* {
    const auto* demo = dynamic_cast<DemoRoot*>(parent);
    // The catalogue is made from the app model, so without one there is no window to build and the
    // result is null.
    if (!demo || !demo->model()) return nullptr;
    // The window's actions and links lead to empty functions: choosing one in the scene does
    // nothing.
    auto* help = new HelpWindow({.catalog = HelpCatalogs::of(*demo->model()),
                                 .perform = [](const HelpAction&) {},
                                 .openURL = [](const std::string&) {}},
                                parent);
    help->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    help->open(topic, query);
    return help;
  });
}

// The Help window as a request in the view state asks for it: a topic drops the query.
DemoRootKind helpRequestRoot(const ViewState& state) {
  // Both stay unset when the state has no navigation, or when its target is something other than
  // Help.
  std::optional<std::string> topic;
  std::optional<std::string> query;
  if (state.navigation)
    if (const auto* help = std::get_if<NavigationRequest::Help>(&state.navigation->target)) {
      topic = help->topic;
      // The query is read only if no topic is given. The help-request scene has no topic and the
      // query "proxy", so helpRoot() gets just that query.
      if (!topic) query = help->query.value_or("");
    }
  return helpRoot(topic, query);
}

std::vector<DemoScene> build() {
  const auto library = [](std::string id, ViewState state) {
    return DemoPage::scene(std::move(id), std::move(state));
  };
  // The state defaults to the base one, as the Help scenes other than help-request take their
  // topic or query from the root alone.
  const auto help = [](std::string id, DemoRootKind root,
                       ViewState state = DemoFixtures::baseState()) {
    return DemoScenes::planned(std::move(id), DemoScene::Size{820, 580}, std::move(root),
                               std::move(state));
  };
  ViewState request = DemoFixtures::baseState();
  request.selectedID = overwatch;
  request.navigation = NavigationRequest{
      .target = NavigationRequest::Help{.topic = std::nullopt, .query = "proxy"}, .serial = 1};
  ViewState logging = DemoFixtures::baseState();
  logging.selectedID = overwatch;
  // The date given is one day, 86400 s, before the demo clock.
  logging.debugLogging = DebugLoggingPlan::make(DebugPreset::crashes, 2, before(86400));
  // In help-request the state is copied, not moved: its root is read from the same state in the
  // same call, and the order in which arguments are evaluated is not fixed. The marks on a running
  // game have to fall after its start, as in running-without-window, which began 360 s ago and has
  // had no window for the last 180 s.
  return {
      library("ready-check", readyCheckState()),
      library("ready-check-memory", memoryState()),
      library("ready-check-playing", playingState()),
      library("still-closing",
              overwatchPlaying(2880, [](GameItem& game) { game.closingSince = before(25); })),
      library("running-without-window",
              overwatchPlaying(360, [](GameItem& game) { game.windowlessSince = before(180); })),
      library("logging-indicator", std::move(logging)),
      help("help", helpRoot(std::nullopt, "")),
      help("help-search", helpRoot(std::nullopt, "2123")),
      help("help-topic", helpRoot("battlenetInstallTimeout", "")),
      help("help-topic-general", helpRoot("ready-to-play", "")),
      help("help-request", helpRequestRoot(request), request),
      help("help-topic-stream", helpRoot("stream-your-game", "")),
  };
}

}  // namespace

std::vector<DemoScene> DemoScenes::playCheck() {
  // Built on the first call and kept; callers get a copy they may change.
  static const std::vector<DemoScene> scenes = build();
  return scenes;
}

}  // namespace ombrel
