/*
 * Decides from the command line and the environment whether a start goes on, and ends the process
 * when it does not. The decisions return an optional StartUpExit from inputs passed to them, while
 * enforce() and handleListScenes() supply the live values and call end(). Arguments must be
 * recorded first: until then the list is empty and no switch is found in it.
 */
#include "demo/start_up_guards.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "demo/demo_config.h"
#include "demo/demo_scene.h"
#include "demo/demo_scenes.h"
#include "model/ports/demo_run.h"

// The POSIX table of "NAME=value" strings, closed by a null pointer, that liveEnvironment() walks.
extern char** environ;

namespace ombrel {

namespace {

constexpr std::string_view snapshotArgument = "--snapshot";
constexpr std::string_view listArgument = "--list-scenes";

std::vector<std::string>& recorded() {
  static std::vector<std::string> arguments;
  return arguments;
}

// The flush also runs for an empty text, pushing out what the stream already held.
void writeAll(std::FILE* stream, const std::string& text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

// Copies the strings and replaces any earlier list. The program's own name is the first element,
// so has() compares it too.
void ProcessArguments::record(int argc, char** argv) { recorded().assign(argv, argv + argc); }

const std::vector<std::string>& ProcessArguments::all() { return recorded(); }

bool ProcessArguments::has(std::string_view literal) { return has(recorded(), literal); }

bool ProcessArguments::has(const std::vector<std::string>& arguments, std::string_view literal) {
  return std::find(arguments.begin(), arguments.end(), literal) != arguments.end();
}

void StartUpExit::end() const {
  // The C++ streams are flushed first so that text written through them earlier comes out ahead of
  // these texts.
  std::cout.flush();
  std::cerr.flush();
  writeAll(stdout, standardOutput);
  writeAll(stderr, standardError);
  // Piped output is block-buffered; it was flushed above, so nothing is lost by skipping
  // the exit handlers.
  std::_Exit(status);
}

bool DataRootGuard::isSceneOrSnapshotRun(const EnvironmentMap& environment,
                                         const std::vector<std::string>& arguments) {
  const auto scene = environment.find("OMBREL_SCENE");
  // An empty OMBREL_SCENE counts as unset.
  if (scene != environment.end() && !scene->second.empty()) return true;
  return ProcessArguments::has(arguments, snapshotArgument);
}

// The build's key can only add a reason: when it is false, missing or not a Boolean, the scene and
// snapshot test still decides.
bool DataRootGuard::needsDataRoot(const nlohmann::json* info, const EnvironmentMap& environment,
                                  const std::vector<std::string>& arguments) {
  if (info != nullptr && info->is_object()) {
    const auto key = info->find("OmbrelRequiresDataRoot");
    // A text or a number in the key is not a Boolean, so it does not count.
    if (key != info->end() && key->is_boolean() && key->get<bool>()) return true;
  }
  return isSceneOrSnapshotRun(environment, arguments);
}

std::optional<StartUpExit> DataRootGuard::verdict(const nlohmann::json* info,
                                                  const EnvironmentMap& environment,
                                                  const std::vector<std::string>& arguments) {
  if (!needsDataRoot(info, environment, arguments)) return std::nullopt;
  // Only the form is checked: the folder need not exist yet.
  const auto root = environment.find("OMBREL_DATA_ROOT");
  // In a scene run "scratch/a" leads to status 2, while "/scratch/a" lets the start go on.
  if (root != environment.end() && root->second.starts_with('/')) return std::nullopt;
  // Asked again before the quiet ending, so a scene or snapshot run gets the message and status 2
  // even in a build that requires a data root.
  if (isSceneOrSnapshotRun(environment, arguments)) {
    return StartUpExit{.status = 2,
                       .standardOutput = {},
                       .standardError =
                           "Scenes and snapshots need OMBREL_DATA_ROOT set to an "
                           "absolute scratch folder.\n"};
  }
  // Only the build asked for a data root: such a build ends quietly.
  return StartUpExit{.status = 0, .standardOutput = {}, .standardError = {}};
}

const nlohmann::json& DataRootGuard::buildInfo() {
  static const nlohmann::json info = [] {
    nlohmann::json made = nlohmann::json::object();
    // The macro is tested as an ordinary expression, so it needs a value, 0 included, in builds
    // without the requirement.
    if (OMBREL_REQUIRES_DATA_ROOT) made["OmbrelRequiresDataRoot"] = true;
    return made;
  }();
  return info;
}

EnvironmentMap DataRootGuard::liveEnvironment() {
  EnvironmentMap environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    // Splitting at the first equals sign keeps later ones in the value: "A=b=c" gives A and "b=c".
    // Entries with no sign or no name are skipped.
    if (equals == std::string_view::npos || equals == 0) continue;
    // The first of a repeated name is the one getenv answers with.
    environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return environment;
}

void DataRootGuard::enforce() {
  if (auto exit = verdict(&buildInfo(), liveEnvironment(), ProcessArguments::all())) exit->end();
}

std::optional<StartUpExit> DemoScenes::listing(const std::vector<std::string>& arguments) {
  if (!ProcessArguments::has(arguments, listArgument)) return std::nullopt;
  StartUpExit exit{.status = 0, .standardOutput = {}, .standardError = {}};
  for (const DemoScene& scene : all()) exit.standardOutput += scene.id + "\n";
  return exit;
}

void DemoScenes::handleListScenes() {
  // Listing comes before the scene is resolved, so the ids can be printed whatever OMBREL_SCENE
  // holds.
  if (auto exit = listing(ProcessArguments::all())) exit->end();
  const std::optional<DemoScene>& scene = DemoScene::current();
  // The second value is true only for a snapshot run without a scene; with a scene, the scene's
  // own run is handed over instead.
  DemoRun::sharedHolder().set(std::make_shared<FixedDemoRun>(
      scene ? std::optional<DemoRun::Scene>(scene->run()) : std::nullopt,
      !scene && ProcessArguments::has(snapshotArgument)));
}

}  // namespace ombrel
