/*
 * Turns the "features" list of an engine's runtime.json into a set of names the app can query, and
 * holds two fixed tables: the known names and their settings labels. EngineFeatures::read goes
 * from file to bytes to JSON to a list of texts and hands that list to the constructor, which adds
 * the one implied feature. A manifest that can't be parsed or has the wrong shape ends in the
 * empty set, so callers see an engine without features and not an error.
 */
#include "engine/engine_features.h"

#include <nlohmann/json.hpp>

#include "base/hashing.h"
#include "base/json_read.h"
#include "base/whole_file.h"
#include "engine/runtime_manifest.h"

namespace ombrel {

namespace EngineFeature {

// Built once, on the first call. Nothing ties this list to the constants in the header, so a new
// name has to be added in both places, at the same position.
const std::vector<std::string_view>& all() {
  static const std::vector<std::string_view> names = {inputClock,
                                                      canvasModesGate,
                                                      gameEnv,
                                                      gameModeAny,
                                                      caseInsensitiveConfig,
                                                      gameMode32Bit,
                                                      gameModeNoIndex,
                                                      dxmt32Bit,
                                                      rosettaNonNative,
                                                      dxmtFixes202610,
                                                      ownHelpers,
                                                      sharedPrep,
                                                      pacingSleep,
                                                      lowLatency,
                                                      metalFX,
                                                      dxmtD3D12Experimental,
                                                      rawClicks,
                                                      rawMouse,
                                                      dxmt,
                                                      perProgramDPI,
                                                      mouselookRearm,
                                                      metalFXDLSSExperimental,
                                                      frameGenerationExperimental,
                                                      shaderPackV2,
                                                      pipelineCache,
                                                      frameSummary};
  return names;
}

// A vector of pairs keeps the order written here, which differs from all(); a map would sort the
// entries by name.
const std::vector<std::pair<std::string_view, std::string_view>>& labels() {
  static const std::vector<std::pair<std::string_view, std::string_view>> table = {
      {metalFX, "Upscaling"},
      {lowLatency, "Low latency"},
      {rawClicks, "Faster clicks"},
      {pipelineCache, "Saved shaders"},
      {frameSummary, "Last-run stats"},
      {metalFXDLSSExperimental, "MetalFX Upscaling (experimental)"},
      {frameGenerationExperimental, "Frame generation (experimental)"},
      {dxmtD3D12Experimental, "DirectX 12 (experimental)"}};
  return table;
}

}  // namespace EngineFeature

EngineFeatures::EngineFeatures(const std::vector<std::string>& names)
    : names_(names.begin(), names.end()) {
  // {"pipeline-cache"} becomes {"low-latency", "pipeline-cache"}, and so equals a manifest that
  // lists both. It does not work the other way: "low-latency" alone stays alone.
  if (names_.contains(std::string(EngineFeature::pipelineCache))) {
    names_.insert(std::string(EngineFeature::lowLatency));
  }
}

EngineFeatures EngineFeatures::read(const std::filesystem::path& engine) {
  std::optional<std::string> bytes =
      readWholeFileText(RuntimeManifest::file(engine), RuntimeManifest::maxFileBytes);
  if (!bytes) return none();
  try {
    const nlohmann::json manifest = JSONRead::parse(*bytes);
    if (!manifest.is_object()) return none();
    std::optional<std::vector<std::string>> names =
        JSONRead::texts(JSONRead::member(manifest, "features"));
    return names ? EngineFeatures(*names) : none();
  } catch (const std::exception&) {
    // A parse error arrives as an exception and is dropped here, so a damaged manifest offers no
    // features.
    return none();
  }
}

}  // namespace ombrel

std::size_t std::hash<ombrel::EngineFeatures>::operator()(
    const ombrel::EngineFeatures& features) const noexcept {
  // Hashes the same set that == compares, so equal values hash alike. The set is sorted, so the
  // order of names in the manifest has no effect.
  return ombrel::hashing::of(features.names());
}
