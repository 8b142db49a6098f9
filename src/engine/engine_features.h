// The feature names an engine declares in its runtime.json, which decide what the app may
// ask of it.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

namespace EngineFeature {
inline constexpr std::string_view inputClock = "input-clock";
inline constexpr std::string_view gameEnv = "game-env";
inline constexpr std::string_view canvasModesGate = "canvas-modes-gate";
inline constexpr std::string_view perProgramDPI = "per-program-dpi";
inline constexpr std::string_view frameSummary = "frame-summary";
inline constexpr std::string_view shaderPackV2 = "shader-pack-v2";
inline constexpr std::string_view pipelineCache = "pipeline-cache";
}  // namespace EngineFeature

class EngineFeatures {
 public:
  EngineFeatures() = default;
  explicit EngineFeatures(const std::vector<std::string>& names)
      : names_(names.begin(), names.end()) {}

  // The empty set.
  static EngineFeatures none() { return {}; }
  // What the engine folder's runtime.json declares; the empty set on any error.
  static EngineFeatures read(const std::filesystem::path& engine);

  // Of the engine in use, else of the release that would be installed, else of the newest
  // installed engine, else none (engine/engine_choice.cpp).
  static EngineFeatures current();
  // current() without the newest-installed step.
  static EngineFeatures inUseOrChosen();

  bool contains(std::string_view name) const { return names_.contains(std::string(name)); }
  bool hasShaderPackV2() const { return contains(EngineFeature::shaderPackV2); }
  bool hasPipelineCache() const { return contains(EngineFeature::pipelineCache); }
  bool empty() const { return names_.empty(); }
  const std::set<std::string>& names() const { return names_; }

  bool operator==(const EngineFeatures&) const = default;

 private:
  std::set<std::string> names_;
};

}  // namespace ombrel
