/*
 * Builds the key and value map for one game's profile section by laying sources over each other,
 * so a later layer replaces an earlier entry with the same key. sectionEntries drives this:
 * defaults, then the player's options, then the timing entries, then the canvas. Between layers it
 * reads back the frame rate the player chose, because the battery cap needs it. Settings that
 * depend on an engine feature add nothing when the engine lacks it, and text that doesn't parse is
 * treated as not given.
 */
#include "graphics/profile_entries.h"

#include <charconv>
#include <cmath>

#include "base/unicode.h"
#include "graphics/metalfx_upscaling.h"

namespace ombrel::EngineSettingsCompiler {

const Entries& defaultEntries() {
  static const Entries entries = {
      {"d3d11.asyncPipelines", "True"},        {"d3d11.encodeTrims", "True"},
      {"d3d11.batchEncoderBootstrap", "True"}, {"d3d11.filterRedundantState", "True"},
      {"d3d11.compactPipelineKeys", "True"},   {"d3d11.sharedDefaultConstantBuffers", "True"},
      {"d3d11.cacheShaderReflection", "True"}, {"d3d11.shaderCacheReaders", "4"}};
  return entries;
}

const std::vector<std::string>& deviceIdentityKeys() {
  static const std::vector<std::string> keys = {"dxgi.customDeviceDesc", "dxgi.customVendorId",
                                                "dxgi.customDeviceId"};
  return keys;
}

Resolution identityFit(std::int64_t width, std::int64_t height) { return {width, height}; }

std::string factorText(Upscaling upscaling) {
  switch (upscaling) {
    case Upscaling::quality:
      return "1.5";
    case Upscaling::balanced:
      return "1.7";
    case Upscaling::performance:
      return "2.0";
    case Upscaling::off:
      break;
  }
  return "";
}

std::optional<std::int64_t> decimalInteger(std::string_view text) {
  // std::from_chars takes a leading minus but no plus, so the plus is removed by hand. The check
  // after it turns down "+-5", which would otherwise be read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // Stopping before the end means trailing characters, so "60fps" gives nullopt instead of 60. A
  // number outside 64 bits comes back as an error and gives nullopt too.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

Entries upscalingEntries(Upscaling upscaling, const EngineFeatures& features) {
  // The canvas code also tests whether this result is empty, so the entries and the shrunken
  // canvas switch on and off together.
  if (!features.contains(EngineFeature::metalFX) || upscaling == Upscaling::off) return {};
  return {{"d3d11.metalSpatialUpscale", "True"},
          {"d3d11.metalSpatialUpscaleFactor", factorText(upscaling)}};
}

Entries timingEntries(const EffectiveSettings& settings,
                      std::optional<std::int64_t> profileFrameRate, bool onBattery,
                      const EngineFeatures& features) {
  Entries entries;
  // A limit of 0 or less counts as no limit.
  const std::optional<std::int64_t> limit = settings.frameRateLimit && *settings.frameRateLimit >= 1
                                                ? settings.frameRateLimit
                                                : std::nullopt;
  // On battery the cap only lowers a rate: a limit of 120 becomes 60, a limit of 30 stays 30.
  // Without a limit the profile's own rate is used, so 45 stays 45, and with neither the 0 falls
  // through to 60. Off battery and without a limit nothing is written, which leaves the player's
  // own entry in place.
  if (settings.capOnBattery && onBattery) {
    const std::int64_t wanted = limit.value_or(profileFrameRate.value_or(0));
    const std::int64_t written =
        wanted >= 1 && wanted < batteryFrameRateCap ? wanted : batteryFrameRateCap;
    entries["d3d11.preferredMaxFrameRate"] = std::to_string(written);
  } else if (limit) {
    entries["d3d11.preferredMaxFrameRate"] = std::to_string(*limit);
  }
  if (settings.lowLatency && features.contains(EngineFeature::lowLatency)) {
    entries["dxgi.maxFrameLatency"] = "1";
  }
  // std::map::merge keeps an entry that already exists, but the upscaling keys differ from those
  // set above, so both arrive.
  entries.merge(upscalingEntries(settings.upscaling, features));
  if (settings.frameGeneration && features.contains(EngineFeature::frameGenerationExperimental)) {
    entries["dxgi.frameGeneration"] = "2";
  }
  if (settings.metalfxDLSS && features.contains(EngineFeature::metalFXDLSSExperimental)) {
    const bool directX12 =
        settings.tryDirectX12 && features.contains(EngineFeature::dxmtD3D12Experimental);
    for (auto& [key, value] : MetalFXUpscaling::profileEntries(directX12)) entries[key] = value;
  }
  return entries;
}

std::optional<Resolution> canvasSize(std::string_view text) {
  // Lowercasing makes "X" a separator as well. The pieces are views into this string, so it has to
  // outlive them.
  const std::string lowered = Unicode::lowercased(text);
  std::vector<std::string_view> pieces;
  std::string_view rest = lowered;
  while (true) {
    const std::size_t x = rest.find('x');
    std::string_view piece = rest.substr(0, x);
    if (!piece.empty()) pieces.push_back(piece);
    if (x == std::string_view::npos) break;
    rest.remove_prefix(x + 1);
  }
  // Dropped empty pieces make "1920xx1080" valid, while "1920" or "1x2x3" fails here. Spaces are
  // not trimmed, so "1920 x 1080" fails in decimalInteger.
  if (pieces.size() != 2) return std::nullopt;
  std::optional<std::int64_t> width = decimalInteger(pieces[0]);
  std::optional<std::int64_t> height = decimalInteger(pieces[1]);
  if (!width || !height || *width < 320 || *width > 16384 || *height < 200 || *height > 16384) {
    return std::nullopt;
  }
  return Resolution{*width, *height};
}

std::optional<Resolution> upscaledCanvas(std::int64_t width, std::int64_t height,
                                         Upscaling upscaling) {
  const std::string factor = factorText(upscaling);
  if (factor.empty()) return std::nullopt;
  // These numbers must match the texts of factorText; a new text there would silently count as 2.0
  // here.
  const double f = factor == "1.5" ? 1.5 : factor == "1.7" ? 1.7 : 2.0;
  const double w = static_cast<double>(width);
  const double h = static_cast<double>(height);
  // The smaller of the factor and the room above the minimum wins: 2560x1440 at 2.0 gives
  // 1280x720, but 1024x768 allows only 1.6 and gives 640x480. The outer max keeps a canvas already
  // under the minimum from being enlarged to reach it. Halving, rounding and doubling makes the
  // sides even: 1920x1080 at 1.7 gives 1130x636.
  const double scale = std::max(1.0, std::min({f, w / static_cast<double>(minimumCanvas.width),
                                               h / static_cast<double>(minimumCanvas.height)}));
  // std::round rounds halves away from zero.
  return Resolution{2 * static_cast<std::int64_t>(std::round(w / scale * 0.5)),
                    2 * static_cast<std::int64_t>(std::round(h / scale * 0.5))};
}

Resolution canvas(const EffectiveSettings& settings, std::int64_t width, std::int64_t height,
                  const EngineFeatures& features, const Fit& fit) {
  Resolution size{width, height};
  // Only the player's size goes through the fit; the size passed in is used as it is. Text that
  // doesn't parse leaves that size standing, and an empty fit function is skipped because calling
  // it would throw.
  if (settings.canvasSize) {
    if (std::optional<Resolution> parsed = canvasSize(*settings.canvasSize)) {
      size = fit ? fit(parsed->width, parsed->height) : *parsed;
    }
  }
  if (!upscalingEntries(settings.upscaling, features).empty()) {
    if (std::optional<Resolution> scaled =
            upscaledCanvas(size.width, size.height, settings.upscaling)) {
      size = *scaled;
    }
  }
  return size;
}

bool isManagedKey(std::string_view key) {
  for (const std::string& managed : deviceIdentityKeys()) {
    if (Unicode::equalIgnoringCase(managed, key)) return true;
  }
  for (std::string_view managed : MetalFXUpscaling::Key::all) {
    if (Unicode::equalIgnoringCase(managed, key)) return true;
  }
  return false;
}

Entries playerEntries(const StringMap& options) {
  Entries kept;
  for (const auto& [key, value] : options) {
    // An option that breaks a rule is left out without an error, and the others are still kept.
    if (!isManagedKey(key) && isConfigKey(key) && isPlainName(value)) kept.emplace(key, value);
  }
  return kept;
}

Entries sectionEntries(const EffectiveSettings& settings, std::int64_t canvasWidth,
                       std::int64_t canvasHeight, bool onBattery, const EngineFeatures& features,
                       bool includeDefaults, const Fit& fit) {
  Entries entries = includeDefaults ? defaultEntries() : Entries{};
  for (auto& [key, value] : playerEntries(settings.dxmt)) entries[key] = value;
  // This has to be read before the timing entries are laid over the map, since they may replace
  // the same key.
  std::optional<std::int64_t> profileFrameRate;
  if (auto it = entries.find("d3d11.preferredMaxFrameRate"); it != entries.end()) {
    profileFrameRate = decimalInteger(it->second);
  }
  for (auto& [key, value] : timingEntries(settings, profileFrameRate, onBattery, features)) {
    entries[key] = value;
  }
  // The canvas comes last, so it replaces the same keys from the player's options. When it is off,
  // such entries stay as the player wrote them.
  if (settings.fullscreenCanvas) {
    const Resolution size = canvas(settings, canvasWidth, canvasHeight, features, fit);
    entries["dxgi.fullscreenCanvasWidth"] = std::to_string(size.width);
    entries["dxgi.fullscreenCanvasHeight"] = std::to_string(size.height);
    entries["dxgi.nativeFullscreen"] = "True";
  }
  return entries;
}

}  // namespace ombrel::EngineSettingsCompiler
