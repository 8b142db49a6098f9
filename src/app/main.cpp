#include "app/ombrel_app.h"
#include "demo/start_up_guards.h"

int main(int argc, char** argv) {
  ombrel::ProcessArguments::record(argc, argv);
  // Both run before any application object or window exists, and may end the process.
  ombrel::DataRootGuard::enforce();
  ombrel::DemoScenes::handleListScenes();
  return ombrel::OmbrelApp::main(argc, argv);
}
