#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/ombrel_app.h"
#include "app/quit_saves.h"
#include "app/quit_watch.h"
#include "app/start_watch.h"
#include "base/brand.h"
#include "demo/demo_scene.h"
#include "demo/start_up_guards.h"
#include "model/app_location.h"
#include "platform/display_probe.h"
#include "platform/x11_error_router.h"

int main(int argc, char** argv) {
  // Answered before anything else: a relaunch checks that a copy can start with it.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("%s %s\n", ombrel::Brand::name, ombrel::Brand::version);
    return 0;
  }
  // Before any thread: the start-up's workers free most of what they allocate, and pages
  // they leave part-used in arenas of their own stay with the process after malloc_trim.
  // Two arenas keep that slack small and, measured, cost the start-up nothing.
  ::mallopt(M_ARENA_MAX, 2);
  // Before any X call: Xlib's own handler ends the process on a window that went away.
  ombrel::X11ErrorRouter::install();
  ombrel::ProcessArguments::record(argc, argv);
  // These run before any application object or window exists, and may end the process.
  ombrel::DataRootGuard::enforce();
  ombrel::DemoScenes::handleListScenes();
  if (auto platform = ombrel::OmbrelApp::defaultPlatform(ombrel::DataRootGuard::liveEnvironment(),
                                                         ombrel::ProcessArguments::all()))
    ::setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
  // A copy that would only hand its links over ends within a bound whatever holds it.
  ombrel::StartWatch::begin();
  ombrel::StartWatch::reached("the display check");
  // Qt aborts when it can't reach the display it picks; the player gets a sentence instead.
  // The connection that asked is kept until Qt has its own (OmbrelApp::main).
  if (auto exit = ombrel::OmbrelApp::displayVerdict(ombrel::DataRootGuard::liveEnvironment(),
                                                    ombrel::ProcessArguments::all(),
                                                    ombrel::DisplayProbe::opens))
    exit->end();
  // A quit signal ends the process within a bound even where the toolkit's bus calls hold the
  // interface thread; first, what a live run keeps off that thread is saved, and a relaunch
  // asked for starts however the quit ends.
  ombrel::QuitWatch::install(ombrel::QuitSaves::forRun(
      !ombrel::DemoScene::current() && !ombrel::ProcessArguments::has("--snapshot")));
  ombrel::StartWatch::reached("the bus greeting");
  const int status = ombrel::OmbrelApp::main(argc, argv);
  ombrel::QuitWatch::finished(status);
  // A copy that moved itself or installed an update starts again from its new place, in place
  // of this process.
  ombrel::AppLocation::relaunchIfRequested();
  return status;
}
