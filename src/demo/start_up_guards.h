// The switches that run before the application exists: the data-root guard, the scene list,
// and the command line they read. Each either ends the process or returns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

// This run's command line, recorded once by main before any switch reads it.
namespace ProcessArguments {
void record(int argc, char** argv);
const std::vector<std::string>& all();
// A whole argument equals the literal exactly.
bool has(std::string_view literal);
}  // namespace ProcessArguments

namespace DataRootGuard {
// Returns only when the start may go on.
void enforce();
}  // namespace DataRootGuard

namespace DemoScenes {
// Lists the scene ids and ends the process for "--list-scenes"; otherwise resolves the
// requested scene (an unknown one ends the process) and returns.
void handleListScenes();
}  // namespace DemoScenes

}  // namespace ombrel
