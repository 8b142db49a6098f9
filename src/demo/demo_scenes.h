// The catalogue of demo scenes: two base scenes, then every topic's list in a fixed order,
// which is the order "--list-scenes" prints. Each topic keeps its own list in its own file;
// a topic whose scenes are not built yet has an empty list in its place.
#pragma once

#include <string>
#include <vector>

#include "demo/demo_scene.h"

namespace ombrel::DemoScenes {

// The whole catalogue, made anew on each call.
std::vector<DemoScene> all();

// "debug-viewstate" (the empty state, live) and "debug-fixtures" (the base fixture state),
// both dumping their state in the library window's look; built once.
const std::vector<DemoScene>& base();

// A scene as most topics make it: no accessibility override, no live model, in the library
// window's look unless another is given.
DemoScene planned(std::string id, DemoScene::Size size, DemoRootKind root, ViewState state,
                  DemoScene::Window window = DemoScene::Window::library());

// The topic lists, in catalogue order.
std::vector<DemoScene> components();
std::vector<DemoScene> home();
std::vector<DemoScene> grid();
std::vector<DemoScene> activity();
std::vector<DemoScene> addGame();
std::vector<DemoScene> gameSettings();
std::vector<DemoScene> onboarding();
std::vector<DemoScene> settings();
std::vector<DemoScene> updateBell();
std::vector<DemoScene> issues();
std::vector<DemoScene> community();
std::vector<DemoScene> couch();
std::vector<DemoScene> playCheck();
std::vector<DemoScene> playOnTV();
std::vector<DemoScene> china();
std::vector<DemoScene> epic();
std::vector<DemoScene> gog();
std::vector<DemoScene> ea();
std::vector<DemoScene> addedStores();
std::vector<DemoScene> runHistory();
std::vector<DemoScene> playing();
std::vector<DemoScene> motion();
std::vector<DemoScene> search();
std::vector<DemoScene> collections();
std::vector<DemoScene> motion2();
std::vector<DemoScene> screenshots();
std::vector<DemoScene> vote();
std::vector<DemoScene> playerSettings();
std::vector<DemoScene> bringFolder();
std::vector<DemoScene> tuning();
std::vector<DemoScene> frameRates();
std::vector<DemoScene> windowsComponents();
std::vector<DemoScene> engineNotes();
std::vector<DemoScene> gameCheck();
std::vector<DemoScene> mods();
std::vector<DemoScene> clips();
std::vector<DemoScene> saves();
std::vector<DemoScene> palette();
std::vector<DemoScene> storeSources();
std::vector<DemoScene> run();
std::vector<DemoScene> redesignA();
std::vector<DemoScene> redesignB();
std::vector<DemoScene> redesignC();
std::vector<DemoScene> redesignD();
std::vector<DemoScene> redesignVote();

}  // namespace ombrel::DemoScenes
