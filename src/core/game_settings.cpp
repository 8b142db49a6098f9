/*
 * Reads, writes, hashes and merges the settings of a game. Two field lists, one for the player's
 * settings and one for a profile's defaults, drive both JSON and hashing through visitors. The
 * player's fields are read leniently and stay unset where nothing usable is found, while defaults
 * are read strictly and throw DecodingError. EffectiveSettings::merge then lays the player's
 * choices over the defaults to give the values in force.
 */
#include "core/game_settings.h"

#include <nlohmann/json.hpp>

#include "base/decoding_error.h"
#include "base/hashing.h"
#include "base/json_read.h"
#include "core/metalfx_upscaling.h"
#include "core/mod_loaders.h"

namespace ombrel {

namespace {

using nlohmann::json;

// Calls visit(key, field) for every field of the player's settings, in field order.
template <class Settings, class Visit>
void forEachSetting(Settings& s, Visit&& visit) {
  // A new field must be added here to be read, written and hashed, and separately to merge and to
  // the EffectiveSettings hash to count in the values in force. Fields go by reference, so the
  // same list serves for filling them.
  visit("rawMouse", s.rawMouse);
  visit("gameMode", s.gameMode);
  visit("performanceHUD", s.performanceHUD);
  visit("hideDX12", s.hideDX12);
  visit("fullscreenCanvas", s.fullscreenCanvas);
  visit("canvasSize", s.canvasSize);
  visit("arguments", s.arguments);
  visit("commandAsControl", s.commandAsControl);
  visit("environment", s.environment);
  visit("dxmt", s.dxmt);
  visit("frameRateLimit", s.frameRateLimit);
  visit("capOnBattery", s.capOnBattery);
  visit("lowLatency", s.lowLatency);
  visit("cpuLimit", s.cpuLimit);
  visit("largeAddressAware", s.largeAddressAware);
  visit("upscaling", s.upscaling);
  visit("tryDirectX12", s.tryDirectX12);
  visit("leftOptionAlt", s.leftOptionAlt);
  visit("rawClicks", s.rawClicks);
  visit("metalfxDLSS", s.metalfxDLSS);
  visit("metalfxDLSSConfirmed", s.metalfxDLSSConfirmed);
  visit("voice", s.voice);
  visit("frameGeneration", s.frameGeneration);
  visit("modLoaders", s.modLoaders);
}

// The same for a profile's defaults, whose limits are the only optional fields.
template <class Defaults, class Visit>
void forEachDefault(Defaults& d, Visit&& visit) {
  // The order shows in errors: with rawMouse and voice both absent, the message names rawMouse.
  // canvasSize, arguments, environment, metalfxDLSSConfirmed and modLoaders have no place here,
  // since merge takes them from the player alone.
  visit("rawMouse", d.rawMouse);
  visit("gameMode", d.gameMode);
  visit("performanceHUD", d.performanceHUD);
  visit("hideDX12", d.hideDX12);
  visit("fullscreenCanvas", d.fullscreenCanvas);
  visit("commandAsControl", d.commandAsControl);
  visit("dxmt", d.dxmt);
  visit("frameRateLimit", d.frameRateLimit);
  visit("capOnBattery", d.capOnBattery);
  visit("lowLatency", d.lowLatency);
  visit("cpuLimit", d.cpuLimit);
  visit("largeAddressAware", d.largeAddressAware);
  visit("upscaling", d.upscaling);
  visit("tryDirectX12", d.tryDirectX12);
  visit("leftOptionAlt", d.leftOptionAlt);
  visit("rawClicks", d.rawClicks);
  visit("metalfxDLSS", d.metalfxDLSS);
  visit("voice", d.voice);
  visit("frameGeneration", d.frameGeneration);
}

// Each converter gives nullopt for a value of another kind, null included.
std::optional<bool> convert(const json& value, bool*) { return JSONRead::flag(value); }

std::optional<std::int64_t> convert(const json& value, std::int64_t*) {
  return JSONRead::lenientInteger(value);
}

std::optional<std::string> convert(const json& value, std::string*) {
  return JSONRead::text(value);
}

std::optional<StringMap> convert(const json& value, StringMap*) {
  if (!value.is_object()) return std::nullopt;
  StringMap map;
  for (const auto& [key, item] : value.items()) {
    // One item that is not a string refuses the whole map: {"a":"1","b":2} gives nullopt, not a
    // map with only a.
    if (!item.is_string()) return std::nullopt;
    map.emplace(key, item.get<std::string>());
  }
  return map;
}

std::optional<std::vector<std::string>> convert(const json& value, std::vector<std::string>*) {
  return JSONRead::texts(value);
}

std::optional<Upscaling> convert(const json& value, Upscaling*) {
  // get_ref throws on a value of another type, so the kind is tested first.
  if (!value.is_string()) return std::nullopt;
  return upscaling::fromRaw(value.get_ref<const std::string&>());
}

template <class T>
std::optional<T> convertTo(const json& value) {
  // The null pointer only carries the type that picks the overload. The converters must stand
  // above this template, since lookup by argument type would not reach the unnamed namespace.
  return convert(value, static_cast<T*>(nullptr));
}

template <class T>
void writeValue(json& object, const char* key, const T& value) {
  object[key] = value;
}

template <class T>
void writeValue(json& object, const char* key, const std::optional<T>& value) {
  // Chosen over the overload above for optional fields: an unset one leaves no key at all, rather
  // than a null.
  if (value) object[key] = *value;
}

std::string missing(const char* key) {
  return "The game defaults have no “" + std::string(key) + "” value.";
}

std::string unreadable(const char* key) {
  return "The game defaults’ “" + std::string(key) + "” value can’t be read.";
}

// Visitor that fills one field per call from the object and throws at the first key it can't use.
struct StrictReader {
  const json& object;

  template <class T>
  void operator()(const char* key, T& field) const {
    auto found = object.find(key);
    if (found == object.end()) throw DecodingError(missing(key));
    std::optional<T> value = convertTo<T>(*found);
    if (!value) throw DecodingError(unreadable(key));
    field = std::move(*value);
  }

  // The two limits may be left out or null.
  void operator()(const char* key, std::optional<std::int64_t>& field) const {
    // This overload is no template, so it wins for optional fields. A limit that is present but of
    // the wrong kind still throws.
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
      field.reset();
      return;
    }
    field = convertTo<std::int64_t>(*found);
    if (!field) throw DecodingError(unreadable(key));
  }
};

// The seed builds up in the visitor itself, so it must be passed as a named object and read after
// the walk.
struct FieldHasher {
  std::size_t seed = 0;
  template <class T>
  void operator()(const char* /*key*/, const T& field) {
    hashing::combine(seed, hashing::of(field));
  }
};

std::optional<std::int64_t> limit(std::optional<std::int64_t> value) {
  // A negative limit is as meaningless to the engine as 0, so it too means none.
  if (value && *value <= 0) return std::nullopt;
  return value;
}

}  // namespace

namespace upscaling {

std::string title(Upscaling upscaling) {
  switch (upscaling) {
    case Upscaling::off:
      return "Off";
    case Upscaling::quality:
      return "Quality";
    case Upscaling::balanced:
      return "Balanced";
    case Upscaling::performance:
      // Left to the return below, so that every path ends in a title.
      break;
  }
  return "Performance";
}

}  // namespace upscaling

// Without this overload nlohmann would write the enum as a number, which convert refuses.
void to_json(json& out, Upscaling upscaling) { out = std::string(rawValue(upscaling)); }

void from_json(const json& in, Upscaling& upscaling) {
  std::optional<Upscaling> value = convertTo<Upscaling>(in);
  if (!value) throw DecodingError("The upscaling value can’t be read.");
  upscaling = *value;
}

bool GameSettings::isEmpty() const { return *this == GameSettings(); }

void GameSettings::confirmMetalFXDLSS() {
  // merge needs both the switch and a confirmation equal to the current version, so a changed
  // confirmationVersion keeps the option off until it is confirmed again.
  metalfxDLSS = true;
  metalfxDLSSConfirmed = MetalFXUpscaling::confirmationVersion;
}

EffectiveSettings EffectiveSettings::merge(const GameSettings::Defaults& d, const GameSettings& s) {
  EffectiveSettings e;
  e.rawMouse = s.rawMouse.value_or(d.rawMouse);
  e.gameMode = s.gameMode.value_or(d.gameMode);
  e.performanceHUD = s.performanceHUD.value_or(d.performanceHUD);
  e.hideDX12 = s.hideDX12.value_or(d.hideDX12);
  e.fullscreenCanvas = s.fullscreenCanvas.value_or(d.fullscreenCanvas);
  // Has no default to fall back on, so an unset size stays unset in the result.
  e.canvasSize = s.canvasSize;
  e.arguments = s.arguments.value_or(std::string());
  e.commandAsControl = s.commandAsControl.value_or(d.commandAsControl);
  e.environment = s.environment.value_or(StringMap());
  // Merged key by key: defaults a=1, b=2 and the player's b=3, c=4 give a=1, b=3, c=4. A player
  // can replace a default option this way, but not remove it.
  e.dxmt = d.dxmt;
  if (s.dxmt) {
    for (const auto& [key, value] : *s.dxmt) e.dxmt[key] = value;
  }
  // The player's number is chosen before limit() judges it, so 0 over a default of 60 gives no
  // limit, while an unset field gives 60.
  e.frameRateLimit = limit(s.frameRateLimit ? s.frameRateLimit : d.frameRateLimit);
  e.capOnBattery = s.capOnBattery.value_or(d.capOnBattery);
  e.lowLatency = s.lowLatency.value_or(d.lowLatency);
  e.cpuLimit = limit(s.cpuLimit ? s.cpuLimit : d.cpuLimit);
  e.largeAddressAware = s.largeAddressAware.value_or(d.largeAddressAware);
  e.upscaling = s.upscaling.value_or(d.upscaling);
  e.tryDirectX12 = s.tryDirectX12.value_or(d.tryDirectX12);
  e.leftOptionAlt = s.leftOptionAlt.value_or(d.leftOptionAlt);
  e.rawClicks = s.rawClicks.value_or(d.rawClicks);
  // Even a profile's MetalFX-for-DLSS waits for the player's confirmation of this version.
  e.metalfxDLSS = s.metalfxDLSS.value_or(d.metalfxDLSS) &&
                  s.metalfxDLSSConfirmed == MetalFXUpscaling::confirmationVersion;
  e.voice = s.voice.value_or(d.voice);
  e.frameGeneration = s.frameGeneration.value_or(d.frameGeneration);
  e.modLoaders = ModLoaders::dllNames(s.modLoaders.value_or(std::vector<std::string>()));
  return e;
}

void to_json(json& out, const GameSettings& settings) {
  out = json::object();
  forEachSetting(settings,
                 [&out](const char* key, const auto& field) { writeValue(out, key, field); });
}

void from_json(const json& in, GameSettings& settings) {
  JSONRead::requireObject(in, "Game settings");
  GameSettings read;
  forEachSetting(read, [&in](const char* key, auto& field) {
    using Value = typename std::remove_reference_t<decltype(field)>::value_type;
    auto found = in.find(key);
    // An absent key and a value of the wrong kind both end as unset, so one unusable entry doesn't
    // cost the player the others. Since the walk fills a fresh value, nothing the target held
    // before shows through.
    field = found == in.end() ? std::nullopt : convertTo<Value>(*found);
  });
  settings = std::move(read);
}

void to_json(json& out, const GameSettings::Defaults& defaults) {
  out = json::object();
  forEachDefault(defaults,
                 [&out](const char* key, const auto& field) { writeValue(out, key, field); });
}

void from_json(const json& in, GameSettings::Defaults& defaults) {
  JSONRead::requireObject(in, "Game defaults");
  // StrictReader can throw halfway through the walk; filling a separate value leaves the caller's
  // defaults as they were.
  GameSettings::Defaults read;
  forEachDefault(read, StrictReader{in});
  defaults = std::move(read);
}

namespace {

std::size_t hashSettings(const GameSettings& settings) {
  FieldHasher hasher;
  forEachSetting(settings, hasher);
  return hasher.seed;
}

std::size_t hashDefaults(const GameSettings::Defaults& defaults) {
  FieldHasher hasher;
  forEachDefault(defaults, hasher);
  return hasher.seed;
}

}  // namespace

}  // namespace ombrel

std::size_t std::hash<ombrel::GameSettings>::operator()(
    const ombrel::GameSettings& settings) const noexcept {
  return ombrel::hashSettings(settings);
}

std::size_t std::hash<ombrel::GameSettings::Defaults>::operator()(
    const ombrel::GameSettings::Defaults& defaults) const noexcept {
  return ombrel::hashDefaults(defaults);
}

std::size_t std::hash<ombrel::EffectiveSettings>::operator()(
    const ombrel::EffectiveSettings& e) const noexcept {
  // Listed by hand, as no visitor walks these fields. metalfxDLSSConfirmed does not appear because
  // merge has already folded it into metalfxDLSS.
  return ombrel::hashing::all(
      e.rawMouse, e.gameMode, e.performanceHUD, e.hideDX12, e.fullscreenCanvas, e.canvasSize,
      e.arguments, e.commandAsControl, e.environment, e.dxmt, e.frameRateLimit, e.capOnBattery,
      e.lowLatency, e.cpuLimit, e.largeAddressAware, e.upscaling, e.tryDirectX12, e.leftOptionAlt,
      e.rawClicks, e.metalfxDLSS, e.voice, e.frameGeneration, e.modLoaders);
}
