// The feature names an engine declares in its runtime.json, which decide what the app may
// ask of it. Any text is a feature and names compare exactly ("MetalFX" is not "metalfx");
// the constants below are every name the app tests.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrel {

namespace EngineFeature {
inline constexpr std::string_view inputClock = "input-clock";
inline constexpr std::string_view canvasModesGate = "canvas-modes-gate";
inline constexpr std::string_view gameEnv = "game-env";
inline constexpr std::string_view gameModeAny = "game-mode-any";
inline constexpr std::string_view caseInsensitiveConfig = "case-insensitive-config";
inline constexpr std::string_view gameMode32Bit = "game-mode-32bit";
inline constexpr std::string_view gameModeNoIndex = "game-mode-noindex";
inline constexpr std::string_view dxmt32Bit = "dxmt-32bit";
inline constexpr std::string_view rosettaNonNative = "rosetta-non-native";
inline constexpr std::string_view dxmtFixes202610 = "dxmt-fixes-2026-10";
inline constexpr std::string_view ownHelpers = "own-helpers";
inline constexpr std::string_view sharedPrep = "shared-prep";
inline constexpr std::string_view pacingSleep = "pacing-sleep";
inline constexpr std::string_view lowLatency = "low-latency";
inline constexpr std::string_view metalFX = "metalfx";
inline constexpr std::string_view dxmtD3D12Experimental = "dxmt-d3d12-experimental";
inline constexpr std::string_view rawClicks = "raw-clicks";
inline constexpr std::string_view rawMouse = "raw-mouse";
// The engine carries DXMT, the graphics layer whose options a game's settings can hold.
inline constexpr std::string_view dxmt = "dxmt";
inline constexpr std::string_view perProgramDPI = "per-program-dpi";
inline constexpr std::string_view mouselookRearm = "mouselook-rearm";
inline constexpr std::string_view metalFXDLSSExperimental = "metalfx-dlss-experimental";
inline constexpr std::string_view frameGenerationExperimental = "frame-generation-experimental";
inline constexpr std::string_view shaderPackV2 = "shader-pack-v2";
inline constexpr std::string_view pipelineCache = "pipeline-cache";
inline constexpr std::string_view frameSummary = "frame-summary";

// Every name above, in this order.
const std::vector<std::string_view>& all();

// The features the settings window's Engine pane shows, with their labels, in the order it
// tests them.
const std::vector<std::pair<std::string_view, std::string_view>>& labels();
}  // namespace EngineFeature

class EngineFeatures {
 public:
  EngineFeatures() = default;
  // Duplicates collapse; "pipeline-cache" brings "low-latency" with it.
  explicit EngineFeatures(const std::vector<std::string>& names);

  // The empty set.
  static EngineFeatures none() { return {}; }
  // What the engine folder's runtime.json declares under "features". A file that is
  // missing, is no JSON object, or whose "features" is anything but a list of texts gives
  // the empty set.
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

template <>
struct std::hash<ombrel::EngineFeatures> {
  std::size_t operator()(const ombrel::EngineFeatures& features) const noexcept;
};
