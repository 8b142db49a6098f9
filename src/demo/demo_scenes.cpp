/*
 * Builds the catalogue of demo scenes by joining the two base scenes with the list each topic
 * function returns. The base scenes are made once and kept for the whole run, while the joined
 * catalogue is a fresh vector on every call that the caller may change freely. A helper shared
 * with the topic files fills in the fields that most scenes leave at their plain values.
 */
#include "demo/demo_scenes.h"

#include "demo/demo_fixtures.h"

namespace ombrel {

// Built on the first call and kept until the process ends, so the returned reference stays valid.
// Callers that want to add to the list have to copy it first, as all() does.
const std::vector<DemoScene>& DemoScenes::base() {
  static const std::vector<DemoScene> scenes = [] {
    const auto dump = [](std::string id, ViewState state, bool live) {
      return DemoScene{.id = std::move(id),
                       .size = DemoScene::defaultSize,
                       .root = DemoRootKind::viewStateDump(),
                       .window = DemoScene::Window::library(),
                       .state = std::move(state),
                       .reduceMotion = false,
                       .highContrast = false,
                       .live = live};
    };
    // The live one dumps the real model's state, so its own state stays empty.
    return std::vector<DemoScene>{dump("debug-viewstate", ViewState{}, true),
                                  dump("debug-fixtures", DemoFixtures::baseState(), false)};
  }();
  return scenes;
}

// Takes its arguments by value and moves them into the scene, so a caller that uses one state for
// several scenes passes a copy each time. A scene that needs an override or the live model has to
// set it on the result.
DemoScene DemoScenes::planned(std::string id, DemoScene::Size size, DemoRootKind root,
                              ViewState state, DemoScene::Window window) {
  return DemoScene{.id = std::move(id),
                   .size = size,
                   .root = std::move(root),
                   .window = std::move(window),
                   .state = std::move(state),
                   .reduceMotion = false,
                   .highContrast = false,
                   .live = false};
}

std::vector<DemoScene> DemoScenes::all() {
  using List = std::vector<DemoScene> (*)();
  // The order here is the catalogue's order, so moving an entry moves its scenes in the printed
  // list. A topic function left out of this array compiles, but its scenes never reach the
  // catalogue.
  static constexpr List topics[] = {components,
                                    home,
                                    grid,
                                    activity,
                                    addGame,
                                    gameSettings,
                                    onboarding,
                                    settings,
                                    updateBell,
                                    issues,
                                    community,
                                    couch,
                                    playCheck,
                                    playOnTV,
                                    china,
                                    epic,
                                    gog,
                                    ea,
                                    addedStores,
                                    runHistory,
                                    playing,
                                    motion,
                                    search,
                                    collections,
                                    motion2,
                                    screenshots,
                                    vote,
                                    playerSettings,
                                    bringFolder,
                                    tuning,
                                    frameRates,
                                    windowsComponents,
                                    engineNotes,
                                    gameCheck,
                                    mods,
                                    clips,
                                    saves,
                                    palette,
                                    storeSources,
                                    run,
                                    redesignA,
                                    redesignB,
                                    redesignC,
                                    redesignD,
                                    redesignVote};
  // Copies the base list, so the appends below leave the shared static one untouched.
  std::vector<DemoScene> catalogue = base();
  for (List topic : topics) {
    std::vector<DemoScene> scenes = topic();
    // Moving is fine because the topic returned its list by value: only this local copy is
    // emptied, not a list the topic keeps.
    catalogue.insert(catalogue.end(), std::make_move_iterator(scenes.begin()),
                     std::make_move_iterator(scenes.end()));
  }
  return catalogue;
}

}  // namespace ombrel
