/*
 * Builds the values that the game-page scenes are put together from, with dates counted back from
 * DemoFixtures::now() through before(), so a scene does not depend on the day it is run. A caller
 * starts from a ViewState, changes single games in it through edit(), adds frame summaries, a last
 * run or a launch progress, and hands the result to scene(). That makes the page's root from the
 * state and plans the two together as a DemoScene.
 */
#include "demo/demo_scenes_page.h"

#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/page_scene_window.h"

namespace ombrel::DemoPage {

Date before(double seconds) { return DemoFixtures::now().adding(-seconds); }

// A missing id is passed over without a sign, so a misspelt one leaves the scene with its games
// unchanged.
void edit(ViewState& state, const std::string& id, const std::function<void(GameItem&)>& change) {
  for (GameItem& game : state.games.edit()) {
    if (game.id != id) continue;
    change(game);
    return;
  }
}

LaunchProgress progress(std::vector<LaunchProgress::Step> steps, LaunchProgress::Step current,
                        double startedAgo) {
  LaunchProgress value;
  value.steps = std::move(steps);
  value.current = std::move(current);
  value.startedAt = before(startedAgo);
  return value;
}

namespace {

FrameSummary frames(std::string exe, std::int64_t pid, double startedAgo, double updatedAgo) {
  FrameSummary summary;
  summary.exe = std::move(exe);
  summary.pid = pid;
  summary.started = before(startedAgo);
  summary.updated = before(updatedAgo);
  return summary;
}

}  // namespace

FrameSummary overwatchFrames() {
  // The times agree with the figures below: 84240 - 72000 = 12240 s from start to last update,
  // which is seconds plus pausedSeconds (11985 + 255). Change one and the others have to follow.
  FrameSummary summary = frames("Overwatch.exe", 412, 84240, 72000);
  summary.frames = 2'276'000;
  summary.seconds = 11985;
  summary.pausedSeconds = 255;
  summary.averageFPS = 190.2;
  summary.low1FPS = 95;
  summary.low01FPS = 61;
  summary.p50Milliseconds = 5.1;
  summary.p99Milliseconds = 10.4;
  summary.maxMilliseconds = 580;
  summary.over50 = 12;
  summary.over100 = 2;
  summary.drawnWidth = 2560;
  summary.drawnHeight = 1600;
  return summary;
}

FrameSummary sekiroFrames() {
  // Again 781500 - 777600 = 3900 s is 3870 + 30, and 226,000 frames over 3870 s give the average
  // of 58.4.
  FrameSummary summary = frames("sekiro.exe", 268, 781500, 777600);
  summary.frames = 226'000;
  summary.seconds = 3870;
  summary.pausedSeconds = 30;
  summary.averageFPS = 58.4;
  summary.low1FPS = 41;
  summary.low01FPS = 33;
  summary.p50Milliseconds = 16.7;
  summary.p99Milliseconds = 24.1;
  summary.maxMilliseconds = 96;
  summary.over50 = 3;
  summary.over100 = 0;
  summary.drawnWidth = 1920;
  summary.drawnHeight = 1200;
  return summary;
}

LastRun lastRun(std::optional<FrameSummary> frames, double hoursAgo, double minutes) {
  // The end is fixed first and the start counted back from it: 0 hours and 8 minutes give a run
  // that ended at the demo clock and started 480 s before.
  const Date ended = before(hoursAgo * 3600);
  return LastRun{.started = ended.adding(-minutes * 60),
                 .ended = ended,
                 .frames = std::move(frames),
                 .engine = std::nullopt};
}

DemoScene scene(std::string id, ViewState state, DemoScene::Size size,
                std::map<std::string, std::int64_t> learnedShaders) {
  // The root comes first because the return statement moves the state away.
  DemoRootKind root = PageSceneWindow::root(state, std::move(learnedShaders));
  return DemoScenes::planned(std::move(id), size, std::move(root), std::move(state));
}

ViewState playingState(double minutes) {
  ViewState state = DemoFixtures::baseState();
  state.selectedID = "overwatch-2";
  edit(state, "overwatch-2", [&](GameItem& game) {
    // The extra 20 s keep the start in the past even for 0 minutes; 3 minutes give a start 200 s
    // before the demo clock.
    game.state = GameState::playing(before(minutes * 60 + 20));
    game.primary = PrimaryAction::showGame();
    game.lastPlayed = DemoFixtures::now();
    // Comes last, so that labelRows is given the game with its new state and lastPlayed.
    game.labelRows = DemoFixtures::labelRows(game, true);
  });
  return state;
}

}  // namespace ombrel::DemoPage
