// Engine folders for tests: a runtimes folder with engines whose runtime.json declares a
// version, no files and the given features, so every check of them passes.
#pragma once

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "engine/runtime_folder.h"
#include "engine/runtime_manifest.h"
#include "support/test_support.h"

namespace ombrel::testing {

// runtimes/<version>/runtime.json; returns the engine folder.
inline std::filesystem::path makeEngine(const std::filesystem::path& runtimes,
                                        const std::string& version,
                                        const std::vector<std::string>& features = {},
                                        const std::string& extra = "") {
  const std::filesystem::path engine = runtimes / version;
  nlohmann::json manifest = {
      {"version", version}, {"files", nlohmann::json::object()}, {"features", features}};
  if (!extra.empty()) manifest["build"] = extra;
  writeFile(RuntimeManifest::file(engine), manifest.dump());
  return engine;
}

// Leaves the engine's runtime.json there but unreadable, whoever runs the test: a folder in
// place of the file (permissions would not stop root).
inline void makeManifestUnreadable(const std::filesystem::path& engine) {
  const std::filesystem::path manifest = RuntimeManifest::file(engine);
  std::filesystem::remove(manifest);
  std::filesystem::create_directory(manifest);
}

// The names in a folder, sorted; none when it cannot be read.
inline std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline RuntimeFolder runtimesAt(const std::filesystem::path& url) {
  return RuntimeFolder(url, RuntimeFolder::defaultMove, RuntimeFolder::moveToTrash,
                       RuntimeFolder::defaultEnginesRunning);
}

}  // namespace ombrel::testing
