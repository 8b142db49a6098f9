/*
 * Decides whether a finished play may be shared and builds the record that goes out. The
 * conditions come from the graphics-profile entries of a launch; make() then joins them with the
 * run's frame summary and gives either a complete record or none. The JSON writers and readers are
 * matched pairs: an empty optional is left out when written and reads back as empty, while a
 * missing required key throws DecodingError. The functions keep no state between calls.
 */
#include "community/frame_rate_payload.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/decoding_error.h"
#include "base/json_read.h"
#include "base/unicode.h"
#include "community/report_payload.h"
#include "graphics/metalfx_upscaling.h"
#include "graphics/profile_entries.h"
#include "graphics/program_tests.h"

namespace ombrel {

using Share = FrameRateConditions::Upscaling;

// A last share dated after now, as when the clock was set back, doesn't block; otherwise the game
// would wait until the clock caught up. With an earlier date, 86,399 seconds are too few and
// 86,400 are enough.
bool FrameRateRules::mayShare(const std::optional<Date>& lastSent, const Date& now) {
  if (!lastSent) return true;
  if (*lastSent > now) return true;
  return now.secondsSince(*lastSent) >= shareInterval;
}

std::optional<std::int64_t> FrameRateRules::wholeRate(double rate) {
  // The range is tested before the cast, because converting an infinite or far too large double to
  // an integer is undefined. 59.5 gives 60, and 1000.4 still gives 1000.
  if (!std::isfinite(rate) || rate < 0.5 || rate >= maximumRate + 0.5) return std::nullopt;
  return static_cast<std::int64_t>(std::round(rate));
}

// These words are what JSON records hold, and upscalingFromRaw() matches against them, so changing
// one makes records already written with it unreadable.
std::string_view FrameRateConditionsRules::rawValue(Share upscaling) {
  switch (upscaling) {
    case Share::off:
      return "off";
    case Share::quality:
      return "quality";
    case Share::balanced:
      return "balanced";
    case Share::performance:
      return "performance";
    case Share::other:
      return "other";
  }
  // Reached only by a value outside the enumerators; it gives every path a return.
  return "off";
}

// Goes through rawValue(), so both directions share one spelling. A new enumerator must also be
// added to this list, or its word would be written but not read back. The match is exact:
// "Quality" gives none.
std::optional<Share> FrameRateConditionsRules::upscalingFromRaw(std::string_view text) {
  for (Share value :
       {Share::off, Share::quality, Share::balanced, Share::performance, Share::other})
    if (rawValue(value) == text) return value;
  return std::nullopt;
}

namespace {

// A missing key counts as off, and so does any text but "true" in whatever case or "1"; "yes" is
// off.
bool isOn(const EngineSettingsCompiler::Entries& entries, std::string_view key) {
  const auto found = entries.find(std::string(key));
  if (found == entries.end()) return false;
  const std::string value = Unicode::lowercased(found->second);
  return value == "true" || value == "1";
}

// A missing key reads as empty text, which frameLimitOf() turns into 0 and the comparisons in
// ofLaunch() take as no match.
std::string entry(const EngineSettingsCompiler::Entries& entries, std::string_view key) {
  const auto found = entries.find(std::string(key));
  return found == entries.end() ? std::string() : found->second;
}

// 0 stands for no limit and is also the answer to text that isn't wholly a positive number.
// "59.94" gives 60, while "60fps" gives 0 because parsing stops before the end.
int frameLimitOf(const std::string& text) {
  double value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  auto [next, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || next != end || !std::isfinite(value) || value <= 0) return 0;
  // The cap comes before the cast so that the result fits an int. It is also the highest limit
  // fromJSON() accepts, so a limit made here can be read back.
  return static_cast<int>(std::round(std::min(value, 100'000.0)));
}

}  // namespace

FrameRateConditions FrameRateConditionsRules::ofLaunch(const Game& game, const GameLibrary& library,
                                                       bool onBattery,
                                                       const EngineFeatures& features) {
  // The corrections below go into this local value; the game's own settings stay as they are.
  EffectiveSettings settings = game.settings;
  // A switch that is set but not active for this game must not be recorded as in use, so it is
  // turned off before the entries are built.
  if (settings.metalfxDLSS && !MetalFXUpscaling::isActive(game, library.games(), features))
    settings.metalfxDLSS = false;
  if (settings.frameGeneration && !EngineSettingsCompiler::noKnownAntiCheat(game)) settings.frameGeneration = false;
  // The conditions are read from these entries and not from the settings, so what the compiler
  // leaves out for the given battery state and engine features is left out of the record too.
  const EngineSettingsCompiler::Entries entries =
      EngineSettingsCompiler::sectionEntries(settings, 1920, 1080, onBattery, features, false);
  FrameRateConditions conditions;
  conditions.frameLimit = frameLimitOf(entry(entries, "d3d11.preferredMaxFrameRate"));
  // Tested first, so this entry decides when the spatial upscaling entry is on as well.
  if (isOn(entries, "dxgi.metalfxDLSS")) {
    conditions.upscaling = Share::other;
  } else if (isOn(entries, "d3d11.metalSpatialUpscale")) {
    // Without the engine feature the chosen mode isn't recorded, even though the entry is on; the
    // share says "other".
    if (!features.contains(EngineFeature::metalFX)) {
      conditions.upscaling = Share::other;
    } else {
      switch (settings.upscaling) {
        // The entry is on although the setting says off, so no named mode fits.
        case ombrel::Upscaling::off:
          conditions.upscaling = Share::other;
          break;
        case ombrel::Upscaling::quality:
          conditions.upscaling = Share::quality;
          break;
        case ombrel::Upscaling::balanced:
          conditions.upscaling = Share::balanced;
          break;
        case ombrel::Upscaling::performance:
          conditions.upscaling = Share::performance;
          break;
      }
    }
  }
  // Only the exact text "2" counts as frame generation, and below only "1" as low latency; a
  // missing entry gives false for both.
  conditions.frameGeneration = entry(entries, "dxgi.frameGeneration") == "2";
  conditions.lowLatency = entry(entries, "dxgi.maxFrameLatency") == "1";
  return conditions;
}

nlohmann::json FrameRateConditionsRules::toJSON(const FrameRateConditions& conditions) {
  return {{"frameLimit", conditions.frameLimit},
          {"upscaling", std::string(rawValue(conditions.upscaling))},
          {"frameGeneration", conditions.frameGeneration},
          {"lowLatency", conditions.lowLatency}};
}

namespace {

// A member that reads as null is treated as missing. The result is a reference, so the object has
// to outlive its use; the readers below convert it at once.
const nlohmann::json& required(const nlohmann::json& object, std::string_view key,
                               std::string_view what) {
  const nlohmann::json& value = JSONRead::member(object, key);
  if (value.is_null())
    throw DecodingError(std::string(what) + " lacks \"" + std::string(key) + "\".");
  return value;
}

std::int64_t requiredInteger(const nlohmann::json& object, std::string_view key,
                             std::string_view what) {
  auto value = JSONRead::lenientInteger(required(object, key, what));
  if (!value) throw DecodingError(std::string(what) + "'s \"" + std::string(key) + "\" is no integer.");
  return *value;
}

bool requiredFlag(const nlohmann::json& object, std::string_view key, std::string_view what) {
  auto value = JSONRead::flag(required(object, key, what));
  if (!value)
    throw DecodingError(std::string(what) + "'s \"" + std::string(key) + "\" is no truth value.");
  return *value;
}

std::string requiredText(const nlohmann::json& object, std::string_view key,
                         std::string_view what) {
  auto value = JSONRead::text(required(object, key, what));
  if (!value) throw DecodingError(std::string(what) + "'s \"" + std::string(key) + "\" is no text.");
  return *value;
}

// An unknown word throws and isn't mapped to "other", which is a recorded value of its own.
Share requiredUpscaling(const nlohmann::json& object, std::string_view what) {
  auto value = FrameRateConditionsRules::upscalingFromRaw(requiredText(object, "upscaling", what));
  if (!value) throw DecodingError(std::string(what) + "'s upscaling is unknown.");
  return *value;
}

// Null or missing gives none, but a value of the wrong kind throws, so damage isn't mistaken for
// absence.
std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, std::string_view key,
                                            std::string_view what) {
  const nlohmann::json& value = JSONRead::member(object, key);
  if (value.is_null()) return std::nullopt;
  auto read = JSONRead::lenientInteger(value);
  if (!read) throw DecodingError(std::string(what) + "'s \"" + std::string(key) + "\" is no integer.");
  return read;
}

}  // namespace

FrameRateConditions FrameRateConditionsRules::fromJSON(const nlohmann::json& value) {
  constexpr std::string_view what = "Frame-rate conditions";
  JSONRead::requireObject(value, what);
  const std::int64_t limit = requiredInteger(value, "frameLimit", what);
  // Checked while still 64 bits wide, so the narrowing to int below can't change the value. 0 and
  // 100,000 pass; 100,001 throws.
  if (limit < 0 || limit > 100'000) throw DecodingError("Frame-rate conditions' limit is out of range.");
  return {.frameLimit = static_cast<int>(limit),
          .upscaling = requiredUpscaling(value, what),
          .frameGeneration = requiredFlag(value, "frameGeneration", what),
          .lowLatency = requiredFlag(value, "lowLatency", what)};
}

// The early returns are the conditions for sharing at all, and the first that fails refuses the
// whole play. The slow-frame rate, long-frame count and drawn size further down are extras: a bad
// one stays empty and the share still goes out.
std::optional<FrameRatePayload> FrameRatePayload::make(const RunContext& context,
                                                       const FrameRateConditions& conditions,
                                                       const LastRun& lastRun) {
  if (!context.steamAppID || *context.steamAppID < 1) return std::nullopt;
  if (!lastRun.frames || lastRun.frames->frames <= 0 || !lastRun.frames->averageFPS)
    return std::nullopt;
  const FrameSummary& summary = *lastRun.frames;
  // Written as a negated comparison so that a value that isn't a number would be refused too.
  // 299.9 seconds are too short, 300 are enough.
  if (!(summary.seconds >= FrameRateRules::minimumSeconds)) return std::nullopt;
  const std::optional<std::int64_t> fps = FrameRateRules::wholeRate(*summary.averageFPS);
  if (!fps) return std::nullopt;
  // ofLaunch() can give limits up to 100,000. One above 1000 refuses the play and isn't trimmed,
  // since a trimmed limit would misstate how the game ran.
  if (conditions.frameLimit > FrameRateRules::maximumRate) return std::nullopt;
  const std::string chip = PlayerReportRules::chipFamily(context.mac);
  if (chip == "Other") return std::nullopt;

  FrameRatePayload payload{.appID = *context.steamAppID,
                           .chip = chip,
                           .memoryGB = PlayerReportRules::memoryGB(context.mac),
                           .macOS = PlayerReportRules::macOSVersion(context.macOS),
                           .engine = PlayerReportRules::engineName(context.engine),
                           .fps = *fps,
                           .frameLimit = conditions.frameLimit,
                           .upscaling = conditions.upscaling,
                           .frameGeneration = conditions.frameGeneration,
                           .lowLatency = conditions.lowLatency};
  // The longer of the measured and the whole run time counts. With 1,530 and 1,650 seconds, 1,650
  // / 60 is 27.5 and played becomes 27. Anything past a day is held at 1,440 minutes.
  const double seconds = std::max(summary.seconds, lastRun.duration());
  const double minutes = std::trunc(std::max(seconds, 0.0) / 60);
  payload.played = static_cast<std::int64_t>(std::min(minutes, 1440.0));
  if (summary.low1FPS) payload.low1 = FrameRateRules::wholeRate(*summary.low1FPS);
  // A summary that counted no long frames shares no count, never a made-up 0.
  if (summary.over100 && *summary.over100 >= 0 &&
      *summary.over100 <= FrameRateRules::maximumHitches)
    payload.hitches = summary.over100;
  // Width and height are set together or not at all: 1920 by 100 leaves both empty, since 100 is
  // below 200.
  if (summary.drawnWidth >= 320 && summary.drawnWidth <= 16'384 && summary.drawnHeight >= 200 &&
      summary.drawnHeight <= 16'384) {
    payload.width = summary.drawnWidth;
    payload.height = summary.drawnHeight;
  }
  return payload;
}

// The keys must stay the same as those fromJSON() asks for. Empty optionals are omitted, not
// written as null.
nlohmann::json FrameRatePayload::jsonObject() const {
  nlohmann::json object = nlohmann::json::object();
  object["appID"] = appID;
  object["chip"] = chip;
  if (memoryGB) object["memoryGB"] = *memoryGB;
  object["macOS"] = macOS;
  object["engine"] = engine;
  object["played"] = played;
  object["fps"] = fps;
  if (low1) object["low1"] = *low1;
  if (hitches) object["hitches"] = *hitches;
  object["frameLimit"] = frameLimit;
  object["upscaling"] = std::string(FrameRateConditionsRules::rawValue(upscaling));
  object["frameGeneration"] = frameGeneration;
  object["lowLatency"] = lowLatency;
  if (width) object["width"] = *width;
  if (height) object["height"] = *height;
  return object;
}

FrameRatePayload FrameRatePayload::fromJSON(const nlohmann::json& value) {
  constexpr std::string_view what = "A frame-rate share";
  JSONRead::requireObject(value, what);
  // Braced initialisers are evaluated in order, so with several damaged keys the error names the
  // first in this list. Presence and kind are checked here; the ranges are applied in make(), when
  // a record is built from a play.
  return {.appID = requiredInteger(value, "appID", what),
          .chip = requiredText(value, "chip", what),
          .memoryGB = optionalInteger(value, "memoryGB", what),
          .macOS = requiredText(value, "macOS", what),
          .engine = requiredText(value, "engine", what),
          .played = requiredInteger(value, "played", what),
          .fps = requiredInteger(value, "fps", what),
          .low1 = optionalInteger(value, "low1", what),
          .hitches = optionalInteger(value, "hitches", what),
          .frameLimit = requiredInteger(value, "frameLimit", what),
          .upscaling = requiredUpscaling(value, what),
          .frameGeneration = requiredFlag(value, "frameGeneration", what),
          .lowLatency = requiredFlag(value, "lowLatency", what),
          .width = optionalInteger(value, "width", what),
          .height = optionalInteger(value, "height", what)};
}

}  // namespace ombrel
