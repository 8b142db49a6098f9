#include <QWidget>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "compat/player_reports.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_page.h"
#include "demo/page_scene_window.h"
#include "demo/scene_shared.h"
#include "ui/kit/environment.h"
#include "ui/library/library_window_root.h"

// Overwatch's page in the redesigned look: with seven past runs and a well-filled board of
// player reports, the same on solid surfaces, and before the first session with three reports.
namespace ombrel {

namespace {

constexpr const char* overwatch = "overwatch-2";
constexpr std::int64_t overwatchAppID = 2'357'570;

struct RunRow {
  double hoursAgo;
  double minutes;
  std::optional<double> average;
  double low;
  std::int64_t hitches;
};

constexpr RunRow runRows[] = {
    {20, 204, 190.2, 95, 2},  {44, 95, 184.4, 92, 1},  {70, 62, std::nullopt, 0, 0},
    {98, 140, 176.1, 88, 0},  {146, 48, 171.3, 84, 3}, {194, 120, 167.8, 80, 4},
    {266, 30, 161.6, 77, 6},
};

// Seven runs, newest first; the third has no frame summary.
std::vector<LastRun> overwatchRunHistory() {
  std::vector<LastRun> runs;
  for (const RunRow& row : runRows) {
    std::optional<FrameSummary> frames;
    if (row.average) {
      FrameSummary summary;
      summary.exe = "Overwatch.exe";
      summary.pid = 400;
      summary.started = DemoPage::before(row.hoursAgo * 3600 + row.minutes * 60);
      summary.updated = DemoPage::before(row.hoursAgo * 3600);
      // Cut toward zero, as counted frames are.
      summary.frames = std::int64_t(std::trunc(row.minutes * *row.average * 60));
      summary.seconds = row.minutes * 60;
      summary.pausedSeconds = 30;
      summary.averageFPS = row.average;
      summary.low1FPS = row.low;
      summary.over100 = row.hitches;
      frames = summary;
    }
    runs.push_back(DemoPage::lastRun(std::move(frames), row.hoursAgo, row.minutes));
  }
  return runs;
}

ViewState gamePageState(bool facts) {
  ViewState state = DemoFixtures::baseState();
  state.selectedID = overwatch;
  DemoPage::edit(state, overwatch, [facts](GameItem& game) {
    game.steamAppID = overwatchAppID;
    if (facts) return;
    game.playtime = 0;
    game.lastPlayed.reset();
    game.firstSession = true;
    game.labelRows = DemoFixtures::labelRows(game, true);
  });
  if (facts) {
    const std::vector<LastRun> history = overwatchRunHistory();
    state.gamePages[overwatch] = GamePageFacts{.gameID = overwatch,
                                               .shaders = ShaderStatus::ready(20'029),
                                               .lastRun = history.front(),
                                               .history = history,
                                               .screenshots = {},
                                               .screenshotCount = 0};
  } else {
    state.gamePages.erase(overwatch);
  }
  return state;
}

// One game's board: the three counts, all from one chip family, the last report a little over
// a day before the demo clock.
std::shared_ptr<const PlayerReportBoard> board(std::int64_t great, std::int64_t playable,
                                               std::int64_t problems) {
  PlayerReportBoard::Game game;
  game.great = great;
  game.playable = playable;
  game.problems = problems;
  game.last = DemoFixtures::now().adding(-100'000).unixSeconds();
  game.chips = {PlayerReportBoard::Chip{.chip = "Ryzen 7",
                                        .great = great,
                                        .playable = playable,
                                        .problems = problems}};
  return std::make_shared<const FixedPlayerReportBoard>(
      std::vector<FixedPlayerReportBoard::Row>{{overwatchAppID, game}});
}

// The library window over the state, with the board in place of the community's shared board
// while the window lives, and the solid look forced when asked; otherwise the look follows
// the desktop's.
DemoRootKind gamePageRoot(const ViewState& state, std::int64_t great, std::int64_t playable,
                          std::int64_t problems, bool solid) {
  const DemoRootKind library = PageSceneWindow::root(state);
  const auto make = std::get<DemoRootKind::Content>(library.value).make;
  return DemoRootKind::content([make, great, playable, problems, solid](QWidget* parent) {
    // The page reads the board as it is made; the scene's board goes with the scene.
    QObject* held =
        DemoScenes::holdShared(PlayerReportBoard::sharedHolder(), board(great, playable, problems));
    QWidget* window = make(parent);
    if (!window) {
      delete held;
      return window;
    }
    held->setParent(window);
    auto* page = dynamic_cast<PageSceneWindow*>(window);
    if (page && solid) {
      // The window's root provides the environment of everything in it.
      Environment environment = Environment::of(page->library());
      environment.demoReduceTransparency = true;
      Environment::provide(page->library(), environment);
    }
    return window;
  });
}

DemoScene pageScene(std::string id, bool facts, std::int64_t great, std::int64_t playable,
                    std::int64_t problems, bool solid) {
  ViewState state = gamePageState(facts);
  DemoRootKind root = gamePageRoot(state, great, playable, problems, solid);
  return DemoScenes::planned(std::move(id), DemoScene::defaultSize, std::move(root),
                             std::move(state));
}

}  // namespace

std::vector<DemoScene> DemoScenes::redesignC() {
  return {
      pageScene("redesign-c-page", true, 41, 6, 2, false),
      pageScene("redesign-c-page-solid", true, 41, 6, 2, true),
      pageScene("redesign-c-players-few", false, 3, 0, 0, false),
  };
}

}  // namespace ombrel
