// The engine in use: worked out by the engine choice (EngineRelease::choose and
// EngineRelease::versionInUse, engine/engine_release.h) from the stored settings, the known
// releases and the live runtimes folder, and remembered by the runtime memo until a file it
// depends on changes or its generation moves.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/preferences.h"
#include "engine/engine_release.h"
#include "engine/feed_sources.h"
#include "engine/runtime_folder.h"

namespace ombrel::EngineChoice {

// Everything the choice reads.
struct Inputs {
  Preferences settings;
  std::vector<EngineRelease> releases;
  RuntimeFolder folder;
  FeedSources feed;

  // The stored settings, the known releases through the shared feed memo, the live
  // runtimes folder and the shared feed instances.
  static Inputs fromShared();
};

// The engine version to use now, worked out afresh: what the runtime memo remembers.
std::optional<std::string> compute(const Inputs& inputs);
// compute() of Inputs::fromShared().
std::optional<std::string> compute();

// Makes the shared runtime memo answer with compute() and settings writes move the memo's
// generation. The app calls it once at start-up, before anything asks for the engine.
void install();

// The remembered engine version in use (nullopt: no engine is ready), and its folder.
std::optional<std::string> engineVersion();
std::optional<std::filesystem::path> engineFolder();

}  // namespace ombrel::EngineChoice
