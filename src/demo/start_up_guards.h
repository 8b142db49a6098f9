// The switches that run before the application exists: the data-root guard, the scene list,
// and the command line they read. Each either ends the process or returns.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment_map.h"

namespace ombrel {

// This run's command line, recorded once by main before any switch reads it.
namespace ProcessArguments {
void record(int argc, char** argv);
const std::vector<std::string>& all();
// A whole argument equals the literal exactly.
bool has(std::string_view literal);
// The same over a given list.
bool has(const std::vector<std::string>& arguments, std::string_view literal);
}  // namespace ProcessArguments

// How a switch ends the start: the status and what it writes first.
struct StartUpExit {
  int status = 0;
  std::string standardOutput;
  std::string standardError;

  // Writes both texts, flushes them, and ends the process at once: no window, lock or file
  // of the app exists yet, so there is nothing to tear down.
  [[noreturn]] void end() const;

  bool operator==(const StartUpExit&) const = default;
};

namespace DataRootGuard {

// OMBREL_SCENE has a value, or an argument is "--snapshot".
bool isSceneOrSnapshotRun(const EnvironmentMap& environment,
                          const std::vector<std::string>& arguments);

// The start needs an absolute data root: the information dictionary (none: nullptr) sets
// "OmbrelRequiresDataRoot" to the Boolean true, or this is a scene or snapshot run.
bool needsDataRoot(const nlohmann::json* info, const EnvironmentMap& environment,
                   const std::vector<std::string>& arguments);

// How the guard ends a start with these inputs; none when it may go on.
std::optional<StartUpExit> verdict(const nlohmann::json* info, const EnvironmentMap& environment,
                                   const std::vector<std::string>& arguments);

// This build's information dictionary: "OmbrelRequiresDataRoot" is true in a build made
// with OMBREL_REQUIRES_DATA_ROOT and absent otherwise.
const nlohmann::json& buildInfo();

// The process's environment as it is now.
EnvironmentMap liveEnvironment();

// Returns only when the start may go on.
void enforce();

}  // namespace DataRootGuard

namespace DemoScenes {

// The ids of the catalogue when an argument is "--list-scenes"; none otherwise.
std::optional<StartUpExit> listing(const std::vector<std::string>& arguments);

// Lists the scene ids and ends the process for "--list-scenes"; otherwise resolves the
// requested scene (an unknown one ends the process), hands it to the model's demo run and
// returns.
void handleListScenes();

}  // namespace DemoScenes

}  // namespace ombrel
