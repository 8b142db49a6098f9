// The start of the app up to the demo switches, for the tests that watch its exits: the
// guard, then the scene list. A start the switches let through says so and ends with 10.
// DEMO_CHILD_INFO, when set, stands in for the build's information dictionary.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "demo/demo_scene.h"
#include "demo/start_up_guards.h"
#include "model/ports/demo_run.h"

int main(int argc, char** argv) {
  using namespace ombrel;
  ProcessArguments::record(argc, argv);
  if (const char* info = std::getenv("DEMO_CHILD_INFO")) {
    const nlohmann::json given = nlohmann::json::parse(info);
    if (auto exit = DataRootGuard::verdict(&given, DataRootGuard::liveEnvironment(),
                                           ProcessArguments::all()))
      exit->end();
  } else {
    DataRootGuard::enforce();
  }
  DemoScenes::handleListScenes();
  const std::optional<DemoRun::Scene> scene = DemoRun::shared()->scene();
  std::printf("went on: scene %s, demo run %s\n", scene ? scene->id.c_str() : "none",
              DemoScene::isDemoRun() ? "yes" : "no");
  return 10;
}
