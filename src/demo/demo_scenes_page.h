// The game-page fixtures the home, playing and play-check scenes share: dates before the demo
// clock, a launch in progress, two frame summaries and a last run. Plain values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compat/game_page_facts.h"
#include "core/launch_progress.h"
#include "demo/demo_scene.h"
#include "model/view/view_state.h"

namespace ombrel::DemoPage {

// The demo clock less this many seconds.
Date before(double seconds);

// Applies the change to the first game of this id; none changes without one.
void edit(ViewState& state, const std::string& id, const std::function<void(GameItem&)>& change);

// A launch through these steps, at this one, started this many seconds before the demo clock.
LaunchProgress progress(std::vector<LaunchProgress::Step> steps, LaunchProgress::Step current,
                        double startedAgo);

FrameSummary overwatchFrames();
FrameSummary sekiroFrames();

// A run that ended this many hours before the demo clock after this many minutes.
LastRun lastRun(std::optional<FrameSummary> frames, double hoursAgo, double minutes);

// A scene of the library window on its home over the state, the game page in the stage; the
// learned-shader counts by game id stand in for the pipeline caches.
DemoScene scene(std::string id, ViewState state, DemoScene::Size size = DemoScene::defaultSize,
                std::map<std::string, std::int64_t> learnedShaders = {});

// The base state with "overwatch-2" selected and playing for this many minutes and 20 s.
ViewState playingState(double minutes);

}  // namespace ombrel::DemoPage
