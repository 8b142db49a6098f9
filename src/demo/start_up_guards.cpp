#include "demo/start_up_guards.h"

#include <algorithm>

namespace ombrel {

namespace {
std::vector<std::string>& recorded() {
  static std::vector<std::string> arguments;
  return arguments;
}
}  // namespace

void ProcessArguments::record(int argc, char** argv) {
  recorded().assign(argv, argv + argc);
}

const std::vector<std::string>& ProcessArguments::all() { return recorded(); }

bool ProcessArguments::has(std::string_view literal) {
  const auto& arguments = recorded();
  return std::find(arguments.begin(), arguments.end(), literal) != arguments.end();
}

// The guards themselves arrive with the demo harness.
void DataRootGuard::enforce() {}
void DemoScenes::handleListScenes() {}

}  // namespace ombrel
